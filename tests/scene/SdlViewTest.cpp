#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/base/Ref.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/view/Application.h"
#include "engine/view/SdlView.h"

using namespace engine;

namespace {

// A real window view, on a video driver that needs no display.
class SdlViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // SDL's dummy driver: windows without a display and without a GL stack (the offscreen
        // driver loads EGL, whose leaks at exit the sanitizer build would report here).
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        view = SdlView::create("test", 200, 100);
        if (!view)
            GTEST_SKIP() << "SDL's dummy video driver is not available";
        view->setDesignResolutionSize(400, 200, ResolutionPolicy::FIXED_HEIGHT);
        Director::getInstance()->setOpenGLView(view);
    }
    void TearDown() override {
        engine::Engine::stop();
        unsetenv("SDL_VIDEODRIVER");
        std::filesystem::remove(shot);
    }
    SdlView* view = nullptr;
    std::filesystem::path shot = std::filesystem::temp_directory_path() /
                                 ("tandorix-sdlview-" + std::to_string(getpid()) + ".png");
};

class OneSceneApplication : public Application {
  public:
    bool applicationDidFinishLaunching() override {
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(0, 200, 0, 255)));
        Director::getInstance()->runWithScene(scene);
        return true;
    }
};

TEST_F(SdlViewTest, WindowMapsTheDesignAndRunsRealFrames) {
    EXPECT_EQ(view->getFrameSize(), Size(200, 100));
    EXPECT_FALSE(view->isHeadless());
    EXPECT_TRUE(view->frameToDesign(Vec2(50, 25)).fuzzyEquals(Vec2(100, 150), 1e-4f));
    EXPECT_GE(view->nextFrameDelta(), 0.0);
    EXPECT_LE(view->nextFrameDelta(), 0.25);

    OneSceneApplication app;
    app.setScreenshotPath(shot.string());
    EXPECT_EQ(app.run(3), 0);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 3u);
    EXPECT_GT(std::filesystem::file_size(shot), 0u);
}

// Frame time comes from the clock: a display refreshing 120 times a second gives frames of
// 1/120 s, so a one-second move takes 120 frames there, as it takes 60 at 60 Hz.
TEST_F(SdlViewTest, FrameTimeFollowsTheClockNotTheRefreshRate) {
    Scene* scene = Scene::create();
    Node* mover = Node::create();
    scene->addChild(mover);
    Director::getInstance()->runWithScene(scene);
    for (const int hertz : {60, 120}) {
        SCOPED_TRACE(hertz);
        double now = 100;
        view->setClock([&now] { return now; });
        mover->setPosition(0, 0);
        mover->runAction(MoveBy::create(1.0f, Vec2(100, 0)));
        for (int frame = 0; frame < hertz / 2; ++frame) {
            now += 1.0 / hertz;
            Director::getInstance()->mainLoop();
        }
        EXPECT_NEAR(mover->getPositionX(), 50, 2) << "half a second on the clock";
        for (int frame = 0; frame < hertz / 2; ++frame) {
            now += 1.0 / hertz;
            Director::getInstance()->mainLoop();
        }
        EXPECT_NEAR(mover->getPositionX(), 100, 0.01);
    }
    view->setClock(nullptr);
}

}  // namespace

namespace {

TEST(SdlKeys, EscapeAndTheAndroidBackKeyAreTheBackKey) {
    using K = EventKeyboard::KeyCode;
    // SDL key codes as SDL defines them: printable keys are their character, others carry
    // bit 30 over their scan code (SDL_SCANCODE_AC_BACK is 270, SDL_SCANCODE_LEFT 80).
    constexpr int32_t kScancodeBit = 1 << 30;
    const struct {
        int32_t sdl;
        K expected;
    } cases[] = {
        {27, K::KEY_BACK},                  // Escape
        {270 | kScancodeBit, K::KEY_BACK},  // Android back
        {'a', K::KEY_A},
        {'z', K::KEY_Z},
        {'0', K::KEY_0},
        {'9', K::KEY_9},
        {'\r', K::KEY_ENTER},
        {' ', K::KEY_SPACE},
        {80 | kScancodeBit, K::KEY_LEFT_ARROW},
        {58 | kScancodeBit, K::KEY_NONE},  // F1: nothing the game uses
    };
    EXPECT_EQ(static_cast<int>(K::KEY_BACK), 6);
    for (const auto& c : cases) {
        EXPECT_EQ(SdlView::keyCodeForSdlKey(c.sdl), c.expected) << "SDL key " << c.sdl;
    }
}

}  // namespace

// A resized window maps the design anew at once and tells the scene, which lays out again.
TEST_F(SdlViewTest, AResizedWindowRemapsTheDesignAndTellsTheScene) {
    view->setDesignResolutionSize(400, 200, ResolutionPolicy::SHOW_ALL);
    int told = 0;
    Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        GLView::EVENT_FRAME_RESIZED, [&told](EventCustom*) { ++told; });
    view->setFrameSize(400, 100);
    view->pollEvents();
    EXPECT_EQ(view->getFrameSize(), Size(400, 100));
    EXPECT_GE(told, 1);
    // The whole design, evenly scaled and centred between borders at the sides.
    EXPECT_FLOAT_EQ(view->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(view->getScaleY(), 0.5f);
    EXPECT_TRUE(view->designToFrame(Vec2(0, 0)).fuzzyEquals(Vec2(100, 100), 1e-3f));
}

// The quit is seen at once: the window leaves the screen before the teardown runs.
TEST_F(SdlViewTest, HidingTheWindowTakesItOffTheScreen) {
    EXPECT_TRUE(view->isWindowShown());
    view->hideWindow();
    EXPECT_FALSE(view->isWindowShown());
}
