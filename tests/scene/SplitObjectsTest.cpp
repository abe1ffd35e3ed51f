/*
 * Plays the split-picture puzzle through simulated touches and stepped time, and checks where the
 * pieces lie, what is reported and which sounds play. Nearly every test writes a small level to
 * disk first, then starts a puzzle, which reads the current level's files as it is created. Time
 * must then be stepped past the split, since pieces decline touches until it ends. A drag is a
 * press, a move and a release: the snap already happens during the move, while the flight back of
 * a missed piece starts at the release and needs about a second more. The later tests damage or
 * mix level files and look at how the puzzle opens.
 */
#include <vector>

#include "Common/Utility.h"
#include "Levels/LevelHandler.h"
#include "Levels/LevelParser.h"
#include "Puzzle/LevelContent.h"
#include "Puzzle/SplitObjects.h"
#include "PuzzleTestWorld.h"
#include "engine/core/Director.h"
#include "engine/render/Image.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/Scene.h"

namespace {

using engine::Vec2;

// Adds puzzle start-up, drag helpers and a record of the puzzle's reports to the shared test
// world. The level files must be written before startPuzzle(), and the split stepped through
// before pressAndMove() has any effect.
class SplitObjectsTest : public PuzzleTestWorld {
  protected:
    // A running scene holding a fresh puzzle of the current level at the visible centre.
    SplitObjects* startPuzzle() {
        engine::Scene* scene = engine::Scene::create();
        // The callback writes into the fixture, so the puzzle must not report after the fixture is
        // gone. Each report has to carry matched as true; a miss is expected to make no report at
        // all.
        SplitObjects* pieces = SplitObjects::create([this](int remaining, bool matched) {
            reports.push_back(remaining);
            EXPECT_TRUE(matched);
        });
        EXPECT_NE(pieces, nullptr);
        // The group's origin thus falls on the screen's centre, which is why scattered and slot
        // positions in these tests can be negative.
        pieces->setPosition(kW / 2, kH / 2);
        scene->addChild(pieces, 10);
        run(scene);
        return pieces;
    }

    // Where a point of the piece group lies on the screen.
    static Vec2 onScreen(SplitObjects* pieces, const Vec2& inGroup) {
        // Goes through the node's own transform, so the result stays right if the group is moved
        // or scaled.
        return pieces->getPieceGroup()->convertToWorldSpace(inGroup);
    }

    // Presses the piece at its centre and moves the finger once, so that the piece's position
    // becomes `to` (piece-group coordinates); the finger stays down.
    void pressAndMove(SplitObjects* pieces, engine::Node* piece, const Vec2& to) {
        // The finger moves by the difference of two converted points, so the group's own offset
        // cancels out and only the travel remains. The press must come first, because a move
        // without an accepted press drags nothing.
        const Vec2 start = centreOf(piece);
        touchBegan(start);
        touchMoved(start + onScreen(pieces, to) - onScreen(pieces, piece->getPosition()));
    }

