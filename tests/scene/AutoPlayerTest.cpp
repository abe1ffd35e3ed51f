/*
 * Lets the autoplayer play small generated worlds from the main menu, then checks its counters,
 * the scene it stopped in and the world it reached. A test installs its catalogues and level files
 * before the run starts. The helper steps single frames until the director has ended or the time
 * budget is spent; it does not report which of the two happened, so both tests assert isEnded()
 * themselves.
 */
#include "Autoplay/AutoPlayer.h"
#include "Levels/LevelHandler.h"
#include "PuzzleTestWorld.h"
#include "Scenes/LevelSectionScene.h"
#include "Scenes/MainMenuScene.h"
#include "engine/core/Director.h"

namespace {

class AutoPlayerTest : public PuzzleTestWorld {
  protected:
    // Plays from the main menu until the autoplayer ends the game, or gives up after
    // `seconds` of game time.
    void playFromMainMenu(double seconds) {
        run(MainMenuScene::createScene());
        AutoPlayer::Options options;
        options.worldsToPlay = 1;
        AutoPlayer::getInstance()->start(options);
        const int frames = static_cast<int>(seconds * 60);
        for (int i = 0; i < frames && !director->isEnded(); ++i)
            stepFrames(1);
    }
};

TEST_F(AutoPlayerTest, PlaysEveryLevelOfAWorldAndReachesTheNextWorldsLevels) {
    installCatalogues({2, 1});
    writeLevel(simpleLevel(1, 0, 3));
    writeLevel(simpleLevel(1, 1, 4));
    writeLevel(simpleLevel(2, 0, 2));
    playFromMainMenu(120);
    EXPECT_TRUE(director->isEnded());
    AutoPlayer* player = AutoPlayer::getInstance();
    EXPECT_EQ(player->getLevelsCompleted(), 2);
    EXPECT_EQ(player->getWorldsCompleted(), 1);
    // World 1 alone needs 3 + 4 = 7 placements.
    EXPECT_GE(player->getPiecesPlaced(), 7);
    EXPECT_NE(dynamic_cast<LevelSectionScene*>(runningScene()), nullptr);
    EXPECT_EQ(LevelHandler::getInstance()->getCurrentWorld(), 2);
}

TEST_F(AutoPlayerTest, SkipsLevelsThatAreNotOnTheDevice) {
    installCatalogues({3, 1});
    writeLevel(simpleLevel(1, 0, 2));
    // Level 1 is still downloading; level 2 is there.
    writeLevel(simpleLevel(1, 2, 2));
    writeLevel(simpleLevel(2, 0, 2));
    playFromMainMenu(120);
    EXPECT_TRUE(director->isEnded());
    // Levels 0 and 2 count; level 1 was never written and is passed over.
    EXPECT_EQ(AutoPlayer::getInstance()->getLevelsCompleted(), 2);
    EXPECT_EQ(LevelHandler::getInstance()->getCurrentWorld(), 2);
}

}  // namespace
