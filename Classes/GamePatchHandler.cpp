#include "GamePatchHandler.h"

#include <filesystem>
#include <system_error>

#include "Common/ContentSweep.h"
#include "Common/GameDataPaths.h"
#include "Common/ResolutionSelector.h"
#include "Common/Utility.h"
#include "Levels/LevelParser.h"
#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"

void GamePatchHandler::runAllValidGamePatches() {
    runResolutionChangePatch();
    runContentRecovery();
    engine::UserDefault::getInstance()->flush();
}

void GamePatchHandler::runContentRecovery() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string writable = files->getWritablePath();
    ContentSweep::runShallow(writable);
    ContentSweep::run(GameDataPaths::inDataFolder(""));
    removeUnclassedContent();
    LevelParser::matchStoredVersions("LEVELS");
}

void GamePatchHandler::removeUnclassedContent() {
    // Content from before folders named their resolution class: which class fetched it is not
    // known, so it is fetched again rather than shown at the wrong size.
    namespace fs = std::filesystem;
    std::error_code ec;
    int removed = 0;
    for (const char* kind : {"LEVELS", "WORLDS"}) {
        const fs::path folder = GameDataPaths::inDataFolder(kind);
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            const bool levelWorld = name.find_first_not_of("0123456789") == std::string::npos;
            const bool world = name.rfind("World_", 0) == 0;
            if (entry.is_directory(ec) && (levelWorld || world)) {
                fs::remove_all(entry.path(), ec);
                ++removed;
            }
        }
    }
    if (removed > 0) {
        engine::logInfo(
            "GamePatchHandler: removed %d content folders of an unknown resolution "
            "class; they are fetched again",
            removed);
    }
}

void GamePatchHandler::runResolutionChangePatch() {
    if (!ResolutionSelector::resolutionChangePatchNeeded())
        return;
    if (Utility::getboolDefaults("resolution_patch"))
        return;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string dataFolder = files->getWritablePath() + Utility::dataFolderName;
    // Content downloaded for another resolution class is fetched again.
    if (files->isDirectoryExist(dataFolder))
        files->removeDirectory(dataFolder);
    Utility::setboolDefaults("resolution_patch", true);
}
