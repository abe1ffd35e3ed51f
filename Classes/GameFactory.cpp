#include "GameFactory.h"

#include <iterator>
#include <memory>

#include "Common/BridgeContract.h"
#include "Common/NativeBridge.h"
#include "Common/Utility.h"
#include "CommonModule/Localization/LocalizationHandler.h"
#include "GameEvents.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelHandler.h"
#include "LoadingTasks.h"
#include "Scenes/LoadingScene.h"
#include "Scenes/MainMenuScene.h"
#include "Scenes/ViewManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/SpriteFrameCache.h"

const char* const GameFactory::kLoadFailedKey = "loadFailed";
const char* const GameFactory::kLevelsLoadedKey = "LevelsLoadedEventKey";
const char* const GameFactory::kDispatchEventKey = "dispatchEventKey";
const char* const GameFactory::kReceiverGroup = BridgeContract::kGameGroup;

namespace {
engine::Scheduler* scheduler() {
    return engine::Director::getInstance()->getScheduler();
}
}  // namespace

GameFactory::GameFactory(LoadingScene* loadingScene)
    : m_loadingScene(loadingScene), m_loadingChain(this) {
    startGreeting();
    if (!Utility::getboolDefaults("FirstTimeLoad"))
        Utility::setboolDefaults("FirstTimeLoad", true);
    loadFailedScheduledCallback(0);
}

void GameFactory::prefetchStartupSheets() {
    // Backwards: the largest sheet first, whose decode then meets the least art already
    // resident (the loading scene has loaded its own sheet, last in the list, itself). The main
    // menu's own pictures are not asked for: beside the loading scene's they would double the
    // peak.
    auto* frames = engine::SpriteFrameCache::getInstance();
    const auto& sheets = InitializeLevelConfiguration::kSpriteSheets;
    for (auto sheet = std::rbegin(sheets); sheet != std::rend(sheets); ++sheet)
        frames->prefetchSheetImage(*sheet);
}

GameFactory::~GameFactory() {
    if (engine::Director::ifRunning())
        scheduler()->unscheduleAllForTarget(this);
}

void GameFactory::startGreeting() {
    NativeBridge::sendMessage(BridgeContract::kRemoveSplashScreen, kReceiverGroup);
    // Registrations are never removed, so the callback checks that this factory still lives.
    std::weak_ptr<bool> alive = m_alive;
    NativeBridge::registerCallback(BridgeContract::kGameCallbackGroup,
                                   BridgeContract::kGameLoadStartTimeCallback,
                                   [this, alive](engine::Node* node, const engine::Value& value) {
                                       if (!alive.expired())
                                           getGameLoadStartTime(node, value);
                                   });
    NativeBridge::sendMessage(BridgeContract::kGetGameLoadStartTime, kReceiverGroup);
}

void GameFactory::getGameLoadStartTime(engine::Node* /*node*/, const engine::Value& value) {
    const engine::ValueMap& reply = value.asValueMap();
    auto found = reply.find(BridgeContract::kGameLoadStartTimeKey);
    m_gameLoadStartTime = found == reply.end() ? 0.0 : found->second.asDouble();
}

void GameFactory::loadFailedScheduledCallback(float /*delta*/) {
    scheduler()->unschedule(kLoadFailedKey, this);
    if (Utility::isNotified) {
        addLoadingProcessesInChain();
        m_loadingChain.execute();
        return;
    }
    scheduler()->schedule([this](float dt) { loadFailedScheduledCallback(dt); }, this, 2.0f, false,
                          kLoadFailedKey);
}

void GameFactory::addLoadingProcessesInChain() {
    m_loadingChain.addTask(std::make_shared<InitializeRate>(3));
    m_loadingChain.addTask(std::make_shared<InitializeInstallationDetection>(3));
    m_loadingChain.addTask(std::make_shared<InitializeLevelConfiguration>("", 3));
    m_loadingChain.addTask(std::make_shared<LoadLocalizationFile>(3));
    m_loadingChain.addTask(std::make_shared<InitializeParser>(3));
    m_loadingChain.addTask(std::make_shared<PreloadGameCommonAssets>(3));
    m_loadingChain.addTask(std::make_shared<InitializePlacement>(6));
    m_loadingChain.addTask(std::make_shared<InitializeCommonModule>(5));
    m_loadingChain.addTask(std::make_shared<InitializeAds>(7));
}

void GameFactory::updateProgress(float percent) {
    updateProgress(percent, LocalizationHandler::textOr("Loading", "Loading..."));
}

void GameFactory::updateProgress(float percent, const std::string& text) {
    // A full bar promises the menu: while the catalogues are still awaited it stops short.
    if (percent > kWaitingPercent && !cataloguesHaveRecords())
        percent = kWaitingPercent;
    if (m_loadingScene)
        m_loadingScene->setProgress(percent, text);
}

void GameFactory::allTaskComplete() {
    createMainMenuScene(0);
}

bool GameFactory::cataloguesHaveRecords() {
    LevelHandler* levels = LevelHandler::getInstance();
    LevelDownloaderHandler* levelCatalogue = levels->getLevelCatalogue();
    LevelDownloaderHandler* worldCatalogue = levels->getWorldCatalogue();
    return levelCatalogue && worldCatalogue && !levelCatalogue->getLevelModels().empty() &&
           !worldCatalogue->getLevelModels().empty();
}

void GameFactory::showMainMenu() {
    // The menu replaces the loading scene before anything is drawn again, so the loading
    // scene's art (a full-screen background and its pre-scaled copy) can go first: the two
    // scenes' art never needs to be in memory together.
    if (m_loadingScene)
        m_loadingScene->releaseArt();
    MainMenuScene::prefetchWorldArt();
    ViewManager::showScene(MainMenuScene::createScene());
    // Once the main menu replaces it the loading scene is gone.
}

void GameFactory::createMainMenuScene(float /*delta*/) {
    scheduler()->unschedule(kLevelsLoadedKey, this);
    if (cataloguesHaveRecords()) {
        showMainMenu();
        m_loadingScene = nullptr;
        return;
    }
    checkloaded();
}

void GameFactory::checkloaded() {
    ++Utility::callCount;
    // Refresh the bar so that the connection message shows after twenty waits.
    if (m_loadingScene)
        m_loadingScene->setProgress(kWaitingPercent,
                                    LocalizationHandler::textOr("Loading", "Loading..."));
    scheduler()->schedule([this](float dt) { createMainMenuScene(dt); }, this, 2.0f, false,
                          kLevelsLoadedKey);
}

void GameFactory::onBackground() {
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->dispatchCustomEvent(GameEvents::kAdsLimitSessionEnded);
    events->dispatchCustomEvent(GameEvents::kAppComesBackground);
}

void GameFactory::onForeground() {
    scheduler()->schedule([this](float dt) { dispatchCustomEvents(dt); }, this, 0.0f, 0, 0.0f,
                          false, kDispatchEventKey);
}

void GameFactory::dispatchCustomEvents(float /*delta*/) {
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->dispatchCustomEvent(GameEvents::kMoreGamesForegroundNotification);
    events->dispatchCustomEvent(GameEvents::kAppComesForeground);
}
