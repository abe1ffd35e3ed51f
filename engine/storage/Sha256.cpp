/*
 * Computes SHA-256 digests through mbedTLS and normalises published hash texts to the same
 * lower-case form, so two results can be compared as plain strings. Byte strings and files both
 * run through one short-lived digest object, which is started on construction, fed in order and
 * finished once. Failure at any stage comes out as an empty string, so a caller must test for
 * empty before comparing: two failures would compare equal.
 */
#include "engine/storage/Sha256.h"

#include <mbedtls/sha256.h>
#include <mbedtls/version.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"

namespace engine::Sha256 {

namespace {

// mbedTLS 2.x names its checked calls *_ret; 3.x dropped the suffix.
#if MBEDTLS_VERSION_MAJOR >= 3
#define TANDORIX_SHA256_STARTS mbedtls_sha256_starts
#define TANDORIX_SHA256_UPDATE mbedtls_sha256_update
#define TANDORIX_SHA256_FINISH mbedtls_sha256_finish
#else
#define TANDORIX_SHA256_STARTS mbedtls_sha256_starts_ret
#define TANDORIX_SHA256_UPDATE mbedtls_sha256_update_ret
#define TANDORIX_SHA256_FINISH mbedtls_sha256_finish_ret
#endif

// One digest in progress; freed however the computation ends.
class Digest {
  public:
    Digest() {
        mbedtls_sha256_init(&_context);
        // The 0 selects SHA-256; 1 would select SHA-224.
        _ok = TANDORIX_SHA256_STARTS(&_context, 0) == 0;
    }
    ~Digest() { mbedtls_sha256_free(&_context); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    bool update(const void* data, std::size_t length) {
        // A failure sticks: once _ok is false the && skips the mbedTLS call, and finish() returns
        // empty.
        _ok = _ok && TANDORIX_SHA256_UPDATE(&_context, static_cast<const unsigned char*>(data),
                                            length) == 0;
        return _ok;
    }

    // 64 lower-case hex digits, or empty when a step failed.
    std::string finish() {
        unsigned char digest[32];
        if (!_ok || TANDORIX_SHA256_FINISH(&_context, digest) != 0) {
            return {};
        }
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        hex.reserve(sizeof digest * 2);
        for (unsigned char byte : digest) {
            // High nibble first: byte 0xAF gives "af", and 0x05 keeps its zero as "05".
            hex += kHex[byte >> 4];
            hex += kHex[byte & 15];
        }
        return hex;
    }

  private:
    mbedtls_sha256_context _context;
    bool _ok = false;
};

}  // namespace

std::string ofBytes(const void* data, std::size_t length) {
    Digest digest;
    if (!digest.update(data, length)) {
        return {};
    }
    return digest.finish();
}

std::string ofFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        logError("Sha256: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return {};
    }
    Digest digest;
    bool ok = true;
    char buffer[64 * 1024];
    while (ok) {
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, file);
        if (read > 0 && !digest.update(buffer, read)) {
            ok = false;
        }
        // A short read means end of file or an error, and only ferror tells them apart. A file of
        // exactly 65536 bytes takes a second read, which returns 0.
        if (read < sizeof buffer) {
            ok = ok && !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    std::string hex = ok ? digest.finish() : std::string();
    if (hex.empty()) {
        logError("Sha256: cannot read %s", path.c_str());
    }
    return hex;
}

std::string parseHashText(const std::string& text) {
    constexpr std::size_t kDigits = 64;
    if (text.size() < kDigits) {
        return {};
    }
    std::string hex;
    for (std::size_t i = 0; i < kDigits; ++i) {
        // The ctype functions are undefined for negative values, which a plain char above 0x7F can
        // be.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(c)) {
            return {};
        }
        hex += static_cast<char>(std::tolower(c));
    }
    // The digits must end here: a 65th hex digit makes the text something other than a SHA-256
    // hash.
    if (text.size() > kDigits && !std::isspace(static_cast<unsigned char>(text[kDigits]))) {
        return {};
    }
    return hex;
}

}  // namespace engine::Sha256
