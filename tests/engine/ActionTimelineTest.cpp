// Timelines: frame timing of played ranges, looping, callbacks and their re-entrancy, frame
// events, eased values and how tracks find their nodes.
#include <gtest/gtest.h>

#include "DirectorFixture.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/CSLoader.h"
#include "engine/scenefile/ComponentExtensionData.h"
#include "engine/scenefile/SceneFileParser.h"

using namespace engine;

namespace {

// A spinner (actionTag 1) under the root; "A" turns it 0 -> 100 degrees over frames 0-10, "B"
// holds frames 11-20. Events: "half" at frame 5 on the timeline's target, "done" at 10 on the
// spinner, "b" at 15.
const char* kSpinner = R"({
  "version": 1,
  "root": {"type": "Node", "name": "root", "children": [
    {"type": "Node", "name": "spinner", "actionTag": 1, "rotation": 7}
  ]},
  "timeline": {
    "duration": 20,
    "animations": [{"name": "A", "start": 0, "end": 10}, {"name": "B", "start": 11, "end": 20}],
    "tracks": [
      {"actionTag": 1, "property": "rotation", "frames": [{"frame": 0, "value": 0}, {"frame": 10, "value": 100}]},
      {"actionTag": 1, "property": "visible", "frames": [{"frame": 0, "value": true}, {"frame": 15, "value": false}]}
    ],
    "events": [{"frame": 5, "name": "half"}, {"frame": 10, "name": "done", "actionTag": 1}, {"frame": 15, "name": "b"}]
  }
})";

// Puts the spinner file into the fixture's scene and records what its timeline reports. The node
// and timeline pointers are plain ones: the scene tree and the running action keep the objects
// alive. Each event is stored as "name@node", so a test checks its order and its receiver
// together.
struct ActionTimelineTest : enginetest::DirectorFixture {
    Node* root = nullptr;
    Node* spinner = nullptr;
    ActionTimeline* timeline = nullptr;
    int lastFrameCalls = 0;
    std::vector<std::string> events;

    // May be called again within a test. The pointers then refer to the new tree, while the
    // earlier one stays in the scene and the counters go on from where they were. A failed ASSERT
    // leaves just this function, not the calling test.
    void load(const std::string& text) {
        std::string error;
        std::optional<SceneDocument> doc = SceneFileParser::parse(text, "T.csb", error);
        ASSERT_TRUE(doc) << error;
        root = CSLoader::createNode(*doc);
        ASSERT_NE(root, nullptr);
        scene->addChild(root);
        spinner = root->getChildByName("spinner");
        timeline = CSLoader::createTimeline(*doc);
        ASSERT_NE(timeline, nullptr);
        // The timeline advances as an action of the root, so it has to be running before play()
        // can have any effect over time.
        root->runAction(timeline);
        timeline->setLastFrameCallFunc([this] { ++lastFrameCalls; });
        timeline->setFrameEventCallFunc([this](const std::string& name, Node* node) {
            events.push_back(name + "@" + node->getName());
        });
    }

    void SetUp() override {
        DirectorFixture::SetUp();
        load(kSpinner);
    }
};

}  // namespace

TEST_F(ActionTimelineTest, RunningChangesNothingUntilPlayed) {
    step(5);
    // The 7 comes from the node itself. The track would give 0 at frame 0, so an unchanged 7 shows
    // that merely running the timeline applies no track.
    EXPECT_FLOAT_EQ(spinner->getRotation(), 7);
    EXPECT_FALSE(timeline->isPlaying());
    timeline->gotoFrameAndPause(5);
    // The track goes from 0 to 100 over ten frames, so frame 5 gives 50.
    EXPECT_FLOAT_EQ(spinner->getRotation(), 50);
    step(3);
    EXPECT_FLOAT_EQ(spinner->getRotation(), 50);
    EXPECT_TRUE(events.empty());  // showing a frame is not playing through it
}

TEST_F(ActionTimelineTest, OncePlaysStartAtOnceAndEndOnTheRangesLastTickThenStops) {
    timeline->play("A", false);
    // play() applies the first frame immediately, before any step: the node's own 7 is already
    // replaced by the track's 0.
    EXPECT_FLOAT_EQ(spinner->getRotation(), 0);
    EXPECT_EQ(timeline->getCurrentFrame(), 0);
    // One step advances this file by one frame, so nine steps reach frame 9 and 90 degrees. The
    // tenth shows frame 10, reports the end and stops in the same tick.
    step(9);
    EXPECT_FLOAT_EQ(spinner->getRotation(), 90);
    EXPECT_EQ(lastFrameCalls, 0);
    step(1);
    EXPECT_FLOAT_EQ(spinner->getRotation(), 100);
    EXPECT_EQ(lastFrameCalls, 1);
    EXPECT_FALSE(timeline->isPlaying());
    step(10);
    EXPECT_EQ(timeline->getCurrentFrame(), 10);
    EXPECT_EQ(lastFrameCalls, 1);
    // Event "b" at frame 15 lies outside range A and must not appear. "done" names actionTag 1 and
    // so arrives with the spinner; "half" names none and arrives with the root.
    EXPECT_EQ(events, (std::vector<std::string>{"half@root", "done@spinner"}));
}

