// HeadlessFixture: a director on a headless view of a chosen frame size and design resolution,
// stepped on the virtual clock (exactly one animation interval per frame, no pacing), with a
// fresh writable folder and a resource root set on FileUtils, and helpers that drive input the
// way a finger or the keyboard would. Input is given in design units (world space) and reaches
// listeners on the next frame, as it would in a window.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/view/GLView.h"

namespace engine {
class Director;
class HeadlessView;
class Node;
class Scene;
}  // namespace engine

namespace tandorix::test {

class HeadlessFixture : public ::testing::Test {
  protected:
    // Frame size in pixels. A design size of 0 x 0 means the frame size itself.
    explicit HeadlessFixture(int frameWidth = 480, int frameHeight = 320, float designWidth = 0,
                             float designHeight = 0,
                             engine::ResolutionPolicy policy = engine::ResolutionPolicy::SHOW_ALL)
        : _frameWidth(frameWidth),
          _frameHeight(frameHeight),
          _designWidth(designWidth),
          _designHeight(designHeight),
          _policy(policy) {}

    void SetUp() override;
    void TearDown() override;

    // An empty scene, already running.
    engine::Scene* runEmptyScene();

    void stepFrames(int count);
    // As many frames as the seconds last on the virtual clock, rounded up.
    void stepSeconds(double seconds);

    // One finger (touch id 1 unless given), one frame per call.
    void touchDown(const engine::Vec2& at, int id = kTouchId);
    void touchMove(const engine::Vec2& to, int id = kTouchId);
    void touchUp(const engine::Vec2& at, int id = kTouchId);
    // Press and release at a point, one frame each.
    void tapAt(const engine::Vec2& at);
    // Press at `from`, move to `to` in `steps` frames, release there.
    void dragFromTo(const engine::Vec2& from, const engine::Vec2& to, int steps = 4);
    // The same at the centre of a node's content.
    void tap(const engine::Node* node);
    void drag(const engine::Node* node, const engine::Vec2& to);
    static engine::Vec2 centreOf(const engine::Node* node);

    void pressKey(engine::EventKeyboard::KeyCode code);
    void releaseKey(engine::EventKeyboard::KeyCode code);
    // Press and release of the back key (Escape, the Android back button).
    void pressBack();

    // Writes the last drawn frame as a PNG.
    bool screenshot(const std::string& path);
    // Points FileUtils at another resource root (for instance the built assets).
    void setResourceRoot(const std::filesystem::path& root);

    static constexpr int kTouchId = 1;

    engine::Director* director = nullptr;
    engine::HeadlessView* view = nullptr;
    std::filesystem::path writableDir;   // fresh per test, removed afterwards
    std::filesystem::path resourceRoot;  // tests/fixtures unless changed

  private:
    int _frameWidth;
    int _frameHeight;
    float _designWidth;
    float _designHeight;
    engine::ResolutionPolicy _policy;
};

}  // namespace tandorix::test
