// Fuzzes a scene file as a level's layout is loaded: read from its file under the size cap, the
// parser and its checks, then the node tree and timeline built from an accepted document (its
// images are missing, as a broken download's would be).
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/CSLoader.h"
#include "engine/scenefile/SceneFileParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    const std::string path = fuzzsupport::scratchFolder() + "fuzz.csb";
    if (!fuzzsupport::writeFile(path, {reinterpret_cast<const char*>(data), size}))
        return 0;
    std::string error;
    auto document = engine::SceneFileParser::parseFile(path, error);
    if (document && size > engine::SceneFileParser::kMaxFileBytes)
        fuzzsupport::fail("scene_file: a %zu-byte file was read past the cap", size);
    if (document) {
        (void)engine::CSLoader::createNode(*document);
        (void)engine::CSLoader::createTimeline(*document);
    }
    fuzzsupport::endFrame();
    return 0;
}
