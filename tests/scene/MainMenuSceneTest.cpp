#include <algorithm>
#include <filesystem>
#include <vector>

#include "Common/JsonReader.h"
#include "Common/NativeBridge.h"
#include "Common/Utility.h"
#include "CommonModule/MoreApps/MoreAppsHandler.h"
#include "CommonModule/MoreApps/MoreAppsModel.h"
#include "CommonModule/Popups/BasicPopup.h"
#include "GameFactory.h"
#include "Levels/LevelHandler.h"
#include "PopupSceneFiles.h"
#include "PuzzleTestWorld.h"
#include "Scenes/LevelSectionScene.h"
#include "Scenes/LoadingScene.h"
#include "Scenes/MainMenuScene.h"
#include "Scenes/ParentalScene.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Image.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/view/Application.h"

namespace {

using engine::Vec2;

class MainMenuSceneTest : public PuzzleTestWorld {
  protected:
    void TearDown() override {
        // The handler's list and promotion switch live in a singleton; without this the apps of
        // one test would turn up in the menu of the next.
        MoreAppsHandler::destroyInstance();
        PuzzleTestWorld::TearDown();
    }
    MainMenuScene* startMenu() {
        auto* scene = dynamic_cast<MainMenuScene*>(MainMenuScene::createScene());
        EXPECT_NE(scene, nullptr);
        run(scene);
        return scene;
    }
    // A promoted app whose package is unpacked (sheet and layout) in its folder.
    void addPromotedApp(int index, bool enabled, bool installed) {
        // The RefPtr holds the model until it has been put into the handler's list.
        engine::RefPtr<MoreAppsModel> model(MoreAppsModel::create());
        model->index = index;
        model->Enable = enabled;
        model->installed = installed;
        model->Andpack = "com.maker.app" + std::to_string(index);
        model->Andlink = "https://store.example/app" + std::to_string(index);
        MoreAppsHandler::getInstance()->getList().push_back(model);
        // The sheet defines a single frame, promo.png, and the layout refers to it by that name.
        // The two names have to stay the same, or the layout's sprite finds no frame.
        const std::string folder = MoreAppsHandler::packageFolder(index);
        writePng(folder + "UI-1.png", 20, 20);
        writeText(
            folder + "UI-1.plist",
            "<plist version=\"1.0\"><dict><key>frames</key><dict><key>promo.png</key><dict>"
            "<key>frame</key><string>{{0,0},{20,20}}</string><key>offset</key><string>{0,0}</"
            "string>"
            "<key>rotated</key><false/><key>sourceColorRect</key><string>{{0,0},{20,20}}</string>"
            "<key>sourceSize</key><string>{20,20}</string></dict></dict><key>metadata</key><dict>"
            "<key>format</key><integer>2</integer><key>textureFileName</key><string>UI-1.png</"
            "string>"
            "</dict></dict></plist>");
        writeText(
            folder + "Promotional.csb",
            R"({"version":1,"root":{"type":"Node","children":[{"type":"Sprite","frame":"promo.png"}]}})");
    }
};

TEST_F(MainMenuSceneTest, WorldButtonsLineUpAndTheStripShowsTheCurrentWorld) {
    // One entry per world, each giving its number of levels: here three worlds with one level
    // each.
    installCatalogues({1, 1, 1});
    MainMenuScene* menu = startMenu();
    const auto& buttons = menu->getWorldButtons();
    ASSERT_EQ(buttons.size(), 3u);
    // 400 × 300 holders, gap 0.1 · 1152 truncated: 115, taken back once for the first button.
    const std::vector<float> xs = {305.48f, 820.48f, 1335.48f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(buttons[i]->getPositionX(), xs[i], 1e-3);
        EXPECT_EQ(buttons[i]->getPositionY(), 150);
        EXPECT_EQ(buttons[i]->getTag(), static_cast<int>(i));
    }
    EXPECT_NEAR(menu->getScrollView()->getInnerContainerSize().width, 1522.4472f, 1e-2);
    EXPECT_EQ(menu->getScrollView()->getInnerContainerSize().height, 150);
    EXPECT_EQ(menu->getScrollPercent(), 0);  // world 1 would need a negative percentage

    // setCurrentWorld() counts from zero, so 1 is the second world, whose button is at 820.48.
    LevelHandler::getInstance()->setCurrentWorld(1);
    menu = startMenu();
    // The percentage brings the button to the middle of the 1000 wide view: (820.48 - 500) * 100 /
    // 522.4472 is about 61.3.
    EXPECT_NEAR(menu->getScrollPercent(), (820.48f - 500) * 100 / (1522.4472f - 1000), 1e-2);
    // Results are held between 0 and 100: here (2000 - 500) * 100 / 500 would be 300. When the
    // content is exactly as wide as the view, there is nothing to scroll and no division by zero,
    // just 0.
    EXPECT_EQ(MainMenuScene::scrollPercentFor(2000, 1000, 1500), 100);
    EXPECT_EQ(MainMenuScene::scrollPercentFor(100, 1000, 1000), 0);

    // A current world beyond the strip shows its last button instead (the strip's right end).
    LevelHandler::getInstance()->setCurrentWorld(6);
    menu = startMenu();
    EXPECT_EQ(menu->getScrollPercent(), 100);
}

TEST_F(MainMenuSceneTest, NineWorldsLeaveTheNinthGreyAndDisabled) {
    installCatalogues({1, 1, 1, 1, 1, 1, 1, 1, 1});
    MainMenuScene* menu = startMenu();
    ASSERT_EQ(menu->getWorldButtons().size(), 9u);
    // Index 7 is the eighth world and still works; index 8 is the ninth.
    EXPECT_TRUE(menu->getWorldButtons()[7]->isEnabled());
    EXPECT_FALSE(menu->getWorldButtons()[8]->isEnabled());
    EXPECT_EQ(menu->getWorldButtons()[8]->getColor(), engine::Color3B::GRAY);
}

TEST_F(MainMenuSceneTest, WorldArtworkComesAsTheStripScrollsNearIt) {
    installCatalogues({1, 1, 1, 1, 1, 1, 1, 1});
    MainMenuScene* menu = startMenu();
    stepFrames(2);
    const auto& buttons = menu->getWorldButtons();
    ASSERT_EQ(buttons.size(), 8u);
    // Artwork is recognised by a child named "root". The lambda looks at the live buttons, so it
    // can be asked again after each scroll.
    const auto hasArtwork = [&](std::size_t world) {
        return buttons[world]->getChildByName("root") != nullptr;
    };
    // The strip opens on the first world: its neighbours get artwork, the far end none yet.
    EXPECT_TRUE(hasArtwork(0));
    EXPECT_TRUE(hasArtwork(1));
    EXPECT_FALSE(hasArtwork(7));
    // Dragged to its far end, the strip shows the last world with its artwork, once.
    const Vec2 centre = centreOf(menu->getScrollView());
    // Each swipe pulls the strip 600 units to the left, and the half second lets it move on before
    // the next look. The limit of 12 makes the test fail instead of running on if the artwork does
    // not come.
    for (int drag = 0; drag < 12 && !hasArtwork(7); ++drag) {
        swipe({centre + Vec2(300, 0), centre + Vec2(100, 0), centre - Vec2(100, 0),
               centre - Vec2(300, 0)});
        stepSeconds(0.5);
    }
    EXPECT_TRUE(hasArtwork(7));
    int artworks = 0;
    for (engine::Node* child : buttons[7]->getChildren())
        artworks += child->getName() == "root";
    EXPECT_EQ(artworks, 1);
}

// The first menu after the loading scene decodes its art off the main thread, as later visits
// do: the loading scene's art goes at once and nothing is drawn (its last frame stays on
// screen) until the menu is built from what has arrived. Sent to the background meanwhile, the
// game leaves drawing to its return.
TEST_F(MainMenuSceneTest, TheFirstMenuIsShownOnceItsArtHasDecodedWithNothingDrawnMeanwhile) {
    installCatalogues({1, 1});
    writeText(resources + LoadingScene::kLayoutFile,
              R"({"version": 1, "root": {"type": "Node", "userData": "bar_fill", "children": [
                 {"type": "Sprite", "name": "background", "size": [10, 10]},
                 {"type": "Node", "name": "centerContainer", "children": [
                   {"type": "Node", "name": "levelButtonNode"},
                   {"type": "Node", "name": "loadingNode", "children": [
                     {"type": "Sprite", "name": "progressBarBg", "size": [400, 40], "children": [
                       {"type": "Sprite", "name": "progressMarker", "size": [10, 10]}]},
                     {"type": "LoadingBar", "name": "progressFillBar", "file": "bar.png"},
                     {"type": "TextBMFont", "name": "txtLoadingProgress",
                      "font": "fonts/none.fnt"}]}]}]}})");
    writePng(resources + MainMenuScene::kBackgroundImage, 64, 36);
    writePng(resources + MainMenuScene::kLogoImage, 16, 8);
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "sent to the background" : "in the foreground");
        engine::RefPtr<LoadingScene> loading(LoadingScene::create(nullptr, {}));
        ASSERT_TRUE(loading);
        run(loading.get());
        director->startAnimation();
        GameFactory factory(loading.get());
        factory.createMainMenuScene(0);
        EXPECT_EQ(runningScene(), loading.get());
        EXPECT_EQ(loading->getChildrenCount(), 0u);
        EXPECT_FALSE(director->isAnimating());
        if (background)
            factory.onBackground();
        stepFrames(1);  // the art is asked for
        EXPECT_EQ(runningScene(), loading.get());
        EXPECT_GT(engine::TextureCache::getInstance()->getPendingImageCount(), 0u);
        stepFrames(1);
        ASSERT_NE(dynamic_cast<MainMenuScene*>(runningScene()), nullptr);
        EXPECT_EQ(director->isAnimating(), !background);
        engine::TextureCache::getInstance()->removeAllTextures();  // decoded anew next time
    }
    director->startAnimation();
}