    // Counts of pieces left, in the order they were reported. A test that starts several puzzles
    // has to clear this between them, or the earlier reports are compared as well.
    std::vector<int> reports;
};

// Scatter positions on whole design units keep the edge cases exact.
LevelSpec edgeLevel() {
    // The first vector is the place in the whole picture, the second the scattered place as a
    // fraction of the design size: 0.25 of 2048 by 0.25 of 1152 gives (512, 288).
    LevelSpec layout;
    layout.pieces.push_back({Vec2(-600, -100), Vec2(0.25f, 0.25f)});
    return layout;
}

// Each axis is held to the limit by itself, not the distance: (50, -50) lies about 71 units from
// the slot and still snaps, while (50, 51) misses because of y alone.
TEST_F(SplitObjectsTest, SnapWindowEdgesSnapAndOneUnitOutsideFliesBackToTheTouchStart) {
    writeLevel(edgeLevel());
    struct Case {
        Vec2 offset;
        bool snaps;
    };
    // A 200 × 200 piece snaps within a quarter of its size of the slot, edges included.
    const std::vector<Case> cases = {
        {{50, 0}, true},  {{-50, 0}, true},  {{0, 50}, true},  {{0, -50}, true},  {{50, -50}, true},
        {{51, 0}, false}, {{-51, 0}, false}, {{0, 51}, false}, {{0, -51}, false}, {{50, 51}, false},
    };
    // One fixture serves all ten cases, so reports and played sounds are cleared and a fresh
    // puzzle is started each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset.x << ", " << c.offset.y);
        reports.clear();
        clearPlayedEffects();
        SplitObjects* pieces = startPuzzle();
        stepSeconds(SplitObjects::kSplitSeconds);
        engine::Node* piece = pieces->getPiece(0);
        engine::Node* slot = pieces->getSlot(0);
        const Vec2 scattered = piece->getPosition();
        // Asserted rather than expected, since the offsets only hit the edge exactly if the drag
        // starts from whole units.
        ASSERT_EQ(scattered, Vec2(512, 288));

        pressAndMove(pieces, piece, slot->getPosition() + c.offset);
        // Checked with the finger still down: matching is decided by the move, not by the release.
        EXPECT_EQ(SplitObjects::isUnmatched(piece), !c.snaps);
        touchEnded(centreOf(piece));
        // Slightly longer than the flight home, so a missed piece has come to rest before its
        // position is compared.
        stepSeconds(1.1);
        if (c.snaps) {
            EXPECT_EQ(piece->getPosition(), slot->getPosition());
            // The level has a single piece, so its snap leaves 0.
            EXPECT_EQ(reports, std::vector<int>{0});
            EXPECT_TRUE(played("matched.wav"));
            EXPECT_FALSE(played("Touch_Leave_3.mp3"));
        } else {
            EXPECT_EQ(piece->getPosition(), scattered);
            EXPECT_FLOAT_EQ(piece->getScale(), 1.0f);  // back to its own size
            EXPECT_TRUE(reports.empty());
            EXPECT_TRUE(played("Touch_Leave_3.mp3"));
        }
        // A snapped piece stays on top of the loose ones.
        EXPECT_EQ(piece->getLocalZOrder(),
                  c.snaps ? SplitObjects::kDraggingZOrder : SplitObjects::kRestingZOrder);
    }
}

// Pins the end of the split between 1.75 and 1.95 seconds after the start, then shows that the
// place to return to is taken anew at each press, even in mid-flight.
TEST_F(SplitObjectsTest, PiecesIgnoreTouchesUntilTheSplitEndsAndReturnToWhereTheyWereTouched) {
    writeLevel(edgeLevel());
    SplitObjects* pieces = startPuzzle();
    engine::Node* piece = pieces->getPiece(0);
    stepSeconds(1.0);  // pulsing and holding still: the picture is whole
    EXPECT_EQ(piece->getPosition(), Vec2(-600, -100));
    stepSeconds(0.75);
    // 1.0 + 0.75 seconds have passed. The piece is already on its way out, yet a press has to be
    // refused, or the drag would compete with the scattering.
    EXPECT_FALSE(pieces->isInteractive());
    touchBegan(centreOf(piece));
    EXPECT_NE(piece->getLocalZOrder(), SplitObjects::kDraggingZOrder);  // declined
    touchEnded(centreOf(piece));
    EXPECT_FALSE(played("Touch_Leave_3.mp3"));
    stepSeconds(0.2);
    EXPECT_TRUE(pieces->isInteractive());
    EXPECT_EQ(piece->getPosition(), Vec2(512, 288));

    // Dropped away from its slot, dragged again from where it landed: it flies back there.
    touchBegan(centreOf(piece));
    // The raised order is the visible sign that the press was accepted; the same check fails for
    // the declined press above.
    EXPECT_EQ(piece->getLocalZOrder(), SplitObjects::kDraggingZOrder);
    touchMoved(centreOf(piece) + Vec2(100, 0));
    touchEnded(centreOf(piece));
    stepSeconds(0.5);  // caught half way home
    // Somewhere between (612, 288), where it was dropped, and (512, 288), its first home. The
    // exact point depends on the flight's course, so it is read here instead of being worked out.
    const Vec2 caught = piece->getPosition();
    EXPECT_NE(caught, Vec2(512, 288));
    touchBegan(centreOf(piece));
    touchMoved(centreOf(piece) + Vec2(0, -100));
    touchEnded(centreOf(piece));
    stepSeconds(1.1);
    // Home is now the caught position and no longer (512, 288). The comparison is fuzzy because a
    // point in mid-flight is not on whole units.
    EXPECT_TRUE(piece->getPosition().fuzzyEquals(caught, 0.01f));
}

