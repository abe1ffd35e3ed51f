/*
 * Plays puzzle levels through GameScene with simulated touches and keys, and checks the slider and
 * back key, the celebration, the scene that follows and the textures left behind. Each test writes
 * its catalogue and level files before it starts the level. Finishing one takes three stages: wait
 * for the pieces to split, drag each to its slot, then let several seconds pass until the Next
 * button exists. Scene changes are only requested by a touch or key, so the tests step through
 * them before asking which scene runs.
 */
#include <algorithm>
#include <vector>

#include "Levels/LevelHandler.h"
#include "Puzzle/ParticalObjects.h"
#include "Puzzle/SplitObjects.h"
#include "PuzzleTestWorld.h"
#include "Scenes/GameScene.h"
#include "Scenes/LevelSectionScene.h"
#include "Scenes/MainMenuScene.h"
#include "engine/core/Director.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/ui/Button.h"
#include "engine/view/GLView.h"

namespace {

using engine::Vec2;

class GameSceneTest : public PuzzleTestWorld {
  protected:
    GameScene* startLevel(int level) {
        // Levels count from 0. createScene takes no argument and reads the level from the handler,
        // so this must come first.
        LevelHandler::getInstance()->setCurrentLevel(level);
        auto* scene = dynamic_cast<GameScene*>(GameScene::createScene());
        // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_NE(scene, nullptr);
        run(scene);
        return scene;
    }
    // Drags piece i onto its slot, as a finger would.
    void placePiece(GameScene* scene, int i) {
        // The finger takes the piece by its centre, so it needs the distance to travel, not the
        // slot's position. With the piece at (100, 50) and its slot at (300, 80) in an unscaled
        // group, the offset is (200, 30), and a touch at (110, 60) ends at (310, 90). Piece and
        // slot share the group's coordinates, so one node converts both.
        SplitObjects* pieces = scene->getPieces();
        engine::Node* piece = pieces->getPiece(i);
        engine::Node* group = piece->getParent();
        const Vec2 start = centreOf(piece);
        const Vec2 offset = group->convertToWorldSpace(pieces->getSlot(i)->getPosition()) -
                            group->convertToWorldSpace(piece->getPosition());
        touchBegan(start);
        touchMoved(start + offset);
        touchEnded(start + offset);
    }
    // Waits out the split first, then places the pieces in index order. The last one starts the
    // celebration at once, so callers can read it without stepping a frame.
    void completeLevel(GameScene* scene) {
        stepSeconds(SplitObjects::kSplitSeconds);
        for (int i = 0; i < scene->getPieces()->getPieceCount(); ++i)
            placePiece(scene, i);
    }
    // Null when the running scene is of another type, so it serves both as a test and as a cast.
    template <typename T>
    T* running() const {
        return dynamic_cast<T*>(runningScene());
    }
};

TEST_F(GameSceneTest, TheSliderSnapsBackUnlessPulledToTheEndWhereItLeavesAtOnce) {
    installCatalogues({1});
    writeLevel(simpleLevel(1, 0, 2));
    GameScene* scene = startLevel(0);
    engine::Node* knob = scene->getSliderKnob();
    ASSERT_NE(knob, nullptr);
    const float startX = scene->getSliderStartX();
    EXPECT_EQ(startX, 60);
    EXPECT_EQ(scene->getSliderEndX(), 460);
    engine::ActionTimeline* timeline = scene->getSliderTimeline();

    const Vec2 grip = centreOf(knob);
    touchBegan(grip);
    EXPECT_TRUE(timeline->isLooping());
    EXPECT_EQ(timeline->getStartFrame(), 0);  // "Appear"
    touchMoved(grip - Vec2(80, 0));
    EXPECT_EQ(knob->getPositionX(), startX);  // never left of its start
    // The finger goes from 80 left of the grip to 200 right of it, 280 in all. The knob was held
    // at 60, so it lands at 340; following the first touch it would be at 260.
    touchMoved(grip + Vec2(200, 30));
    EXPECT_EQ(knob->getPositionX(),
              startX + 280);              // moved by the finger's travel since the last move
    EXPECT_EQ(knob->getPositionY(), 50);  // y never changes
    // Let go at 340, short of the end at 460, so the knob returns to its start within 0.1 s and
    // the level stays.
    touchEnded(grip + Vec2(200, 30));
    EXPECT_FALSE(timeline->isLooping());
    EXPECT_EQ(timeline->getStartFrame(), 11);  // "Disappear"
    stepSeconds(0.1);
    EXPECT_FLOAT_EQ(knob->getPositionX(), startX);
    EXPECT_EQ(running<GameScene>(), scene);

    // Pulled through: the level is left before the finger lets go.
    touchBegan(centreOf(knob));
    // 60 + 450 is past the end at 460, and that alone leaves the level.
    touchMoved(centreOf(knob) + Vec2(450, 0));
    stepThroughSceneChange();
    EXPECT_NE(running<LevelSectionScene>(), nullptr);
    // The finger lifts only after the scene has changed, as it would in play.
    touchEnded(Vec2(900, 900));
}

TEST_F(GameSceneTest, TheBackKeyLeavesForTheLevelSelection) {
    // One world with three levels, so index 2 is its last. Leaving must not change the current
    // level.
    installCatalogues({3});
    writeLevel(simpleLevel(1, 2, 2));
    startLevel(2);
    releaseKey(engine::EventKeyboard::KeyCode::KEY_BACK);
    stepThroughSceneChange();
    EXPECT_NE(running<LevelSectionScene>(), nullptr);
    EXPECT_EQ(LevelHandler::getInstance()->getCurrentLevel(), 2);
}

TEST_F(GameSceneTest, TheLastSnapPlaysTheJinglesAndShowsPictureAndCelebration) {
    installCatalogues({1});
    writeLevel(simpleLevel(1, 0, 2));
    GameScene* scene = startLevel(0);
    stepSeconds(SplitObjects::kSplitSeconds);
    placePiece(scene, 0);
    EXPECT_EQ(scene->getCelebration(), nullptr);  // one piece left: nothing happens yet
    EXPECT_EQ(scene->getLevelPicture(), nullptr);
    // Forgets the first piece's sounds, so the jingle found below belongs to the last snap.
    clearPlayedEffects();
    placePiece(scene, 1);
    ASSERT_NE(scene->getCelebration(), nullptr);
    EXPECT_EQ(scene->getCelebration()->getLevel(), 0);
    EXPECT_EQ(scene->getCelebration()->getLocalZOrder(), 10);
    ASSERT_NE(scene->getLevelPicture(), nullptr);
    EXPECT_GT(scene->getLevelPicture()->getNumberOfRunningActions(), 0u);  // pulsing

    // rfind at position 0 tests for the prefix only. The number picks one of eight jingles, so the
    // name cannot be compared directly.
    const auto jingle =
        std::find_if(playedEffects().begin(), playedEffects().end(),
                     [](const std::string& e) { return e.rfind("Completed_", 0) == 0; });
    ASSERT_NE(jingle, playedEffects().end());
    // "Completed_" is 10 characters long, and stoi stops at the dot. Rebuilding the name
    // afterwards also catches stray characters around the number.
    const int k = std::stoi(jingle->substr(10));
    EXPECT_GE(k, 1);
    EXPECT_LE(k, 8);
    EXPECT_EQ(*jingle, "Completed_" + std::to_string(k) + ".mp3");
    // Brackets the second jingle: not yet at 1.4 s after the last snap, played by 1.6 s.
    stepSeconds(1.4);
    EXPECT_FALSE(played("levelCompleted.mp3"));
    stepSeconds(0.2);
    EXPECT_TRUE(played("levelCompleted.mp3"));
}

TEST_F(GameSceneTest, TheFinishedPuzzleLetsItsPiecePicturesGoWhileThePictureStays) {
    installCatalogues({1});
    LevelSpec layout = simpleLevel(1, 0, 2);
    layout.picturePieces = true;
    writeLevel(layout);
    GameScene* scene = startLevel(0);
    auto* piece = dynamic_cast<engine::Sprite*>(scene->getPieces()->getPiece(0));
    ASSERT_NE(piece, nullptr);
    ASSERT_NE(piece->getTexture(), nullptr);
    // A copy of the key, because the piece and its texture are gone by the time the cache is
    // asked.
    const std::string sheet = piece->getTexture()->getKey();
    completeLevel(scene);
    auto* picture = dynamic_cast<engine::Sprite*>(scene->getLevelPicture());
    ASSERT_NE(picture, nullptr);
    // The pieces are let go by the next frame, not inside the snap that finishes the puzzle.
    stepFrames(1);
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    EXPECT_EQ(textures->getTextureForKey(sheet), nullptr);
    EXPECT_EQ(scene->getPieces()->getPiece(0), nullptr);
    EXPECT_EQ(scene->getPieces()->getGuide(0), nullptr);
    EXPECT_NE(textures->getTextureForKey(picture->getTexture()->getKey()), nullptr);
    EXPECT_TRUE(picture->isVisible());
    // The autoplayer and the celebration still find a played puzzle.
    EXPECT_TRUE(scene->getPieces()->isPlayable());
    EXPECT_EQ(scene->getPieces()->getPiecesRemaining(), 0);
}

TEST_F(GameSceneTest, ALastSnapAfterTheChildChoseToLeaveCelebratesNothing) {
    installCatalogues({1});
    writeLevel(simpleLevel(1, 0, 2));
    // Holds the scene for the direct call below, whatever the requested change does with it.
    engine::RefPtr<GameScene> scene(startLevel(0));
    stepSeconds(SplitObjects::kSplitSeconds);
    placePiece(scene.get(), 0);
    clearPlayedEffects();
    // Requests the change but steps no frame, so the scene is still running when the last snap is
    // reported.
    releaseKey(engine::EventKeyboard::KeyCode::KEY_BACK);
    // The last piece snaps while the scene change is still on its way.
    scene->onGameOverCallback(0, true);
    EXPECT_EQ(scene->getCelebration(), nullptr);
    EXPECT_EQ(scene->getLevelPicture(), nullptr);
    EXPECT_TRUE(std::none_of(playedEffects().begin(), playedEffects().end(),
                             [](const std::string& e) { return e.rfind("Completed_", 0) == 0; }));
}

TEST_F(GameSceneTest, TheLevelCompletePanelLeavesTheFinishedPictureInView) {
    installCatalogues({1});
    writeLevel(simpleLevel(1, 0, 1));
    GameScene* scene = startLevel(0);
    stepSeconds(SplitObjects::kSplitSeconds);
    placePiece(scene, 0);
    ParticalObjects* celebration = scene->getCelebration();
    ASSERT_NE(celebration, nullptr);
    stepSeconds(7.5);  // the panel has come and grown to its size
    ASSERT_NE(celebration->getPanel(), nullptr);
    // The node's box in world units, scaled about its centre by grow. For the picture, grow swaps
    // the pulse's present scale for its peak: at scale 1.05 it is 1.1 / 1.05, about 1.048, and
    // 1.05 x 1.048 gives 1.1. The result is thus the same at whatever point of the pulse the test
    // looks.
    auto worldBox = [](const engine::Node* node, float grow) {
        const engine::Size size = node->getContentSize();
        const Vec2 centre = node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
        const Vec2 low = node->convertToWorldSpace(Vec2(0, 0));
        const Vec2 high = node->convertToWorldSpace(Vec2(size.width, size.height));
        const Vec2 half = (high - low) * (grow / 2);
        return engine::Rect(centre.x - half.x, centre.y - half.y, 2 * half.x, 2 * half.y);
    };
    const engine::Node* background =
        celebration->getPanel()->getChildByName("CenterContainer")->getChildByName("PopupBG_1");
    const engine::Node* picture = scene->getLevelPicture();
    ASSERT_NE(picture, nullptr);
    const engine::Rect panel = worldBox(background, 1.0f);
    // At its pulse's peak, unscaled by the pulse itself.
    const engine::Rect shown = worldBox(picture, 1.1f / picture->getScaleX());
    EXPECT_FALSE(panel.intersectsRect(shown)) << "the panel hides no part of the picture";
    EXPECT_GE(shown.getMinX(), 0);
    EXPECT_LE(panel.getMaxX(), kW);
    ASSERT_NE(celebration->getNextButton(), nullptr);
    // The world has a single level, so Next leads to the main menu.
    tapNode(celebration->getNextButton());
    stepThroughSceneChange();
    EXPECT_NE(running<MainMenuScene>(), nullptr) << "Next still answers";
}

TEST_F(GameSceneTest, ALevelWithoutAPictureStillCelebrates) {
    installCatalogues({1});
    LevelSpec layout = simpleLevel(1, 0, 1);
    // The celebration must not depend on the picture: without one it still starts, and the picture
    // stays null.
    layout.withPicture = false;
    writeLevel(layout);
    GameScene* scene = startLevel(0);
    completeLevel(scene);
    EXPECT_NE(scene->getCelebration(), nullptr);
    EXPECT_EQ(scene->getLevelPicture(), nullptr);
}

TEST_F(GameSceneTest, AfterTheCelebrationTheNextLevelTheMenuOrTheSelectionFollows) {
    // levels is the size of the world and played the index finished in it. nextOnDevice says
    // whether the following level's files are written, which the catalogue alone does not tell.
    struct Case {
        const char* what;
        int levels;
        int played;
        bool nextOnDevice;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"next level packaged", 3, 0, true, "GameScene"},
        {"last level of the world", 2, 1, true, "MainMenuScene"},
        {"next level not on the device", 3, 1, false, "LevelSectionScene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installCatalogues({c.levels});
        writeLevel(simpleLevel(1, c.played, 1));
        // For the last level, 1 + 1 < 2 is false and nothing is written. In the third case level 2
        // is in the catalogue but has no files, so the selection opens instead.
        if (c.nextOnDevice && c.played + 1 < c.levels)
            writeLevel(simpleLevel(1, c.played + 1, 2));
        GameScene* scene = startLevel(c.played);
        completeLevel(scene);
        ASSERT_NE(scene->getCelebration(), nullptr);
        stepSeconds(7);
        ASSERT_NE(scene->getCelebration()->getNextButton(), nullptr);
        tapNode(scene->getCelebration()->getNextButton());
        stepThroughSceneChange();
        const std::string name = running<GameScene>()           ? "GameScene"
                                 : running<MainMenuScene>()     ? "MainMenuScene"
                                 : running<LevelSectionScene>() ? "LevelSectionScene"
                                                                : "other";
        EXPECT_EQ(name, c.expected);
        if (running<GameScene>()) {
            EXPECT_EQ(LevelHandler::getInstance()->getCurrentLevel(), c.played + 1);
        }
        // Files of one case must not count as levels on the device in the next.
        std::filesystem::remove_all(resources + "LEVELS");
    }
}

}  // namespace

