#include "GamePatchHandler.h"

#include <filesystem>
#include <system_error>

#include "Common/ContentSweep.h"
#include "Common/GameDataPaths.h"
#include "Common/HttpDownloader.h"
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
    removeUninstalledArchives(writable);
    ContentSweep::run(GameDataPaths::inDataFolder(""));
    removeUnclassedContent();
    LevelParser::matchStoredVersions("LEVELS");
}

void GamePatchHandler::removeUninstalledArchives(const std::string& writable) {
    // A kill between a download and its install leaves the whole archive beside the data folder
    // (with the hash and button image fetched beside it).
    // Nothing reads it again (a new fetch of that level replaces it first), so offline it would
    // only take up space for good.
    namespace fs = std::filesystem;
    auto isNumber = [](const std::string& text) {
        return !text.empty() && text.size() <= 9 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    };
    auto isArchiveName = [&](std::string name) {
        // The archive's hash and button image fetched beside it go with it.
        for (const std::string fetchedBeside :
             {HttpDownloader::kHashSuffix, HttpDownloader::kButtonSuffix}) {
            if (name.size() > fetchedBeside.size() &&
                name.compare(name.size() - fetchedBeside.size(), fetchedBeside.size(),
                             fetchedBeside) == 0) {
                name.resize(name.size() - fetchedBeside.size());
                break;
            }
        }
        const std::string suffix = ".zip";
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            return false;
        }
        const std::string stem = name.substr(0, name.size() - suffix.size());
        if (stem.rfind("world_", 0) == 0) {
            return isNumber(stem.substr(6));
        }
        if (stem.rfind("Level_", 0) != 0) {
            return false;
        }
        const std::string numbers = stem.substr(6);
        const std::size_t split = numbers.find('_');
        return split != std::string::npos && isNumber(numbers.substr(0, split)) &&
               isNumber(numbers.substr(split + 1));
    };
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : fs::directory_iterator(writable, ec)) {
        if (entry.is_regular_file(ec) && isArchiveName(entry.path().filename().string())) {
            fs::remove(entry.path(), ec);
            ++removed;
        }
    }
    if (removed > 0) {
        engine::logInfo("GamePatchHandler: removed %d archives a kill left uninstalled", removed);
    }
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
