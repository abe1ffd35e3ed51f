// UI widgets: button touch events and looks, scroll views taking drags over from their buttons
// and clipping hits, page snapping, and what loading bars and clipping layouts draw.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "engine/core/EventDispatcher.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"

using namespace engine;
using ui::Widget;

namespace {

// With no default case, compilers that check enum switches can point out an event type left
// unnamed; the return after the switch answers for values outside the enum.
const char* eventName(Widget::TouchEventType type) {
    switch (type) {
        case Widget::TouchEventType::BEGAN:
            return "began";
        case Widget::TouchEventType::MOVED:
            return "moved";
        case Widget::TouchEventType::ENDED:
            return "ended";
        case Widget::TouchEventType::CANCELED:
            return "canceled";
    }
    return "?";
}

using Log = std::vector<std::string>;

// Fingers are fed straight to the event dispatcher, so touches take effect inside the call; a test
// steps frames only where drawing or movement over time matters.
class WidgetTest : public DrawingTest {
  protected:
    EventDispatcher* dispatcher() { return director()->getEventDispatcher(); }

    // A button without pictures covering `rect` (bottom-left corner and size) of its parent.
    ui::Button* button(const std::string& name, const Rect& rect, Node* parent) {
        ui::Button* b = ui::Button::create();
        b->setName(name);
        b->setContentSize(rect.size);
        // A button is placed by its middle, so half the size is added: Rect(10, 10, 10, 10) gives
        // position 15,15 and covers 10 to 20 both ways.
        b->setPosition(rect.origin + Vec2(rect.size.width / 2, rect.size.height / 2));
        // The name is captured by value because the listener outlives this call.
        b->addTouchEventListener([this, name](Ref*, Widget::TouchEventType type) {
            log.push_back(name + " " + eventName(type));
        });
        parent->addChild(b);
        return b;
    }

    void press(const Vec2& at) { dispatcher()->handleTouchBegan(0, at); }
    void move(const Vec2& at) { dispatcher()->handleTouchMoved(0, at); }
    void release(const Vec2& at) { dispatcher()->handleTouchEnded(0, at); }
    // Moves the finger by `delta` in `steps` moves, one frame apart, so the drag is slow.
    Vec2 drag(Vec2 at, const Vec2& delta, int steps) {
        // A drag of -40 in 8 steps moves 5 pixels a frame. The last position is returned so that
        // the caller can release the finger there.
        for (int i = 0; i < steps; ++i) {
            at += delta / static_cast<float>(steps);
            move(at);
            step();
        }
        return at;
    }

    // Unlike a button, the view is placed by its bottom-left corner. The inner container starts at
    // 0 and goes negative as the view moves right, down to view width minus inner width: 100 - 300
    // = -200 in most tests here.
    ui::ScrollView* scrollView(const Rect& rect, const Size& inner) {
        ui::ScrollView* view = ui::ScrollView::create();
        view->setPosition(rect.origin);
        view->setContentSize(rect.size);
        view->setDirection(ui::ScrollView::Direction::HORIZONTAL);
        view->setInnerContainerSize(inner);
        scene->addChild(view);
        return view;
    }

    // Filled by the buttons' listeners in order of arrival; a test clears it before each part it
    // checks by itself.
    Log log;
};

}  // namespace

