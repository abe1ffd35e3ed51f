/*
 * Each process() hands over to one subsystem and returns, keeping no state of its own. The level
 * configuration does the most: it registers both catalogues with the level handler, starts their
 * loading and then adds the sprite sheets.
 */
#include "LoadingTasks.h"

#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/Localization/LocalizationHandler.h"
#include "CommonModule/MoreApps/InstallationDetectionHandler.h"
#include "CommonModule/MoreApps/MoreAppsHandler.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelHandler.h"
#include "engine/scene/SpriteFrameCache.h"

const char* const InitializeLevelConfiguration::kSpriteSheets[3] = {"Video_Ad/video-0.plist",
                                                                    "HUD-0.plist", "Loading.plist"};

void InitializeRate::process() {
    MoreAppsHandler::initializeMoreapps();
}

void InitializeInstallationDetection::process() {
    InstallationDetectionHandler::initialize();
}

void InitializeLevelConfiguration::process() {
    LevelHandler* handler = LevelHandler::getInstance();
    // Both catalogues are registered before either starts loading, so work begun below finds the
    // handler complete.
    handler->setLevelCatalogue(LevelDownloaderHandler::create(
        "LevelsData.json", "LEVELS",
        Utility::serverUrl("/zelparse/parseweb/leveldownloadernew.php")));
    handler->setWorldCatalogue(LevelDownloaderHandler::create(
        "WorldsData.json", "WORLDS",
        Utility::serverUrl("/zelparse/parseweb/levelworldsdownloader.php")));
    // Each catalogue is read back from the handler and skipped when null, so a missing one does
    // not keep the other or the sprite sheets from loading.
    if (LevelDownloaderHandler* worlds = handler->getWorldCatalogue())
        worlds->loadALL_Levelzips(0);
    if (LevelDownloaderHandler* levels = handler->getLevelCatalogue()) {
        levels->loadDataByCategory(0);
        levels->loadALL_Levelimgs(0);
    }
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    for (const char* sheet : kSpriteSheets)
        frames->addSpriteFramesWithFile(sheet);
}

void LoadLocalizationFile::process() {
    // The default has to be set before the load, which depends on the language in force.
    LocalizationHandler::setDefaultLanguage("en");
    LocalizationHandler::loadCurrentLanguageFile("data/", "GameText");
}

void PreloadGameCommonAssets::process() {
    // Asked for and dropped: resources resolve through the search paths.
    (void)Utility::getCachepath();
}

void InitializePlacement::process() {
    PlacementHandler::initializePlacement();
}

void InitializeAds::process() {
    AdsHandler::getInstance()->initializeAds();
}
