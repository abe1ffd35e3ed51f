/*
 * Takes the game from launch to the loading scene, and through background and foreground, on a
 * small loading layout written to disk for each test. The fixture writes the layout and then
 * points the file utilities at its folder, which has to happen before a loading scene is created.
 * One test holds start-up in its wait for the catalogues with a factory of its own; the others use
 * GameApplication or show a scene directly through ViewManager.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../game/StartupFixture.h"
#include "Common/ResolutionSelector.h"
#include "GameApplication.h"
#include "GameEvents.h"
#include "GameFactory.h"
#include "Scenes/LoadingScene.h"
#include "Scenes/ViewManager.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/Image.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/TextBMFont.h"

namespace {

class GameApplicationTest : public StartupFixture {
  protected:
    // The base comes first because it provides the writable folder that the resource path is built
    // on.
    void SetUp() override {
        StartupFixture::SetUp();
        // The layout is shared by every class: it lives in CSB/.
        resources = writable + "resources/";
        std::filesystem::create_directories(resources + "CSB");
        // The stream is a temporary, so the file is complete and closed when this statement ends,
        // before anything loads it.
        std::ofstream(resources + "CSB/" + LoadingScene::kLayoutFile)
            << R"({"version": 1, "root": {"type": "Node", "userData": "bar_fill", "children": [
                 {"type": "Sprite", "name": "background", "size": [10, 10]},
                 {"type": "Node", "name": "centerContainer", "children": [
                   {"type": "Node", "name": "levelButtonNode"},
                   {"type": "Node", "name": "loadingNode", "children": [
                     {"type": "Sprite", "name": "progressBarBg", "size": [400, 40], "children": [
                       {"type": "Sprite", "name": "progressMarker", "size": [10, 10]}]},
                     {"type": "LoadingBar", "name": "progressFillBar", "file": "bar.png"},
                     {"type": "TextBMFont", "name": "txtLoadingProgress",
                      "font": "fonts/none.fnt"}]}]}]}})";
        engine::FileUtils::getInstance()->setResourceRoot(resources);
    }
    void TearDown() override {
        // The file utilities are shared by the whole process, so the root must not go on pointing
        // at this test's folder.
        engine::FileUtils::getInstance()->setResourceRoot("");
        StartupFixture::TearDown();
    }
    std::string resources;
};

// A start-up whose catalogues never arrive (a slow or absent server).
class WaitingFactory : public GameFactory {
  public:
    using GameFactory::GameFactory;

  protected:
    // Never true, so the wait for the catalogues cannot end by their arrival.
    bool cataloguesHaveRecords() override { return false; }
    // Keeps the loading scene on screen whatever start-up decides, so the test can go on reading
    // its spinner and text.
    void showMainMenu() override {}
};

TEST_F(GameApplicationTest, AWaitForTheServerKeepsTheSpinnerTurningAndTheBarShortOfFull) {
    // The image has to be on disk before the scene is created, as the scene makes its spinner from
    // it.
    ASSERT_TRUE(engine::Image::blank(40, 40, engine::Color4B(0, 0, 0, 255))
                    .savePng(resources + LoadingScene::kSpinnerImage));
    ResolutionSelector::setResolution();
    LoadingScene* loading = LoadingScene::create(nullptr, {});
    ASSERT_NE(loading, nullptr);
    director->runWithScene(loading);
    ASSERT_NE(loading->getSpinner(), nullptr);
    Utility::isNotified = true;
    WaitingFactory factory(loading);
    // The chain ends within a few frames; then only the catalogues are awaited, for 10 s.
    std::vector<float> turns;
    // Ten samples, one after every 60 frames. The bar may never read 100% on the way, and must
    // have come to 99% by the end.
    for (int second = 0; second < 10; ++second) {
        stepFrames(60);
        turns.push_back(loading->getSpinner()->getRotation());
        EXPECT_EQ(loading->getProgressText()->getString().find("100%"), std::string::npos);
    }
    EXPECT_NE(loading->getProgressText()->getString().find("99%"), std::string::npos);
    // Compares neighbours, so one second with a standing spinner fails even if it turns again
    // later.
    for (std::size_t i = 1; i < turns.size(); ++i)
        EXPECT_NE(turns[i], turns[i - 1]) << "second " << i;
}

TEST_F(GameApplicationTest, LaunchShowsTheLoadingSceneAndMakesTheFactory) {
    EXPECT_FALSE(ViewManager::isMainMenuSceneLoaded());
    EXPECT_EQ(ViewManager::getPopupLayer(), nullptr);
    GameApplication application;
    EXPECT_TRUE(application.applicationDidFinishLaunching());
    EXPECT_EQ(ResolutionSelector::getResultionString(), "HD");
    // The expected value is a float widened to double. Written as 1.0 / 60 it would differ by far
    // more than this comparison allows.
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0f / 60);
    ASSERT_NE(application.getGameFactory(), nullptr);
    auto* loading = dynamic_cast<LoadingScene*>(director->getRunningScene());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(application.getGameFactory()->getLoadingScene(), loading);
    EXPECT_FALSE(ViewManager::isMainMenuSceneLoaded());
    // The loading scene has no popup layer.
    EXPECT_EQ(ViewManager::getPopupLayer(), nullptr);
}

TEST_F(GameApplicationTest, BackgroundAndForegroundActOnRealTransitionsOnly) {
    GameApplication application;
    application.applicationDidFinishLaunching();
    std::vector<std::string> events;
    for (const char* name : {GameEvents::kAppComesBackground, GameEvents::kAppComesForeground}) {
        director->getEventDispatcher()->addCustomEventListener(
            name, [&events, name](engine::EventCustom*) { events.push_back(name); });
    }
    application.applicationDidEnterBackground();
    // The second call must do nothing: the list below holds one event, not two. It is there
    // without a frame having been stepped.
    application.applicationDidEnterBackground();
    EXPECT_FALSE(director->isAnimating());
    EXPECT_FALSE(application.isInForeground());
    EXPECT_EQ(events, std::vector<std::string>{"APP_COMES_BACKGROUND"});

    application.applicationWillEnterForeground();
    application.applicationWillEnterForeground();
    EXPECT_TRUE(director->isAnimating());
    // The foreground event is given two frames to arrive; again two calls must yield one event.
    stepFrames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"APP_COMES_BACKGROUND", "APP_COMES_FOREGROUND"}));
}

TEST_F(GameApplicationTest, PopupLayerIsTheRunningScenesNamedChild) {
    engine::Scene* scene = engine::Scene::create();
    engine::Layer* popups = engine::Layer::create();
    // The popup layer is found by this name among the running scene's children, so a scene that
    // leaves it out has none.
    scene->addChild(popups, 10, Utility::popupLayerName);
    ViewManager::showScene(scene);
    EXPECT_EQ(director->getRunningScene(), scene);
    EXPECT_EQ(ViewManager::getPopupLayer(), popups);
}

}  // namespace