TEST_F(WidgetTest, ButtonReportsTouchesByWhereTheFingerIsAndItsState) {
    struct Case {
        const char* what;
        bool enabled;
        bool touchEnabled;
        Vec2 from, to;
        Log expected;
        std::optional<Vec2> release = std::nullopt;  // where the finger leaves, when not `to`
    };
    const Case cases[] = {
        {"tap inside", true, true, {15, 15}, {15, 15}, {"b began", "b moved", "b ended"}},
        {"released outside cancels",
         true,
         true,
         {15, 15},
         {40, 15},
         {"b began", "b moved", "b canceled"}},
        {"press outside", true, true, {40, 15}, {15, 15}, {}},
        {"released outside without a move to it",
         true,
         true,
         {15, 15},
         {15, 15},
         {"b began", "b moved", "b canceled"},
         Vec2(40, 15)},
        {"disabled", false, true, {15, 15}, {15, 15}, {}},
        {"touch off", true, false, {15, 15}, {15, 15}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Buttons of the earlier case must go, or they would answer the same touches and log under
        // the same name.
        scene->removeAllChildrenWithCleanup(true);
        log.clear();
        ui::Button* b = button("b", Rect(10, 10, 10, 10), scene);
        b->setEnabled(c.enabled);
        b->setTouchEnabled(c.touchEnabled);
        press(c.from);
        move(c.to);
        // The point of release decides, not the last move: in the fourth case the finger is last
        // seen inside at 15,15 but lifts at 40,15, so the button is cancelled.
        release(c.release ? *c.release : c.to);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(WidgetTest, ButtonShowsThePressedLookWhileHeldAndTheDisabledLookWhenDimmed) {
    ui::Button* b = button("b", Rect(10, 10, 10, 10), scene);
    EXPECT_EQ(b->getCurrentLook(), ui::Button::Look::NORMAL);
    press(Vec2(15, 15));
    EXPECT_EQ(b->getCurrentLook(), ui::Button::Look::PRESSED);
    // The button keeps the touch while the finger is outside; only its look changes, and it turns
    // pressed again when the finger comes back.
    move(Vec2(40, 15));
    EXPECT_EQ(b->getCurrentLook(), ui::Button::Look::NORMAL);  // finger left it
    move(Vec2(15, 15));
    EXPECT_EQ(b->getCurrentLook(), ui::Button::Look::PRESSED);
    release(Vec2(15, 15));
    EXPECT_EQ(b->getCurrentLook(), ui::Button::Look::NORMAL);

    // Not bright: the disabled look, but touches still count.
    b->setBright(false);
    EXPECT_EQ(b->getCurrentLook(), ui::Button::Look::DISABLED);
    log.clear();
    press(Vec2(15, 15));
    release(Vec2(15, 15));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(log, (Log{"b began", "b ended"}));
}

TEST_F(WidgetTest, ScrollViewTakesTheTouchFromAButtonOnceTheFingerDrags) {
    ui::ScrollView* view = scrollView(Rect(0, 0, 100, 50), Size(300, 50));
    button("b", Rect(20, 15, 30, 20), view);

    // A jitter below the threshold stays the button's.
    press(Vec2(30, 25));
    // The container shifts by these 3 pixels as well, though the button keeps the touch and still
    // gets its ended event.
    move(Vec2(27, 25));
    release(Vec2(27, 25));
    EXPECT_EQ(log, (Log{"b began", "b moved", "b ended"}));
    step(30);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -3);

    // A real drag: the button is cancelled once and the container follows the finger.
    view->jumpToLeft();
    log.clear();
    press(Vec2(30, 25));
    // Eight moves of 5 pixels. The button hears of two, then gets a single cancel; neither the
    // later moves nor the release reach it.
    Vec2 at = drag(Vec2(30, 25), Vec2(-40, 0), 8);
    release(at);
    EXPECT_EQ(log, (Log{"b began", "b moved", "b moved", "b canceled"}));
    // The whole 40 pixels count, including those travelled before the view took over. No frame has
    // passed since the release, so inertia has added nothing yet.
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -40);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 0);  // horizontal only

    // Dragging past the end without bounce stops at the end.
    press(Vec2(30, 25));
    // The container is at -40 and the finger asks for -400 more, which would be -440; it stops at
    // -200, the end of its range.
    release(drag(Vec2(30, 25), Vec2(-400, 30), 10));
    step(120);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -200);
}