// What a finished level leaves behind: after the celebration leads back to the main menu, the
// level's sheet and picture are no longer cached, so memory does not grow level by level.
TEST_F(GameSceneTest, ALeftLevelsSheetAndPictureLeaveTheTextureCache) {
    installCatalogues({1});
    writeLevel(simpleLevel(1, 0, 1));
    const std::string folder = levelFolder(1, 0, false);
    writePng(folder + "Level.png", 16, 16);
    // Describes one 8 x 8 frame in the 16 x 16 sheet. Both files must be in the folder before
    // startLevel, which puts the sheet in the cache.
    writeText(folder + "Level.plist",
              R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
              R"(<key>frames</key><dict><key>fixture_piece.png</key><dict><key>frame</key>)"
              R"(<string>{{0,0},{8,8}}</string><key>offset</key><string>{0,0}</string>)"
              R"(<key>rotated</key><false/><key>sourceSize</key><string>{8,8}</string></dict>)"
              R"(</dict><key>metadata</key><dict><key>format</key><integer>2</integer>)"
              R"(<key>textureFileName</key><string>Level.png</string></dict></dict></plist>)");
    GameScene* scene = startLevel(0);
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    EXPECT_NE(cache->getTextureForKey(folder + "Level.png"), nullptr);
    completeLevel(scene);
    // The button image doubles as the finished picture, so it is cached once the level is
    // complete.
    EXPECT_NE(cache->getTextureForKey(folder + "levelBtn.png"), nullptr);
    stepSeconds(7);
    ASSERT_NE(scene->getCelebration()->getNextButton(), nullptr);
    tapNode(scene->getCelebration()->getNextButton());
    stepThroughSceneChange();
    ASSERT_NE(running<MainMenuScene>(), nullptr);
    EXPECT_EQ(cache->getTextureForKey(folder + "Level.png"), nullptr);
    EXPECT_EQ(cache->getTextureForKey(folder + "levelBtn.png"), nullptr);
    // What the menu shows stays.
    EXPECT_NE(cache->getTextureForKey("Mainmenu_BG.png"), nullptr);
}

