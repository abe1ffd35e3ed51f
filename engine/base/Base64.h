// Base64 (RFC 4648 alphabet) for data embedded in property lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Whitespace is skipped; any other character outside the alphabet, or a bad length, gives
// nothing.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);
// With '=' padding and no line breaks.
std::string encodeBase64(const std::vector<uint8_t>& data);

}  // namespace engine