TEST_F(WidgetTest, ASecondFingerNeitherStealsNorDisturbsTheFirst) {
    EventDispatcher* touches = dispatcher();
    button("b", Rect(10, 10, 10, 10), scene);
    touches->handleTouchBegan(0, Vec2(15, 15));
    touches->handleTouchBegan(1, Vec2(16, 16));  // same button, busy
    touches->handleTouchBegan(2, Vec2(40, 40));  // elsewhere
    touches->handleTouchEnded(1, Vec2(16, 16));
    touches->handleTouchEnded(2, Vec2(40, 40));
    touches->handleTouchEnded(0, Vec2(15, 15));
    // The second finger went down and up inside the button without starting a press of its own or
    // ending the first one's.
    EXPECT_EQ(log, (Log{"b began", "b ended"}));

    // A drag taken over from a button belongs to its finger alone.
    scene->removeAllChildrenWithCleanup(true);
    ui::ScrollView* view = scrollView(Rect(0, 0, 100, 50), Size(300, 50));
    // Without inertia the container's position is exactly the distance the fingers dragged, so the
    // checks can add it up.
    view->setInertiaScrollEnabled(false);
    ui::Button* inner = button("inner", Rect(20, 15, 30, 20), view);
    touches->handleTouchBegan(0, Vec2(30, 25));
    touches->handleTouchMoved(0, Vec2(10, 25));
    touches->handleTouchBegan(1, Vec2(90, 25));  // on the view's background
    touches->handleTouchMoved(1, Vec2(95, 25));
    touches->handleTouchMoved(0, Vec2(0, 25));
    // The first finger went from 30 to 0. The second one's 5 pixels on the background are not
    // added.
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -30);
    touches->handleTouchEnded(1, Vec2(95, 25));
    touches->handleTouchEnded(0, Vec2(0, 25));

    // A button removed mid-drag ends the drag, so the view still answers the next finger.
    touches->handleTouchBegan(0, Vec2(5, 25));  // "inner" now spans -10..20
    touches->handleTouchMoved(0, Vec2(-20, 25));
    // From -30, a further 25 pixels to the left (5 to -20).
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -55);
    // The finger that held the button is never lifted in this test, so the drag has to end through
    // the removal alone.
    inner->removeFromParent();
    EXPECT_FALSE(view->isScrolling());
    touches->handleTouchBegan(3, Vec2(50, 25));
    touches->handleTouchMoved(3, Vec2(40, 25));
    // The new finger's 10 pixels are added to -55, so the view had let go of the old drag.
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -65);
}

TEST_F(WidgetTest, BouncingScrollViewSpringsBackAndInertiaCarriesAFlick) {
    ui::ScrollView* view = scrollView(Rect(0, 0, 100, 50), Size(300, 50));
    view->setBounceEnabled(true);
    press(Vec2(50, 25));
    release(drag(Vec2(50, 25), Vec2(40, 0), 20));
    EXPECT_GT(view->getInnerContainerPosition().x, 0);  // pulled past the start
    // Sixty frames are enough for the spring to settle exactly on the start, not just near it.
    step(60);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, 0);

    // A flick: one fast move, then the view keeps going after release and slows to a stop.
    press(Vec2(80, 25));
    // Thirty pixels within one frame, against 2 pixels a frame in the drag above; this speed is
    // what carries the view on after release.
    move(Vec2(50, 25));
    step();
    release(Vec2(50, 25));
    const float atRelease = view->getInnerContainerPosition().x;
    step(5);
    EXPECT_LT(view->getInnerContainerPosition().x, atRelease);
    step(300);
    EXPECT_FALSE(view->isScrolling());
    // However far the glide runs, at rest it may not lie beyond the end of the range, even with
    // bounce on.
    EXPECT_GE(view->getInnerContainerPosition().x, -200);

    // A tap on a button of a view still gliding stops the view and presses nothing.
    view->jumpToLeft();
    // Fills the whole inner container, so every touch on the view lands on this button.
    button("b", Rect(0, 0, 300, 50), view);
    press(Vec2(80, 25));
    move(Vec2(50, 25));
    step();
    release(Vec2(50, 25));
    step(2);
    // The rest of the test means nothing unless the view is still gliding when the finger comes
    // down.
    ASSERT_TRUE(view->isScrolling());
    // The flick began on the button and left events of its own in the log.
    log.clear();
    press(Vec2(20, 25));
    release(Vec2(20, 25));
    const float stoppedAt = view->getInnerContainerPosition().x;
    step(10);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, stoppedAt);
    EXPECT_EQ(log, Log{});
    press(Vec2(20, 25));  // at rest, the next tap presses it
    release(Vec2(20, 25));
    EXPECT_EQ(log, (Log{"b began", "b ended"}));
}

