/*
 * Checks the level selection scene: how it lays out level buttons on pages, sizes their pictures,
 * builds pages late, refuses unplayable levels and changes to other scenes. A test first writes a
 * catalogue, and where needed level files, under the resources folder, and only then starts the
 * scene, which builds its buttons from them. It then reads the buttons back or sends input and
 * steps frames until the outcome shows. The current level lives in the LevelHandler singleton,
 * outside the scene, so it carries over from one scene to the next.
 */
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "Levels/LevelHandler.h"
#include "PuzzleTestWorld.h"
#include "Scenes/GameScene.h"
#include "Scenes/LevelSectionScene.h"
#include "Scenes/MainMenuScene.h"
#include "engine/core/Director.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/PageView.h"
#include "engine/view/GLView.h"

namespace {

using engine::Vec2;

class LevelSectionSceneTest : public PuzzleTestWorld {
  protected:
    LevelSectionScene* startSelection() {
        auto* scene = dynamic_cast<LevelSectionScene*>(LevelSectionScene::createScene());
        // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_NE(scene, nullptr);
        run(scene);
        return scene;
    }
    // The picture sprite on a level button.
    static engine::Sprite* pictureOf(engine::ui::Button* button) {
        // Looks at direct children only and takes the first sprite; a button without one gives
        // null.
        for (engine::Node* child : button->getChildren()) {
            if (auto* sprite = dynamic_cast<engine::Sprite*>(child))
                return sprite;
        }
        return nullptr;
    }
    // Finds the zero-based page by looking for the button's parent among the pages. The button
    // must not be null, and if its parent is no page the result equals the number of pages.
    static long pageOf(LevelSectionScene* scene, engine::ui::Button* button) {
        const auto& pages = scene->getPageView()->getPages();
        return std::find(pages.begin(), pages.end(), button->getParent()) - pages.begin();
    }
};

TEST_F(LevelSectionSceneTest, LevelsFillPagesColumnByColumn) {
    struct Case {
        int levels;
        std::size_t pages;
    };
    // 300 × 200 holders on 2048 × 1152: the page sits at (424, 230.4); columns at 574 + 300 c.
    const std::vector<float> columnX = {574, 874, 1174, 1474};
    // A short last page is centred: each column it lacks moves it half a holder right.
    for (const Case& c : std::vector<Case>{{9, 2}, {7, 1}, {6, 1}, {0, 0}}) {
        SCOPED_TRACE(c.levels);
        // One world with this many levels. Pages hold eight, so 9 levels need two pages, 7 or 6
        // need one, and 0 leaves none.
        installCatalogues({c.levels});
        for (int level = 0; level < c.levels; ++level)
            writeLevel(simpleLevel(1, level, 1));
        LevelSectionScene* scene = startSelection();
        EXPECT_EQ(scene->getPageView()->getPages().size(), c.pages);
        EXPECT_NE(scene->getBackButton(), nullptr);
        const auto& buttons = scene->getLevelButtons();
        // Fatal on a mismatch, since the loop below indexes the buttons by level.
        ASSERT_EQ(buttons.size(), static_cast<std::size_t>(c.levels));
        for (int i = 0; i < c.levels; ++i) {
            SCOPED_TRACE(i);
            engine::ui::Button* button = buttons[static_cast<std::size_t>(i)];
            EXPECT_EQ(button->getTag(), i);
            EXPECT_EQ(pageOf(scene, button), i / 8);
            // Even places are in the upper row and odd ones in the lower, two to a column. Place 5
            // is therefore in column 2, lower row.
            const int onPage = i % 8;
            // The integer division gives the first level of the page. With 9 levels, level 8 is
            // alone on its page: 9 - 8 = 1.
            const int onThisPage = std::min(8, c.levels - i / 8 * 8);
            // Counts the columns in use, rounding up. One level fills one column, so the shift is
            // 150 * 3 = 450 and its button lands at 574 + 450 = 1024, the middle of the design
            // width. Seven levels still use four columns and do not shift.
            const float shift = 150.0f * static_cast<float>(4 - (onThisPage + 1) / 2);
            EXPECT_FLOAT_EQ(button->getPositionX(),
                            columnX[static_cast<std::size_t>(onPage / 2)] + shift);
            EXPECT_NEAR(button->getPositionY(), onPage % 2 == 0 ? 691.2f : 345.6f, 1e-3);
        }
        // Level folders of this case must not be found by the next one, which has fewer levels.
        std::filesystem::remove_all(resources + "LEVELS");
    }
}

TEST_F(LevelSectionSceneTest, PicturesAreScaledToTheHolderAndTheCurrentLevelsPageIsShown) {
    installCatalogues({14});
    for (int level = 0; level < 14; ++level)
        writeLevel(simpleLevel(1, level, 1));
    writePng(levelFolder(1, 0, false) + "levelBtn.png", 400, 400);
    writePng(levelFolder(1, 1, false) + "levelBtn.png", 150, 150);
    LevelSectionScene* scene = startSelection();
    // Shown at 0.26 and 0.3 of the pictures' size, each kept at the size it is drawn at alone.
    const float contentScale = engine::Director::getInstance()->getContentScaleFactor();
    const float pixelScale =
        engine::Director::getInstance()->getOpenGLView()->getPixelMapping().scaleX;
    // Level index, picture side in pixels and the scale it is shown at. Before the content scale
    // is divided out, the drawn sides are 400 * 0.26 = 104 and 150 * 0.3 = 45.
    for (auto [index, side, shown] : {std::tuple{0, 400, 0.26f}, std::tuple{1, 150, 0.3f}}) {
        engine::Sprite* picture = pictureOf(scene->getLevelButtons()[index]);
        const float drawn = static_cast<float>(side) / contentScale * shown;
        // (drawn a hair larger, so that it is never truncated a pixel short)
        EXPECT_NEAR(picture->getContentSize().width * picture->getScaleX(), drawn, drawn / 1000);
        EXPECT_NEAR(picture->getContentSize().height * picture->getScaleY(), drawn, drawn / 1000);
        // The texture holds only the pixels the picture covers on the frame, not the file's full
        // size. With a content scale of 1 and a pixel scale of 0.25, 104 gives 26 and 45 gives 11.
        // The small addend keeps a product just under a whole number from being floored one too
        // low.
        EXPECT_EQ(picture->getTexture()->getPixelsWide(),
                  static_cast<int>(std::floor(drawn * pixelScale + 1e-3f)))
            << index;
    }
    EXPECT_EQ(scene->getPageView()->getCurrentPageIndex(), 0);

    // Level 13 is on page 13 / 8 = 1. It is set before a new scene is started, and that scene
    // opens on its page.
    LevelHandler::getInstance()->setCurrentLevel(13);
    scene = startSelection();
    EXPECT_EQ(scene->getPageView()->getCurrentPageIndex(), 1);
}

TEST_F(LevelSectionSceneTest, OnlyPagesNearTheScreenAreBuiltUntilAskedFor) {
    installCatalogues({40});
    LevelSectionScene* scene = startSelection();
    ASSERT_EQ(scene->getPageView()->getPages().size(), 5u);
    // The list has a slot for every level, null while its page is unbuilt. It is held by
    // reference, so the checks at the end see what getLevelButton adds.
    const auto& buttons = scene->getLevelButtons();
    ASSERT_EQ(buttons.size(), 40u);
    for (std::size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i] != nullptr, i < 16) << i;  // pages 1 and 2 only
    // Asking for level 39 builds its page, levels 32 to 39, but not the page before it, which
    // holds level 24.
    engine::ui::Button* last = scene->getLevelButton(39);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(pageOf(scene, last), 4);
    EXPECT_EQ(buttons[32] != nullptr, true) << "the whole page came with it";
    EXPECT_EQ(buttons[24], nullptr);
}

