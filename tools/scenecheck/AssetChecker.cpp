/*
 * Walks a parsed scene document and checks that the files and sprite frames it refers to can be
 * found. Missing images, fonts, sheets and frames are only warnings, written to the stream and
 * counted, while a nested scene file that cannot be used stops the walk with an error. check and
 * checkNode call each other: a node that includes another scene file has it parsed and passed back
 * to check. The _nesting stack holds the files open along the current path, which is how loops and
 * excessive depth are noticed.
 */
#include "AssetChecker.h"

#include <algorithm>

#include "engine/scenefile/CSLoader.h"
#include "engine/scenefile/SceneFileParser.h"
#include "engine/storage/FileUtils.h"

namespace scenecheck {

using engine::SceneNodeDesc;
using engine::SceneNodeType;

// Sets up the shared FileUtils instance, so the roots apply to all code in the process that looks
// up files through it, the scene parser included. The first root also becomes the resource root.
AssetChecker::AssetChecker(const std::vector<std::string>& roots, std::ostream& warnings)
    : _out(warnings) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!roots.empty())
        files->setResourceRoot(roots.front());
    files->setSearchPaths(roots);
}

// Nothing returns between push and pop, so _nesting is back to its former state even after an
// error.
bool AssetChecker::check(const engine::SceneDocument& document, std::string& error) {
    _nesting.push_back(document.fileName);
    const bool ok = checkNode(document.root, document.fileName, error);
    _nesting.pop_back();
    return ok;
}

// An empty name means the scene sets no such file, and is accepted without a warning.
void AssetChecker::expectFile(const std::string& fileName, const std::string& where,
                              const char* what, const std::string& name) {
    if (name.empty() || engine::FileUtils::getInstance()->isFileExist(name))
        return;
    ++_warnings;
    _out << "warning: " << fileName << ": " << where << ": " << what << " \"" << name
         << "\" not found\n";
}

void AssetChecker::expectFrame(const std::string& fileName, const std::string& where,
                               const std::string& sheet, const std::string& frame) {
    // Frames without a sheet of their own come from the game's common sheets: not checkable here.
    if (sheet.empty() || frame.empty())
        return;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(sheet))
        return;  // already reported as a missing sheet
    const engine::ValueMap plist = files->getValueMapFromFile(sheet);
    // A sheet without a "frames" entry is reported in the same way as one that lacks this frame.
    auto frames = plist.find("frames");
    if (frames != plist.end() && frames->second.asValueMap().count(frame))
        return;
    ++_warnings;
    _out << "warning: " << fileName << ": " << where << ": frame \"" << frame
         << "\" is not in sheet \"" << sheet << "\"\n";
}

// Checks the node first and then its children, depth first. It returns false only for a nested
// scene file, with error filled in; warnings already written by then stay.
bool AssetChecker::checkNode(const SceneNodeDesc& node, const std::string& fileName,
                             std::string& error) {
    const std::string& at = node.path;
    // Done for each node type, before the switch, so expectFrame can stay silent when the sheet is
    // missing.
    expectFile(fileName, at + ".plist", "sheet", node.plist);
    switch (node.type) {
        case SceneNodeType::Sprite:
        case SceneNodeType::ImageView:
        case SceneNodeType::LoadingBar:
            expectFile(fileName, at + ".file", "image", node.file);
            expectFrame(fileName, at + ".frame", node.plist, node.frame);
            break;
        case SceneNodeType::Button:
            // The same three names are either frames in the node's sheet or image files of their
            // own, depending on this flag.
            if (node.framesAreSpriteFrames) {
                expectFrame(fileName, at + ".normal", node.plist, node.normal);
                expectFrame(fileName, at + ".pressed", node.plist, node.pressed);
                expectFrame(fileName, at + ".disabled", node.plist, node.disabled);
            } else {
                expectFile(fileName, at + ".normal", "image", node.normal);
                expectFile(fileName, at + ".pressed", "image", node.pressed);
                expectFile(fileName, at + ".disabled", "image", node.disabled);
            }
            if (node.hasTitle)
                expectFile(fileName, at + ".title.font", "font", node.titleFont);
            break;
        case SceneNodeType::TextBMFont:
            expectFile(fileName, at + ".font", "font", node.font);
            break;
        case SceneNodeType::Particle:
            expectFile(fileName, at + ".file", "particle file", node.file);
            break;
        case SceneNodeType::SceneFile: {
            const std::string where = fileName + ": " + at + ".file: ";
            // Only files still open above this node are compared, so one scene may include the
            // same file twice side by side. A file that includes itself through another is caught
            // too.
            if (std::find(_nesting.begin(), _nesting.end(), node.file) != _nesting.end()) {
                error = where + "\"" + node.file + "\" includes itself";
                return false;
            }
            // The size counts the outermost document. With a limit of 3, a third file in the chain
            // is still read, and a fourth is refused before it is parsed.
            if (static_cast<int>(_nesting.size()) >= engine::CSLoader::kMaxNesting) {
                error = where + "scene files nested too deep";
                return false;
            }
            std::string innerError;
            std::optional<engine::SceneDocument> inner =
                engine::SceneFileParser::parseFile(node.file, innerError);
            if (!inner) {
                error = where + "nested file refused (" + innerError + ")";
                return false;
            }
            // An empty name asks for no animation. Otherwise the nested file must define it, or
            // the whole check fails.
            if (!node.playAnimation.empty() &&
                std::none_of(
                    inner->timeline.animations.begin(), inner->timeline.animations.end(),
                    [&](const engine::AnimationInfo& a) { return a.name == node.playAnimation; })) {
                error =
                    where + "\"" + node.file + "\" has no animation \"" + node.playAnimation + "\"";
                return false;
            }
            // An error from inside is passed on as it is and names the inner file, not this one.
            if (!check(*inner, error))
                return false;
            break;
        }
        // These types name no file besides the sheet checked above, but their children are still
        // visited below.
        case SceneNodeType::Node:
        case SceneNodeType::Layout:
        case SceneNodeType::ScrollView:
        case SceneNodeType::PageView:
            break;
    }
    for (const SceneNodeDesc& child : node.children) {
        if (!checkNode(child, fileName, error))
            return false;
    }
    return true;
}

}  // namespace scenecheck
