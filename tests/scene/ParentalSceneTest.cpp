#include <gtest/gtest.h>

#include <algorithm>

#include "Common/JsonReader.h"
#include "Common/NativeBridge.h"
#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "PopupSceneFiles.h"
#include "Scenes/ParentalScene.h"
#include "Scenes/ParentsPanelPopup.h"
#include "Scenes/ViewManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/RandomHelper.h"
#include "engine/core/Director.h"
#include "engine/render/Image.h"
#include "engine/scene/Label.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/Widget.h"
#include "engine/view/Application.h"
#include "tests/support/HeadlessFixture.h"

namespace {

// Records what the gate sends; answers that the device is online.
struct RecordingTransport : IBridgeTransport, IPlatformDirectCalls {
    Status callVoidMethod(const std::string&, const std::string&, const std::string&,
                          bool) override {
        return Status::OK;
    }
    Status callStaticBooleanMethod(const std::string&, const std::string&, const std::string&,
                                   bool& result) override {
        result = true;
        return Status::OK;
    }
    std::vector<std::string> sent;
    engine::ValueMap lastShare;
    void sendMessage(const std::string& method, const engine::ValueMap& parameters,
                     const std::string&) override {
        sent.push_back(method);
        if (method == "share")
            lastShare = parameters;
    }
};

// Seeds the shared random generator so that the gate's next question is a x b.
void seedForQuestion(int a, int b) {
    for (uint64_t seed = 0; seed < 100000; ++seed) {
        engine::RandomHelper::seed(seed);
        const int first = engine::RandomHelper::randomInt(1, 9);
        const int second = engine::RandomHelper::randomInt(1, 9);
        if (first == a && second == b) {
            engine::RandomHelper::seed(seed);
            return;
        }
    }
    FAIL() << "no seed gives " << a << " x " << b;
}

struct ParentalSceneTest : tandorix::test::HeadlessFixture {
    ParentalSceneTest() : HeadlessFixture(800, 480) {}

    void SetUp() override {
        HeadlessFixture::SetUp();
        engine::AudioEngine::useNullBackend(true);
        setResourceRoot(writableDir / "res");
        popuptest::write(writableDir / "res/ParentalAccess.csb", popuptest::parentalAccess());
        popuptest::write(writableDir / "res/ParentsPanel.csb", popuptest::parentsPanel());
        // The back button's looks are frames of the HUD sheet, loaded at start-up in the game.
        const std::string back = (writableDir / "res/back.png").string();
        ASSERT_TRUE(engine::Image::blank(80, 60, engine::Color4B::WHITE).savePng(back));
        for (const char* frame : {"Back.png", "Back_hover.png"})
            engine::SpriteFrameCache::getInstance()->addSpriteFrame(
                engine::SpriteFrame::create(back), frame);
        Utility::reset();
        NativeBridge::reset();
        NativeBridge::setTransport(&transport);
        NativeBridge::setDirectCalls(&transport);
        ParentalScene::mainMenuFactory = [this] {
            ++mainMenus;
            return engine::Scene::create();
        };
        ParentalScene::urlOpener = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
    }
    void TearDown() override {
        ParentalScene::mainMenuFactory = nullptr;
        ParentalScene::urlOpener = nullptr;
        PlacementHandler::destroyInstance();
        AdsHandler::destroyInstance();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        HeadlessFixture::TearDown();
        NativeBridge::reset();
    }

    ParentalScene* openGate(int a, int b) {
        seedForQuestion(a, b);
        auto* scene = dynamic_cast<ParentalScene*>(ParentalScene::createScene());
        EXPECT_NE(scene, nullptr);
        ViewManager::showScene(scene);
        stepFrames(1);
        EXPECT_EQ(scene->getAnswer(), a * b);
        return scene;
    }
    engine::Node* key(ParentalScene* scene, int digit) {
        engine::Node* pad = scene->getChildByTag(ParentalScene::kRootTag)
                                ->getChildByName("CenterContainer")
                                ->getChildByName("PopupBG2")
                                ->getChildByName("NumNode");
        return pad->getChildByName(std::to_string(digit));
    }
    void type(ParentalScene* scene, const std::string& digits) {
        for (char digit : digits)
            tap(key(scene, digit - '0'));
    }
    // Passes the gate and waits until the panel has appeared and takes touches.
    ParentsPanelPopup* openPanel() {
        ParentalScene* scene = openGate(2, 3);
        type(scene, "6");
        stepSeconds(1);
        return scene->getParentsPanel();
    }

    RecordingTransport transport;
    int mainMenus = 0;
    std::vector<std::string> opened;
};

TEST_F(ParentalSceneTest, AnswersDecideTheGate) {
    struct Case {
        int a, b;
        std::string typed;
        bool passes;
        bool busyDuringDelay;
    } cases[] = {
        {7, 8, "4", false, true},  // wrong first digit: at once
        {7, 8, "56", true, false},
        {2, 3, "6", true, false},
        {3, 4, "13", false, false},  // the second digit completes the length and is wrong
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " x " + std::to_string(c.b) + " typed " + c.typed);
        ParentalScene* scene = openGate(c.a, c.b);
        type(scene, c.typed);
        EXPECT_EQ(scene->isPassed(), c.passes);
        EXPECT_EQ(scene->getParentsPanel() != nullptr, c.passes);
        if (c.passes) {
            EXPECT_EQ(scene->getChildByTag(ParentalScene::kQuestionLayerTag), nullptr)
                << "an answered question does not stay over the panel";
            continue;
        }
        EXPECT_EQ(scene->isBusy(), c.busyDuringDelay);
        EXPECT_EQ(scene->getEntry(), c.typed);
        stepSeconds(ParentalScene::kWrongAnswerDelay);
        EXPECT_FALSE(scene->isBusy());
        EXPECT_EQ(scene->getEntry(), "");
        EXPECT_EQ(scene->getAnswerLabel()->getString(), "?") << "the empty box asks again";
        EXPECT_GE(scene->getAnswer(), 1);
        EXPECT_LE(scene->getAnswer(), 81);
        EXPECT_NE(scene->getChildByTag(ParentalScene::kQuestionLayerTag), nullptr);
    }
}

