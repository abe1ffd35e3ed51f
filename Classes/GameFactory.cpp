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
const char* const GameFactory::kShowMenuKey = "showMenuKey";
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

bool GameFactory::cataloguesAreReading() {
    LevelHandler* levels = LevelHandler::getInstance();
    LevelDownloaderHandler* levelCatalogue = levels->getLevelCatalogue();
    LevelDownloaderHandler* worldCatalogue = levels->getWorldCatalogue();
    return (levelCatalogue && levelCatalogue->isReading()) ||
           (worldCatalogue && worldCatalogue->isReading());
}

void GameFactory::showMainMenu() {
    // The menu's art decodes off the main thread, as on later visits, so the frame that shows
    // the menu only builds and draws it. The loading scene's art goes first, so the two scenes'
    // art is never in memory together with a decode on top; meanwhile nothing is drawn and the
    // last loading frame, its bar full, stays on screen.
    engine::Director* director = engine::Director::getInstance();
    if (m_loadingScene)
        m_loadingScene->releaseArt();
    if (!m_loadingScene || director->getRunningScene() != m_loadingScene.get()) {
        MainMenuScene::prefetchWorldArt();
        ViewManager::showScene(MainMenuScene::createScene());
        return;
    }
    if (!director->isAnimating()) {
        MainMenuScene::prefetchWorldArt();
        MainMenuScene::showAfter(m_loadingScene.get());
        return;
    }
    director->stopAnimation();
    // The menu's art is asked for in the next frame: the loading scene's teardown fills this one.
    engine::RefPtr<LoadingScene> loading = m_loadingScene;
    std::weak_ptr<bool> alive = m_alive;
    scheduler()->schedule(
        [this, alive, loading](float) {
            MainMenuScene::prefetchWorldArt();
            MainMenuScene::showAfter(loading.get(), [this, alive] {
                // Sent to the background meanwhile, the game draws again when it comes back.
                if (!alive.expired() && !m_inBackground)
                    engine::Director::getInstance()->startAnimation();
            });
        },
        this, 0.0f, 0, 0.0f, false, kShowMenuKey);
}

void GameFactory::createMainMenuScene(float /*delta*/) {
    scheduler()->unschedule(kLevelsLoadedKey, this);
    if (cataloguesHaveRecords()) {
        showMainMenu();
        m_loadingScene = nullptr;
        return;
    }
    // A catalogue still being read on a worker is a few frames away, not a network wait.
    if (cataloguesAreReading()) {
        scheduler()->schedule([this](float dt) { createMainMenuScene(dt); }, this, 0.0f, false,
                              kLevelsLoadedKey);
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
    m_inBackground = true;
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->dispatchCustomEvent(GameEvents::kAdsLimitSessionEnded);
    events->dispatchCustomEvent(GameEvents::kAppComesBackground);
}

void GameFactory::onForeground() {
    m_inBackground = false;
    scheduler()->schedule([this](float dt) { dispatchCustomEvents(dt); }, this, 0.0f, 0, 0.0f,
                          false, kDispatchEventKey);
}

void GameFactory::dispatchCustomEvents(float /*delta*/) {
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->dispatchCustomEvent(GameEvents::kMoreGamesForegroundNotification);
    events->dispatchCustomEvent(GameEvents::kAppComesForeground);
}
