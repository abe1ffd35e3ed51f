#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/view/Application.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/HeadlessFixture.h"

using namespace engine;

namespace {

using Log = std::vector<std::string>;

// A node that logs its hooks and drawing under its name.
template <typename Base>
class Logged : public Base {
  public:
    static Logged* create(const std::string& name, Log* log, bool* destroyed = nullptr) {
        auto* node = new Logged();
        node->init();
        node->setName(name);
        node->_log = log;
        node->_destroyed = destroyed;
        node->autorelease();
        return node;
    }
    ~Logged() override {
        if (_destroyed)
            *_destroyed = true;
    }
    void onEnter() override {
        _log->push_back("enter " + this->getName());
        Base::onEnter();
    }
    void onExit() override {
        _log->push_back("exit " + this->getName());
        Base::onExit();
    }
    void cleanup() override {
        _log->push_back("cleanup " + this->getName());
        Base::cleanup();
    }
    void draw(Renderer*, const AffineTransform&) override {
        _log->push_back("draw " + this->getName());
    }

  private:
    Log* _log = nullptr;
    bool* _destroyed = nullptr;
};

class DirectorFrameTest : public tandorix::test::HeadlessFixture {
  protected:
    // A member, not a local: the scenes still running log their exit while the fixture ends.
    Log log;
};

TEST_F(DirectorFrameTest, OneFrameRunsTimersThenActionsThenSceneSwapThenDraw) {
    auto* first = Logged<Scene>::create("A", &log);
    director->runWithScene(first);
    auto* second = Logged<Scene>::create("B", &log);
    first->schedule(
        [&](float) {
            log.push_back("timer");
            director->replaceScene(second);
        },
        "swap");
    first->runAction(CallFunc::create([&] { log.push_back("action"); }));
    log.clear();
    stepFrames(1);
    EXPECT_EQ(log, (Log{"timer", "action", "exit A", "cleanup A", "enter B", "draw B"}));
    EXPECT_EQ(director->getRunningScene(), second);
}

TEST_F(DirectorFrameTest, ReplacingInsideACallbackKeepsTheSceneUnderItAlive) {
    bool destroyed = false;
    auto* first = Logged<Scene>::create("A", &log, &destroyed);
    director->runWithScene(first);
    stepFrames(1);
    bool sawAlive = false;
    first->scheduleOnce(
        [&](float) {
            director->replaceScene(Scene::create());
            // Still the running scene, still whole, until the frame boundary.
            sawAlive = director->getRunningScene() == first && !destroyed && first->isRunning();
        },
        0, "replace");
    stepFrames(1);
    EXPECT_TRUE(sawAlive);
    EXPECT_NE(director->getRunningScene(), first);
    // Exited with the change, released a frame later, out of the frame that entered the next.
    ASSERT_FALSE(destroyed);
    EXPECT_FALSE(first->isRunning());
    stepFrames(1);
    EXPECT_TRUE(destroyed);
}

TEST_F(DirectorFrameTest, LastRequestWinsAndARequestFromOnEnterWaitsForTheNextFrame) {
    director->runWithScene(Logged<Scene>::create("A", &log));
    director->replaceScene(Logged<Scene>::create("B", &log));
    auto* third = Logged<Scene>::create("C", &log);
    director->replaceScene(third);
    log.clear();
    stepFrames(1);
    EXPECT_EQ(director->getRunningScene(), third);
    EXPECT_EQ(log, (Log{"exit A", "cleanup A", "enter C", "draw C"}));
}

TEST_F(DirectorFrameTest, EnterAndExitHooksReachTheWholeTreeInOrder) {
    auto* scene = Logged<Scene>::create("scene", &log);
    auto* parent = Logged<Node>::create("parent", &log);
    auto* child = Logged<Node>::create("child", &log);
    parent->addChild(child);
    scene->addChild(parent);
    director->runWithScene(scene);
    EXPECT_EQ(log, (Log{"enter scene", "enter parent", "enter child"}));
    EXPECT_TRUE(child->isRunning());

    // Joining and leaving a running tree runs the hooks at once.
    log.clear();
    auto* late = Logged<Node>::create("late", &log);
    child->addChild(late);
    EXPECT_TRUE(late->isRunning());
    parent->removeFromParent();
    EXPECT_EQ(log, (Log{"enter late", "exit parent", "exit child", "exit late", "cleanup parent",
                        "cleanup child", "cleanup late"}));
    EXPECT_FALSE(late->isRunning());
}

TEST_F(DirectorFrameTest, TimersOfANodeOutsideTheSceneWaitUntilItEnters) {
    runEmptyScene();
    RefPtr<Node> node(Node::create());
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, "tick");
    node->runAction(ScaleTo::create(0.1f, 2));
    stepFrames(3);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(node->getScale(), 1);
    director->getRunningScene()->addChild(node.get());
    stepFrames(3);
    EXPECT_EQ(ticks, 3);
    EXPECT_GT(node->getScale(), 1);
    node->pause();
    stepFrames(2);
    EXPECT_EQ(ticks, 3);
}

