/*
 * Drives popups through a headless 800 x 480 director and checks when they take input, what they
 * report and when they leave their layer. The fixture writes small popup layouts under the
 * writable directory, then puts a popup layer on an empty scene whose own listeners count whatever
 * input gets past the popups. Time moves by stepping frames, so a test has to step past the Appear
 * animation before a button answers, and past Disappear before the callback has run. A second
 * fixture opens one popup on a 4:3 screen to check centring.
 */
#include <gtest/gtest.h>

#include "CommonModule/Popups/NormalPopup.h"
#include "CommonModule/Popups/PopupFactory.h"
#include "PopupSceneFiles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextBMFont.h"
#include "tests/support/HeadlessFixture.h"

namespace {

using engine::EventKeyboard;
using engine::Vec2;

// Frames of the Appear and Disappear animations, with one to spare.
constexpr int kAnimationFrames = 22;

// Shared state is reset by construction, since gtest builds a new fixture object for each test.
struct PopupTest : tandorix::test::HeadlessFixture {
    PopupTest() : HeadlessFixture(800, 480) {}

    void SetUp() override {
        HeadlessFixture::SetUp();
        engine::AudioEngine::useNullBackend(true);
        setResourceRoot(writableDir / "res");
        popuptest::write(writableDir / "res/Double.csb", popuptest::normalPopup(true));
        // Still.csb differs from Double.csb only in the second argument; its popup is ready
        // straight after creation, with no frames stepped.
        popuptest::write(writableDir / "res/Still.csb", popuptest::normalPopup(true, false));
        popuptest::write(writableDir / "res/NormalPopupSingle.csb", popuptest::normalPopup(false));
        scene = runEmptyScene();
        popupLayer = engine::Layer::create();
        scene->addChild(popupLayer);
        // What lies beneath the popups: counts the touches and back keys that get through.
        auto* below = engine::EventListenerTouchOneByOne::create();
        below->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            ++touchesBelow;
            return true;
        };
        // Both listeners hang on the scene, the ancestor of the popup layer, so they stand for
        // what lies behind a popup.
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(below, scene);
        auto* keys = engine::EventListenerKeyboard::create();
        keys->onKeyReleased = [this](EventKeyboard::KeyCode, engine::Event*) { ++keysBelow; };
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
        stepFrames(1);
    }

    // A helper that returns a value cannot use ASSERT, so a failed creation is recorded and the
    // guard below skips setting the callback.
    NormalPopup* doublePopup(const char* file = "Double.csb") {
        NormalPopup* popup =
            NormalPopup::createDoubleButtonPopup(popupLayer, "Title", "Text", "Yes", "No", file);
        EXPECT_NE(popup, nullptr);
        if (popup)
            popup->m_callback = [this, popup](NormalPopup::PressedButtonType pressed) {
                results.push_back(pressed);
                // Sampled inside the callback, because by the time a test looks at the layer the
                // popup may already be gone.
                stillOnLayerAtCallback = popup->getParent() == popupLayer;
            };
        return popup;
    }
    // Searches from the popup's root node by name; child() then looks among the direct children of
    // the node found here.
    engine::Node* content(NormalPopup* popup) {
        return BasicPopup::findNodeByName(popup->getRootNode(), "popupContent");
    }
    engine::Node* child(NormalPopup* popup, const char* name) {
        return content(popup)->getChildByName(name);
    }

    engine::Scene* scene = nullptr;
    engine::Layer* popupLayer = nullptr;
    int touchesBelow = 0;
    int keysBelow = 0;
    // Grows by one entry per callback, over all popups made by doublePopup in the test, so a test
    // reusing the fixture in a loop clears it first.
    std::vector<NormalPopup::PressedButtonType> results;
    bool stillOnLayerAtCallback = false;
};

