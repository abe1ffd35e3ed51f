/*
 * Injects touches, mouse input and the back key into a view that has no window and checks what
 * listeners in the scene receive. Injected mouse events wait in the view until a frame is stepped;
 * the event dispatcher then hands them to the listener bound to a node, which writes to the
 * fixture's log or moves the node. The last test checks the writable folder that the fixture
 * prepares.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/scene/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/HeadlessFixture.h"

using namespace engine;

namespace {

// The game's arrangement: a 2048 x 1152 design on a frame of half that, fixed height.
class HeadlessInputTest : public tandorix::test::HeadlessFixture {
  protected:
    HeadlessInputTest() : HeadlessFixture(1024, 576, 2048, 1152, ResolutionPolicy::FIXED_HEIGHT) {}

    // A node that follows the finger that picked it up and logs what it got.
    Node* draggable(const Rect& rect) {
        Node* node = Node::create();
        node->setPosition(rect.origin);
        node->setContentSize(rect.size);
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [this, node](Touch* touch, Event*) {
            // Tested in the node's own space, so the rectangle starts at zero and stays right
            // after a drag has moved the node.
            const bool inside = Rect(Vec2::ZERO, node->getContentSize())
                                    .containsPoint(node->convertTouchToNodeSpace(touch));
            if (inside)
                log.push_back("began");
            // False declines the touch, so its end is not logged either; the tap beside the node
            // relies on this.
            return inside;
        };
        listener->onTouchMoved = [node](Touch* touch, Event*) {
            node->setPosition(node->getPosition() + touch->getDelta());
        };
        listener->onTouchEnded = [this](Touch*, Event*) { log.push_back("ended"); };
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        return node;
    }

    std::vector<std::string> log;
};

TEST_F(HeadlessInputTest, DraggingMovesANodeByTheFingersTravel) {
    Scene* scene = runEmptyScene();
    Node* node = draggable(Rect(100, 100, 200, 200));
    scene->addChild(node);
    // The finger goes down at the node's centre, (200, 200). Its travel to (700, 500) is (500,
    // 300), which takes the origin from (100, 100) to (600, 400).
    drag(node, Vec2(700, 500));
    EXPECT_EQ(log, (std::vector<std::string>{"began", "ended"}));
    EXPECT_TRUE(node->getPosition().fuzzyEquals(Vec2(600, 400), 1e-3f));

    log.clear();
    tapAt(Vec2(50, 50));  // beside the node
    EXPECT_TRUE(log.empty());
}

TEST_F(HeadlessInputTest, InjectedInputArrivesOnTheNextFrameInDesignUnits) {
    Scene* scene = runEmptyScene();
    Node* node = draggable(Rect(0, 0, 200, 200));
    scene->addChild(node);
    EXPECT_EQ(director->getWinSize(), Size(2048, 1152));

    // Frame pixels are y down at half the design scale: (50, 526) is design (100, 100).
    view->mouseDown(Vec2(50, 526));
    // Nothing is delivered yet: the press stays queued until the next frame.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(view->pendingInputCount(), 1u);
    stepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"began"}));
    view->mouseMove(Vec2(60, 516));
    // Move and release share one frame and must arrive in this order. Ten pixels right and ten up
    // become (20, 20) in design units.
    view->mouseUp(Vec2(60, 516));
    stepFrames(1);
    EXPECT_TRUE(node->getPosition().fuzzyEquals(Vec2(20, 20), 1e-3f));
    EXPECT_EQ(log.back(), "ended");
}

TEST_F(HeadlessInputTest, BackKeyReachesKeyboardListeners) {
    Scene* scene = runEmptyScene();
    std::vector<int> pressed;
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&](EventKeyboard::KeyCode code, Event*) {
        pressed.push_back(static_cast<int>(code));
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
    pressBack();
    // Exactly one entry, so a single press is not reported twice.
    EXPECT_EQ(pressed, (std::vector<int>{6}));
}

TEST_F(HeadlessInputTest, EachTestWritesIntoItsOwnFreshFolder) {
    const std::string writable = FileUtils::getInstance()->getWritablePath();
    EXPECT_EQ(writable, writableDir.string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(writableDir));
    EXPECT_TRUE(std::filesystem::is_empty(writableDir));
}

}  // namespace
