// Fuzzes a sprite-sheet property list as the frame cache reads it, against a small sheet.
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/core/Director.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"

namespace {

// Writes a 32 by 16 white PNG to the scratch folder and loads it through the texture cache, once
// per process. The engine must be started before the first call, because the director supplies
// that cache.
engine::Texture2D* sheet() {
    static engine::Texture2D* texture = [] {
        const std::string path = fuzzsupport::scratchFolder() + "sheet.png";
        if (!engine::Image::blank(32, 16, engine::Color4B(255, 255, 255, 255)).savePng(path))
            std::abort();
        engine::Texture2D* loaded =
            engine::Director::getInstance()->getTextureCache()->addImage(path);
        if (!loaded)
            std::abort();
        // This reference is never released: it keeps the texture alive for the static pointer
        // across the pool drain that ends each input.
        loaded->retain();
        return loaded;
    }();
    return texture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    const engine::ValueMap dictionary = engine::FileUtils::getInstance()->getValueMapFromData(
        reinterpret_cast<const char*>(data), size);
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithDictionary(dictionary, sheet(), "fuzz.plist");
    // Clears the shared frame cache, since the next input is added under the same list name.
    frames->removeSpriteFrames();
    fuzzsupport::endFrame();
    return 0;
}
