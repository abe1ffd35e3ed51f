/*
 * Plays the celebration after a puzzle frame by frame: balloons rise and can be popped, then a
 * panel with a next button appears, and that button calls back. The tests read the balloon list,
 * the child nodes and the played sounds. To aim a touch they move a balloon to a fixed place
 * first, since it starts at a varying x and climbs in each frame its scene runs.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "Puzzle/ParticalObjects.h"
#include "PuzzleTestWorld.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"

namespace {

using engine::Vec2;

class ParticalObjectsTest : public PuzzleTestWorld {
  protected:
    // The callback ignores its arguments and just counts, so calls tells how often the celebration
    // reported its end.
    ParticalObjects* startCelebration() {
        engine::Scene* scene = engine::Scene::create();
        ParticalObjects* celebration = ParticalObjects::create([this](int, bool) { ++calls; }, 4);
        EXPECT_NE(celebration, nullptr);
        scene->addChild(celebration, 10);
        run(scene);
        return celebration;
    }
    // Compares addresses and never looks into the balloon, so it can be asked about one that has
    // already left.
    static bool listed(ParticalObjects* celebration, const engine::Sprite* balloon) {
        const auto& list = celebration->getBalloons();
        return std::find(list.begin(), list.end(), balloon) != list.end();
    }
    static int particles(ParticalObjects* celebration) {
        int count = 0;
        for (engine::Node* child : celebration->getChildren())
            count += dynamic_cast<engine::ParticleSystemQuad*>(child) != nullptr;
        return count;
    }
    // A running total since the effects were last cleared, which is why the touch test expects 1
    // and later 3.
    int popSounds() const {
        return static_cast<int>(std::count(playedEffects().begin(), playedEffects().end(),
                                           std::string("Sounds/Ballon_Blast.wav")));
    }
    int calls = 0;
};

TEST_F(ParticalObjectsTest, TwentyBalloonsRiseThenThePanelFollows) {
    ParticalObjects* celebration = startCelebration();
    EXPECT_EQ(celebration->getLevel(), 4);
    EXPECT_EQ(celebration->getBalloonsMade(), 1);
    stepSeconds(3.0);
    EXPECT_LT(celebration->getBalloonsMade(), 20);
    stepSeconds(0.7);
    EXPECT_EQ(celebration->getBalloonsMade(), 20);
    // The list holds the balloons still in flight, so it can be shorter than the 20 made.
    for (engine::Sprite* balloon : celebration->getBalloons()) {
        EXPECT_GE(balloon->getPositionX(), 0.1f * kW);
        EXPECT_LT(balloon->getPositionX(), 0.9f * kW);
        EXPECT_GE(balloon->getTag(), 0);
        EXPECT_LE(balloon->getTag(), 5);
    }
    // With the panel 2.5 s behind the last balloon, absent at 5.6 s and present at 6.2 s, that
    // balloon must come between 3.1 and 3.7 s.
    stepSeconds(1.9);  // 5.6 s: 2.5 s after the last balloon has not passed yet
    EXPECT_EQ(celebration->getPanel(), nullptr);
    stepSeconds(0.6);
    ASSERT_NE(celebration->getPanel(), nullptr);
    EXPECT_EQ(celebration->getPanel()->getLocalZOrder(), 500);
    ASSERT_NE(celebration->getNextButton(), nullptr);
    EXPECT_EQ(celebration->getNextButton()->getTag(), ParticalObjects::kNextButtonTag);
    stepSeconds(10);
    EXPECT_EQ(celebration->getBalloonsMade(), 20);
    EXPECT_TRUE(celebration->getBalloons().empty());  // all flew off the top
}

TEST_F(ParticalObjectsTest, ABalloonLeavesInThe140thFrameAfterItsCreation) {
    ParticalObjects* celebration = startCelebration();
    const engine::Sprite* first = celebration->getBalloons().front();
    // It starts at −0.01 H and rises 10 units in every frame its scene runs.
    const int risen = static_cast<int>(std::lround((first->getPositionY() + 11.52f) / 10));
    ASSERT_LE(risen, 1);
    stepFrames(139 - risen);
    ASSERT_TRUE(listed(celebration, first));
    // 139 rises of 10 from -11.52 give 1378.48; the next frame takes the balloon out of the list.
    EXPECT_NEAR(first->getPositionY(), 1378.48f, 1e-3);
    stepFrames(1);
    EXPECT_FALSE(listed(celebration, first));
}

TEST_F(ParticalObjectsTest, TouchesPopWhatLiesInTheBalloonsTouchArea) {
    ParticalObjects* celebration = startCelebration();
    engine::Sprite* balloon = celebration->getBalloons().front();
    ASSERT_EQ(balloon->getContentSize(), engine::Size(100, 150));
    balloon->setPosition(500, 300);
    // The area reaches 50 to either side of the position, 60 below it and 120 above, the last two
    // being 0.4 and 0.8 of the height 150.
    EXPECT_EQ(ParticalObjects::touchArea(balloon), engine::Rect(450, 240, 100, 180));

    touchBegan(Vec2(500, 235));  // 0.1 × its height below is the edge; 5 units further misses
    touchEnded(Vec2(500, 235));
    EXPECT_TRUE(listed(celebration, balloon));
    // Placed again in case a frame has passed: a rise of 10 would put the top edge at 430, and the
    // touch at 420 would no longer test it.
    balloon->setPosition(500, 300);
    touchBegan(Vec2(500, 420));  // the top edge counts
    EXPECT_FALSE(listed(celebration, balloon));
    touchEnded(Vec2(500, 420));
    EXPECT_EQ(popSounds(), 1);
    EXPECT_EQ(particles(celebration), 1);

    // Two balloons over each other: one touch pops both, each with its burst and sound.
    stepSeconds(0.5);
    ASSERT_GE(celebration->getBalloons().size(), 2u);
    engine::Sprite* a = celebration->getBalloons()[0];
    engine::Sprite* b = celebration->getBalloons()[1];
    a->setPosition(900, 600);
    b->setPosition(920, 620);
    // For balloons of 100 x 150 the areas span 850 to 950 by 540 to 720 and 870 to 970 by 560 to
    // 740, so the point lies in both.
    tap(Vec2(910, 610));
    EXPECT_FALSE(listed(celebration, a));
    EXPECT_FALSE(listed(celebration, b));
    EXPECT_EQ(popSounds(), 3);
    // At least two, because the burst of the first pop may or may not be over by now.
    EXPECT_GE(particles(celebration), 2);

    // A swipe that starts on empty sky pops what the finger passes over.
    stepSeconds(0.3);
    engine::Sprite* c = celebration->getBalloons().front();
    c->setPosition(1500, 500);
    touchBegan(Vec2(1200, 1100));
    EXPECT_TRUE(listed(celebration, c));
    // Undoes a rise since the touch began, so that the move to (1500,510) surely crosses the
    // balloon.
    c->setPosition(1500, 500);
    touchMoved(Vec2(1500, 510));
    EXPECT_FALSE(listed(celebration, c));
    touchEnded(Vec2(1500, 510));
}

TEST_F(ParticalObjectsTest, NextPressedTwiceCallsBackOnce) {
    // create can refuse its arguments and return null, here for level 0 without a callback.
    EXPECT_EQ(ParticalObjects::create(nullptr, 0), nullptr);
    ParticalObjects* celebration = startCelebration();
    stepSeconds(7);  // the panel is in and its entrance is over
    engine::ui::Button* next = celebration->getNextButton();
    ASSERT_NE(next, nullptr);
    // Drops the sounds of the balloons and the panel's entrance, so the count below covers the two
    // presses alone.
    clearPlayedEffects();
    tapNode(next);
    // The first press left the celebration busy, so this one must neither call back nor click
    // again.
    tapNode(next);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(celebration->isBusy());
    EXPECT_EQ(std::count(playedEffects().begin(), playedEffects().end(),
                         std::string("Sounds/button_1.mp3")),
              1);
}

}  // namespace
