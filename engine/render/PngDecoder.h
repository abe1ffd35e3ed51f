// PngDecoder: turns a complete PNG file held in memory into RGBA pixels with stb_image, after
// checking from the header that the image is within the caps and that the file is whole, so
// crafted or truncated downloads fail fast with a reason instead of hanging or exhausting memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// Byte order of a decoded pixel. Bgra is SDL's ARGB8888 on little-endian machines, the format
// SDL's renderers keep textures in, so uploading it is a plain copy.
enum class PixelOrder { Rgba, Bgra };

// Decoded pixels owned by the decoder's allocation: row-major from the top row, 4 bytes per
// pixel, straight alpha. Moved, never copied, from the decoder to the texture upload.
struct DecodedPixels {
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> rgba{nullptr, nullptr};
    PixelOrder order = PixelOrder::Rgba;
    // Every alpha is 255: drawing it unfaded needs no blending.
    bool opaque = false;

    bool empty() const { return !rgba || width <= 0 || height <= 0; }
    std::size_t byteCount() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    }
};

class PngDecoder {
  public:
    // Wider than any art we ship (2048 at the largest asset class) yet far below what a crafted
    // header can claim.
    static constexpr int kMaxSide = 4096;
    static constexpr std::size_t kMaxDecodedBytes = 64u * 1024 * 1024;

    // Checks the signature, the header's size against the caps and that the chunks run whole
    // up to IEND. True with the size; false with a reason ("truncated ...", "too large ...").
    static bool inspect(const uint8_t* data, std::size_t size, int& width, int& height,
                        std::string& reason);
    // Any thread. Empty pixels and one log line naming `what` on failure.
    static DecodedPixels decode(const uint8_t* data, std::size_t size, const std::string& what,
                                PixelOrder order = PixelOrder::Rgba);
};

}  // namespace engine