TEST_F(WidgetTest, ScrollViewPercentJumpsAndClipsHitsToItsRectangle) {
    ui::ScrollView* view = scrollView(Rect(100, 0, 100, 50), Size(300, 50));
    button("left", Rect(20, 10, 20, 20), view);
    button("right", Rect(250, 10, 20, 20), view);
    // The percentage is of the range, 300 - 100 = 200 pixels, so 50 gives -100 and 100 gives -200.
    view->jumpToPercentHorizontal(50);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -100);
    view->jumpToPercentHorizontal(100);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -200);

    // "left" now lies left of the view: its own rectangle holds the point but the view clips it.
    // "right" is on show at 100 - 200 + 250 = 150.
    press(Vec2(-70, 20));
    // With the container at -200, "left" spans 100 - 200 + 20 = -80 to -60, so this point is on
    // the button but outside the view, which starts at 100.
    release(Vec2(-70, 20));
    press(Vec2(160, 20));
    release(Vec2(160, 20));
    EXPECT_EQ(log, (Log{"right began", "right ended"}));

    ui::ScrollView* vertical = scrollView(Rect(0, 0, 50, 100), Size(50, 400));
    // The helper makes horizontal views, so the direction is changed here. With y pointing up, the
    // top is on show at 100 - 400 = -300 and the bottom at 0.
    vertical->setDirection(ui::ScrollView::Direction::VERTICAL);
    vertical->jumpToPercentVertical(0);  // the top of the inner container on show
    EXPECT_FLOAT_EQ(vertical->getInnerContainerPosition().y, -300);
    vertical->jumpToBottom();
    EXPECT_FLOAT_EQ(vertical->getInnerContainerPosition().y, 0);
    // An inner container smaller than the view is raised to the view's size.
    vertical->setInnerContainerSize(Size(10, 10));
    EXPECT_EQ(vertical->getInnerContainerSize(), Size(50, 100));
}

TEST_F(WidgetTest, ScrollBarShowsWhereTheViewIsWhileScrollingAndFadesAfter) {
    ui::ScrollView* view = scrollView(Rect(0, 0, 100, 50), Size(400, 50));
    view->setInertiaScrollEnabled(false);
    // Counts the untextured quads recorded for the view itself in the last frame, which is how the
    // bar shows up among the renderer's records.
    auto barRecords = [&] {
        int count = 0;
        for (const DrawRecord& record : renderer()->getRecords())
            count += record.node == view && !record.texture;
        return count;
    };
    step();
    EXPECT_EQ(barRecords(), 0);  // idle: no bar

    press(Vec2(80, 25));
    // The finger is still down after this, so the bar is on show. The container has moved 150 of
    // its 300 pixels, half the range.
    drag(Vec2(80, 25), Vec2(-150, 0), 10);
    EXPECT_EQ(barRecords(), 1);
    // A quarter of the view long (100 of 400), halfway along the free track.
    EXPECT_EQ(view->getScrollBarRect(), Rect(3 + 0.5f * (100 - 6 - 25), 3, 25, 6));
    release(Vec2(-70, 25));
    step(60);
    EXPECT_EQ(view->getScrollBarOpacity(), 0);
    EXPECT_EQ(barRecords(), 0);

    view->setScrollBarEnabled(false);
    press(Vec2(80, 25));
    // The same kind of drag as before, finger still down, so the missing bar is due to the switch
    // and not to fading.
    drag(Vec2(80, 25), Vec2(-20, 0), 4);
    EXPECT_EQ(barRecords(), 0);
}

