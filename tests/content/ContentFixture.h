// Paths of the built content (resource root, server content folder, content tools) and small
// helpers the content tests share: running a tool, reading JSON, the game's search paths.
#pragma once

#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/ResolutionClasses.h"
#include "tests/support/ChildProcess.h"

namespace contenttest {

inline const std::string kAssets = std::string(TANDORIX_BINARY_DIR) + "/assets/";
inline const std::string kServerContent = std::string(TANDORIX_BINARY_DIR) + "/server-content/";
// The resolution classes the content is built for: the game's list.
inline const std::vector<std::string> kClasses = [] {
    std::vector<std::string> folders;
    for (const ResolutionClasses::Entry& entry : ResolutionClasses::kAll)
        folders.emplace_back(entry.folder);
    return folders;
}();

// The class named `cls` (one of kClasses).
inline const ResolutionClasses::Entry& classNamed(const std::string& cls) {
    const std::size_t index = ResolutionClasses::indexOf(cls);
    return ResolutionClasses::kAll.at(index);
}

inline std::string toolPath(const std::string& name) {
    return std::string(TANDORIX_BINARY_DIR) + "/tools/" + name + "/" + name;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program without a shell; its standard output and error end up in `output`.
inline int runTool(const std::string& program, const std::vector<std::string>& args,
                   std::string& output) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::runToExit(all, &output);
}

// Parses a JSON file; a parse error fails the calling test through the returned flag.
inline bool readJson(const std::string& path, rapidjson::Document& doc) {
    doc.Parse(readText(path).c_str());
    return !doc.HasParseError() && doc.IsObject();
}

// The game's search paths for one resolution class, in the game's order.
inline std::vector<std::string> gameSearchPaths(const std::string& r) {
    return {r,
            r + "/LEVELS",
            r + "/WORLDS",
            r + "/MoreGames",
            r + "/Fonts",
            r + "/LoadingResources",
            r + "/MainMenuBG",
            r + "/Sounds",
            "CSB",
            r + "/HUD",
            "Sounds",
            "QX7",
            "QX7/LEVELS",
            "QX7/WORLDS",
            "QX7/MOREAPPS",
            "QX7/Fonts",
            "QX7/MainMenuBG",
            "QX7/Sounds"};
}

// The direct child of a scene-file node with that name, or nullptr.
inline const rapidjson::Value* child(const rapidjson::Value& node, const std::string& name) {
    if (!node.HasMember("children"))
        return nullptr;
    for (const auto& c : node["children"].GetArray())
        if (c.HasMember("name") && name == c["name"].GetString())
            return &c;
    return nullptr;
}

}  // namespace contenttest