TEST_F(LevelSectionSceneTest, LevelsNotOnTheDeviceOrBrokenCannotBePressed) {
    installCatalogues({5}, /*downloaded=*/true);
    LevelSpec downloaded = simpleLevel(1, 0, 1);
    downloaded.downloaded = true;
    writeLevel(downloaded);            // 0: downloaded
    writeLevel(simpleLevel(1, 1, 1));  // 1: only the packaged copy
    // 2: nothing anywhere (still downloading)
    writeLevel(simpleLevel(1, 3, 2));  // 3: packaged, but a scatter position is missing
    // Has to follow writeLevel, as it replaces the layout written there with one whose position
    // list is empty.
    PuzzleTestWorld::writeText(
        levelFolder(1, 3, false) + "LevelPos.plist",
        "<plist version=\"1.0\"><dict><key>Level</key><dict><key>PosData</key>"
        "<array></array></dict></dict></plist>");
    // 4: a downloaded picture without its layout
    PuzzleTestWorld::writePng(levelFolder(1, 4, true) + "levelBtn.png", 400, 300);
    LevelSectionScene* scene = startSelection();
    const auto& buttons = scene->getLevelButtons();
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[0]->getTag(), 0);
    EXPECT_EQ(buttons[0]->getColor(), engine::Color3B::WHITE);
    // The tag is still the level's index, so the packaged copy is enough to play it.
    EXPECT_EQ(buttons[1]->getTag(), 1);
    EXPECT_TRUE(buttons[1]->isEnabled());
    EXPECT_FALSE(buttons[2]->isEnabled());  // loading placeholder
    EXPECT_EQ(buttons[2]->getColor(), engine::Color3B::GRAY);
    EXPECT_EQ(buttons[2]->getTag(), LevelSectionScene::kUnplayableTag);
    EXPECT_EQ(buttons[3]->getTag(), LevelSectionScene::kUnplayableTag);
    EXPECT_EQ(buttons[3]->getColor(), engine::Color3B::GRAY);
    EXPECT_EQ(pictureOf(buttons[3])->getColor(), engine::Color3B::GRAY);
    EXPECT_EQ(buttons[4]->getTag(), LevelSectionScene::kUnplayableTag);
    // Still enabled, unlike the loading placeholder: here it is the tag that marks the level as
    // unplayable.
    EXPECT_TRUE(buttons[4]->isEnabled());

    stepSeconds(0.5);
    // Forgets sounds played so far, so that the check below sees only those of the tap.
    clearPlayedEffects();
    tapNode(buttons[3]);
    stepFrames(1);
    // The refused tap leaves no mark: same scene, no sound, and the scene not busy.
    EXPECT_EQ(runningScene(), scene);
    EXPECT_TRUE(playedEffects().empty());
    EXPECT_FALSE(scene->isBusy());
}