TEST_F(WidgetTest, PageViewSnapsToAPageAfterADragAndJumpsOnRequest) {
    ui::PageView* pages = ui::PageView::create();
    pages->setContentSize(Size(100, 50));
    scene->addChild(pages);
    for (int i = 0; i < 3; ++i)
        pages->addPage(ui::Layout::create());
    // The pages were created without a size and no frame has run, so adding them is what gave them
    // the view's.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pages->getPage(i)->getContentSize(), Size(100, 50));
    int turns = 0;
    pages->addEventListener([&](Ref*, ui::PageView::EventType) { ++turns; });

    struct Case {
        const char* what;
        float dx;
        int steps;
        long page;
    };
    // The rows build on each other: each drag starts from the page the one before it ended on, 0
    // to 1, 1, 2, 2 and back to 1. Reordering them changes the expected pages.
    const Case cases[] = {
        {"slow drag past a quarter turns", -40, 20, 1},
        {"short slow drag settles back", -15, 15, 1},
        {"fast short swipe turns", -30, 1, 2},
        {"no page past the last", -60, 20, 2},
        {"back by a swipe", 30, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        press(Vec2(50, 25));
        release(drag(Vec2(50, 25), Vec2(c.dx, 0), c.steps));
        // Leaves time for the snap to finish, so the next press finds the pages at rest.
        step(40);
        EXPECT_EQ(pages->getCurrentPageIndex(), c.page);
        EXPECT_FLOAT_EQ(pages->getInnerContainerPosition().x, -100.0f * static_cast<float>(c.page));
    }
    // Five drags, five events: the two that settle on the page they started from are reported as
    // well.
    EXPECT_EQ(turns, 5);

    pages->setCurrentPageIndex(0);
    EXPECT_FLOAT_EQ(pages->getInnerContainerPosition().x, 0);
    // An index past the end is held to the last page, and the jump needs no frame to take effect.
    pages->setCurrentPageIndex(9);
    EXPECT_EQ(pages->getCurrentPageIndex(), 2);
    EXPECT_FLOAT_EQ(pages->getInnerContainerPosition().x, -200);
}

TEST_F(WidgetTest, LoadingBarDrawsItsPercentFromTheChosenEdge) {
    writePng("bar.png", Image::blank(40, 8, Color4B(255, 0, 0, 255)));
    ui::LoadingBar* bar = ui::LoadingBar::create("bar.png", 25);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getContentSize(), Size(40, 8));
    // With this anchor the bar covers x 10 to 50 and y 10 to 18. A quarter of 40 is 10 pixels, so
    // from the left it fills 10 to 20: pixel 12 is red and 22 is not.
    bar->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    bar->setPosition(Vec2(10, 10));
    scene->addChild(bar);
    renderer()->setClearColor(Color4B(0, 0, 0, 255));

    step();
    EXPECT_EQ(rgba(pixel(12, 14)), "255,0,0,255");
    EXPECT_EQ(rgba(pixel(22, 14)), "0,0,0,255");
    // The same 10 pixels now lie at the right edge, x 40 to 50, which holds pixel 47 but no longer
    // 12.
    bar->setDirection(ui::LoadingBar::Direction::RIGHT);
    step();
    EXPECT_EQ(rgba(pixel(12, 14)), "0,0,0,255");
    EXPECT_EQ(rgba(pixel(47, 14)), "255,0,0,255");

    bar->setPercent(150);
    EXPECT_FLOAT_EQ(bar->getPercent(), 100);
    // Held to 0, which must also clear the picture: pixel 47 was red in the last frame drawn.
    bar->setPercent(-5);
    step();
    EXPECT_FLOAT_EQ(bar->getPercent(), 0);
    EXPECT_EQ(rgba(pixel(47, 14)), "0,0,0,255");
}

TEST_F(WidgetTest, ClippingLayoutCutsItsChildrenToItsRectangle) {
    ui::Layout* clip = ui::Layout::create();
    clip->setContentSize(Size(20, 20));
    clip->setPosition(Vec2(5, 5));
    clip->setClippingEnabled(true);
    // The child starts at the clip's corner and reaches 45, while the clip ends at 25. Pixel 10 is
    // in both; pixel 30 is in the child only.
    ui::Layout* big = ui::Layout::create();
    big->setContentSize(Size(40, 40));
    big->setBackGroundColor(Color3B(0, 0, 255));
    clip->addChild(big);
    scene->addChild(clip);
    renderer()->setClearColor(Color4B(0, 0, 0, 255));

    step();
    EXPECT_EQ(rgba(pixel(10, 10)), "0,0,255,255");
    EXPECT_EQ(rgba(pixel(30, 10)), "0,0,0,255");
    // Shows that the child really reaches pixel 30, so it was the clipping that kept it black
    // before.
    clip->setClippingEnabled(false);
    step();
    EXPECT_EQ(rgba(pixel(30, 10)), "0,0,255,255");
}
