// Fuzzes a particle file (with its embedded base64 gzip texture) as the emitter reads it, then
// runs the emitter for a few frames.
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/core/Director.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/storage/FileUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    const engine::ValueMap dictionary = engine::FileUtils::getInstance()->getValueMapFromData(
        reinterpret_cast<const char*>(data), size);
    engine::ParticleSystemQuad* emitter = engine::ParticleSystemQuad::createWithDictionary(
        dictionary, fuzzsupport::scratchFolder() + "fuzz.plist");
    if (emitter) {
        for (int frame = 0; frame < 4; ++frame)
            emitter->update(0.25f);
    }
    fuzzsupport::endFrame();
    engine::Director::getInstance()->getTextureCache()->removeUnusedTextures();
    return 0;
}
