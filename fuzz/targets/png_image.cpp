// Fuzzes PNG decoding as level buttons, sheets and embedded particle textures are decoded.
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/render/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const engine::Image image = engine::Image::loadPngFromMemory(data, size, "fuzz.png");
    if (!image.empty())
        (void)image.pixelAt(image.width - 1, image.height - 1);
    return 0;
}