// A press without a move must neither play the miss sound nor alter the piece's scale. Three taps
// in a row would reveal a change in size that adds up from one tap to the next.
TEST_F(SplitObjectsTest, ATapIsNoMissAndAReleasedPieceKeepsItsSizeAndStaysOnScreen) {
    LevelSpec layout;
    // Scattered so that a quarter of the piece hangs over the right edge.
    layout.pieces.push_back({Vec2(-600, -100), Vec2(0.5f, 0.0f)});
    writeLevel(layout);
    SplitObjects* pieces = startPuzzle();
    engine::Node* piece = pieces->getPiece(0);
    stepSeconds(SplitObjects::kSplitSeconds + 0.1);
    for (int i = 0; i < 3; ++i) {
        clearPlayedEffects();
        // Pressed 60 units left of the centre, on the side away from the screen's edge, as the
        // piece starts out hanging over the right one.
        const Vec2 at = centreOf(piece) - Vec2(60, 0);
        touchBegan(at);
        touchEnded(at);
        stepSeconds(1.1);
        EXPECT_FALSE(played("Touch_Leave_3.mp3")) << "tap " << i;
        EXPECT_FLOAT_EQ(piece->getScale(), 1.0f) << "tap " << i;
    }
    // The piece's lower right corner in world coordinates; half a unit is allowed for rounding.
    const float right = piece->convertToWorldSpace(Vec2(piece->getContentSize().width, 0)).x;
    EXPECT_LE(right, kW + 0.5f) << "the released piece lies wholly on the screen";

    // A real drag that misses still says so, and comes back at its own size.
    clearPlayedEffects();
    // The centre is read again, because the piece may have been brought onto the screen since the
    // level was laid out.
    const Vec2 start = centreOf(piece);
    touchBegan(start);
    touchMoved(start + Vec2(-300, 0));
    touchEnded(start + Vec2(-300, 0));
    stepSeconds(1.1);
    EXPECT_TRUE(played("Touch_Leave_3.mp3"));
    EXPECT_FLOAT_EQ(piece->getScale(), 1.0f);
}

// A guide is a sprite in the slot group that shares its piece's texture at a low opacity. It lives
// only while its piece is loose, so getGuide() has to be asked again after a snap and may return
// null.
TEST_F(SplitObjectsTest, AFaintCopyOfEachPiecesPictureShowsWhereItGoesUntilItSnaps) {
    LevelSpec layout = simpleLevel(1, 0, 2);
    layout.picturePieces = true;
    writeLevel(layout);
    SplitObjects* pieces = startPuzzle();
    stepSeconds(SplitObjects::kSplitSeconds + 0.1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        engine::Sprite* guide = pieces->getGuide(i);
        // Asserted because the lines below dereference the guide.
        ASSERT_NE(guide, nullptr);
        EXPECT_EQ(guide->getParent(), pieces->getSlotGroup());
        EXPECT_EQ(guide->getPosition(), pieces->getSlot(i)->getPosition());
        EXPECT_EQ(guide->getTexture(),
                  static_cast<engine::Sprite*>(pieces->getPiece(i))->getTexture());
        EXPECT_EQ(guide->getOpacity(), SplitObjects::kGuideOpacity);
        EXPECT_NE(pieces->getPiece(i)->getPosition(), guide->getPosition()) << "scattered";
    }
    // Drawn: the board shows the picture faintly where the piece belongs (its right half).
    stepFrames(1);
    // Moved 50 units right of the slot's centre, since the left half of these pictures is
    // transparent and would show only the board.
    const Vec2 home = onScreen(pieces, pieces->getSlot(0)->getPosition()) + Vec2(50, 0);
    const engine::Color4B faint =
        view->readPixel(static_cast<int>(home.x / 4), static_cast<int>((kH - home.y) / 4));
    // Only the balance of the channels is compared: a faint guide blends with what lies behind it,
    // so its exact colour depends on the board.
    EXPECT_GT(faint.b, faint.r) << "tinted by the piece's blue";

    pressAndMove(pieces, pieces->getPiece(0), pieces->getSlot(0)->getPosition());
    touchEnded(centreOf(pieces->getPiece(0)));
    // Gone right after the release, with no time stepped in between, whereas the guide of the
    // piece still loose stays.
    EXPECT_EQ(pieces->getGuide(0), nullptr) << "the snapped piece shows itself";
    EXPECT_NE(pieces->getGuide(1), nullptr);
}

