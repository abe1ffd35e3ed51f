#include "GameApplication.h"

#include "Common/ResolutionSelector.h"
#include "Common/UpdateVersion.h"
#include "GameFactory.h"
#include "GamePatchHandler.h"
#include "LoadingTasks.h"
#include "Scenes/GameLogoNode.h"
#include "Scenes/LoadingScene.h"
#include "Scenes/ViewManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/view/GLView.h"
#include "engine/view/HeadlessView.h"

namespace {
constexpr int kFallbackFrameWidth = 1920;
constexpr int kFallbackFrameHeight = 1080;
}  // namespace

GameApplication::GameApplication() = default;

GameApplication::~GameApplication() = default;

bool GameApplication::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();
    if (!director->getOpenGLView()) {
        // The desktop main() makes the window; without one the game still runs offscreen.
        engine::GLView* view =
            engine::HeadlessView::create(kFallbackFrameWidth, kFallbackFrameHeight);
        if (view)
            director->setOpenGLView(view);
    }
    if (engine::GLView* view = director->getOpenGLView())
        view->setTitle("Tandorix");
    director->setAnimationInterval(1.0f / 60);
    // Ready before the first tap's sound, without holding up the first frame.
    engine::AudioEngine::openInBackground();

    ResolutionSelector::setResolution();
    ViewManager::initmethods();
    GamePatchHandler::runAllValidGamePatches();
    // The loading scene is the first screen with words on it; its texts are wanted in the
    // player's language too, before the loading chain's own text task runs. Loading the same
    // file again there only merges equal entries.
    LoadLocalizationFile(0).process();

    LoadingScene* loadingScene = LoadingScene::create(GameLogoNode::create(), nullptr);
    // After the loading scene's own pictures: decoded beside them, the sheets' decode buffers
    // and theirs would be resident at once, the highest memory of the whole start.
    GameFactory::prefetchStartupSheets();
    if (loadingScene) {
        ViewManager::showScene(loadingScene);
    } else {
        // Start-up goes on without a progress display.
        engine::logError(
            "GameApplication: the loading scene could not be built (LoadingLayer.csb)");
    }
    m_gameFactory = std::make_unique<GameFactory>(loadingScene);
    return true;
}

void GameApplication::applicationDidEnterBackground() {
    UpdateVersion::getInstance()->userinactive();
    if (!m_inForeground)
        return;
    m_inForeground = false;
    ViewManager::setInBackground(true);
    engine::Director::getInstance()->stopAnimation();
    if (m_gameFactory)
        m_gameFactory->onBackground();
}

void GameApplication::applicationWillEnterForeground() {
    UpdateVersion::getInstance()->useractive();
    if (m_inForeground)
        return;
    m_inForeground = true;
    ViewManager::setInBackground(false);
    // A scene change keeping its last frame on screen draws again once its scene is in.
    if (!ViewManager::isHoldingFrame())
        engine::Director::getInstance()->startAnimation();
    if (m_gameFactory)
        m_gameFactory->onForeground();
}
