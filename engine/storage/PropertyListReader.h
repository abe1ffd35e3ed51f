// Reads an XML property list (dict, array, string, integer, real, true, false, date, data)
// into a Value. Used by FileUtils; kept apart so the XML details stay in one place.
#pragma once

#include <cstddef>
#include <string>

#include "engine/base/Value.h"

namespace engine {

// The root object (a map for <dict>, a list for <array>), or a null Value with a log line
// naming `source` when the text is not a well-formed property list. <date> stays as its ISO
// text; <data> becomes a text holding the decoded bytes.
Value readPropertyList(const char* data, std::size_t size, const std::string& source);

}  // namespace engine