// Presses 50 units to either side of the centre are both inside the piece's box, but only the
// right one meets drawn pixels.
TEST_F(SplitObjectsTest, APieceIsGrabbedByItsShapeNotItsBox) {
    LevelSpec layout = simpleLevel(1, 0, 1);
    layout.picturePieces = true;  // its left half is transparent
    writeLevel(layout);
    SplitObjects* pieces = startPuzzle();
    engine::Node* piece = pieces->getPiece(0);
    stepSeconds(SplitObjects::kSplitSeconds + 0.1);
    const Vec2 start = piece->getPosition();
    const Vec2 centre = centreOf(piece);
    // On the empty half: the drag moves nothing.
    touchBegan(centre - Vec2(50, 0));
    touchMoved(centre - Vec2(50, 150));
    touchEnded(centre - Vec2(50, 150));
    EXPECT_EQ(piece->getPosition(), start);
    // On the drawn half: the piece follows.
    touchBegan(centre + Vec2(50, 0));
    touchMoved(centre + Vec2(50, -150));
    // The piece moves by the finger's travel and keeps its offset from it; it does not jump to
    // centre itself under the finger.
    EXPECT_EQ(piece->getPosition(), start + Vec2(0, -150));
    touchEnded(centre + Vec2(50, -150));
}

// One press takes hold of every loose piece under the finger, and a move shifts them all by the
// same amount. A snap of one must not carry the others along as matched.
TEST_F(SplitObjectsTest, OverlappingPiecesMoveTogetherAndEachIsTestedAgainstItsOwnSlot) {
    LevelSpec layout;
    layout.pieces.push_back({Vec2(-600, -100), Vec2(0.25f, 0.25f)});
    // Under the same finger, 30 units away; its slot is 100 units right of the first one's.
    layout.pieces.push_back({Vec2(-500, -100), Vec2(0.25f + 30.0f / kW, 0.25f)});
    writeLevel(layout);
    SplitObjects* pieces = startPuzzle();
    stepSeconds(SplitObjects::kSplitSeconds);
    engine::Node* first = pieces->getPiece(0);
    engine::Node* second = pieces->getPiece(1);
    const Vec2 secondStart = second->getPosition();
    // 30 units right of the first piece's 512, so a press at the first one's centre falls on both
    // 200-unit pieces.
    ASSERT_EQ(secondStart, Vec2(542, 288));

    // The travel is (-600 - 512, -100 - 288) = (-1112, -388), which takes the second piece from
    // 542 to -570. Its slot is at -500, and 70 units are more than the 50 allowed.
    pressAndMove(pieces, first, pieces->getSlot(0)->getPosition());
    EXPECT_FALSE(SplitObjects::isUnmatched(first));
    EXPECT_TRUE(SplitObjects::isUnmatched(second));
    EXPECT_EQ(second->getPosition(), Vec2(-570, -100));  // moved along, 70 units off its slot
    touchEnded(centreOf(second));
    stepSeconds(1.1);
    EXPECT_EQ(second->getPosition(), secondStart);
    // Only the first piece was reported, with one left; the second one's flight home adds nothing.
    EXPECT_EQ(reports, std::vector<int>{1});
}

