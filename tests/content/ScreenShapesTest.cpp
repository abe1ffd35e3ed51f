// The whole game on screens of other shapes than the design's: the packaged content, offline,
// played by the autoplayer from the loading scene through the main menu, a world's level
// selection, two levels and a celebration, and then the parents' gate. On every frame no
// button, piece or slot the child can see may lie off the screen, wholly or in part, and the
// words checked are the language's and stay clear of the art beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>

#include "../game/StartupFixture.h"
#include "Autoplay/AutoPlayer.h"
#include "CommonModule/Localization/LocalizationHandler.h"
#include "CommonModule/Localization/SceneTextLocalizer.h"
#include "ContentFixture.h"
#include "GameApplication.h"
#include "Puzzle/ParticalObjects.h"
#include "Puzzle/SplitObjects.h"
#include "Scenes/GameScene.h"
#include "Scenes/LevelSectionScene.h"
#include "Scenes/MainMenuScene.h"
#include "Scenes/ParentalScene.h"
#include "engine/network/HttpClient.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextBMFont.h"
#include "platform/desktop/DesktopPlatform.h"

using namespace contenttest;

namespace {

struct Shape {
    int width;
    int height;
    const char* language;
};

// The node's content rectangle in design units (world space).
engine::Rect worldBox(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    float left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
    for (const engine::Vec2 corner :
         {engine::Vec2(0, 0), engine::Vec2(size.width, 0), engine::Vec2(0, size.height),
          engine::Vec2(size.width, size.height)}) {
        const engine::Vec2 p = node->convertToWorldSpace(corner);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    return engine::Rect(left, bottom, right - left, top - bottom);
}

class ScreenShapesTest : public StartupFixture, public ::testing::WithParamInterface<Shape> {
  protected:
    void SetUp() override {
        setenv("TANDORIX_LANGUAGE", GetParam().language, 1);
        startDirector(GetParam().width, GetParam().height);
        engine::FileUtils::getInstance()->setResourceRoot(kAssets);
        engine::HttpClient::setOffline(true);
    }
    void TearDown() override {
        MainMenuScene::setEnteredHook(nullptr);
        unsetenv("TANDORIX_LANGUAGE");
        engine::HttpClient::setOffline(false);
        engine::FileUtils::getInstance()->setResourceRoot("");
        StartupFixture::TearDown();
    }

    // Every button, piece and slot now shown that reaches past the screen, by name and box.
    std::string offScreen() const {
        const engine::Rect frame = view->getFrameRectInDesign();
        std::ostringstream out;
        auto check = [&](const engine::Node* node, const char* what) {
            const engine::Rect box = worldBox(node);
            constexpr float kSlack = 1;  // rounding of a layout's positions
            if (box.getMinX() < frame.getMinX() - kSlack ||
                box.getMaxX() > frame.getMaxX() + kSlack ||
                box.getMinY() < frame.getMinY() - kSlack ||
                box.getMaxY() > frame.getMaxY() + kSlack)
                out << what << " '" << node->getName() << "' at " << box.getMinX() << ","
                    << box.getMinY() << " " << box.size.width << "x" << box.size.height
                    << " outside " << frame.getMinX() << ".." << frame.getMaxX() << "; ";
        };
        std::function<void(const engine::Node*)> walk = [&](const engine::Node* node) {
            if (!node->isVisible())
                return;
            if (dynamic_cast<const engine::ui::ScrollView*>(node)) {
                // What scrolls may lie beyond the view; the view itself must be on screen.
                check(node, "scroll view");
                return;
            }
            if (auto* button = dynamic_cast<const engine::ui::Button*>(node);
                button && button->isEnabled())
                check(node, "button");
            for (const engine::Node* child : node->getChildren())
                walk(child);
        };
        engine::Scene* scene = director->getRunningScene();
        if (!scene)
            return "";
        walk(scene);
        if (auto* selection = dynamic_cast<LevelSectionScene*>(scene))
            checkPlaceholders(selection, out);
        if (auto* menu = dynamic_cast<MainMenuScene*>(scene))
            checkLocalized(menu, "Tagline", out);
        if (auto* game = dynamic_cast<GameScene*>(scene)) {
            if (ParticalObjects* celebration = game->getCelebration())
                checkNextCaption(celebration, out);
            SplitObjects* pieces = game->getPieces();
            if (pieces && pieces->isInteractive() && pieces->getPieceGroup()->isVisible()) {
                for (int i = 0; i < pieces->getPieceCount(); ++i) {
                    check(pieces->getPiece(i), "piece");
                    check(pieces->getSlot(i), "slot");
                }
            }
        }
        return out.str();
    }

    // A level still arriving shows the word "Loading" inside its card and clear of the
    // spinner's dots.
    static void checkPlaceholders(LevelSectionScene* selection, std::ostringstream& out) {
        for (engine::ui::Button* button : selection->getLevelButtons()) {
            engine::Node* word = button->getChildByTag(LevelSectionScene::kTitleTag);
            engine::Node* spinner = button->getChildByName("Loading");
            if (!word || !spinner || spinner->getChildren().empty())
                continue;
            const engine::Rect wordBox = worldBox(word);
            const engine::Rect dots = worldBox(spinner->getChildren().front());
            const float cardWidth = worldBox(button).size.width;
            if (wordBox.size.width > 0.75f * cardWidth)
                out << "placeholder word " << wordBox.size.width << " wide on a " << cardWidth
                    << " card; ";
            if (wordBox.getMaxY() > dots.getMinY())
                out << "placeholder word reaches " << wordBox.getMaxY()
                    << " over the spinner's lowest dot at " << dots.getMinY() << "; ";
        }
    }

    // The Next caption ends left of the arrow drawn on the button's right (from x 215 of 300).
    static void checkNextCaption(ParticalObjects* celebration, std::ostringstream& out) {
        engine::ui::Button* next = celebration->getNextButton();
        engine::Node* label = next ? next->getChildByName("label") : nullptr;
        if (!label || !next->isVisible())
            return;
        const float right =
            label->getPositionX() + label->getContentSize().width * label->getScaleX() / 2;
        const float arrow = 215.0f / 300.0f * next->getContentSize().width;
        if (right > arrow)
            out << "Next caption '" << dynamic_cast<engine::ui::TextBMFont*>(label)->getString()
                << "' ends at " << right << ", past the arrow at " << arrow << "; ";
        checkLocalized(celebration, "Next", out);
    }

    // Every caption of `key` below `root` shows the language's text.
    static void checkLocalized(engine::Node* root, const std::string& key,
                               std::ostringstream& out) {
        int found = 0;
        std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
            auto* text = dynamic_cast<engine::ui::TextBMFont*>(node);
            if (text && SceneTextLocalizer::keyOf(text) == key) {
                ++found;
                if (text->getString() != LocalizationHandler::_getLocalizedValue(key))
                    out << key << " shows '" << text->getString() << "'; ";
            }
            for (engine::Node* child : node->getChildren())
                walk(child);
        };
        walk(root);
        if (found == 0)
            out << "no " << key << " caption; ";
    }

    // Steps frames, checking each and noting the scenes shown; returns the first fault with
    // the scene it was seen in.
    std::string stepChecking(int frames) {
        for (int i = 0; i < frames; ++i) {
            director->mainLoop();
            engine::Scene* scene = director->getRunningScene();
            if (scene)
                scenesShown.insert(typeid(*scene).name());
            const std::string fault = offScreen();
            if (!fault.empty())
                return std::string(scene ? typeid(*scene).name() : "?") + ": " + fault;
        }
        return "";
    }

    std::set<std::string> scenesShown;
};

TEST_P(ScreenShapesTest, EveryScenePlayedThroughKeepsItsButtonsPiecesAndSlotsOnScreen) {
    DesktopSettings settings;
    settings.offline = true;
    DesktopPlatform platform(settings);
    platform.attach();
    MainMenuScene::setEnteredHook([](MainMenuScene*) {
        if (AutoPlayer::getInstance()->isRunning())
            return;
        AutoPlayer::Options options;
        options.worldsToPlay = 1;
        AutoPlayer::getInstance()->start(options);
    });
    {
        GameApplication application;
        ASSERT_TRUE(application.applicationDidFinishLaunching());
        // A screen wider than the design shows the design's height and all of its own width;
        // a narrower one shows the whole design, with borders.
        const engine::Size visible = director->getVisibleSize();
        const engine::Rect frame = view->getFrameRectInDesign();
        const bool wider = GetParam().width * 1152 > GetParam().height * 2048;
        EXPECT_FLOAT_EQ(visible.height, 1152);
        EXPECT_FLOAT_EQ(visible.width, wider ? frame.size.width : 2048);
        // Two levels (about 25 s of play) take in the celebration and its Next button too.
        for (int second = 0; second < 60 && AutoPlayer::getInstance()->getLevelsCompleted() < 2;
             ++second)
            ASSERT_EQ(stepChecking(60), "");
        EXPECT_GE(AutoPlayer::getInstance()->getLevelsCompleted(), 2);
        // Loading, main menu, level selection, level.
        EXPECT_GE(scenesShown.size(), 4u);

        AutoPlayer::getInstance()->stop();
        director->replaceScene(ParentalScene::createScene());
        EXPECT_EQ(stepChecking(60), "");
        EXPECT_NE(dynamic_cast<ParentalScene*>(director->getRunningScene()), nullptr);
    }
    platform.detach();
}

// Wide phones (20:9, 19.5:9), a 4:3 tablet and a portrait window, in the shipped languages.
INSTANTIATE_TEST_SUITE_P(Shapes, ScreenShapesTest,
                         ::testing::Values(Shape{2400, 1080, "fr"}, Shape{2340, 1080, "de"},
                                           Shape{1024, 768, "en"}, Shape{1080, 1920, "fr"}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_" + info.param.language;
                         });

}  // namespace
