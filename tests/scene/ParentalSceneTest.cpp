/*
 * Plays the parents' gate as a user would, in a headless 800 x 480 view: taps and simulated time
 * go in, and the gate's state, the bridge messages, the opened addresses and the main menu count
 * are checked. The fixture writes small layout files, points the game's static hooks at its own
 * recorders and undoes this afterwards. Questions are fixed by seeding the shared random generator
 * just before a scene is created. Most tests then go through the helpers that type an answer or
 * open the panel, because the gate and the panel both ignore taps that come too early.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/JsonReader.h"
#include "Common/NativeBridge.h"
#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "PopupSceneFiles.h"
#include "Scenes/GateLockout.h"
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
        // Each static boolean question gets this same yes, whatever class or method is asked for.
        result = true;
        return Status::OK;
    }
    // Method names in the order they were sent, so tests can compare a whole sequence or count one
    // message. Parameters are kept only for the latest "share".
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
    // Tries seeds in turn until the first two draws from 1 to 9 are a and b, then seeds again with
    // the same value, because the trial used those draws up. This holds only while the gate draws
    // a and then b with the same range and nothing else draws in between. There are 81 possible
    // pairs, so 100000 seeds leave ample room.
    for (uint64_t seed = 0; seed < 100000; ++seed) {
        engine::RandomHelper::seed(seed);
        const int first = engine::RandomHelper::randomInt(1, 9);
        const int second = engine::RandomHelper::randomInt(1, 9);
        if (first == a && second == b) {
            engine::RandomHelper::seed(seed);
            return;
        }
    }
    // FAIL only leaves this helper; the caller goes on, and the answer check in openGate then
    // reports the mismatch.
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
        // The size matters: the back button takes its content size from this picture, and a test
        // expects exactly 80 x 60. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(engine::Image::blank(80, 60, engine::Color4B::WHITE).savePng(back));
        for (const char* frame : {"Back.png", "Back_hover.png"})
            engine::SpriteFrameCache::getInstance()->addSpriteFrame(
                engine::SpriteFrame::create(back), frame);
        // These are shared by the whole process. Without the reset, wrong answers from one test
        // would count towards the lock in the next.
        Utility::reset();
        GateLockout::shared().reset();
        NativeBridge::reset();
        // One recorder plays both roles, sent messages and direct calls. It is installed after the
        // reset so that the reset cannot undo it.
        NativeBridge::setTransport(&transport);
        NativeBridge::setDirectCalls(&transport);
        // The hook is static but the lambda holds this fixture, so TearDown must clear it before
        // the fixture is destroyed. The same goes for the URL opener below.
        ParentalScene::mainMenuFactory = [this] {
            ++mainMenus;
            return engine::Scene::create();
        };
        // The system's opener (SDL_OpenURL) records instead: what reaches it leaves the game.
        engine::Application::setURLOpener([this](const std::string& url) {
            // Returning true means the opening has started. A false makes the panel show a notice
            // at once.
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        ParentalScene::mainMenuFactory = nullptr;
        engine::Application::setURLOpener(nullptr);
        // Both handlers are singletons that keep the tables a test has loaded, so they are dropped
        // here to keep one test's placements out of the next.
        PlacementHandler::destroyInstance();
        AdsHandler::destroyInstance();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        HeadlessFixture::TearDown();
        NativeBridge::reset();
    }

    ParentalScene* openGate(int a, int b) {
        // Must come directly before createScene, which picks the question; a draw in between would
        // change it.
        seedForQuestion(a, b);
        auto* scene = dynamic_cast<ParentalScene*>(ParentalScene::createScene());
        EXPECT_NE(scene, nullptr);
        ViewManager::showScene(scene);
        stepFrames(1);
        EXPECT_EQ(scene->getAnswer(), a * b);
        return scene;
    }
    engine::Node* key(ParentalScene* scene, int digit) {
        // Follows the nesting written by popuptest::parentalAccess, where each key is named after
        // its digit. Renaming a node there breaks this chain.
        engine::Node* pad = scene->getChildByTag(ParentalScene::kRootTag)
                                ->getChildByName("CenterContainer")
                                ->getChildByName("PopupBG2")
                                ->getChildByName("NumNode");
        return pad->getChildByName(std::to_string(digit));
    }
    // An adult reads the question first, then types.
    void type(ParentalScene* scene, const std::string& digits) {
        // Without this pause the taps count as drumming and type nothing.
        stepSeconds(ParentalScene::kQuietBeforeAnswer);
        for (char digit : digits)
            tap(key(scene, digit - '0'));
    }
    // Passes the gate and waits until the panel has appeared and takes touches.
    ParentsPanelPopup* openPanel() {
        ParentalScene* scene = openGate(7, 8);
        type(scene, "56");
        // Waits out the time in which the new panel ignores taps, plus a second for it to appear,
        // so callers can tap its buttons straight away.
        stepSeconds(1 + ParentalScene::kPanelGuardSeconds);
        return scene->getParentsPanel();
    }
    // A wrong answer and the moment it is shown.
    void answerWrong(ParentalScene* scene) {
        // Works for any question, since a new one follows each mistake. For 56 the first digit is
        // 5, so 6 is typed and fails at once. Answers run from 10 to 81, so the typed digit lies
        // between 2 and 9.
        const int first = std::to_string(scene->getAnswer())[0] - '0';
        type(scene, std::to_string((first + 1) % 10));
        stepSeconds(ParentalScene::kWrongAnswerDelay);
    }

    RecordingTransport transport;
    int mainMenus = 0;
    std::vector<std::string> opened;
};

TEST_F(ParentalSceneTest, AnswersDecideTheGate) {
    // The last field is read only for the failing rows. In the third row the answer is 12: the 1
    // fits, so the gate waits for a second digit, and 3 then fails. The passing row in the middle
    // also clears the streak of wrong answers that the visits share.
    struct Case {
        int a, b;
        std::string typed;
        bool passes;
        bool busyDuringDelay;
    } cases[] = {
        {7, 8, "4", false, true},  // wrong first digit: at once
        {7, 8, "56", true, false},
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
        EXPECT_EQ(scene->getAnswerLabel()->getColor(), engine::Color3B(235, 60, 60))
            << "a wrong answer shows in red";
        stepSeconds(ParentalScene::kWrongAnswerDelay);
        EXPECT_FALSE(scene->isBusy());
        EXPECT_EQ(scene->getEntry(), "");
        EXPECT_EQ(scene->getAnswerLabel()->getString(), "?") << "the empty box asks again";
        // The new question is random, so only its range can be checked: at least two digits, and
        // at most 9 x 9 = 81.
        EXPECT_GE(scene->getAnswer(), 10);
        EXPECT_LE(scene->getAnswer(), 81);
        EXPECT_EQ(scene->getAnswerLabel()->getColor(), engine::Color3B::WHITE);
        EXPECT_NE(scene->getChildByTag(ParentalScene::kQuestionLayerTag), nullptr);
    }
}

TEST_F(ParentalSceneTest, OneDigitAnswersAreNotAskedAndTheGateHasABackdrop) {
    // 2 x 3 = 6 has one digit, so the gate has to pick another question while it is being created;
    // the scene is never shown here.
    seedForQuestion(2, 3);
    auto* scene = dynamic_cast<ParentalScene*>(ParentalScene::createScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_GE(scene->getAnswer(), 10) << "a random tap finds a one-digit answer too often";
    ASSERT_NE(scene->getBackground(), nullptr);
    EXPECT_EQ(scene->getBackground()->getParent(), scene);
    EXPECT_LT(scene->getBackground()->getLocalZOrder(), 0) << "under the keypad";
}

TEST_F(ParentalSceneTest, TheBackButtonIsDrawnAndAnswersAlsoRightAfterAWrongDigit) {
    ParentalScene* scene = openGate(7, 8);
    engine::ui::Button* back = scene->getBackButton();
    ASSERT_NE(back, nullptr) << "built from the HUD sheet's frames";
    EXPECT_EQ(back->getTag(), ParentalScene::kBackTag);
    EXPECT_EQ(back->getContentSize(), engine::Size(80, 60));
    EXPECT_TRUE(back->isVisible());
    type(scene, "4");
    // The pause inside type has to be shorter than the wrong-answer delay, or the entry would
    // already be empty and this digit would meet a new question.
    type(scene, "5");
    EXPECT_EQ(scene->getEntry(), "4") << "keys wait out the wrong answer";
    // The second tap lands where the arrow was: the gate may be gone by then.
    const engine::Vec2 arrow = centreOf(back);
    tapAt(arrow);
    tapAt(arrow);
    stepFrames(2);
    EXPECT_EQ(mainMenus, 1) << "back is not swallowed by the wrong answer, and counts once";
}

TEST_F(ParentalSceneTest, WrongAnswersInARowLockTheKeypadForGrowingTimesEvenAcrossVisits) {
    ParentalScene* scene = openGate(7, 8);
    // The lock comes with the last of these answers, not with the one after it, which is why the
    // check stands before each answer.
    for (int i = 0; i < GateLockout::kFreeWrongAnswers; ++i) {
        EXPECT_FALSE(scene->isKeypadLocked()) << "wrong answer " << i;
        answerWrong(scene);
    }
    ASSERT_TRUE(scene->isKeypadLocked());
    for (engine::Node* shown :
         scene->getChildByTag(ParentalScene::kQuestionLayerTag)->getChildren())
        EXPECT_EQ(dynamic_cast<engine::Label*>(shown), nullptr) << "no question while locked";
    // The exact number is not fixed, because answerWrong has already let some of the lock run.
    const int shown = std::stoi(scene->getAnswerLabel()->getString());
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown, GateLockout::kFirstLockSeconds) << "the box counts the wait down";
    EXPECT_EQ(scene->getKeypad()->getChildByName("5")->getColor(), engine::Color3B(120, 120, 120));

    // Mashing the locked keypad only starts the wait again.
    for (int i = 0; i < 40; ++i) {
        type(scene, std::to_string(i % 10));
        stepSeconds(0.5);
    }
    EXPECT_TRUE(scene->isKeypadLocked());
    EXPECT_EQ(scene->getEntry(), "");

    // Leaving and coming back gives no fresh tries.
    pressBack();
    stepFrames(2);
    scene = openGate(7, 8);
    EXPECT_TRUE(scene->isKeypadLocked());
    // One first-lock time after the last tap is enough, so mashing restarts the wait but does not
    // move it up to the next, longer lock.
    stepSeconds(GateLockout::kFirstLockSeconds);
    ASSERT_FALSE(scene->isKeypadLocked());
    EXPECT_NE(scene->getChildByTag(ParentalScene::kQuestionLayerTag), nullptr);
    EXPECT_EQ(scene->getAnswerLabel()->getString(), "?");
    EXPECT_EQ(scene->getKeypad()->getChildByName("5")->getColor(), engine::Color3B::WHITE);

    // One more wrong answer locks again, twice as long; a right one afterwards passes.
    answerWrong(scene);
    // A single mistake locks again because the streak outlives the lock. The two equal steps below
    // show the doubling: still locked after the first, open after the second.
    ASSERT_TRUE(scene->isKeypadLocked());
    stepSeconds(GateLockout::kFirstLockSeconds);
    EXPECT_TRUE(scene->isKeypadLocked());
    stepSeconds(GateLockout::kFirstLockSeconds);
    ASSERT_FALSE(scene->isKeypadLocked());
    type(scene, std::to_string(scene->getAnswer()));
    EXPECT_TRUE(scene->isPassed());
    EXPECT_EQ(GateLockout::shared().wrongInARow(), 0) << "a right answer forgets the streak";
}

TEST_F(ParentalSceneTest, DrummingOnTheKeysTypesNothingAndLocksThem) {
    ParentalScene* scene = openGate(7, 8);
    for (int i = 0; i < 30; ++i) {
        // Taps the keys directly, since type would put the quiet pause in front and make each
        // digit count.
        tap(key(scene, i % 10));
        stepFrames(7);  // about six taps a second
    }
    EXPECT_EQ(scene->getEntry(), "");
    EXPECT_TRUE(scene->isKeypadLocked()) << "drumming counts towards the lock";
    // Once the lock is over, a grown-up who reads the question first passes.
    stepSeconds(GateLockout::kLongestLockSeconds);
    ASSERT_FALSE(scene->isKeypadLocked());
    type(scene, std::to_string(scene->getAnswer()));
    EXPECT_TRUE(scene->isPassed());
}

TEST_F(ParentalSceneTest, TheLockoutDoublesUpToItsLongestAndForgetsAQuietSpell) {
    GateLockout lockout;
    double now = 100;
    // Stops one short of the limit, so the first answer in the loop below is the one that locks.
    for (int i = 0; i + 1 < GateLockout::kFreeWrongAnswers; ++i)
        lockout.onWrongAnswer(now);
    EXPECT_FALSE(lockout.isLocked(now));
    // Each lock doubles the one before: 30, 60, 120, 240, 480. The next would be 960 and is held
    // at 600.
    const double expected[] = {30, 60, 120, 240, 480, 600, 600};
    for (double seconds : expected) {
        lockout.onWrongAnswer(now);
        // The lock ends exactly at its last second: still on 0.01 earlier, off at the moment
        // itself. The seconds left are rounded up, so half a second into a 30 second lock, 29.5
        // shows as 30.
        EXPECT_TRUE(lockout.isLocked(now + seconds - 0.01)) << seconds;
        EXPECT_FALSE(lockout.isLocked(now + seconds)) << seconds;
        EXPECT_EQ(lockout.secondsLeft(now + 0.5), static_cast<int>(seconds)) << seconds;
        // Moves to the end of the lock, so the next mistake comes as soon as one is possible and
        // the streak goes on.
        now += seconds;
    }
    lockout.onWrongAnswer(now + GateLockout::kForgetAfterSeconds + 1);
    EXPECT_FALSE(lockout.isLocked(now + GateLockout::kForgetAfterSeconds + 1))
        << "after a long quiet spell the streak starts afresh";
    // One, not zero: the late answer itself opens the new streak.
    EXPECT_EQ(lockout.wrongInARow(), 1);
}

TEST_F(ParentalSceneTest, ThePanelsButtonsIgnoreTapsRightAfterItOpens) {
    ParentalScene* scene = openGate(7, 8);
    // Does not use openPanel, which would wait until the panel takes taps.
    type(scene, "56");
    ParentsPanelPopup* panel = scene->getParentsPanel();
    ASSERT_NE(panel, nullptr);
    // The finger that typed the answer goes on tapping where the keys were.
    for (int i = 0; i < 10; ++i) {
        tap(panel->findButton("likeBtn"));
        stepSeconds(0.1);
    }
    EXPECT_TRUE(opened.empty()) << "taps aimed at the keypad do not open the store";
    // A full guard time after the last ignored tap must be enough.
    stepSeconds(ParentalScene::kPanelGuardSeconds);
    tap(panel->findButton("likeBtn"));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ParentalSceneTest, PanelButtonsLeaveTheChildsPart) {
    ParentsPanelPopup* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    for (const char* name : {"likeBtn", "shareBtn", "moreBtn"})
        tap(panel->findButton(name));
    // Sharing goes through the bridge and not the URL opener, so three taps give only two
    // addresses.
    EXPECT_EQ(opened, (std::vector<std::string>{Utility::storeUrl, Utility::otherGameUrl}));
    EXPECT_EQ(transport.lastShare.at("share").asString(), "Kids Games - Pebblewood: ");
    EXPECT_EQ(mainMenus, 0);
    EXPECT_EQ(panel->findButton("btn_Close")->getTag(), ParentalScene::kCloseTag);
    tap(panel->findButton("btn_Close"));
    EXPECT_EQ(mainMenus, 1);
}

TEST_F(ParentalSceneTest, AStorePageThatFailsAfterItsStartSaysSoAMomentLater) {
    uint64_t failures = 0;
    // Stands in for the engine's count of failed openings. It refers to a local variable and
    // TearDown does not restore it, so the last line of the test has to.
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
    // The count stays at 1 from the earlier failure. Only a rise after the tap may bring up the
    // notice, and the three seconds also let the old one disappear.
    tap(panel->findButton("likeBtn"));
    stepSeconds(3);
    EXPECT_EQ(scene->getNotice(), nullptr) << "an opening that worked says nothing";
    ParentalScene::failedOpenCount = [] { return engine::Application::failedOpenCount(); };
}

TEST_F(ParentalSceneTest, AStorePageThatCannotOpenSaysSoBriefly) {
    // Replaces the recorder from SetUp, so the opening fails during the tap and the notice is
    // there without any time passing.
    engine::Application::setURLOpener([](const std::string&) { return false; });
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
    // Both visits happen in one run: each leads to the main menu, but only the first sends the
    // review request.
    for (int visit = 0; visit < 2; ++visit) {
        openGate(7, 8);
        pressBack();
        stepFrames(2);
        EXPECT_EQ(mainMenus, visit + 1);
    }
    EXPECT_EQ(std::count(transport.sent.begin(), transport.sent.end(), "writeReview"), 1);
    EXPECT_TRUE(Utility::isReviewPopupShown);
}

TEST_F(ParentalSceneTest, EnteringHidesTheBannerAndRunsTheOnLoadPlacement) {
    AdsHandler* ads = AdsHandler::getInstance();
    // The number passed with each table matches the count of its entries: 2 here, 4 for the
    // limits.
    ads->applyNetworkConfig(R"({"android_1":"1","network_1":"admob"})", 2);
    ads->applyLimitConfig(R"({"Type_1":"Placement Ads","DaysWait_1":"0","LimitSession_1":"1",
                              "LimitDay_1":"1"})",
                          4);
    // Plays the platform's report that an interstitial and a 320 x 50 banner are ready. It and the
    // tables must be in place before the gate opens, since entering runs the placement.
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

    openGate(7, 8);
    // Compares the whole list, so the banner must be hidden before the interstitial starts and
    // nothing else may be sent.
    EXPECT_EQ(transport.sent, (std::vector<std::string>{"hideBannerAd", "showInterstitialAd"}));
}

}  // namespace