// Snaps three pieces in turn without stepping time in between, so the reports and the hiding have
// to happen within the touch handling itself.
TEST_F(SplitObjectsTest, EverySnapReportsWhatRemainsAndTheLastHidesTheLayout) {
    writeLevel(simpleLevel(1, 0, 3));
    SplitObjects* pieces = startPuzzle();
    EXPECT_EQ(pieces->getPieceCount(), 3);
    EXPECT_EQ(LevelHandler::getInstance()->currentLevelSheet, "LEVELS/1/Level_0/Level.plist");
    stepSeconds(SplitObjects::kSplitSeconds);
    // Counted over all played effects, because a check that the sound was played at all would not
    // notice three copies, one for each piece.
    int splitting = 0;
    for (const auto& effect : playedEffects())
        splitting += effect == "Splitting_1.mp3";
    EXPECT_EQ(splitting, 1);  // one sound for the whole burst

    for (int i = 0; i < 3; ++i) {
        engine::Node* piece = pieces->getPiece(i);
        pressAndMove(pieces, piece, pieces->getSlot(i)->getPosition());
        touchEnded(centreOf(piece));
        // With three pieces, both groups stay visible after the snaps of i = 0 and i = 1 and are
        // hidden by the snap of i = 2.
        EXPECT_EQ(pieces->getSlotGroup()->isVisible(), i < 2);
        EXPECT_EQ(pieces->getPieceGroup()->isVisible(), i < 2);
    }
    EXPECT_EQ(reports, (std::vector<int>{2, 1, 0}));
    // The last sparkle hangs in the hidden piece group.
    bool sparkle = false;
    // The sparkle is a child of the group, beside the pieces, so the group's direct children are
    // searched by type.
    for (engine::Node* child : pieces->getPieceGroup()->getChildren())
        sparkle = sparkle || dynamic_cast<engine::ParticleSystemQuad*>(child) != nullptr;
    EXPECT_TRUE(sparkle);

    // A matched piece never moves again.
    engine::Node* matched = pieces->getPiece(0);
    const Vec2 home = matched->getPosition();
    touchBegan(centreOf(matched));
    touchMoved(centreOf(matched) + Vec2(300, 0));
    touchEnded(centreOf(matched) + Vec2(300, 0));
    EXPECT_EQ(matched->getPosition(), home);
    // Still the three reports from before: touching a matched piece must not count it a second
    // time.
    EXPECT_EQ(reports.size(), 3u);
}

// An empty level still gives a puzzle object. Even after 2.5 seconds, well past any split, it
// stays closed to touches, and a tap must not report the level as solved.
TEST_F(SplitObjectsTest, ALayoutWithoutSlotsMakesNoPieces) {
    writeLevel(simpleLevel(1, 0, 0));
    SplitObjects* pieces = startPuzzle();
    stepSeconds(2.5);
    EXPECT_EQ(pieces->getPieceCount(), 0);
    EXPECT_FALSE(pieces->isInteractive());
    tap(Vec2(kW / 2, kH / 2));
    EXPECT_TRUE(reports.empty());
}

// The choice is made for each file by itself, so one level can draw on both places: here the
// layout comes from the download folder and the positions from the package, and the mix is still
// playable.
TEST_F(SplitObjectsTest, LevelFilesComeFromTheRecordsPlaceElseFromThePackage) {
    installCatalogues({2}, /*downloaded=*/true);
    LevelSpec downloaded = simpleLevel(1, 1, 2);
    downloaded.downloaded = true;
    writeLevel(downloaded);
    writeLevel(simpleLevel(1, 1, 2));
    // Only the downloaded positions are removed; the packaged copy written just above is what the
    // lookup falls back to.
    std::filesystem::remove(levelFolder(1, 1, true) + "LevelPos.plist");
    // Must precede startPuzzle(), which opens whichever level is current.
    LevelHandler::getInstance()->setCurrentLevel(1);
    SplitObjects* pieces = startPuzzle();
    EXPECT_EQ(pieces->loadfilepath(".csb"), levelFolder(1, 1, true) + "Level.csb");
    EXPECT_EQ(pieces->loadfilepath("Pos.plist"), "LEVELS/1/Level_1/LevelPos.plist");
    EXPECT_EQ(pieces->loadfilepath(".plist"), "LEVELS/1/Level_1/Level.plist");  // unchecked
    EXPECT_TRUE(pieces->isPlayable());
}

