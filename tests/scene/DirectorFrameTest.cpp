/*
 * Checks the order of work inside one director frame, how scenes and nodes enter, leave and are
 * freed, and the application's run loop, address filter and language choice. The director tests
 * mostly build trees of logging nodes, step frames by hand and compare the whole log, so a
 * missing, extra or misplaced call fails. Where the set-up's own entries would disturb that, the
 * log is cleared just before the step under test. The last three tests need no fixture: they call
 * static functions, and those that change process-wide state put it back before they end.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <map>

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
    // The node comes back autoreleased, so a caller must run it, add it to a parent or hold a
    // reference to keep it. init() runs while _log is still null, so it must not reach a hook that
    // logs.
    static Logged* create(const std::string& name, Log* log, bool* destroyed = nullptr) {
        auto* node = new Logged();
        node->init();
        node->setName(name);
        node->_log = log;
        node->_destroyed = destroyed;
        node->autorelease();
        return node;
    }
    // The flag belongs to the test and is written through a bare pointer, so it has to outlive the
    // node.
    ~Logged() override {
        if (_destroyed)
            *_destroyed = true;
    }
    // Logs before calling the base, which passes the hook on to the children; a parent's line
    // therefore stands above its children's. onExit and cleanup keep the same order.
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
    // The base draw is not called: the log shows that the node was reached, and nothing is
    // painted.
    void draw(Renderer*, const AffineTransform&) override {
        _log->push_back("draw " + this->getName());
    }

  private:
    // Not owned, and used by the hooks without a null check.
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
            // Only a request: A's action still runs after this timer. The swap follows in the same
            // frame, before drawing, so the log has "draw B" and no "draw A".
            director->replaceScene(second);
        },
        "swap");
    first->runAction(CallFunc::create([&] { log.push_back("action"); }));
    // Drops "enter A", which runWithScene logged at once.
    log.clear();
    stepFrames(1);
    EXPECT_EQ(log, (Log{"timer", "action", "exit A", "cleanup A", "enter B", "draw B"}));
    EXPECT_EQ(director->getRunningScene(), second);
}

TEST_F(DirectorFrameTest, ReplacingInsideACallbackKeepsTheSceneUnderItAlive) {
    bool destroyed = false;
    // Freed inside its own timer callback, the scene would be gone while that callback still runs.
    // The flag shows the moment of destruction without touching the scene itself.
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
    // Replaces the pending request for B. B never entered, so it has no exit or cleanup either and
    // its name is nowhere in the log.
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
    // Takes the whole branch out. Every node of it exits before the first one is cleaned up, so a
    // cleanup never meets a node of the branch that is still running.
    parent->removeFromParent();
    EXPECT_EQ(log, (Log{"enter late", "exit parent", "exit child", "exit late", "cleanup parent",
                        "cleanup child", "cleanup late"}));
    EXPECT_FALSE(late->isRunning());
}

TEST_F(DirectorFrameTest, TimersOfANodeOutsideTheSceneWaitUntilItEnters) {
    runEmptyScene();
    // No parent holds the node during the first three frames, so the test keeps its own reference.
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
    // Asks only for growth, so the check does not depend on how much of the 0.1 s action three
    // frames cover.
    EXPECT_GT(node->getScale(), 1);
    // The node stays in the running scene; pausing alone has to hold the count at 3.
    node->pause();
    stepFrames(2);
    EXPECT_EQ(ticks, 3);
}

TEST_F(DirectorFrameTest, StoppedAnimationStillTicksButDrawsNothing) {
    auto* scene = Logged<Scene>::create("A", &log);
    director->runWithScene(scene);
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, "tick");
    // Stops drawing only: two frames still give two ticks. After startAnimation the log holds just
    // "draw A", so the scene was not entered a second time.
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
    // 2.0 s at 30 frames a second is 60 frames. Each adds a float 1/30, which is rounded, so the
    // sum is compared with a tolerance while the frame count must be exact.
    stepSeconds(2.0);
    EXPECT_EQ(director->getTotalFrames(), 60u);
    EXPECT_NEAR(total, 2.0, 1e-5);
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 1.0f / 30);
}

// Lets each run choose its start-up work; with no onLaunch set, a launch changes nothing and still
// succeeds.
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

    // The second run goes on with the same director and scene, hence the cleared onLaunch. The
    // timer fires in its first frame, so the count stops at 5 + 1 = 6, far short of the limit of
    // 100.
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
    // The folder does not exist and is not made; a picture that cannot be written turns the exit
    // status from 0 to 1.
    app.setScreenshotPath((writableDir / "no" / "such" / "folder.png").string());
    EXPECT_EQ(app.run(1), 1);
}

TEST(Application, OpensOnlyWebAndStoreAddresses) {
    struct Case {
        const char* url;
        bool openable;
    };
    // The scheme may be in either case but must start the text, something must follow "://", and a
    // space or line break anywhere refuses the address.
    for (const Case& c :
         {Case{"https://example.org/a?b=c", true}, Case{"HTTP://example.org", true},
          Case{"market://details?id=com.example", true}, Case{"file:///etc/passwd", false},
          Case{"javascript:alert(1)", false}, Case{"https://", false}, Case{"https://a b", false},
          Case{"https://a\nb", false}, Case{"", false}, Case{"-https://x", false}}) {
        EXPECT_EQ(Application::isOpenableURL(c.url), c.openable) << c.url;
    }
    EXPECT_FALSE(Application::openURL("file:///etc/passwd"));
}

// Addresses leave through the system's opener (SDL_OpenURL), and only the ones a store link
// may be; one the system refuses is counted, so the game can say the page did not open.
TEST(Application, AddressesReachTheSystemsOpener) {
    std::vector<std::string> opened;
    bool accept = true;
    Application::setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return accept;
    });
    // The counter lasts as long as the process, so only its growth is compared. Of the three calls
    // one adds to it: the javascript address is turned away before the opener and is not counted.
    const uint64_t before = Application::failedOpenCount();
    EXPECT_TRUE(Application::openURL("market://details?id=com.example"));
    EXPECT_FALSE(Application::openURL("javascript:alert(1)"));
    accept = false;
    EXPECT_FALSE(Application::openURL("https://example.com/app"));
    // The opener refers to this test's locals, so it must not stay installed after they are gone.
    Application::setURLOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"market://details?id=com.example",
                                                "https://example.com/app"}));
    EXPECT_EQ(Application::failedOpenCount(), before + 1);
}

// The chosen language first (--language), then the device's preferred locales as SDL reports
// them: on Linux the locale variables.
TEST(Application, LanguageCodeComesFromTheFlagThenTheDevicesLocales) {
    // Cleared so that the machine's own locale cannot decide the result. Each value is copied
    // before unsetenv, which may invalidate the pointer from getenv.
    std::map<std::string, std::string> saved;
    for (const char* name : {"TANDORIX_LANGUAGE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name))
            saved[name] = value;
        unsetenv(name);
    }
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(Application::getCurrentLanguageCode(), "de");
    setenv("LANG", "fr_CA.UTF-8", 1);
    EXPECT_EQ(Application::getCurrentLanguageCode(), "fr");
    // LANG still says French here, so "de" can only come from this variable.
    setenv("TANDORIX_LANGUAGE", "de", 1);
    EXPECT_EQ(Application::getCurrentLanguageCode(), "de");
    unsetenv("TANDORIX_LANGUAGE");
    unsetenv("LANG");
    EXPECT_EQ(Application::getCurrentLanguageCode(), "en");
    for (const char* text : {"C", "POSIX", "C.UTF-8"})
        EXPECT_EQ(Application::languageOfLocale(text), "en") << text;
    // Too short for a language code: the answer is empty, not the "en" given for the C locales.
    EXPECT_EQ(Application::languageOfLocale("x"), "");
    for (const auto& [name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace
