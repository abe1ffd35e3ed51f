/*
 * Feeds bytes to an OpenSSL digest context and writes the result as lower-case hex. Both digest
 * functions follow the same course of begin, updates and finish, and an empty string stands for
 * failure. parseHashText brings a published hash into the same form, so the two can be compared as
 * plain strings.
 */
#include "engine/storage/Sha256.h"

#include <openssl/evp.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/base/Log.h"

namespace engine::Sha256 {

namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// Null when the context cannot be allocated or initialised; callers test for that before the first
// update.
Context begin() {
    Context context(EVP_MD_CTX_new());
    if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        context.reset();
    }
    return context;
}

std::string finish(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1) {
        return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: byte 0xA7 becomes "a7", and the 32 bytes of a digest become 64
        // digits.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace

std::string ofBytes(const void* data, std::size_t length) {
    Context context = begin();
    if (!context || EVP_DigestUpdate(context.get(), data, length) != 1) {
        return {};
    }
    return finish(context.get());
}

std::string ofFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        logError("Sha256: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return {};
    }
    Context context = begin();
    bool ok = context != nullptr;
    char buffer[64 * 1024];
    while (ok) {
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, file);
        if (read > 0 && EVP_DigestUpdate(context.get(), buffer, read) != 1) {
            ok = false;
        }
        // A short read means end of file or an error, and ferror tells them apart. A file of
        // exactly 64 KiB needs a second read, of 0 bytes, to end the loop.
        if (read < sizeof buffer) {
            ok = ok && !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (!ok) {
        logError("Sha256: cannot read %s", path.c_str());
        return {};
    }
    return finish(context.get());
}

std::string parseHashText(const std::string& text) {
    constexpr std::size_t kDigits = 64;
    if (text.size() < kDigits) {
        return {};
    }
    std::string hex;
    for (std::size_t i = 0; i < kDigits; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(c)) {
            return {};
        }
        hex += static_cast<char>(std::tolower(c));
    }
    // The 64 digits must end the text or be followed by whitespace; a 65th digit is refused, not
    // cut off.
    if (text.size() > kDigits && !std::isspace(static_cast<unsigned char>(text[kDigits]))) {
        return {};
    }
    return hex;
}

}  // namespace engine::Sha256