// A downloaded level whose texture was damaged on disk is noticed when it opens: its version is
// forgotten (marker included), so the next fetch pass installs it again.
TEST_F(SplitObjectsTest, ADamagedDownloadedTextureMakesTheLevelFetchedAgain) {
    // The installed version is recorded twice, as a stored number and as a marker file beside the
    // level. Both have to go, since one left behind could still pass the level off as installed.
    installCatalogues({1}, /*downloaded=*/true);
    LevelSpec level = simpleLevel(1, 0, 2);
    level.downloaded = true;
    writeLevel(level);
    const std::string folder = levelFolder(1, 0, true);
    writeText(folder + "Level.plist",
              "<plist version=\"1.0\"><dict><key>frames</key><dict/><key>metadata</key><dict>"
              "<key>textureFileName</key><string>Level.png</string></dict></dict></plist>");
    // Starts with a proper PNG signature but holds no readable image, so the damage only shows
    // when the picture is decoded.
    writeText(folder + "Level.png", "\x89PNG\r\n\x1a\n damaged beyond reading");
    writeText(folder + ".content-version", "1\n");
    const std::string key = LevelParser::versionKey("LEVELS", 1, 0);
    Utility::setIntDefaults(key.c_str(), 1);

    startPuzzle();
    // Both records were set to version 1 above, so their absence here comes from opening the
    // puzzle.
    EXPECT_EQ(Utility::getIntDefaults(key.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + ".content-version"));
}

// Each case spoils one thing in a sound level of two pieces. The problem text must name both the
// level and the fault, and the puzzle must still be created, only without pieces.
TEST_F(SplitObjectsTest, BrokenLevelContentIsReportedAndLeavesThePuzzleEmpty) {
    struct Case {
        const char* what;
        void (*breakIt)(const std::string& folder);
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {"no positions file",
         [](const std::string& f) { std::filesystem::remove(f + "LevelPos.plist"); },
         "LevelPos.plist"},
        {"too few positions",
         [](const std::string& f) {
             // One position for two pieces: the counts have to agree before any piece is placed.
             writeText(
                 f + "LevelPos.plist",
                 "<plist version=\"1.0\"><dict><key>Level</key><dict><key>PosData</key><array>"
                 "<dict><key>x</key><real>0.1</real><key>y</key><real>0.1</real></dict>"
                 "</array></dict></dict></plist>");
         },
         "holds 1 positions for 2 pieces"},
        {"a missing y",
         [](const std::string& f) {
             // Two entries satisfy the count, but the second has only an x. Entries are numbered
             // from 0, hence "entry 1".
             writeText(
                 f + "LevelPos.plist",
                 "<plist version=\"1.0\"><dict><key>Level</key><dict><key>PosData</key><array>"
                 "<dict><key>x</key><real>0.1</real><key>y</key><real>0.1</real></dict>"
                 "<dict><key>x</key><real>0.1</real></dict></array></dict></dict></plist>");
         },
         "entry 1 lacks"},
        {"a missing piece",
         [](const std::string& f) {
             // Slots are named "n_0" under containerNode and pieces "n_1" under movableObject.
             // Slot 2_0 is there, but its partner 2_1 is not.
             writeText(
                 f + "Level.csb",
                 R"({"version":1,"root":{"type":"Node","children":[{"type":"Node","name":"containerNode",)"
                 R"("children":[{"type":"Node","name":"1_0"},{"type":"Node","name":"2_0"}]},)"
                 R"({"type":"Node","name":"movableObject","children":[{"type":"Node","name":"1_1"}]}]}})");
         },
         "no piece \"2_1\""},
        {"a slot named out of order",
         [](const std::string& f) {
             // The count of slots is right, but the names have to run on without a gap: after 1_0
             // comes 3_0 where 2_0 is looked for.
             writeText(
                 f + "Level.csb",
                 R"({"version":1,"root":{"type":"Node","children":[{"type":"Node","name":"containerNode",)"
                 R"("children":[{"type":"Node","name":"1_0"},{"type":"Node","name":"3_0"}]},)"
                 R"({"type":"Node","name":"movableObject","children":[{"type":"Node","name":"1_1"},)"
                 R"({"type":"Node","name":"2_1"}]}]}})");
         },
         "no slot \"2_0\""},
        {"no layout", [](const std::string& f) { std::filesystem::remove(f + "Level.csb"); },
         "Level.csb is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew in each round, so that the damage of one case does not reach the next.
        writeLevel(simpleLevel(1, 0, 2));
        c.breakIt(levelFolder(1, 0, false));
        // The arguments count from 0 while the message and the folders count worlds from 1, so
        // world index 0 is reported as world 1.
        const std::string problem = LevelContent::findProblem(0, 0);
        EXPECT_NE(problem.find("level 0 of world 1"), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.mentions), std::string::npos) << problem;
        SplitObjects* pieces = startPuzzle();
        EXPECT_FALSE(pieces->isPlayable());
        EXPECT_EQ(pieces->getPieceCount(), 0);
        stepSeconds(2);
        // Two seconds would have ended the split of a sound level; an unplayable one must not open
        // to touches even then.
        EXPECT_FALSE(pieces->isInteractive());
    }
}

}  // namespace

