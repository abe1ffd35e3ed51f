/*
 * Picks the files of a level and checks them before the puzzle is built from them. The overload
 * taking a status resolves both paths through levelFilePath() and passes them to the full check.
 * That check goes from the layout file to its groups, its numbered slots and pieces, and then the
 * positions, and returns the first problem it meets, so each step can rely on the ones before it.
 */
#include "Puzzle/LevelContent.h"

#include <cstdio>

#include "Common/Utility.h"
#include "Levels/LevelHandler.h"
#include "engine/scenefile/SceneDocument.h"
#include "engine/scenefile/SceneFileParser.h"
#include "engine/storage/FileUtils.h"

namespace {

// Looks at direct children only and returns the first match. The pointer leads into the parsed
// document and is valid only while that document lives.
const engine::SceneNodeDesc* childNamed(const engine::SceneNodeDesc& node,
                                        const std::string& name) {
    for (const auto& child : node.children) {
        if (child.name == name)
            return &child;
    }
    return nullptr;
}

// numbered(3, 0) gives "3_0", a slot, and numbered(3, 1) gives "3_1", its piece.
std::string numbered(int k, int suffix) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d_%d", k, suffix);
    return buffer;
}

std::string levelName(int level) {
    return "level " + std::to_string(level) + " of world " +
           std::to_string(LevelHandler::getInstance()->getCurrentWorld());
}

}  // namespace

// The suffix follows "Level" directly: ".csb" gives "Level.csb" and "Pos.plist" gives
// "LevelPos.plist". Status 0 names the fallback.
std::string LevelContent::levelFilePath(int status, int level, const std::string& suffix) {
    LevelHandler* levels = LevelHandler::getInstance();
    const std::string candidate = levels->getTotalLevelPath(status, level) + "Level" + suffix;
    if (engine::FileUtils::getInstance()->isFileExist(candidate))
        return candidate;
    return levels->getTotalLevelPath(0, level) + "Level" + suffix;
}

std::string LevelContent::findProblem(int level, const std::string& layoutPath,
                                      const std::string& positionsPath) {
    const std::string where = levelName(level);
    auto* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(layoutPath))
        return where + ": layout " + layoutPath + " is missing";
    std::string error;
    auto document = engine::SceneFileParser::parseFile(layoutPath, error);
    if (!document)
        return where + ": layout " + error;
    const engine::SceneNodeDesc* slots = childNamed(document->root, "containerNode");
    const engine::SceneNodeDesc* pieces = childNamed(document->root, "movableObject");
    if (!slots || !pieces)
        return where + ": layout " + layoutPath + " lacks \"containerNode\" or \"movableObject\"";
    // The puzzle finds its groups among the built nodes' own children; a scroll view, page
    // view or nested scene file keeps its children elsewhere, so only plain nodes will do.
    const engine::SceneNodeDesc* groups[] = {&document->root, slots, pieces};
    for (const engine::SceneNodeDesc* group : groups) {
        if (group->type != engine::SceneNodeType::Node) {
            return where + ": layout " + layoutPath + " has a " +
                   engine::sceneNodeTypeName(group->type) + " at " + group->path +
                   " where a plain node belongs";
        }
    }
    // N is the number of children of the slot group, whatever their names. Slots "1_0" and "2_0"
    // plus one decoration make N = 3, and the check then reports "3_0" as missing. Extra children
    // among the pieces do no harm.
    const int count = static_cast<int>(slots->children.size());
    for (int k = 1; k <= count; ++k) {
        if (!childNamed(*slots, numbered(k, 0)))
            return where + ": layout " + layoutPath + " has no slot \"" + numbered(k, 0) + "\"";
        if (!childNamed(*pieces, numbered(k, 1)))
            return where + ": layout " + layoutPath + " has no piece \"" + numbered(k, 1) + "\"";
    }
    if (!files->isFileExist(positionsPath))
        return where + ": positions file " + positionsPath + " is missing";
    const engine::ValueVector positions = Utility::getLevelData(positionsPath);
    // Surplus positions are accepted: 5 for 4 pieces pass, 3 for 4 do not. This test also keeps
    // the index of the loop below in range.
    if (static_cast<int>(positions.size()) < count) {
        return where + ": positions file " + positionsPath + " holds " +
               std::to_string(positions.size()) + " positions for " + std::to_string(count) +
               " pieces";
    }
    for (int i = 0; i < count; ++i) {
        const engine::ValueMap& entry = positions[static_cast<std::size_t>(i)].asValueMap();
        if (entry.find("x") == entry.end() || entry.find("y") == entry.end()) {
            return where + ": positions file " + positionsPath + " entry " + std::to_string(i) +
                   " lacks \"x\" or \"y\"";
        }
    }
    return "";
}

// Each file is looked up by itself, so one may come from the status folder while the other falls
// back.
std::string LevelContent::findProblem(int status, int level) {
    return findProblem(level, levelFilePath(status, level, ".csb"),
                       levelFilePath(status, level, "Pos.plist"));
}