TEST_F(LevelSectionSceneTest, TwoQuickPressesOpenOnlyTheFirstLevel) {
    installCatalogues({2});
    writeLevel(simpleLevel(1, 0, 1));
    writeLevel(simpleLevel(1, 1, 1));
    LevelSectionScene* scene = startSelection();
    stepSeconds(0.5);
    // Both points are taken before any input, while the buttons are sure to exist.
    const Vec2 first = centreOf(scene->getLevelButtons()[0]);
    const Vec2 second = centreOf(scene->getLevelButtons()[1]);
    view->touchBegan(3, first);
    view->touchEnded(3, first);
    // No frame is stepped between the two presses, so the second is sent before the scene change
    // that the first one starts has run.
    view->touchBegan(3, second);
    view->touchEnded(3, second);
    stepThroughSceneChange();
    EXPECT_NE(dynamic_cast<GameScene*>(runningScene()), nullptr);
    // The second press would have left 1 here.
    EXPECT_EQ(LevelHandler::getInstance()->getCurrentLevel(), 0);
}

TEST_F(LevelSectionSceneTest, TheBackButtonAndTheBackKeyReturnToTheMainMenu) {
    installCatalogues({1});
    writeLevel(simpleLevel(1, 0, 1));
    LevelSectionScene* scene = startSelection();
    EXPECT_EQ(scene->getBackButton()->getTag(), LevelSectionScene::kBackButtonTag);
    stepSeconds(0.5);
    tapNode(scene->getBackButton());
    stepThroughSceneChange();
    EXPECT_NE(dynamic_cast<MainMenuScene*>(runningScene()), nullptr);

    // The first half ended on the main menu, so the key needs a selection scene of its own.
    startSelection();
    // Only the key's release is sent, and that alone leads back.
    releaseKey(engine::EventKeyboard::KeyCode::KEY_BACK);
    stepThroughSceneChange();
    EXPECT_NE(dynamic_cast<MainMenuScene*>(runningScene()), nullptr);
}

}  // namespace