// Reads pixels back to prove the drawing order: the pieces are opaque and dark, so white can only
// be seen at the snapped piece if the sparkle is drawn above it.
TEST_F(SplitObjectsTest, SnapSparkleShinesOverTheSnappedPiece) {
    // Two opaque dark pieces over their slots; a white sparkle of big particles.
    const std::string folder = levelFolder(1, 0, false);
    writeText(folder + "Level.csb",
              R"({"version":1,"root":{"type":"Node","name":"root","children":[)"
              R"({"type":"Node","name":"containerNode","children":[)"
              R"({"type":"Sprite","name":"1_0","file":"dark.png","position":[-600,-100]},)"
              R"({"type":"Sprite","name":"2_0","file":"dark.png","position":[-300,-100]}]},)"
              R"({"type":"Node","name":"movableObject","children":[)"
              R"({"type":"Sprite","name":"1_1","file":"dark.png","position":[-600,-100]},)"
              R"({"type":"Sprite","name":"2_1","file":"dark.png","position":[-300,-100]}]}]}})");
    // The pieces scatter to 0.25 and -0.25 of the width, 1024 units apart, so the press on the
    // first cannot take the second along.
    writeText(folder + "LevelPos.plist",
              R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Level</key>)"
              R"(<dict><key>PosData</key><array><dict><key>x</key><real>0.25</real><key>y</key>)"
              R"(<real>0.25</real></dict><dict><key>x</key><real>-0.25</real><key>y</key>)"
              R"(<real>0.25</real></dict></array></dict></dict></plist>)");
    engine::Image::blank(200, 200, engine::Color4B(20, 30, 90, 255))
        .savePng(resources + "dark.png");
    engine::Image::blank(8, 8, engine::Color4B(255, 255, 255, 255))
        .savePng(resources + "particle.png");
    // At speed 60 for half a second a particle travels 30 units, so the sparkle stays over the
    // piece, which reaches 100 units from its centre.
    writeText(
        resources + "Particles/particle_fix.plist",
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        R"(<key>maxParticles</key><real>30</real><key>duration</key><real>0.3</real>)"
        R"(<key>emissionRate</key><real>300</real>)"
        R"(<key>particleLifespan</key><real>0.5</real><key>emitterType</key><real>0</real>)"
        R"(<key>speed</key><real>60</real><key>angleVariance</key><real>180</real>)"
        R"(<key>startParticleSize</key><real>40</real><key>startColorAlpha</key><real>1</real>)"
        R"(<key>startColorRed</key><real>1</real><key>startColorGreen</key><real>1</real>)"
        R"(<key>startColorBlue</key><real>1</real><key>textureFileName</key>)"
        R"(<string>particle.png</string></dict></plist>)");
    SplitObjects* pieces = startPuzzle();
    stepSeconds(SplitObjects::kSplitSeconds);
    engine::Node* piece = pieces->getPiece(0);
    pressAndMove(pieces, piece, pieces->getSlot(0)->getPosition());
    // Checked before drawing: without a snap there is no sparkle, and the pixel count would fail
    // for the wrong reason.
    ASSERT_FALSE(SplitObjects::isUnmatched(piece));
    stepFrames(6);

    // Bright pixels over the snapped piece, around its centre (the slot's centre).
    const Vec2 centre = view->designToFrame(centreOf(piece));
    int bright = 0;
    // Looks at 41 × 41 = 1681 pixels around the centre. More than 20 bright ones are asked for
    // rather than an exact number, as the particles spread at random.
    for (int y = -20; y <= 20; ++y) {
        for (int x = -20; x <= 20; ++x) {
            const engine::Color4B p =
                view->readPixel(static_cast<int>(centre.x) + x, static_cast<int>(centre.y) + y);
            // The piece's own colour (20, 30, 90) stays far below 200 in every channel, so it
            // cannot be counted as bright.
            bright += p.r > 200 && p.g > 200 && p.b > 200;
        }
    }
    EXPECT_GT(bright, 20);
    touchEnded(centreOf(piece));
}
