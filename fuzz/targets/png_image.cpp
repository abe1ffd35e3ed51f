// Fuzzes PNG decoding as level buttons, sheets and embedded particle textures are decoded.
// Checks that a decoded image has the size its header says, within the caps, and that it
// survives a round trip through the engine's PNG writer unchanged.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/render/Image.h"
#include "engine/render/PngDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const engine::Image image = engine::Image::loadPngFromMemory(data, size, "fuzz.png");
    if (image.empty())
        return 0;
    int width = 0;
    int height = 0;
    std::string reason;
    if (!engine::PngDecoder::inspect(data, size, width, height, reason) || width != image.width ||
        height != image.height || width > engine::PngDecoder::kMaxSide ||
        height > engine::PngDecoder::kMaxSide)
        fuzzsupport::fail("png_image: decoded %dx%d, the header says %dx%d", image.width,
                          image.height, width, height);
    // Writing costs far more than reading: round trips stay with the small images.
    if (static_cast<long>(width) * height > 256 * 256)
        return 0;
    const std::string path = fuzzsupport::scratchFolder() + "round-trip.png";
    if (!image.savePng(path))
        fuzzsupport::fail("png_image: a decoded %dx%d image cannot be written", width, height);
    const engine::Image again = engine::Image::loadPng(path);
    if (again.width != width || again.height != height)
        fuzzsupport::fail("png_image: the written image reads back as %dx%d", again.width,
                          again.height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const engine::Color4B a = image.pixelAt(x, y);
            const engine::Color4B b = again.pixelAt(x, y);
            if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a)
                fuzzsupport::fail("png_image: pixel %d,%d changed in a round trip", x, y);
        }
    }
    return 0;
}
