#include "engine/render/PngDecoder.h"

#include <stb_image.h>

#include <bit>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Each byte is widened to uint32_t before its shift, since a first byte of 0x80 or more would
// overflow a signed int. The caller must have four readable bytes at p.
uint32_t readBigEndian(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// One pass over the decoded pixels, a pixel a word (which the compiler vectorises): whether
// every alpha is 255, and with `toBgra` red and blue swapped.
bool finishPixels(uint8_t* pixels, std::size_t byteCount, bool toBgra) {
    static_assert(std::endian::native == std::endian::little, "pixels are read as words");
    uint32_t alphas = 0xFF000000u;
    for (std::size_t at = 0; at < byteCount; at += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + at, 4);
        alphas &= pixel;
        if (toBgra) {
            pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
            std::memcpy(pixels + at, &pixel, 4);
        }
    }
    return alphas == 0xFF000000u;
}

}  // namespace

bool PngDecoder::inspect(const uint8_t* data, std::size_t size, int& width, int& height,
                         std::string& reason) {
    // Zeroed first, so each failing return below leaves a size of 0x0.
    width = height = 0;
    if (!data || size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature)) {
        reason = "not a PNG image";
        return false;
    }
    // Signature, then IHDR: length (13), type, width, height, ...
    constexpr std::size_t kHeaderEnd = 8 + 8 + 13 + 4;
    // From 33 bytes on, the fixed offsets read below, up to byte 23, are in range.
    if (size < kHeaderEnd) {
        reason = "truncated inside the header (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (readBigEndian(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) {
        reason = "no IHDR header chunk";
        return false;
    }
    const uint32_t w = readBigEndian(data + 16);
    const uint32_t h = readBigEndian(data + 20);
    // The product is taken in 64 bits so it cannot wrap. A 4096x4096 image needs exactly 67108864
    // bytes, equal to the cap, and passes.
    if (w == 0 || h == 0 || w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide) ||
        uint64_t(w) * h * 4 > kMaxDecodedBytes) {
        reason = "too large: " + std::to_string(w) + "x" + std::to_string(h) + " (at most " +
                 std::to_string(kMaxSide) + "x" + std::to_string(kMaxSide) + " and " +
                 std::to_string(kMaxDecodedBytes >> 20) + " MB decoded)";
        return false;
    }
    // Walks the chunk lengths (no inflating) so a file cut short is named as such; the decoder
    // itself would report it as an unknown chunk or corrupt data.
    std::size_t at = 8;
    bool sawImageData = false;
    while (true) {
        // A chunk takes 12 bytes besides its data. The subtraction cannot wrap because `at` never
        // passes size.
        if (size - at < 12) {
            reason = "truncated at byte " + std::to_string(size) + " (no IEND chunk)";
            return false;
        }
        const uint32_t length = readBigEndian(data + at);
        const uint8_t* type = data + at + 4;
        // Compared with what is left rather than added to `at`, so a huge claimed length cannot
        // overflow the sum.
        if (length > size - at - 12) {
            reason = "truncated inside a chunk at byte " + std::to_string(at);
            return false;
        }
        if (std::memcmp(type, "IDAT", 4) == 0)
            sawImageData = true;
        // The 13-byte IHDR moves `at` from 8 to 33. Bytes after IEND are not looked at.
        at += 12 + length;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    if (!sawImageData) {
        reason = "no image data";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

DecodedPixels PngDecoder::decode(const uint8_t* data, std::size_t size, const std::string& what,
                                 PixelOrder order) {
    DecodedPixels pixels;
    int width = 0;
    int height = 0;
    std::string reason;
    if (!inspect(data, size, width, height, reason)) {
        logError("PngDecoder: '%s': %s", what.c_str(), reason.c_str());
        return pixels;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    // inspect() capped the size well below int range.
    stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!rgba) {
        logError("PngDecoder: cannot decode '%s': %s", what.c_str(), stbi_failure_reason());
        return pixels;
    }
    if (w != width || h != height) {
        stbi_image_free(rgba);
        logError("PngDecoder: cannot decode '%s': size %dx%d differs from its header", what.c_str(),
                 w, h);
        return pixels;
    }
    pixels.width = w;
    pixels.height = h;
    pixels.rgba = std::unique_ptr<uint8_t, void (*)(void*)>(rgba, stbi_image_free);
    // The swap is done here, on the decoding thread, so the upload needs no conversion.
    const bool opaque = finishPixels(rgba, pixels.byteCount(), order == PixelOrder::Bgra);
    pixels.opaque = opaque || channels == 3 || channels == 1;
    pixels.order = order;
    return pixels;
}

}  // namespace engine
