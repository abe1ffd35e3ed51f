/*
 * Gives each test its own engine, writable folder, random seed and headless view, then drives the
 * game by feeding input to the view and running the director's main loop. SetUp resets the engine
 * first, because the folders, seed and view are all applied to the engine that is running
 * afterwards. Each input helper hands one event to the view and steps one frame, so the larger
 * gestures are plain sequences of these calls.
 */
#include "tests/support/HeadlessFixture.h"

#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/base/RandomHelper.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/ProcessState.h"

namespace tandorix::test {

namespace {

// The result ends in exactly one added slash at most: "/tmp/a" becomes "/tmp/a/", "/tmp/a/" stays
// as it is, and an empty path becomes "/".
std::string withSlash(const std::filesystem::path& path) {
    std::string text = path.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

}  // namespace

void HeadlessFixture::SetUp() {
    resetEngineState();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their names, which would turn into nested folders:
    // "Sizes/Store.Loads/0" becomes "Sizes_Store.Loads_0".
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    // The process id keeps test programs that run at the same time out of each other's folders.
    writableDir = std::filesystem::temp_directory_path() /
                  ("tandorix-test-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(writableDir);
    std::filesystem::create_directories(writableDir);
    engine::FileUtils::getInstance()->setWritablePath(withSlash(writableDir));
    setResourceRoot(std::filesystem::path(TANDORIX_SOURCE_DIR) / "tests" / "fixtures");
    engine::RandomHelper::seed(1);

    director = engine::Director::getInstance();
    view = engine::HeadlessView::create(_frameWidth, _frameHeight);
    // A fatal failure here leaves SetUp early, and GoogleTest then skips the test body but still
    // runs TearDown.
    ASSERT_NE(view, nullptr);
    // Both sides must be positive to count; with only one given, the frame size replaces both.
    const bool designGiven = _designWidth > 0 && _designHeight > 0;
    view->setDesignResolutionSize(designGiven ? _designWidth : static_cast<float>(_frameWidth),
                                  designGiven ? _designHeight : static_cast<float>(_frameHeight),
                                  _policy);
    director->setOpenGLView(view);
    director->setAnimationInterval(1.0 / 60);
}

void HeadlessFixture::TearDown() {
    // The engine is replaced while the writable folder still exists, so whatever its stop writes
    // there has a place to go.
    resetEngineState();
    director = nullptr;
    view = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(writableDir, ignored);
}

void HeadlessFixture::setResourceRoot(const std::filesystem::path& root) {
    resourceRoot = root;
    engine::FileUtils::getInstance()->setResourceRoot(withSlash(root));
}

engine::Scene* HeadlessFixture::runEmptyScene() {
    engine::Scene* scene = engine::Scene::create();
    director->runWithScene(scene);
    return scene;
}

void HeadlessFixture::stepFrames(int count) {
    for (int i = 0; i < count; ++i)
        director->mainLoop();
}

void HeadlessFixture::stepSeconds(double seconds) {
    const double frames = seconds / director->getAnimationInterval();
    // The small subtraction absorbs rounding error: 6.0000000001 frames would otherwise become 7
    // instead of 6, while a real fraction such as 6.6 still rounds up to 7.
    stepFrames(static_cast<int>(std::ceil(frames - 1e-9)));
}

void HeadlessFixture::touchDown(const engine::Vec2& at, int id) {
    view->touchBegan(id, at);
    stepFrames(1);
}

void HeadlessFixture::touchMove(const engine::Vec2& to, int id) {
    view->touchMoved(id, to);
    stepFrames(1);
}

void HeadlessFixture::touchUp(const engine::Vec2& at, int id) {
    view->touchEnded(id, at);
    stepFrames(1);
}

void HeadlessFixture::tapAt(const engine::Vec2& at) {
    touchDown(at);
    touchUp(at);
}

void HeadlessFixture::dragFromTo(const engine::Vec2& from, const engine::Vec2& to, int steps) {
    touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        // From x = 0 to x = 100 in 4 steps the moves land on 25, 50, 75 and 100. With the press
        // and the release that makes 6 frames; with 0 steps there are no moves at all.
        touchMove(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
    }
    touchUp(to);
}

engine::Vec2 HeadlessFixture::centreOf(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

void HeadlessFixture::tap(const engine::Node* node) {
    tapAt(centreOf(node));
}

void HeadlessFixture::drag(const engine::Node* node, const engine::Vec2& to) {
    dragFromTo(centreOf(node), to);
}

void HeadlessFixture::pressKey(engine::EventKeyboard::KeyCode code) {
    view->keyDown(code);
    stepFrames(1);
}

void HeadlessFixture::releaseKey(engine::EventKeyboard::KeyCode code) {
    view->keyUp(code);
    stepFrames(1);
}

void HeadlessFixture::pressBack() {
    pressKey(engine::EventKeyboard::KeyCode::KEY_BACK);
    releaseKey(engine::EventKeyboard::KeyCode::KEY_BACK);
}

bool HeadlessFixture::screenshot(const std::string& path) {
    return view->saveScreenshot(path);
}

}  // namespace tandorix::test
