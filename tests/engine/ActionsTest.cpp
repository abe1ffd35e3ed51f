/*
 * Runs engine actions on nodes of a test scene and checks where they stand after an exact number
 * of frames. A test builds an action, hands it to a node with runAction() and advances the fixture
 * with step(), where 60 steps make one second of action time. Callbacks placed between the actions
 * note the frame on which they ran, so timing is compared as lists of frame numbers. Counts of
 * running actions show whether an action ended, was stopped or is still held. The actions advance
 * while their node is in the running scene, so the nodes are normally added to the fixture's scene
 * first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Actions.h"
#include "engine/scene/Node.h"
#include "tests/engine/DirectorFixture.h"

namespace {

using namespace engine;

struct ActionsTest : enginetest::DirectorFixture {
    Node* node = nullptr;
    void SetUp() override {
        DirectorFixture::SetUp();
        node = box("n", Rect(0, 0, 10, 10), scene);
    }
    // The returned action writes the fixture's current frame number into `frames` when it runs. It
    // keeps a reference, so the vector must outlive the action.
    CallFunc* mark(std::vector<int>& frames) {
        return CallFunc::create([this, &frames] { frames.push_back(frame); });
    }
};

TEST_F(ActionsTest, SequenceChildrenFinishOnTheFramesTheirSummedTimeReaches) {
    std::vector<int> marks;
    node->runAction(Sequence::create(
        ScaleTo::create(0.3f, 2.0f), mark(marks), ScaleTo::create(0.3f, 1.0f), mark(marks),
        DelayTime::create(1.0f), mark(marks), FadeOut::create(0.3f), mark(marks)));
    // The summed times 0.3, 0.6, 1.6 and 1.9 seconds fall on frames 18, 36, 96 and 114. At frame
    // 113 the sequence must still count as running, so neither an early nor a late finish passes.
    step(113);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    step(1);
    EXPECT_EQ(marks, (std::vector<int>{18, 36, 96, 114}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_EQ(node->getScaleX(), 1.0f);
}

TEST_F(ActionsTest, InstantsAndZeroLengthStepsAllRunOnTheFirstFrame) {
    std::vector<int> marks;
    node->runAction(Sequence::create(mark(marks), DelayTime::create(0), mark(marks), Hide::create(),
                                     mark(marks)));
    // Steps without duration use up no frame: the three callbacks, the empty delay and Hide share
    // frame 1, and the sequence is gone when that frame ends.
    step(1);
    EXPECT_EQ(marks, (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, IntervalActionsPassHalfwayAndLandExactlyOnTheirLastFrame) {
    // One row per action type. `prepare` sets the starting state, `make` builds a one-second
    // action, and `read` returns the value to compare after 30 and 60 frames. ScaleBy, for
    // example, starts at 2 and multiplies by 1.5: 2.5 halfway and 3 at the end.
    struct Case {
        const char* name;
        std::function<void(Node*)> prepare;
        std::function<Action*()> make;
        std::function<float(Node*)> read;
        float half, end;
    };
    const Vec2 start(10, 20);
    const Case cases[] = {
        {"MoveTo", [&](Node* n) { n->setPosition(start); },
         [] { return MoveTo::create(1, Vec2(110, 20)); }, [](Node* n) { return n->getPositionX(); },
         60, 110},
        {"MoveBy", [&](Node* n) { n->setPosition(start); },
         [] { return MoveBy::create(1, Vec2(0, -40)); }, [](Node* n) { return n->getPositionY(); },
         0, -20},
        {"ScaleTo", [](Node* n) { n->setScale(1); }, [] { return ScaleTo::create(1, 3, 0.5f); },
         [](Node* n) { return n->getScaleX(); }, 2, 3},
        {"ScaleBy", [](Node* n) { n->setScale(2); }, [] { return ScaleBy::create(1, 1.5f); },
         [](Node* n) { return n->getScaleY(); }, 2.5f, 3},
        {"RotateTo makes a full turn", [](Node* n) { n->setRotation(0); },
         [] { return RotateTo::create(1, 360); }, [](Node* n) { return n->getRotation(); }, 180,
         360},
        {"RotateBy", [](Node* n) { n->setRotation(90); }, [] { return RotateBy::create(1, -90); },
         [](Node* n) { return n->getRotation(); }, 45, 0},
        {"FadeTo", [](Node* n) { n->setOpacity(255); }, [] { return FadeTo::create(1, 55); },
         [](Node* n) { return float(n->getOpacity()); }, 155, 55},
        {"FadeIn", [](Node* n) { n->setOpacity(0); }, [] { return FadeIn::create(1); },
         [](Node* n) { return float(n->getOpacity()); }, 128, 255},
        {"FadeOut", [](Node* n) { n->setOpacity(255); }, [] { return FadeOut::create(1); },
         [](Node* n) { return float(n->getOpacity()); }, 128, 0},
        {"TintTo", [](Node* n) { n->setColor(Color3B(0, 0, 0)); },
         [] { return TintTo::create(1, 200, 100, 0); },
         [](Node* n) { return float(n->getColor().r); }, 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a node of its own, so values left by one action cannot affect the next.
        Node* n = box(c.name, Rect(), scene);
        c.prepare(n);
        n->runAction(c.make());
        step(30);
        // The tolerance of about 1 allows for opacity and colour being whole numbers: halfway
        // through FadeIn is 127.5, which may be stored as 127 or 128.
        EXPECT_NEAR(c.read(n), c.half, 1.01f);
        step(29);
        // After 59 frames the action must still be running. The sixtieth lands on the end value,
        // compared exactly, and removes it.
        EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
        step(1);
        EXPECT_EQ(c.read(n), c.end);
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionsTest, EasingsShapeTheCurveButStartAndLandExactly) {
    struct Case {
        const char* name;
        std::function<ActionInterval*(ActionInterval*)> wrap;
        float half;       // x at 0.5 s of a 0..100 move
        bool overshoots;  // passes 100 on the way
    };
    // With rate 2, EaseIn squares the time, so 0.5 becomes 0.25 and x is 25. EaseOut takes the
    // square root, about 0.707, so x is 70.7.
    const Case cases[] = {
        {"EaseIn", [](ActionInterval* a) { return EaseIn::create(a, 2); }, 25, false},
        {"EaseOut", [](ActionInterval* a) { return EaseOut::create(a, 2); }, 70.7f, false},
        {"EaseInOut", [](ActionInterval* a) { return EaseInOut::create(a, 2); }, 50, false},
        {"EaseSineInOut", [](ActionInterval* a) { return EaseSineInOut::create(a); }, 50, false},
        {"EaseBackOut", [](ActionInterval* a) { return EaseBackOut::create(a); }, 108.8f, true},
        {"EaseElasticOut", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.3f); },
         101.6f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = box(c.name, Rect(), scene);
        n->runAction(c.wrap(MoveTo::create(1, Vec2(100, 0))));
        float highest = 0;
        // Frames are stepped one at a time because an overshoot happens in mid-course and would be
        // missed by looking at the halfway and end positions alone.
        for (int i = 1; i <= 60; ++i) {
            step();
            highest = std::max(highest, n->getPositionX());
            if (i == 30) {
                EXPECT_NEAR(n->getPositionX(), c.half, 0.5f);
            }
        }
        EXPECT_EQ(n->getPositionX(), 100.0f);
        // Checked in both directions: the curves marked as overshooting must pass 100, and the
        // others must not.
        EXPECT_EQ(highest > 100.0f, c.overshoots);
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionsTest, EasedSequenceRunsEveryChildOnce) {
    std::vector<int> marks;
    // EaseBackOut carries the sequence's time past its end and back again, which must not run a
    // callback twice or leave one out. The number of marks is checked and not their frames, since
    // the easing shifts the moment at which each child ends.
    node->runAction(
        EaseBackOut::create(Sequence::create(MoveTo::create(0.5f, Vec2(50, 0)), mark(marks),
                                             MoveTo::create(0.5f, Vec2(100, 0)), mark(marks))));
    step(60);
    EXPECT_EQ(marks.size(), 2u);
    EXPECT_EQ(node->getPositionX(), 100.0f);
}

TEST_F(ActionsTest, RepeatAndRepeatForeverCountWholeRounds) {
    std::vector<int> rounds;
    node->runAction(Repeat::create(
        Sequence::create(ScaleTo::create(0.25f, 2), ScaleTo::create(0.25f, 1), mark(rounds)), 3));
    Node* forever = box("forever", Rect(), scene);
    std::vector<int> forEverRounds;
    forever->runAction(RepeatForever::create(
        Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), mark(forEverRounds))));

    // A round lasts 0.5 seconds, or 30 frames. The counted repeat ends with its third round at 90,
    // while the endless one completes a fourth at 120.
    step(120);
    EXPECT_EQ(rounds, (std::vector<int>{30, 60, 90}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getScaleX(), 1.0f);
    EXPECT_EQ(forEverRounds, (std::vector<int>{30, 60, 90, 120}));
    // Four rounds of 10 add up, because each MoveBy starts where the one before it ended. The sum
    // of many small moves is compared with a tolerance.
    EXPECT_NEAR(forever->getPositionX(), 40, 1e-3);
    EXPECT_EQ(forever->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionsTest, SpawnLastsAsLongAsItsLongestChild) {
    std::vector<int> marks;
    node->runAction(
        Sequence::create(Spawn::create(MoveTo::create(0.5f, Vec2(30, 0)), FadeOut::create(1),
                                       Sequence::create(DelayTime::create(0.25f), mark(marks))),
                         mark(marks)));
    // At frame 30 the half-second move is complete but the fade is not. The outer callback waits
    // for the fade at frame 60, while the inner sequence ran its own at frame 15.
    step(30);
    EXPECT_EQ(node->getPositionX(), 30.0f);
    EXPECT_GT(node->getOpacity(), 0);
    step(30);
    EXPECT_EQ(marks, (std::vector<int>{15, 60}));
    EXPECT_EQ(node->getOpacity(), 0);
}

TEST_F(ActionsTest, ActionsOfNodesOutsideTheRunningSceneWait) {
    Node* loose = Node::create();
    loose->runAction(MoveTo::create(0.5f, Vec2(100, 0)));
    // Twice the action's duration passes without effect. The waiting time is not made up later
    // either: once in the scene, the node still needs the full 30 frames.
    step(60);
    EXPECT_EQ(loose->getPositionX(), 0.0f);
    scene->addChild(loose);
    step(30);
    EXPECT_EQ(loose->getPositionX(), 100.0f);

    node->runAction(MoveTo::create(1, Vec2(100, 0)));
    step(30);
    // Removal drops the parent's reference, so the test holds one of its own until the scene has
    // the node again.
    node->retain();
    // Passing false keeps the action. It waits at the halfway point, x = 50, and needs the
    // remaining 30 frames after the node returns.
    node->removeFromParentAndCleanup(false);
    step(60);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
    scene->addChild(node);
    node->release();
    step(30);
    EXPECT_EQ(node->getPositionX(), 100.0f);
}

TEST_F(ActionsTest, StoppingAndCountingActions) {
    node->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    Action* tagged = node->runAction(MoveBy::create(1, Vec2(5, 5)));
    tagged->setTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    // The manager's total equals the node's count because nothing else in this scene runs an
    // action.
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActions(), 2u);
    EXPECT_EQ(node->getActionByTag(7), tagged);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    step(10);
    // No frame was stepped between starting and stopping, so the rotation must not have left 0.
    EXPECT_EQ(node->getRotation(), 0.0f);

    // Removing with cleanup stops what the node and its children run.
    Node* child = box("child", Rect(), node);
    child->runAction(FadeOut::create(1));
    node->runAction(FadeOut::create(1));
    node->removeFromParent();
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, CallbacksMayStopOrRemoveTheirOwnTarget) {
    std::vector<int> marks;
    // The callback stops the very sequence that is running it, so the mark behind it must not run.
    node->runAction(Sequence::create(DelayTime::create(0.1f),
                                     CallFunc::create([this] { node->stopAllActions(); }),
                                     mark(marks)));
    Node* doomed = box("doomed", Rect(), scene);
    // RemoveSelf takes the node out of the scene in the middle of its own sequence. The mark after
    // it must not run, and the endless rotation on the same node has to go as well.
    doomed->runAction(Sequence::create(FadeOut::create(0.1f), RemoveSelf::create(), mark(marks)));
    doomed->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    // Both sequences need 0.1 seconds, or 6 frames, so ten steps carry them past the point where
    // they stop themselves.
    step(10);
    EXPECT_TRUE(marks.empty());
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(scene->getChildByName("doomed"), nullptr);
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActions(), 0u);
    step(2);
}

TEST_F(ActionsTest, ActionsStartedByAnActionTakeTheirFirstStepNextFrame) {
    // Targets before and after the starter in the manager's walk must start alike.
    Node* before = box("before", Rect(), scene);
    // The endless delays do nothing visible. They fix the order in which the targets register with
    // the manager: `before` ahead of the starter, and `after` behind it.
    before->runAction(RepeatForever::create(DelayTime::create(1)));
    Node* starter = box("starter", Rect(), scene);
    Node* after = box("after", Rect(), scene);
    starter->runAction(CallFunc::create([&] {
        before->runAction(MoveTo::create(1, Vec2(60, 0)));
        after->runAction(MoveTo::create(1, Vec2(60, 0)));
    }));
    after->runAction(RepeatForever::create(DelayTime::create(1)));
    step(1);
    // Frame 1 runs the callback that starts the moves, so neither may have moved yet, not even the
    // one whose target comes later in the walk. On frame 2 both make one step of 60 units over 60
    // frames, which is 1.
    EXPECT_EQ(before->getPositionX(), 0.0f);
    EXPECT_EQ(after->getPositionX(), 0.0f);
    step(1);
    EXPECT_NEAR(before->getPositionX(), 1, 1e-4);
    EXPECT_EQ(before->getPositionX(), after->getPositionX());
}

TEST_F(ActionsTest, CloneRunsIndependentlyOfItsOriginal) {
    auto* move =
        Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), MoveBy::create(0.5f, Vec2(0, 10)));
    Node* other = box("other", Rect(), scene);
    node->runAction(move);
    step(30);
    // The clone is taken when the original is halfway, yet it starts from the beginning. After 30
    // more frames the original has made both moves, and the copy just the first, along x.
    other->runAction(move->clone());
    step(30);
    EXPECT_EQ(node->getPosition(), Vec2(10, 10));
    EXPECT_TRUE(other->getPosition().fuzzyEquals(Vec2(10, 0), 1e-4f));
    // The same action object cannot run twice at once.
    other->runAction(RepeatForever::create(DelayTime::create(1)));
    // Actions without a tag of their own are found under INVALID_TAG, which gives the test one
    // that is already running on `other`.
    Action* running = other->getActionByTag(Action::INVALID_TAG);
    node->runAction(running);
    // The node's own sequence has ended, so a count of 0 shows that the action already in use was
    // not accepted a second time.
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

}  // namespace