TEST_F(ParentalSceneTest, TheBackButtonIsDrawnAndTappedAndWaitsOutTheDelay) {
    ParentalScene* scene = openGate(7, 8);
    engine::ui::Button* back = scene->getBackButton();
    ASSERT_NE(back, nullptr) << "built from the HUD sheet's frames";
    EXPECT_EQ(back->getTag(), ParentalScene::kBackTag);
    EXPECT_EQ(back->getContentSize(), engine::Size(80, 60));
    EXPECT_TRUE(back->isVisible());
    type(scene, "4");
    type(scene, "5");
    EXPECT_EQ(scene->getEntry(), "4");
    tap(back);
    stepFrames(1);
    EXPECT_EQ(mainMenus, 0) << "a tap during the wrong-answer delay does nothing";
    stepSeconds(ParentalScene::kWrongAnswerDelay);
    tap(back);
    EXPECT_EQ(mainMenus, 1);
}

TEST_F(ParentalSceneTest, PanelButtonsLeaveTheChildsPart) {
    ParentsPanelPopup* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    for (const char* name : {"likeBtn", "shareBtn", "moreBtn"})
        tap(panel->findButton(name));
    EXPECT_EQ(opened, (std::vector<std::string>{Utility::storeUrl, Utility::otherGameUrl}));
    EXPECT_EQ(transport.lastShare.at("share").asString(), "Kids Games - Pebblewood: ");
    EXPECT_EQ(mainMenus, 0);
    EXPECT_EQ(panel->findButton("btn_Close")->getTag(), ParentalScene::kCloseTag);
    tap(panel->findButton("btn_Close"));
    EXPECT_EQ(mainMenus, 1);
}

TEST_F(ParentalSceneTest, AStorePageThatFailsAfterItsStartSaysSoAMomentLater) {
    uint64_t failures = 0;
    ParentalScene::failedOpenCount = [&failures] { return failures; };
    ParentsPanelPopup* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    auto* scene = dynamic_cast<ParentalScene*>(director->getRunningScene());
    ASSERT_NE(scene, nullptr);
    tap(panel->findButton("moreBtn"));
    EXPECT_EQ(scene->getNotice(), nullptr) << "started: nothing to say yet";
    ++failures;  // the opener gave up, as xdg-open does for an address it has no program for
    stepSeconds(2);
    EXPECT_NE(scene->getNotice(), nullptr);
    tap(panel->findButton("likeBtn"));
    stepSeconds(3);
    EXPECT_EQ(scene->getNotice(), nullptr) << "an opening that worked says nothing";
    ParentalScene::failedOpenCount = [] { return engine::Application::failedOpenCount(); };
}

TEST_F(ParentalSceneTest, AStorePageThatCannotOpenSaysSoBriefly) {
    ParentalScene::urlOpener = [](const std::string&) { return false; };
    ParentsPanelPopup* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    auto* scene = dynamic_cast<ParentalScene*>(director->getRunningScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getNotice(), nullptr);
    tap(panel->findButton("likeBtn"));
    ASSERT_NE(scene->getNotice(), nullptr);
    EXPECT_FALSE(scene->getNotice()->getString().empty());
    EXPECT_FALSE(scene->isBusy()) << "the panel stays usable";
    stepSeconds(3);
    EXPECT_EQ(scene->getNotice(), nullptr);
    EXPECT_EQ(mainMenus, 0);
}

TEST_F(ParentalSceneTest, LeavingAskForAReviewOncePerRun) {
    for (int visit = 0; visit < 2; ++visit) {
        openGate(2, 3);
        pressBack();
        stepFrames(2);
        EXPECT_EQ(mainMenus, visit + 1);
    }
    EXPECT_EQ(std::count(transport.sent.begin(), transport.sent.end(), "writeReview"), 1);
    EXPECT_TRUE(Utility::isReviewPopupShown);
}

TEST_F(ParentalSceneTest, EnteringHidesTheBannerAndRunsTheOnLoadPlacement) {
    AdsHandler* ads = AdsHandler::getInstance();
    ads->applyNetworkConfig(R"({"android_1":"1","network_1":"admob"})", 2);
    ads->applyLimitConfig(R"({"Type_1":"Placement Ads","DaysWait_1":"0","LimitSession_1":"1",
                              "LimitDay_1":"1"})",
                          4);
    NativeBridge::deliverCallback(
        "setAdsCacheStatus",
        {{"AdMobInterstitial", engine::Value(true)},
         {"AdMobBanner", engine::Value(engine::ValueMap{{"cached", engine::Value(true)},
                                                        {"width", engine::Value(320)},
                                                        {"height", engine::Value(50)}})}});
    const JsonReader placement(R"({"Placement_1":"OnLoad","Interstitial_1":"all"})");
    PlacementHandler::getInstance()->parseServeJsonPlacementConfig(&placement, 2);
    const JsonReader order(R"({"alldata_1":"1","placement_1":"Ad"})");
    PlacementHandler::getInstance()->parseServeJsonPlacementOrderConfig(&order, 2);

    openGate(2, 3);
    EXPECT_EQ(transport.sent, (std::vector<std::string>{"hideBannerAd", "showInterstitialAd"}));
}

}  // namespace
