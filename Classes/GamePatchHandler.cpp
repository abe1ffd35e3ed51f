#include "GamePatchHandler.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "Common/ArchiveInstaller.h"
#include "Common/ContentSweep.h"
#include "Common/GameDataPaths.h"
#include "Common/HttpDownloader.h"
#include "Common/ResolutionClasses.h"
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
    restoreClassFolders();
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

namespace {

namespace fs = std::filesystem;

bool holdsContent(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(folder / "Level.csb", ec) ||
           ArchiveInstaller::installedVersion(folder.string()) > 0;
}

// Moves one folder of a class folder to its place in the data folder unless content is there
// already. The marker learns the class first (from the folder's name), so a kill between the
// two steps leaves a folder that says which class it holds.
enum class MoveBack { Moved, NotNeeded, Failed };
MoveBack moveBack(const fs::path& from, const fs::path& to, const std::string& resolutionClass) {
    std::error_code ec;
    if (holdsContent(to)) {
        return MoveBack::NotNeeded;  // what stands in the one layout stays and is used
    }
    ArchiveInstaller::Marker marker = ArchiveInstaller::readMarker(from.string());
    if (marker.version > 0 && marker.resolutionClass.empty()) {
        marker.resolutionClass = resolutionClass;
        if (!ArchiveInstaller::writeMarker(from.string(), marker)) {
            return MoveBack::Failed;
        }
    }
    fs::remove_all(to, ec);
    fs::create_directories(to.parent_path(), ec);
    fs::rename(from, to, ec);
    return ec ? MoveBack::Failed : MoveBack::Moved;
}

}  // namespace

void GamePatchHandler::restoreClassFolders() {
    // An earlier build kept downloads per resolution class (W/QX7/<class>/LEVELS/...) under
    // version keys named "<class>_LEVELS_Version_...". Both go back to the one layout; the
    // current class's copy is preferred, another class's copy is kept (playable offline) and
    // fetched again once online. Each step can be repeated, so a kill midway is finished by
    // the next start.
    const std::string current = ResolutionSelector::getResultionString();
    std::vector<std::string> classes{current};
    for (const auto& entry : ResolutionClasses::kAll) {
        if (entry.folder != current) {
            classes.emplace_back(entry.folder);
        }
    }
    auto* store = engine::UserDefault::getInstance();
    for (const std::string& resolutionClass : classes) {
        for (const char* kind : {"LEVELS", "WORLDS"}) {
            const std::string prefix = resolutionClass + "_" + kind + "_Version_";
            for (const std::string& key : store->keysWithPrefix(prefix)) {
                // The current class's keys describe the folders moved back below; keys of the
                // one layout were left behind when that build removed its folders.
                // "_refused" keys are no longer read (see LevelParser::refusedVersionKey).
                const bool deadKey =
                    key.size() > 8 && key.compare(key.size() - 8, 8, "_refused") == 0;
                if (resolutionClass == current && !deadKey) {
                    const std::string ours = key.substr(resolutionClass.size() + 1);
                    store->setIntegerForKey(ours, store->getIntegerForKey(key));
                }
                store->deleteValueForKey(key);
            }
        }
    }
    int moved = 0;
    int failed = 0;
    for (const std::string& resolutionClass : classes) {
        const int failedBefore = failed;
        const fs::path classFolder = GameDataPaths::inDataFolder(resolutionClass);
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(classFolder, ec))) {
            continue;
        }
        for (const char* kind : {"LEVELS", "WORLDS"}) {
            const fs::path from = classFolder / kind;
            const fs::path to = GameDataPaths::inDataFolder(kind);
            std::vector<std::pair<fs::path, fs::path>> folders;
            for (const auto& entry : fs::directory_iterator(from, ec)) {
                if (!entry.is_directory(ec) || entry.is_symlink(ec)) {
                    continue;
                }
                const std::string name = entry.path().filename().string();
                if (std::string(kind) == "WORLDS") {
                    folders.emplace_back(entry.path(), to / name);
                    continue;
                }
                std::error_code inner;
                for (const auto& level : fs::directory_iterator(entry.path(), inner)) {
                    if (level.is_directory(inner) && !level.is_symlink(inner)) {
                        folders.emplace_back(level.path(), to / name / level.path().filename());
                    }
                }
            }
            for (const auto& [source, target] : folders) {
                const MoveBack result = moveBack(source, target, resolutionClass);
                moved += result == MoveBack::Moved ? 1 : 0;
                failed += result == MoveBack::Failed ? 1 : 0;
            }
        }
        if (failed == failedBefore) {
            fs::remove_all(classFolder, ec);  // else kept whole for the next start to finish
        }
    }
    if (moved > 0 || failed > 0) {
        engine::logInfo(
            "GamePatchHandler: moved %d content folders back from class folders; %d could not "
            "move and are tried again at the next start",
            moved, failed);
    }
}

void GamePatchHandler::runResolutionChangePatch() {
    if (!ResolutionSelector::resolutionChangePatchNeeded())
        return;
    if (Utility::getboolDefaults("resolution_patch"))
        return;
    // Content downloaded for another resolution class is fetched again, into the same places and
    // without removing anything first: a device offline keeps every level playable meanwhile.
    // Content whose marker names its class is matched at every start (runContentRecovery);
    // what names none is of an unknown class.
    const int forgotten = LevelParser::forgetContentOfUnknownClass("LEVELS");
    if (forgotten > 0) {
        engine::logInfo(
            "GamePatchHandler: %d levels of an unknown resolution class are fetched again",
            forgotten);
    }
    Utility::setboolDefaults("resolution_patch", true);
}
