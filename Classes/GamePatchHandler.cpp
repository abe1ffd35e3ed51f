#include "GamePatchHandler.h"

#include "Common/Utility.h"
#include "Common/ResolutionSelector.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"

void GamePatchHandler::runAllValidGamePatches() {
    runResolutionChangePatch();
    engine::UserDefault::getInstance()->flush();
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
