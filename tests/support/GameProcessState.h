// GameProcessState: the game's half of the one reset between tests: its single instances,
// process-wide flags and bridge go, then the engine's state (ProcessState.h). Only test
// programs that link the game include it.
#pragma once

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
#include "tests/support/ProcessState.h"

namespace tandorix::test {

// Game objects first: they hold engine objects (nodes, downloaders) that must go while the
// engine still runs.
inline void resetGameState() {
    AutoPlayer::destroyInstance();
    PlacementHandler::destroyInstance();
    AdsHandler::destroyInstance();
    MoreAppsHandler::destroyInstance();
    InstallationDetectionHandler::destroyInstance();
    LevelHandler::destroyInstance();
    UpdateVersion::destroyInstance();
    NativeBridge::resetForTests();
    LocalizationHandler::resetForTests();
    Utility::resetForTests();
    resetEngineState();
}

}  // namespace tandorix::test