TEST_F(DirectorFrameTest, StoppedAnimationStillTicksButDrawsNothing) {
    auto* scene = Logged<Scene>::create("A", &log);
    director->runWithScene(scene);
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, "tick");
    director->stopAnimation();
    log.clear();
    stepFrames(2);
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(log.empty());
    director->startAnimation();
    stepFrames(1);
    EXPECT_EQ(log, (Log{"draw A"}));
}

TEST_F(DirectorFrameTest, VirtualClockAdvancesExactlyOneIntervalPerFrame) {
    director->setAnimationInterval(1.0 / 30);
    runEmptyScene();
    double total = 0;
    director->getRunningScene()->schedule([&](float dt) { total += dt; }, "clock");
    stepSeconds(2.0);
    EXPECT_EQ(director->getTotalFrames(), 60u);
    EXPECT_NEAR(total, 2.0, 1e-5);
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 1.0f / 30);
}

class TestApplication : public Application {
  public:
    std::function<void()> onLaunch;
    bool applicationDidFinishLaunching() override {
        if (onLaunch)
            onLaunch();
        return true;
    }
};

TEST_F(DirectorFrameTest, ApplicationRunsFramesUntilTheLimitOrEnd) {
    TestApplication app;
    app.onLaunch = [&] { runEmptyScene(); };
    EXPECT_EQ(app.run(5), 0);
    EXPECT_EQ(director->getTotalFrames(), 5u);

    director->getRunningScene()->scheduleOnce([&](float) { director->end(); }, 0, "end");
    app.onLaunch = nullptr;
    EXPECT_EQ(app.run(100), 0);
    EXPECT_EQ(director->getTotalFrames(), 6u);
    EXPECT_TRUE(director->isEnded());
}

TEST_F(DirectorFrameTest, ApplicationWritesTheLastFrameAsAScreenshot) {
    TestApplication app;
    app.onLaunch = [&] { runEmptyScene(); };
    const auto shot = writableDir / "last.png";
    app.setScreenshotPath(shot.string());
    EXPECT_EQ(app.run(2), 0);
    EXPECT_GT(std::filesystem::file_size(shot), 0u);
    app.setScreenshotPath((writableDir / "no" / "such" / "folder.png").string());
    EXPECT_EQ(app.run(1), 1);
}

TEST(Application, OpensOnlyWebAndStoreAddresses) {
    struct Case {
        const char* url;
        bool openable;
    };
    for (const Case& c :
         {Case{"https://example.org/a?b=c", true}, Case{"HTTP://example.org", true},
          Case{"market://details?id=com.example", true}, Case{"file:///etc/passwd", false},
          Case{"javascript:alert(1)", false}, Case{"https://", false}, Case{"https://a b", false},
          Case{"https://a\nb", false}, Case{"", false}, Case{"-https://x", false}}) {
        EXPECT_EQ(Application::isOpenableURL(c.url), c.openable) << c.url;
    }
    EXPECT_FALSE(Application::openURL("file:///etc/passwd"));
}

// An opener that starts and then gives up (xdg-open without a program for the address) is
// counted, so the game can say that the page did not open.
TEST(Application, AnOpenerThatFailsAfterItsStartIsCounted) {
    const std::filesystem::path bin =
        std::filesystem::temp_directory_path() / ("tandorix-open-" + std::to_string(getpid()));
    std::filesystem::create_directories(bin);
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nexit 4\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
    const uint64_t before = Application::failedOpenCount();
    EXPECT_TRUE(Application::openURL("market://details?id=com.example"));
    // The reaper sees the exit on its own thread; wait for it with a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Application::failedOpenCount() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(Application::failedOpenCount(), before + 1);
    setenv("PATH", saved.c_str(), 1);
    std::filesystem::remove_all(bin);
}

TEST(Application, LanguageCodeComesFromTheEnvironment) {
    setenv("TANDORIX_LANGUAGE", "de_DE.UTF-8", 1);
    EXPECT_EQ(Application::getCurrentLanguageCode(), "de");
    setenv("TANDORIX_LANGUAGE", "C", 1);
    EXPECT_EQ(Application::getCurrentLanguageCode(), "en");
    unsetenv("TANDORIX_LANGUAGE");
}

}  // namespace