TEST_F(ActionTimelineTest, LoopingRangeShowsItsStartOnTheTickAfterItsEnd) {
    int endsOfB = 0;
    timeline->setAnimationEndCallFunc("B", [&] { ++endsOfB; });
    timeline->play("B", true);
    // From 11, nine steps lead to 20 and the tenth shows 11 again. A round therefore takes ten
    // ticks, and the end frame stays visible for a full tick.
    EXPECT_EQ(timeline->getCurrentFrame(), 11);
    step(9);
    EXPECT_EQ(timeline->getCurrentFrame(), 20);
    EXPECT_EQ(lastFrameCalls, 1);
    step(1);
    EXPECT_EQ(timeline->getCurrentFrame(), 11);
    EXPECT_TRUE(spinner->isVisible());  // frame 11 is before the key that hides it
    step(9);
    EXPECT_EQ(lastFrameCalls, 2);
    EXPECT_EQ(endsOfB, 2);
    EXPECT_TRUE(timeline->isPlaying());
    EXPECT_EQ(events, (std::vector<std::string>{"b@root", "b@root"}));

    // gotoFrameAndPlay without an animation name: only the last-frame callback runs.
    timeline->gotoFrameAndPlay(15, 20, false);
    // Frame 15 carries the key that hides the spinner, and the jump applies it before any step.
    EXPECT_FALSE(spinner->isVisible());
    step(5);
    // Five steps from 15 to 20 reach the end once. B's own callback stays at 2 although the frames
    // lie inside B's range, because the range was not played by name.
    EXPECT_EQ(lastFrameCalls, 3);
    EXPECT_EQ(endsOfB, 2);
}

TEST_F(ActionTimelineTest, FastTimelinesStillPassEveryEventFrame) {
    std::string fast = kSpinner;
    // Inserts the rate as the first entry of the timeline object. At 240 frames per second and 60
    // steps per second, each step covers four frames.
    fast.insert(fast.find("\"duration\""), "\"frameRate\": 240, ");
    load(fast);
    timeline->play("A", false);
    // The shown frames are 4 and 8, so the event at 5 falls between two steps and still has to
    // fire.
    step(2);  // 8 frames
    EXPECT_EQ(events, (std::vector<std::string>{"half@root"}));
    // The third step would reach 12, but a range played once stops on its end, 10.
    step(1);
    EXPECT_EQ(timeline->getCurrentFrame(), 10);
    EXPECT_EQ(lastFrameCalls, 1);
}

TEST_F(ActionTimelineTest, CallbacksMayReplayStopOrRemoveTheTarget) {
    // Chaining: the end of A starts B at once.
    timeline->setLastFrameCallFunc([this] {
        ++lastFrameCalls;
        // Tells A, which ends at 10, from B, which ends at 20. Without the test, the end of B
        // would start B again.
        if (timeline->getEndFrame() == 10)
            timeline->play("B", false);
    });
    timeline->play("A", false);
    step(10);
    // B was started from inside the tick that ended A, and its first frame 11 is already current
    // when that tick is over.
    EXPECT_EQ(timeline->getCurrentFrame(), 11);
    EXPECT_TRUE(timeline->isPlaying());
    step(9);
    EXPECT_EQ(lastFrameCalls, 2);
    EXPECT_FALSE(timeline->isPlaying());

    // Stopping a loop from its own end keeps the timeline usable for the next play.
    timeline->setLastFrameCallFunc([this] {
        ++lastFrameCalls;
        timeline->stop();
    });
    timeline->play("B", true);
    // The ninth step reaches 20, where the callback stops the loop. The other three steps must
    // change nothing; a timeline still looping would now be at 13.
    step(12);
    EXPECT_EQ(lastFrameCalls, 3);
    EXPECT_EQ(timeline->getCurrentFrame(), 20);
    EXPECT_FALSE(timeline->isPlaying());
    timeline->play("A", false);
    step(5);
    EXPECT_FLOAT_EQ(spinner->getRotation(), 50);

    // An event handler that removes the whole tree: the timeline goes with it, nothing else runs.
    RefPtr<Node> keepRoot(root);
    // The test reads the root after its removal, so it holds references of its own. Without them
    // the removal could free the objects.
    RefPtr<ActionTimeline> keepTimeline(timeline);
    timeline->setFrameEventCallFunc(
        [this](const std::string&, Node*) { root->removeFromParent(); });
    timeline->play("A", false);
    // The fifth step reaches "half", whose handler detaches the root.
    step(5);
    EXPECT_EQ(root->getParent(), nullptr);
    // Ten more steps would have passed the end of A, so an unchanged count of 3 shows that the
    // timeline no longer advances.
    step(10);
    EXPECT_EQ(lastFrameCalls, 3);
}