// Leaving the menu, its art goes before the level selection's decodes: the screen keeps the
// menu's last frame meanwhile, and the selection is drawn once its pictures are in.
TEST_F(MainMenuSceneTest, TheMenuLetsItsArtGoBeforeTheLevelSelectionDecodes) {
    installCatalogues({1, 1});
    const std::string menuBackground = resources + MainMenuScene::kBackgroundImage;
    writePng(menuBackground, 64, 36);
    writePng(resources + "Mainmenu_BG.png", 64, 36);
    MainMenuScene* menu = startMenu();
    // The menu's own layout is not in the fixture: a picture it shows stands for its art.
    menu->addChild(engine::Sprite::create(menuBackground));
    stepSeconds(0.5);
    auto* textures = engine::TextureCache::getInstance();
    ASSERT_NE(textures->getTextureForKey(menuBackground), nullptr);
    const engine::Color4B before = view->readPixel(5, 5);
    tapNode(menu->getWorldButtons()[0]);
    int frames = 0;
    while (textures->getPendingImageCount() == 0 && ++frames < 8) {
        stepFrames(1);
        if (!director->isAnimating()) {
            EXPECT_EQ(dynamic_cast<LevelSectionScene*>(runningScene()), nullptr);
            EXPECT_EQ(view->readPixel(5, 5), before) << "the menu's last frame stays";
        }
    }
    ASSERT_GT(textures->getPendingImageCount(), 0u) << "the selection's art is asked for";
    EXPECT_FALSE(director->isAnimating());
    EXPECT_EQ(textures->getTextureForKey(menuBackground), nullptr);
    stepThroughSceneChange();
    EXPECT_NE(dynamic_cast<LevelSectionScene*>(runningScene()), nullptr);
    EXPECT_TRUE(director->isAnimating());
}

