#include "GameServices.h"

#include "Autoplay/AutoPlayer.h"
#include "Common/NativeBridge.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/Localization/LocalizationHandler.h"
#include "CommonModule/MoreApps/InstallationDetectionHandler.h"
#include "CommonModule/MoreApps/MoreAppsHandler.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "Levels/LevelHandler.h"
#include "Scenes/GateLockout.h"
#include "Scenes/MainMenuScene.h"
#include "engine/core/Engine.h"

void GameServices::shutdown() {
    // Game objects first: they hold engine objects (nodes, downloaders, listeners) that must
    // go while the engine still runs. Placements listen to ads, ads to the bridge.
    AutoPlayer::destroyInstance();
    PlacementHandler::destroyInstance();
    AdsHandler::destroyInstance();
    MoreAppsHandler::destroyInstance();
    InstallationDetectionHandler::destroyInstance();
    LevelHandler::destroyInstance();
    UpdateVersion::destroyInstance();
    UpdateVersion::setUpdateAlertPresenter(nullptr);
    MainMenuScene::setEnteredHook(nullptr);
    GateLockout::shared().reset();
    NativeBridge::reset();
    LocalizationHandler::reset();
    Utility::reset();
    engine::Engine::stop();
}