TEST_F(ActionTimelineTest, UnknownAnimationIsRefusedAndKeepsTheCurrentState) {
    timeline->play("A", false);
    step(3);
    // An unknown name is reported through the return value. A goes on playing from frame 3.
    EXPECT_FALSE(timeline->play("Nope", true));
    EXPECT_EQ(timeline->getCurrentFrame(), 3);
    EXPECT_TRUE(timeline->isPlaying());
    EXPECT_TRUE(timeline->IsAnimationInfoExists("B"));
    EXPECT_FALSE(timeline->IsAnimationInfoExists("Nope"));
}

TEST_F(ActionTimelineTest, TracksFindNodesBelowAnAncestorButNotInsideNestedFiles) {
    // Run on the scene instead of the file's root: the spinner is still found.
    ActionTimeline* onScene = timeline->clone();
    // A clone is used because the original is still running on the root.
    scene->runAction(onScene);
    onScene->gotoFrameAndPause(10);
    EXPECT_FLOAT_EQ(spinner->getRotation(), 100);

    // A node with the same actionTag inside a nested file's tree is left alone.
    Node* nestedRoot = Node::create();
    // The flag marks the root of another file's tree. The search for a track's node must not enter
    // it, because the same tag there belongs to a different node.
    ComponentExtensionData::obtain(nestedRoot)->setNestedFileRoot(true);
    Node* stranger = Node::create();
    ComponentExtensionData::obtain(stranger)->setActionTag(1);
    nestedRoot->addChild(stranger);
    spinner->addChild(nestedRoot);
    // The repeated search must still find the spinner: it turns back to 50 while the node with the
    // same tag below it stays at 0.
    onScene->gotoFrameAndPause(5);
    EXPECT_FLOAT_EQ(spinner->getRotation(), 50);
    EXPECT_FLOAT_EQ(stranger->getRotation(), 0);
    EXPECT_EQ(findNodeByActionTag(scene, 1), spinner);
}

TEST(ActionTimelineValueTest, KeyFramesAreEasedHeldAndClamped) {
    // Builds a track without an actionTag, since valueAt() needs no node and works from the keys
    // alone.
    auto track = [](TrackProperty property, std::vector<KeyFrame> frames) {
        TimelineTrack t;
        t.property = property;
        t.frames = std::move(frames);
        return t;
    };
    auto key = [](int frame, float x, Easing easing = Easing::Linear, float y = 0, float z = 0) {
        KeyFrame k;
        k.frame = frame;
        k.value.x = x;
        k.value.y = y;
        k.value.z = z;
        k.easing = easing;
        return k;
    };
    // One track, the frame at which it is asked, and the x and y expected there.
    struct Case {
        const char* what;
        TimelineTrack track;
        float frame;
        float x;
        float y;
    };
    // Worked examples: QuadIn at frame 1 of 4 gives 0.25 squared, times 16, which is 1. In the row
    // about the segment's first key, frame 2 lies between a linear key and a QuadIn key and gives
    // 8; easing with the later key would give 4. Position at frame 3 has x rising to 3 and y
    // falling from 10 to 7.
    const Case cases[] = {
        {"linear halfway", track(TrackProperty::Rotation, {key(10, 0), key(20, 100)}), 15, 50, 0},
        {"before the first key", track(TrackProperty::Rotation, {key(10, 30), key(20, 100)}), 0, 30,
         0},
        {"after the last key", track(TrackProperty::Rotation, {key(10, 30), key(20, 100)}), 25, 100,
         0},
        {"step holds", track(TrackProperty::Rotation, {key(0, 5, Easing::Step), key(10, 100)}), 9,
         5, 0},
        {"step lands on the next key",
         track(TrackProperty::Rotation, {key(0, 5, Easing::Step), key(10, 100)}), 10, 100, 0},
        {"quadIn a quarter in",
         track(TrackProperty::Rotation, {key(0, 0, Easing::QuadIn), key(4, 16)}), 1, 1, 0},
        {"easing belongs to the segment's first key",
         track(TrackProperty::Rotation, {key(0, 0), key(4, 16, Easing::QuadIn), key(8, 32)}), 2, 8,
         0},
        {"visible holds until the next key", track(TrackProperty::Visible, {key(0, 1), key(10, 0)}),
         9.5f, 1, 0},
        {"position moves both axes",
         track(TrackProperty::Position,
               {key(0, 0, Easing::Linear, 10), key(10, 10, Easing::Linear, 0)}),
         3, 3, 7},
        {"backOut overshoots",
         track(TrackProperty::Scale, {key(0, 0, Easing::BackOut), key(10, 1)}), 7,
         applyEasing(Easing::BackOut, 0.7f), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyFrameValue v = ActionTimeline::valueAt(c.track, c.frame);
        EXPECT_NEAR(v.x, c.x, 1e-4);
        EXPECT_NEAR(v.y, c.y, 1e-4);
    }
    // The backOut row takes its expected value from applyEasing itself, so this line is what
    // proves that the curve passes its end value.
    EXPECT_GT(applyEasing(Easing::BackOut, 0.7f), 1.0f);
}
