// The key caches file assets under: the full path along the search paths, in normal form, so
// that two spellings of one file ("a/./b.png", "a/b.png") share one cached object.
#pragma once

#include <string>

namespace engine {

// Empty when the file is not found.
std::string assetKeyFor(const std::string& filename);

}  // namespace engine
