// SceneFileParser: reads a scene file's JSON text (rapidjson) into a SceneDocument and checks
// it: member names and types, node types, unique actionTags, tracks that address existing
// nodes, frame ranges. Nothing is loaded from disk but the text.
#pragma once

#include <optional>
#include <string>

#include "engine/scenefile/SceneDocument.h"

namespace engine {

class SceneFileParser {
  public:
    // `fileName` only names the file in messages. On error returns nullopt and sets `error` to
    // "FILE: MEMBER: what is wrong", e.g. "Back.csb: root.children[1].type: unknown node type
    // \"Sprit\"".
    static std::optional<SceneDocument> parse(const std::string& text, const std::string& fileName,
                                              std::string& error);
    // Reads the file through FileUtils (search paths) and parses it.
    static std::optional<SceneDocument> parseFile(const std::string& fileName, std::string& error);

    // Scene files larger than this are refused before parsing.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
    // Nesting deeper than this is refused (keeps recursion bounded on hostile input).
    static constexpr int kMaxDepth = 64;
};

}  // namespace engine
