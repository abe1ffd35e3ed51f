/*
 * Feeds touches, keys and custom events straight into the director's EventDispatcher and compares
 * what listeners record with an exact expected sequence. touchable() puts a box in the live scene
 * with a logging listener from touchLogger(), tap() sends a press, a move and a release, and the
 * handlers append to the fixture's shared log. An expected log therefore checks who was called, in
 * what order, and that nobody else was. Tests that tap several times either clear the log between
 * steps or compare the whole run at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/scene/Node.h"
#include "tests/engine/DirectorFixture.h"

namespace {

using namespace engine;
using Log = std::vector<std::string>;

struct EventDispatcherTest : enginetest::DirectorFixture {
    EventDispatcher* dispatcher = nullptr;
    // Shared by the loggers made in touchLogger(), so the order of entries is the order of calls
    // across listeners.
    Log log;

    void SetUp() override {
        // The base set-up has to run first, because it fills in the director that the next line
        // uses.
        DirectorFixture::SetUp();
        dispatcher = director->getEventDispatcher();
    }

    // A listener that logs "<name> <phase>" and claims touches inside its node.
    EventListenerTouchOneByOne* touchLogger(const std::string& name, bool swallow = true) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        // The name is captured by value because the handler outlives this call, and the caller's
        // string may be a temporary.
        listener->onTouchBegan = [this, name](Touch* touch, Event* event) {
            Node* node = event->getCurrentTarget();
            // Listeners with a fixed priority have no node, so the target is null and they accept
            // a touch anywhere. With a node, the touch is converted to the node's own space, so
            // the test rectangle starts at zero whatever the node's position or scale.
            const bool inside = !node || Rect(Vec2::ZERO, node->getContentSize())
                                             .containsPoint(node->convertTouchToNodeSpace(touch));
            if (inside)
                log.push_back(name + " began");
            // The return value is the claim: true brings this listener the later moved, ended or
            // cancelled calls of the same touch.
            return inside;
        };
        listener->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + " moved"); };
        listener->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + " ended"); };
        listener->onTouchCancelled = [this, name](Touch*, Event*) {
            log.push_back(name + " cancelled");
        };
        return listener;
    }
    // The rectangle is in the parent's space. The listener takes its place from the node's
    // position in the tree, so z decides the touch order too.
    Node* touchable(const char* name, const Rect& rect, Node* parent, int z = 0,
                    bool swallow = true) {
        Node* node = box(name, rect, parent, z);
        dispatcher->addEventListenerWithSceneGraphPriority(touchLogger(name, swallow), node);
        return node;
    }
    // The move and the release are one unit to the right of the press, and the loggers check the
    // position just at the press, so a tap that starts on an edge still gives all three entries.
    void tap(const Vec2& at, int id = 0) {
        dispatcher->handleTouchBegan(id, at);
        dispatcher->handleTouchMoved(id, at + Vec2(1, 0));
        dispatcher->handleTouchEnded(id, at + Vec2(1, 0));
    }
};

TEST_F(EventDispatcherTest, OverlappingNodesClaimInReverseDrawOrder) {
    struct Case {
        const char* name;
        bool swallow;
        Vec2 at;
        Log expected;
    };
    // The bottom box covers 0 to 20 on both axes and the top one 10 to 20. So (15,15) is in both,
    // (5,5) in the bottom one alone, and (20,20) is the far corner of both.
    const Case cases[] = {
        {"swallowing top node hides the touch from the one below",
         true,
         {15, 15},
         {"top began", "top moved", "top ended"}},
        {"without swallowing both claim, top first",
         false,
         {15, 15},
         {"top began", "bottom began", "top moved", "bottom moved", "top ended", "bottom ended"}},
        {"outside the top node the bottom one claims",
         true,
         {5, 5},
         {"bottom began", "bottom moved", "bottom ended"}},
        {"touching an edge counts as inside",
         true,
         {20, 20},
         {"top began", "top moved", "top ended"}},
        {"nobody claims a touch outside both", true, {50, 50}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the scene and the log keeps the previous case's boxes from answering this
        // case's tap.
        scene->removeAllChildrenWithCleanup(true);
        log.clear();
        touchable("bottom", Rect(0, 0, 20, 20), scene, 0, c.swallow);
        // Both boxes have z 0, so the one added later is drawn later and is asked first.
        touchable("top", Rect(10, 10, 10, 10), scene, 0, c.swallow);
        tap(c.at);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(EventDispatcherTest, OrderFollowsZThenArrivalAndFixedPrioritiesWrapTheGraph) {
    Node* parent = touchable("parent", Rect(0, 0, 10, 10), scene, 1, false);
    touchable("behindParent", Rect(0, 0, 10, 10), parent, -1, false);
    touchable("child", Rect(0, 0, 10, 10), parent, 0, false);
    touchable("raised", Rect(0, 0, 10, 10), scene, 5, false);
    touchable("laterSameZ", Rect(0, 0, 10, 10), scene, 1, false);
    dispatcher->addEventListenerWithFixedPriority(touchLogger("fixedAfter", false), 10);
    dispatcher->addEventListenerWithFixedPriority(touchLogger("fixedFirst", false), -5);
    dispatcher->addEventListenerWithFixedPriority(touchLogger("fixedSecond", false), -1);
    // Hidden nodes keep their place in the order.
    scene->getChildByName("raised")->setVisible(false);

    // A press without a release is enough here. Every box contains (5,5) and no listener swallows,
    // so all eight report.
    dispatcher->handleTouchBegan(0, Vec2(5, 5));
    // Negative priorities come before the scene graph, lowest first, and positive ones after it.
    // Within the graph, raised (z 5) leads, then laterSameZ beats parent because both have z 1 and
    // it arrived later. Inside parent's subtree, child is drawn over parent and behindParent (z
    // -1) under it, so the reverse order is child, parent, behindParent.
    EXPECT_EQ(log, (Log{"fixedFirst began", "fixedSecond began", "raised began", "laterSameZ began",
                        "child began", "parent began", "behindParent began", "fixedAfter began"}));
}

TEST_F(EventDispatcherTest, OnlyTheClaimerReceivesTheRestOfItsTouch) {
    // Its priority of -1 puts it ahead of both nodes, so it is asked at every press. As it returns
    // false, its ended handler must stay silent.
    auto* refuses = EventListenerTouchOneByOne::create();
    refuses->onTouchBegan = [this](Touch*, Event*) {
        log.push_back("refuser began");
        return false;
    };
    refuses->onTouchEnded = [this](Touch*, Event*) { log.push_back("refuser ended"); };
    touchable("a", Rect(0, 0, 10, 10), scene);
    touchable("b", Rect(20, 0, 10, 10), scene);
    dispatcher->addEventListenerWithFixedPriority(refuses, -1);

    // Two fingers at once, each with its own claimer; a repeated press for an id still down
    // cancels the lost touch first.
    dispatcher->handleTouchBegan(1, Vec2(5, 5));
    dispatcher->handleTouchBegan(2, Vec2(25, 5));
    dispatcher->handleTouchMoved(2, Vec2(26, 5));
    dispatcher->handleTouchEnded(1, Vec2(5, 5));
    // Finger 2 is still down on b, and this second press lands on a. The log must show b cancelled
    // before the new press is offered to anyone.
    dispatcher->handleTouchBegan(2, Vec2(5, 5));
    dispatcher->handleTouchMoved(7, Vec2(5, 5));  // never began: ignored
    EXPECT_EQ(log, (Log{"refuser began", "a began", "refuser began", "b began", "b moved",
                        "a ended", "b cancelled", "refuser began", "a began"}));
}

TEST_F(EventDispatcherTest, TouchLocationsTrackTheFinger) {
    Node* node = touchable("n", Rect(100, 100, 50, 50), scene);
    // The scale makes the node-space result differ from a plain offset: (130,112) is (30,12) from
    // the node's origin, and half of that is (15,6).
    node->setScale(2);
    std::vector<Vec2> seen;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](Touch*, Event*) { return true; };
    // Each move overwrites the list, so the values compared are those of the second move. The
    // start is still the press at (110,110), while the previous location is that of the first
    // move, not the press.
    listener->onTouchMoved = [&](Touch* touch, Event*) {
        seen = {touch->getStartLocation(), touch->getPreviousLocation(), touch->getLocation(),
                node->convertTouchToNodeSpace(touch)};
    };
    dispatcher->addEventListenerWithFixedPriority(listener, -1);
    dispatcher->handleTouchBegan(0, Vec2(110, 110));
    dispatcher->handleTouchMoved(0, Vec2(120, 110));
    dispatcher->handleTouchMoved(0, Vec2(130, 112));
    EXPECT_EQ(seen, (std::vector<Vec2>{{110, 110}, {120, 110}, {130, 112}, {15, 6}}));
}

TEST_F(EventDispatcherTest, TreeChangesDuringDispatchTakeEffectSafely) {
    Node* below = touchable("below", Rect(0, 0, 10, 10), scene, 0, false);
    Node* top = box("top", Rect(0, 0, 10, 10), scene, 1);
    auto* listener = touchLogger("top", false);
    // Copies the original handler before it is replaced, so the wrapper below can still call it
    // for the log entry.
    const auto began = listener->onTouchBegan;
    listener->onTouchBegan = [&, began](Touch* touch, Event* event) {
        // Removes the node below (it must not be called), and adds a new node with a listener
        // (it joins from the next touch on).
        below->removeFromParent();
        below = nullptr;
        // The new node has z 2, above top, and contains the touch point, so it would show up in
        // the first log if it joined during the current dispatch.
        touchable("added", Rect(0, 0, 10, 10), scene, 2, false);
        return began(touch, event);
    };
    listener->onTouchEnded = [&](Touch*, Event*) {
        log.push_back("top ended");
        top->removeFromParent();  // destroys the node whose listener is running
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, top);
    step();  // the tree alone owns the nodes now

    tap(Vec2(5, 5));
    // The first tap reaches top alone. It removes itself at the end, so the second tap finds just
    // the added node.
    EXPECT_EQ(log, (Log{"top began", "top moved", "top ended"}));
    log.clear();
    tap(Vec2(5, 5));
    EXPECT_EQ(log, (Log{"added began", "added moved", "added ended"}));
}

TEST_F(EventDispatcherTest, ListenersRestWhileTheirNodeIsOutOfTheSceneOrPaused) {
    Node* node = touchable("n", Rect(0, 0, 10, 10), scene);
    step();
    // The frame above has passed, so the tree may hold the last reference; this one keeps the node
    // alive until it is added back.
    node->retain();
    // Removing without cleanup keeps the listener registered, so it can work again once the node
    // is back in the scene.
    node->removeFromParentAndCleanup(false);
    tap(Vec2(5, 5));
    scene->addChild(node);
    node->release();
    tap(Vec2(5, 5));
    node->pause();
    tap(Vec2(5, 5));
    node->resume();
    // A claimed touch still ends with its claimer after the node leaves: the ended call is
    // dropped because the node is gone, and nothing crashes.
    dispatcher->handleTouchBegan(0, Vec2(5, 5));
    node->removeFromParent();
    dispatcher->handleTouchEnded(0, Vec2(5, 5));
    // Of the three taps, only the middle one is logged: during the first the node is out of the
    // scene, and during the third it is paused. The last entry is the press made after resume().
    EXPECT_EQ(log, (Log{"n began", "n moved", "n ended", "n began"}));
}

TEST_F(EventDispatcherTest, ClonesShareHandlersAndRemovalIsPerTarget) {
    Node* a = box("a", Rect(0, 0, 10, 10), scene);
    // b is a child of a, at x 20 to 30, outside a's own box. Each tap below can therefore hit just
    // one of the two, and b still counts as a descendant for the recursive removal.
    Node* b = box("b", Rect(20, 0, 10, 10), a);
    auto* listener = touchLogger("shared");
    dispatcher->addEventListenerWithSceneGraphPriority(listener, a);
    dispatcher->addEventListenerWithSceneGraphPriority(listener->clone(), b);
    // Registering the same listener twice is refused.
    dispatcher->addEventListenerWithSceneGraphPriority(listener, b);
    tap(Vec2(5, 5));
    tap(Vec2(25, 5));
    // Three entries for each tap: the first through a's listener, the second through b's clone.
    EXPECT_EQ(log.size(), 6u);

    dispatcher->removeEventListenersForTarget(b);
    log.clear();
    tap(Vec2(25, 5));
    tap(Vec2(5, 5));
    // The tap on b adds nothing, and a's listener is unaffected although it has the same handlers
    // as the removed clone.
    EXPECT_EQ(log, (Log{"shared began", "shared moved", "shared ended"}));

    dispatcher->addEventListenerWithSceneGraphPriority(listener->clone(), b);
    // The flag extends the removal to descendants. b was given a fresh clone just before, so an
    // empty log shows that its listener went as well.
    dispatcher->removeEventListenersForTarget(a, true);
    log.clear();
    tap(Vec2(5, 5));
    tap(Vec2(25, 5));
    EXPECT_TRUE(log.empty());
}

TEST_F(EventDispatcherTest, KeyboardListenersGetPressAndReleaseWithTheBackKeyAsSix) {
    EXPECT_EQ(static_cast<int>(EventKeyboard::KeyCode::KEY_BACK), 6);
    // An empty rectangle will do, since keys have no position to test against the node.
    Node* node = box("n", Rect(), scene);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](EventKeyboard::KeyCode code, Event*) {
        log.push_back("pressed " + std::to_string(static_cast<int>(code)));
    };
    keys->onKeyReleased = [this](EventKeyboard::KeyCode code, Event*) {
        log.push_back("released " + std::to_string(static_cast<int>(code)));
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, node);
    dispatcher->handleKey(EventKeyboard::KeyCode::KEY_BACK, true);
    dispatcher->handleKey(EventKeyboard::KeyCode::KEY_BACK, false);
    node->pause();
    // The paused node must miss this press, so the log stays at two entries.
    dispatcher->handleKey(EventKeyboard::KeyCode::KEY_BACK, true);
    EXPECT_EQ(log, (Log{"pressed 6", "released 6"}));
}

TEST_F(EventDispatcherTest, CustomEventsGoByNameWithTheirUserData) {
    int payload = 42;
    std::vector<int> got;
    EventListenerCustom* once = nullptr;
    dispatcher->addCustomEventListener(
        "level_done", [&](EventCustom* e) { got.push_back(*static_cast<int*>(e->getUserData())); });
    // The handler captures the variable by reference because its value is assigned after the
    // lambda is built. It is set by the time an event is dispatched.
    once = dispatcher->addCustomEventListener("level_done", [&](EventCustom*) {
        got.push_back(-1);
        dispatcher->removeEventListener(once);  // removing itself while called
    });
    dispatcher->addCustomEventListener("other", [&](EventCustom*) { got.push_back(0); });

    dispatcher->dispatchCustomEvent("level_done", &payload);
    dispatcher->dispatchCustomEvent("level_done", &payload);
    // The first dispatch calls both listeners in the order they were added, giving 42 and -1. The
    // second finds just the first listener left and gives 42.
    EXPECT_EQ(got, (std::vector<int>{42, -1, 42}));

    dispatcher->removeCustomEventListeners("level_done");
    got.clear();
    dispatcher->dispatchCustomEvent("level_done", &payload);
    dispatcher->dispatchCustomEvent("other");
    // Removal goes by name, so the listener for the other event still answers.
    EXPECT_EQ(got, (std::vector<int>{0}));
}

}  // namespace