// Each case runs a popup through its whole life: tapped while appearing, tapped when shown, tapped
// again while hiding, then gone.
TEST_F(PopupTest, ButtonsAnswerOnlyOnceShownAndReportAfterHiding) {
    struct Case {
        const char* button;
        NormalPopup::PressedButtonType expected;
    } cases[] = {{"btnYes", NormalPopup::POSITIVE},
                 {"btnNo", NormalPopup::NEGATIVE},
                 {"btnClose", NormalPopup::NONE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        results.clear();
        NormalPopup* popup = doublePopup();
        engine::Node* button = child(popup, c.button);
        // Two frames out of an animation counted as 22 leave the popup still appearing when it is
        // tapped.
        stepFrames(2);
        tap(button);
        EXPECT_FALSE(popup->isReady());
        EXPECT_EQ(popup->getParent(), popupLayer) << "a tap while appearing does nothing";

        stepFrames(kAnimationFrames);
        EXPECT_TRUE(popup->isReady());
        tap(button);
        EXPECT_TRUE(results.empty()) << "reported only after the hide animation";
        tap(button);  // a second press while hiding changes nothing
        stepFrames(kAnimationFrames);
        // Comparing the whole vector also proves the count: a callback for the second tap would
        // add another entry and fail here.
        EXPECT_EQ(results, std::vector<NormalPopup::PressedButtonType>{c.expected});
        EXPECT_TRUE(stillOnLayerAtCallback);
        EXPECT_EQ(popupLayer->getChildrenCount(), 0u);
    }
    // Checked after the loop, so it covers the taps of all three cases, including those the popup
    // ignored.
    EXPECT_EQ(touchesBelow, 0);
}

// The point lies near a corner of the design; it is tapped once while the popup appears and once
// when it is shown.
TEST_F(PopupTest, TouchesNeverReachTheSceneBelow) {
    doublePopup();
    tapAt(Vec2(10, 10));
    stepFrames(kAnimationFrames);
    tapAt(Vec2(10, 10));
    EXPECT_EQ(touchesBelow, 0);
}

TEST_F(PopupTest, BackKeyClosesTheTopPopupOnceItIsShown) {
    NormalPopup* first = doublePopup();
    stepFrames(kAnimationFrames);
    // The first popup is fully shown and the second has just begun to appear, so a back key
    // wrongly passed down would close the first.
    NormalPopup* second = doublePopup();
    pressBack();
    stepFrames(2);
    EXPECT_EQ(popupLayer->getChildrenCount(), 2u) << "appearing popups swallow the back key";
    EXPECT_EQ(keysBelow, 0);

    stepFrames(kAnimationFrames);
    pressBack();
    stepFrames(kAnimationFrames);
    // The back key reports NONE, the same answer as btnClose.
    EXPECT_EQ(results, std::vector<NormalPopup::PressedButtonType>{NormalPopup::NONE});
    // Fatal on a wrong count, because the next line indexes the first child.
    ASSERT_EQ(popupLayer->getChildrenCount(), 1u);
    EXPECT_EQ(popupLayer->getChildren()[0], first);
    (void)second;
    pressBack();
    stepFrames(kAnimationFrames);
    EXPECT_EQ(popupLayer->getChildrenCount(), 0u);
    EXPECT_EQ(keysBelow, 0);
}

TEST_F(PopupTest, WithoutAShowAnimationAPopupIsReadyAtOnce) {
    NormalPopup* popup = doublePopup("Still.csb");
    EXPECT_TRUE(popup->isReady());
    EXPECT_FALSE(popup->isSwallowingAllTouches());
    tap(child(popup, "btnYes"));
    // Checked right after the tap without waiting kAnimationFrames, unlike the animated popup,
    // which still has no result at this point.
    EXPECT_EQ(results, std::vector<NormalPopup::PressedButtonType>{NormalPopup::POSITIVE});
}

TEST_F(PopupTest, APopupWithoutAParentIsNotMade) {
    // The fixture has written Still.csb, so the null parent is what makes creation fail here.
    EXPECT_EQ(NormalPopup::createSingleButtonPopup(nullptr, "Title", "Text", "OK", "Still.csb"),
              nullptr)
        << "nothing would own or show it";
}

TEST_F(PopupTest, VersionUpdatePopupCarriesItsTexts) {
    NormalPopup* popup = PopupFactory::createVersionUpdatePopup(popupLayer);
    ASSERT_NE(popup, nullptr);
    auto text = [&](const char* name) {
        return dynamic_cast<engine::ui::TextBMFont*>(child(popup, name))->getString();
    };
    EXPECT_EQ(text("txtTitle"), "UPDATE");
    EXPECT_EQ(text("txtDescription"), "Do you Want to update??");
    auto* ok = dynamic_cast<engine::ui::Button*>(child(popup, "btnOK"));
    EXPECT_EQ(dynamic_cast<engine::ui::TextBMFont*>(ok->getChildByName("label"))->getString(),
              "Update");
    // SetUp writes no Missing.csb, so this covers the failure path of a layout that cannot be
    // loaded: null, not a half-built popup.
    EXPECT_EQ(NormalPopup::create(popupLayer, {"Missing.csb", "", "", true, "", ""}), nullptr);
}

// A screen of another shape than the layout (4:3 against a 5:3 design, fixed height): the
// popup's content stays centred on the visible area.
struct PopupOnOtherScreenShapes : tandorix::test::HeadlessFixture {
    // With the height fixed, 768 pixels show 480 units, a scale of 1.6, so 1024 pixels show 640
    // units instead of 800. Half of that is 320, where content left at the design's middle would
    // sit at 400.
    PopupOnOtherScreenShapes()
        : HeadlessFixture(1024, 768, 800, 480, engine::ResolutionPolicy::FIXED_HEIGHT) {}
};

TEST_F(PopupOnOtherScreenShapes, ContentStaysCentred) {
    engine::AudioEngine::useNullBackend(true);
    setResourceRoot(writableDir / "res");
    popuptest::write(writableDir / "res/Double.csb", popuptest::normalPopup(true));
    engine::Scene* scene = runEmptyScene();
    auto* layer = engine::Layer::create();
    scene->addChild(layer);
    NormalPopup* popup =
        NormalPopup::createDoubleButtonPopup(layer, "T", "D", "Y", "N", "Double.csb");
    ASSERT_NE(popup, nullptr);
    engine::Node* container = BasicPopup::findNodeByName(popup->getRootNode(), "centerContainer");
    ASSERT_NE(container, nullptr);
    const engine::Size size = container->getContentSize();
    // Converting the middle of the content box, not the node's position, keeps the check
    // independent of the anchor point.
    const engine::Vec2 centre =
        container->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    EXPECT_NEAR(centre.x, origin.x + visible.width / 2, 1.0f);
    EXPECT_NEAR(centre.y, origin.y + visible.height / 2, 1.0f);
}

}  // namespace
