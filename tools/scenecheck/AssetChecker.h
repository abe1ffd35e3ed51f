// AssetChecker: looks up what a scene file names (images, sheets and their frames, fonts,
// particle files, nested scene files) along the resource folders, warns about each one that is
// missing, and validates nested scene files as the loader would.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/scenefile/SceneDocument.h"

namespace scenecheck {

class AssetChecker {
  public:
    // `roots` are tried in order, like the game's search paths.
    AssetChecker(const std::vector<std::string>& roots, std::ostream& warnings);

    // Warnings go to the stream; false (with `error` set) when a nested file is refused.
    bool check(const engine::SceneDocument& document, std::string& error);
    int warningCount() const { return _warnings; }

  private:
    bool checkNode(const engine::SceneNodeDesc& node, const std::string& fileName,
                   std::string& error);
    void expectFile(const std::string& fileName, const std::string& where, const char* what,
                    const std::string& name);
    void expectFrame(const std::string& fileName, const std::string& where,
                     const std::string& sheet, const std::string& frame);

    std::ostream& _out;
    int _warnings = 0;
    std::vector<std::string> _nesting;  // scene files being checked, outermost first
};

}  // namespace scenecheck