TEST_F(MainMenuSceneTest, AWorldPressedTwiceOpensItsLevelSelectionOnce) {
    installCatalogues({1, 1});
    MainMenuScene* menu = startMenu();
    stepSeconds(0.5);
    engine::ui::Button* second = menu->getWorldButtons()[1];
    const Vec2 point = centreOf(second);
    clearPlayedEffects();
    // Two presses within one frame: the scene is still there for the second.
    for (int press = 0; press < 2; ++press) {
        view->touchBegan(3, point);
        view->touchEnded(3, point);
    }
    stepThroughSceneChange();
    EXPECT_NE(dynamic_cast<LevelSectionScene*>(runningScene()), nullptr);
    EXPECT_EQ(LevelHandler::getInstance()->getCurrentWorld(), 2);
    EXPECT_EQ(
        std::count(playedEffects().begin(), playedEffects().end(), std::string("button_1.mp3")), 1);
}

TEST_F(MainMenuSceneTest, TheLockLeadsToTheParentalGateWithItsSheetLoadedOnlyWhileItShows) {
    installCatalogues({1});
    popuptest::write(resources + "ParentalAccess.csb", popuptest::parentalAccess());
    popuptest::write(resources + "ParentsPanel.csb", popuptest::parentsPanel());
    // The gate's sheet, and the popups' sheet that the parents' panel behind it uses.
    auto writeSheet = [&](const std::string& plist, const std::string& image) {
        writePng(resources + image, 40, 20);
        const std::string name = std::filesystem::path(image).filename().string();
        writeText(resources + plist,
                  "<plist version=\"1.0\"><dict><key>frames</key><dict><key>Key.png</key><dict>"
                  "<key>frame</key><string>{{0,0},{20,20}}</string><key>offset</key><string>{0,0}"
                  "</string><key>rotated</key><false/><key>sourceColorRect</key><string>{{0,0},"
                  "{20,20}}</string><key>sourceSize</key><string>{20,20}</string></dict></dict>"
                  "<key>metadata</key><dict><key>format</key><integer>2</integer>"
                  "<key>textureFileName</key><string>" +
                      name + "</string></dict></dict></plist>");
    };
    writeSheet(ParentalScene::kSheet, "Parental/Parental-0.png");
    writeSheet(BasicPopup::kSheet, "Update-0.png");
    auto* frames = engine::SpriteFrameCache::getInstance();
    auto* textures = engine::TextureCache::getInstance();
    const std::string sheetImage = resources + "Parental/Parental-0.png";
    MainMenuScene* menu = startMenu();
    ASSERT_NE(menu->getLockButton(), nullptr);
    EXPECT_EQ(menu->getLockButton()->getTag(), MainMenuScene::kLockButtonTag);
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded(ParentalScene::kSheet));
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded(BasicPopup::kSheet));

    // The press asks for the sheets; the gate replaces the menu once they have been uploaded
    // (on the virtual clock, in the frame of the press), with its line in the trace.
    engine::setDebugLogging(true);
    testing::internal::CaptureStderr();
    tapNode(menu->getLockButton());
    stepFrames(1);
    const std::string trace = testing::internal::GetCapturedStderr();
    engine::setDebugLogging(false);
    EXPECT_NE(trace.find("scene: show ParentalScene"), std::string::npos) << trace;
    EXPECT_NE(dynamic_cast<ParentalScene*>(runningScene()), nullptr);
    EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded(ParentalScene::kSheet));
    EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded(BasicPopup::kSheet));
    EXPECT_NE(textures->getTextureForKey(sheetImage), nullptr);

    // Leaving the gate takes their frames and, once its sprites are gone, its texture.
    ParentalScene::mainMenuFactory = [] { return MainMenuScene::createScene(); };
    releaseKey(engine::EventKeyboard::KeyCode::KEY_BACK);
    stepFrames(2);
    ParentalScene::mainMenuFactory = nullptr;
    EXPECT_NE(dynamic_cast<MainMenuScene*>(runningScene()), nullptr);
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded(ParentalScene::kSheet));
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded(BasicPopup::kSheet));
    EXPECT_EQ(textures->getTextureForKey(sheetImage), nullptr);
}

