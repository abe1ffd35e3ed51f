// Sha256: SHA-256 digests of files and byte strings (mbedTLS's crypto library), as lower-case hex,
// for checking downloaded content against the hash its server published.
#pragma once

#include <string>

namespace engine::Sha256 {

// 64 lower-case hex digits; empty (and one log line) when the file cannot be read.
std::string ofFile(const std::string& path);
std::string ofBytes(const void* data, std::size_t length);

// The digest a published hash text names: its first word when that is 64 hex digits (the
// form sha256sum writes, "HEX  NAME"), lower-cased; empty otherwise.
std::string parseHashText(const std::string& text);

}  // namespace engine::Sha256
