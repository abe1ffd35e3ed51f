// Fuzzes a scene file: the parser and its checks, then the node tree and timeline built from an
// accepted document (its images are missing, as a broken download's would be).
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/CSLoader.h"
#include "engine/scenefile/SceneFileParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto document = engine::SceneFileParser::parse(text, "fuzz.csb", error);
    if (document) {
        (void)engine::CSLoader::createNode(*document);
        (void)engine::CSLoader::createTimeline(*document);
    }
    fuzzsupport::endFrame();
    return 0;
}