// In a window of another shape the background keeps its proportions and covers the whole
// window (the design is fitted with borders), and it does so again after a resize.
TEST_F(GameSceneTest, TheBackgroundCoversAnyWindowEvenlyAndFollowsAResize) {
    installCatalogues({1});
    writeLevel(simpleLevel(1, 0, 1));
    GameScene* scene = startLevel(0);
    engine::Sprite* background = nullptr;
    // Takes the first sprite among the scene's children as the background, so a sprite put before
    // it would be measured instead.
    for (engine::Node* child : scene->getChildren()) {
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child); sprite && !background)
            background = sprite;
    }
    ASSERT_NE(background, nullptr);
    // Shapes of 16:9, 4:3, a very wide one and an upright 9:16. One scene goes through them all
    // with no frame stepped, so the background has to follow each resize at once.
    const std::pair<int, int> frames[] = {{512, 288}, {384, 288}, {640, 270}, {270, 480}};
    for (auto [width, height] : frames) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        EXPECT_EQ(director->getVisibleSize(), engine::Size(kW, kH));
        EXPECT_FLOAT_EQ(background->getScaleX(), background->getScaleY());
        // The whole window in design units, borders included, so it can reach beyond the design
        // area. The background must contain it on all four sides, give or take half a unit for
        // rounding.
        const engine::Rect frame = view->getFrameRectInDesign();
        const engine::Rect covered = background->getBoundingBox();
        EXPECT_LE(covered.getMinX(), frame.getMinX() + 0.5f);
        EXPECT_LE(covered.getMinY(), frame.getMinY() + 0.5f);
        EXPECT_GE(covered.getMaxX(), frame.getMaxX() - 0.5f);
        EXPECT_GE(covered.getMaxY(), frame.getMaxY() - 0.5f);
        // The design area itself is whole on screen: its corners map into the frame.
        for (const Vec2& corner : {Vec2(0, 0), Vec2(kW, kH)}) {
            const Vec2 pixel = view->designToFrame(corner);
            EXPECT_GE(pixel.x, -0.5f);
            EXPECT_LE(pixel.x, width + 0.5f);
            EXPECT_GE(pixel.y, -0.5f);
            EXPECT_LE(pixel.y, height + 0.5f);
        }
    }
}