TEST_F(MainMenuSceneTest, TheBackKeyQuitsOnTheSecondPress) {
    installCatalogues({1});
    MainMenuScene* menu = startMenu();
    // The first release is counted and leaves the director running; the second ends it.
    releaseKey(engine::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_FALSE(director->isEnded());
    EXPECT_EQ(menu->getKeyReleases(), 1);
    releaseKey(engine::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_TRUE(director->isEnded());
}

TEST_F(MainMenuSceneTest, PromotionRowFillsTheSlotsOfEnabledApps) {
    installCatalogues({1});
    MoreAppsHandler::getInstance()->setPromotionEnabled(true);
    for (int i = 0; i < 5; ++i)
        addPromotedApp(i, i != 1 && i != 3, i == 4);
    MainMenuScene* menu = startMenu();
    const auto& row = menu->getPromotionButtons();
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[1], nullptr);
    EXPECT_EQ(row[3], nullptr);
    const float slot = kW / 5;
    for (int i : {0, 2, 4}) {
        SCOPED_TRACE(i);
        ASSERT_NE(row[static_cast<std::size_t>(i)], nullptr);
        const engine::ui::Button* button = row[static_cast<std::size_t>(i)];
        EXPECT_NEAR(button->getPositionX(), slot / 2 + slot * static_cast<float>(i), 1e-3);
        EXPECT_NEAR(button->getPositionY(), MainMenuScene::kPromotionRowY * kH, 1e-3);
        EXPECT_FLOAT_EQ(button->getScale(), 0.4f);
        EXPECT_EQ(button->getOpacity(), 0);
    }
    EXPECT_EQ(row[0]->getTag(), MainMenuScene::kPromotionTag);
    EXPECT_EQ(row[0]->getName(), "https://store.example/app0");
    EXPECT_EQ(row[4]->getTag(), MainMenuScene::kInstalledPromotionTag);
    EXPECT_EQ(row[4]->getName(), "com.maker.app4");

    // A promotion leaves the child's part of the game: the gate comes first, and only a right
    // answer launches the installed app or opens the store page.
    struct Recorder : IBridgeTransport {
        void sendMessage(const std::string& method, const engine::ValueMap& parameters,
                         const std::string& group) override {
            if (method == "launchApp")
                launched.push_back(parameters.at("packageName").asString() + " @ " + group);
        }
        std::vector<std::string> launched;
    } recorder;
    NativeBridge::setTransport(&recorder);
    popuptest::write(resources + "ParentalAccess.csb", popuptest::parentalAccess());
    int menus = 0;
    ParentalScene::mainMenuFactory = [&menus] {
        ++menus;
        return MainMenuScene::createScene();
    };
    stepSeconds(0.5);
    tapNode(row[4]);
    stepFrames(2);
    auto* gate = dynamic_cast<ParentalScene*>(runningScene());
    ASSERT_NE(gate, nullptr) << "the promotion opens the parents' gate, not the app";
    EXPECT_TRUE(recorder.launched.empty());
    stepSeconds(ParentalScene::kQuietBeforeAnswer);
    for (char digit : std::to_string(gate->getAnswer())) {
        tapNode(gate->getKeypad()->getChildByName(std::string(1, digit)));
    }
    stepFrames(2);
    NativeBridge::setTransport(nullptr);
    ParentalScene::mainMenuFactory = nullptr;
    EXPECT_EQ(recorder.launched,
              (std::vector<std::string>{"com.maker.app4 @ ndk-receiver-insDetection-module"}));
    EXPECT_EQ(menus, 1) << "and the adult is back on the menu";
    auto* back = dynamic_cast<MainMenuScene*>(runningScene());
    ASSERT_NE(back, nullptr);

    // A store-page promotion: past the gate, its address reaches the system's opener.
    std::vector<std::string> opened;
    engine::Application::setURLOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    ParentalScene::mainMenuFactory = [] { return MainMenuScene::createScene(); };
    stepSeconds(0.5);
    ASSERT_NE(back->getPromotionButtons()[0], nullptr);
    tapNode(back->getPromotionButtons()[0]);
    stepFrames(2);
    gate = dynamic_cast<ParentalScene*>(runningScene());
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(opened.empty());
    stepSeconds(ParentalScene::kQuietBeforeAnswer);
    for (char digit : std::to_string(gate->getAnswer())) {
        tapNode(gate->getKeypad()->getChildByName(std::string(1, digit)));
    }
    stepFrames(2);
    ParentalScene::mainMenuFactory = nullptr;
    engine::Application::setURLOpener(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/app0"});
}

TEST_F(MainMenuSceneTest, PromotionButtonsKeepTheirDistanceFromTheWorldCards) {
    installCatalogues({1});
    MoreAppsHandler::getInstance()->setPromotionEnabled(true);
    addPromotedApp(0, true, false);
    MainMenuScene* menu = startMenu();
    ASSERT_NE(menu->getPromotionButtons()[0], nullptr);
    const engine::ui::Button* promotion = menu->getPromotionButtons()[0];
    const float promotionTop =
        promotion->convertToWorldSpace(Vec2(0, promotion->getContentSize().height)).y;
    // The menu's layout ends its world cards at 0.197 of the height; the buttons stood up to
    // 0.167 (a few pixels below them) and now keep well under.
    EXPECT_LT(promotionTop, 0.12f * kH);
}

// From the list reply to the icons on screen: the apps of the reply, their packages unpacked
// where the game unpacks them, show their icons in the row (not hidden by the row's own
// see-through black).
TEST_F(MainMenuSceneTest, PromotionRowShowsTheIconsOfTheListReply) {
    installCatalogues({1});
    const engine::Color4B icon(40, 200, 90, 255);
    const char* const names[] = {"Colour", "Count"};
    std::string reply = "{";
    // The fields of the reply are numbered from 1 while names and package folders are counted from
    // 0, hence the i - 1. The first round writes "Appname_1":"Colour" and
    // "Andpack_1":"com.maker.app1" and fills folder 0.
    for (int i = 1; i <= 2; ++i) {
        const std::string n = std::to_string(i);
        reply += std::string(i > 1 ? "," : "") + R"("Appname_)" + n + R"(":")" + names[i - 1] +
                 R"(","Andpack_)" + n + R"(":"com.maker.app)" + n + R"(","Enable_)" + n +
                 R"(":"1","Prority_)" + n + R"(":")" + n + R"(","Andlink_)" + n +
                 R"(":"https://store.example/)" + n + R"(")";
        Utility::setboolDefaults(names[i - 1], true);  // unpacked before: no download now
        const std::string folder = MoreAppsHandler::packageFolder(i - 1);
        std::filesystem::create_directories(folder);
        // One solid colour across the whole icon, so a pixel read from anywhere inside it can be
        // compared.
        engine::Image::blank(400, 400, icon).savePng(folder + "UI-1.png");
        writeText(folder + "UI-1.plist",
                  "<plist version=\"1.0\"><dict><key>frames</key><dict><key>icon.png</key><dict>"
                  "<key>frame</key><string>{{0,0},{400,400}}</string><key>offset</key>"
                  "<string>{0,0}</string><key>rotated</key><false/><key>sourceColorRect</key>"
                  "<string>{{0,0},{400,400}}</string><key>sourceSize</key><string>{400,400}"
                  "</string></dict></dict><key>metadata</key><dict><key>format</key><integer>2"
                  "</integer><key>textureFileName</key><string>UI-1.png</string></dict></dict>"
                  "</plist>");
        writeText(folder + "Promotional.csb",
                  R"({"version":1,"root":{"type":"Node","children":[)"
                  R"({"type":"Sprite","frame":"icon.png"}]},"timeline":{"duration":60}})");
    }
    reply += "}";
    MoreAppsHandler* promotion = MoreAppsHandler::getInstance();
    promotion->setPromotionEnabled(true);  // the switch reply said "1"
    // The call is given 5, but the reply holds entries for two apps, and the list ends up with
    // just those two.
    promotion->parseServeJson(JsonReader(reply), 5);
    ASSERT_EQ(promotion->getList().size(), 2u);

    startMenu();
    stepFrames(2);
    // Frame pixels of a 512 x 288 frame over the 2048 x 1152 design, y down.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        // Two apps make slots of 1024, centred on x = 512 and 1536, which are frame pixels 128 and
        // 384.
        const float x = kW / 4 + kW / 2 * static_cast<float>(i);
        // The point is 0.05 of the height above the button's centre, at 172.8 design units. Turned
        // y down and divided by 4, that is (1152 - 172.8) / 4 = 244.8, cut to row 244.
        const float y = 0.05f * kH + 0.1f * kH;
        const engine::Color4B got =
            view->readPixel(static_cast<int>(x / 4), static_cast<int>((kH - y) / 4));
        // The small tolerance leaves room for rounding when the icon is scaled and blended, but
        // not for a dark layer drawn over it.
        EXPECT_NEAR(got.r, icon.r, 3);
        EXPECT_NEAR(got.g, icon.g, 3);
        EXPECT_NEAR(got.b, icon.b, 3);
    }
}

}  // namespace
