/*
 * Drives the desktop implementation of the platform bridge and checks the replies and effects the
 * game would see. A test adjusts the settings, calls start() to build the platform and register
 * recording callbacks, then sends messages and steps frames. Replies collect in delivered, while
 * opened addresses and clipboard text go to members of the fixture. The order matters: settings
 * come before start(), and replies need further frames to arrive. The DesktopSettings tests need
 * no platform and check only how JSON is read, limited or refused.
 */
#include <string>
#include <vector>

#include "Common/CommonModuleUtils.h"
#include "StartupFixture.h"
#include "engine/scene/Scene.h"
#include "platform/desktop/DesktopPlatform.h"

namespace {

// One reply as a callback received it. The frame is kept so that a test can prove the answer came
// later than its request.
struct Delivered {
    uint64_t frame;
    std::string name;
    engine::ValueMap reply;
};

class DesktopPlatformTest : public StartupFixture {
  protected:
    // A scene has to be running before the platform starts, because ad cards and the share notice
    // are looked up as children of the running scene.
    void SetUp() override {
        StartupFixture::SetUp();
        director->runWithScene(engine::Scene::create());
        // The quarter second reveals lost precision: a float near 1.7 billion can only move in
        // steps of 128, while a double holds this value exactly.
        settings.processStartSeconds = 1700000000.25;
        settings.installedPackages = {"com.maker.colouring"};
        settings.reviewUrl = "https://play.google.com/store/apps/details?id=com.tandorix.puzzle";
        // A server on the same machine lets the connectivity check succeed without any outside
        // network.
        settings.serverUrl = "http://127.0.0.1:8765";
    }

    // Starts the platform with the settings as they are now and records every callback.
    DesktopPlatform& start() {
        // Built here and not in SetUp(), so that a test can change the settings first. The opener
        // and the clipboard writer are replaced before attach(), which keeps the tests from
        // opening a browser or changing the user's clipboard.
        platform = std::make_unique<DesktopPlatform>(settings);
        platform->setUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        platform->setClipboardWriter([this](const std::string& text) {
            clipboard = text;
            return true;
        });
        platform->attach();
        for (const char* name :
             {"getGameLoadStartTime", "isGameInstalledStatus", "setAdsCacheStatus",
              "adStartedCallback", "adClosedCallback", "adFailedCallback"}) {
            // The name is captured by value because the loop variable is gone by the time a reply
            // arrives. The text it points to is a string literal and lives as long as the program.
            NativeBridge::registerCallback(
                "test", name, [this, name](engine::Node*, const engine::Value& reply) {
                    delivered.push_back({director->getTotalFrames(), name, reply.asValueMap()});
                });
        }
        return *platform;
    }

    void send(const std::string& method, engine::ValueMap parameters = {},
              const std::string& group = "ndk-receiver-ads-module") {
        // The default group is the ads module's, so messages for the game or the installation
        // detection must name their own group.
        NativeBridge::sendMessage(method, engine::Value(std::move(parameters)), group);
    }

    // "initSDKs" with these networks; its cache report is taken and dropped.
    void startSdks(const std::vector<std::string>& networks) {
        // An empty list does not mean no networks: tests that pass one can still show ads of the
        // configured networks. Naming some networks limits the start to those.
        engine::ValueVector list;
        for (const std::string& name : networks)
            list.emplace_back(name);
        send("initSDKs", with("activeNetworks", engine::Value(std::move(list))));
        // The wait must outlast startDelay. If the cache report came after the clear, it would
        // turn up among the replies a test compares.
        stepFrames(40);
        delivered.clear();
    }

    static engine::ValueMap with(const char* key, engine::Value value) {
        engine::ValueMap map;
        map[key] = std::move(value);
        return map;
    }

    // Comparing the whole list of names checks order and count at once, so an unexpected extra
    // callback fails the test too.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Delivered& d : delivered)
            result.push_back(d.name);
        return result;
    }

    void TearDown() override {
        // The platform goes first, while the director and scene it has been working with are still
        // set up.
        platform.reset();
        StartupFixture::TearDown();
    }

    DesktopSettings settings;
    // Held by pointer because it is created in the middle of a test and destroyed before the base
    // class tears down.
    std::unique_ptr<DesktopPlatform> platform;
    std::vector<Delivered> delivered;
    std::vector<std::string> opened;
    std::string clipboard;
};

TEST_F(DesktopPlatformTest, AnswersAtALaterFrameNeverInsideTheSend) {
    start();
    stepFrames(2);
    // Taken after two steps, so the comparison below starts from a running frame count and not
    // from zero.
    const uint64_t sentOnFrame = director->getTotalFrames();
    send("removeSplashScreen", {}, "ndk-receiver-game");
    send("getGameLoadStartTime", {}, "ndk-receiver-game");
    send("isGameInstalled", with("packageName", engine::Value("com.maker.colouring")),
         "ndk-receiver-insDetection-module");
    send("isGameInstalled", with("packageName", engine::Value("com.other.app")),
         "ndk-receiver-insDetection-module");
    EXPECT_TRUE(delivered.empty());
    // This request takes effect inside the send and has no reply, which is why four messages lead
    // to only three deliveries.
    EXPECT_TRUE(platform->isSplashScreenRemoved());

    // Sent between frames, so counted to the frame about to run; the answer comes after it.
    stepFrames(1);
    EXPECT_TRUE(delivered.empty());
    stepFrames(1);
    ASSERT_EQ(delivered.size(), 3u);
    // If the count is 2 at the send, the first step delivers nothing and the second delivers while
    // the count reads 3.
    EXPECT_EQ(delivered[0].frame, sentOnFrame + 1);
    EXPECT_EQ(delivered[0].name, "getGameLoadStartTime");
    EXPECT_DOUBLE_EQ(delivered[0].reply.at("gameLoadStartTime").asDouble(), 1700000000.25);
    // Replies keep the order of the requests, and each repeats its package name, so two answers of
    // the same kind can be matched to their questions.
    EXPECT_TRUE(delivered[1].reply.at("isInstalled").asBool());
    EXPECT_EQ(delivered[1].reply.at("packageName").asString(), "com.maker.colouring");
    EXPECT_FALSE(delivered[2].reply.at("isInstalled").asBool());
    EXPECT_EQ(delivered[2].reply.at("packageName").asString(), "com.other.app");
}

TEST_F(DesktopPlatformTest, DirectCallsByClassAndMethod) {
    using Status = IPlatformDirectCalls::Status;
    DesktopPlatform& p = start();
    // Being static is part of the match. This method exists only as an instance method, so the
    // static call must fail and leave the ads module uninitialised.
    EXPECT_EQ(p.callVoidMethod("com/tandorix/ads/ModuleAds", "initialize", "()V", true),
              Status::METHOD_NOT_FOUND);
    EXPECT_FALSE(p.getAds().isInitialized());
    EXPECT_EQ(p.callVoidMethod("com/tandorix/ads/ModuleAds", "initialize", "()V", false),
              Status::OK);
    EXPECT_TRUE(p.getAds().isInitialized());
    // Here the static form is the right one. The made-up package path shows that only the last
    // part of the class path decides.
    EXPECT_EQ(p.callVoidMethod("a/b/ModuleInstallationDetection", "initialize", "()V", true),
              Status::OK);
    EXPECT_TRUE(p.isInstallationDetectionInitialized());
    EXPECT_EQ(p.callVoidMethod("a/b/Nothing", "initialize", "()V", true), Status::CLASS_NOT_FOUND);

    // The content server on this machine counts as a connection.
    EXPECT_TRUE(CommonModuleUtils::isConnectedToNetwork());
    bool result = true;
    // The signature counts as well: "()V" describes a method returning void, so a call that
    // expects a boolean does not find it.
    EXPECT_EQ(
        p.callStaticBooleanMethod("x/CommonModuleUtils", "isConnectedToInternet", "()V", result),
        Status::METHOD_NOT_FOUND);
}

TEST_F(DesktopPlatformTest, OfflineReportsNoConnection) {
    // The server address from SetUp() is still on this machine, so this shows that the offline
    // setting outranks it.
    settings.offline = true;
    start();
    EXPECT_FALSE(CommonModuleUtils::isConnectedToNetwork());
}

TEST_F(DesktopPlatformTest, NetworkStateRecognisesThisMachine) {
    EXPECT_EQ(NetworkState::hostOf("http://127.0.0.1:8765/zelparse"), "127.0.0.1");
    // The user part, the port, the path and the brackets of an IPv6 address must all go, leaving
    // only the host.
    EXPECT_EQ(NetworkState::hostOf("https://user@[::1]:9/x"), "::1");
    EXPECT_EQ(NetworkState::hostOf("no address"), "");
    EXPECT_TRUE(NetworkState::isThisMachine("localhost"));
    // The whole IPv4 block beginning with 127 is loopback, not just its best-known address.
    EXPECT_TRUE(NetworkState::isThisMachine("127.4.5.6"));
    EXPECT_FALSE(NetworkState::isThisMachine("203.0.113.9"));
    EXPECT_FALSE(NetworkState::isThisMachine("content.example"));
}

TEST_F(DesktopPlatformTest, VideoShowsACardThatClosesAfterItsCountdown) {
    // Vungle is set to fill interstitials but not videos, which gives the test one network that
    // can show a video and one that cannot.
    settings.networks = {{"admob"}, {"vungle", true, false, false}};
    settings.closeCountdown = 1.0;
    settings.startDelay = 0.1;
    settings.refillDelay = 0.5;
    DesktopPlatform& p = start();

    // Sent directly and not through startSdks(), because that helper drops the cache report
    // examined here.
    send("initSDKs", with("activeNetworks", engine::Value(engine::ValueVector{})));
    stepFrames(40);
    ASSERT_EQ(names(), std::vector<std::string>{"setAdsCacheStatus"});
    // This refers into delivered, so it must not be used after the clear() below.
    const engine::ValueMap& status = delivered[0].reply;
    EXPECT_TRUE(status.at("AdMobVideo").asBool());
    EXPECT_TRUE(status.at("AdMobBanner").asValueMap().at("cached").asBool());
    EXPECT_FLOAT_EQ(status.at("AdMobBanner").asValueMap().at("width").asFloat(), 640);
    EXPECT_TRUE(status.at("VungleInterstitial").asBool());
    EXPECT_FALSE(status.at("VungleVideo").asBool());
    delivered.clear();

    send("showVideoAd", with("network", engine::Value("vungle")));
    stepFrames(20);
    ASSERT_EQ(names(), std::vector<std::string>{"adFailedCallback"});
    // The replies number the ad types: 0 is a video, 1 an interstitial and 2 a banner. A failure
    // carries the type that was asked for.
    EXPECT_EQ(delivered[0].reply.at("adType").asInt(), 0);
    delivered.clear();

    send("showVideoAd", with("network", engine::Value("admob")));
    stepFrames(10);
    ASSERT_EQ(names(), std::vector<std::string>{"adStartedCallback"});
    AdCard* card = p.getAds().getCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->getParent(), director->getRunningScene());
    // Showing the ad uses up the loaded one at once, so the network has no video until the refill.
    EXPECT_FALSE(p.getAds().isCached("admob", AdsModuleSimulator::kVideo));

    // A click before the countdown ends does nothing.
    const engine::Rect box = card->getCloseBox();
    const engine::Vec2 centre(box.getMidX(), box.getMidY());
    view->touchBegan(1, centre);
    view->touchEnded(1, centre);
    stepFrames(2);
    EXPECT_NE(p.getAds().getCard(), nullptr);

    stepFrames(60);
    // The pointer is still good because the early click left the card up. After the next click the
    // card is gone, so only getCard() is asked.
    EXPECT_TRUE(card->isClosable());
    view->touchBegan(1, centre);
    view->touchEnded(1, centre);
    stepFrames(3);
    EXPECT_EQ(p.getAds().getCard(), nullptr);
    ASSERT_EQ(names(), (std::vector<std::string>{"adStartedCallback", "adClosedCallback"}));
    // The reward is reported with the close, after the countdown has run out, and not when the
    // video starts.
    EXPECT_TRUE(delivered[1].reply.at("giveReward").asBool());
    EXPECT_EQ(delivered[1].reply.at("networkName").asString(), "admob");

    // These frames outlast refillDelay. The platform then sends a new cache report unasked, and
    // the video is available again.
    stepFrames(40);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[2].name, "setAdsCacheStatus");
    EXPECT_TRUE(delivered[2].reply.at("AdMobVideo").asBool());
}

TEST_F(DesktopPlatformTest, CardFollowsASceneReplacement) {
    settings.startDelay = 0;
    DesktopPlatform& p = start();
    startSdks({});
    send("showInterstitialAd", with("network", engine::Value("admob")));
    stepFrames(3);
    ASSERT_NE(p.getAds().getCard(), nullptr);
    // The card was a child of the old scene and would vanish with it. The platform has to keep a
    // card up in the new one, so getCard() is asked again and no earlier pointer is used.
    engine::Scene* next = engine::Scene::create();
    director->replaceScene(next);
    stepFrames(2);
    ASSERT_NE(p.getAds().getCard(), nullptr);
    EXPECT_EQ(p.getAds().getCard()->getParent(), next);
}

TEST_F(DesktopPlatformTest, BannerStripShowsAndHides) {
    settings.startDelay = 0;
    DesktopPlatform& p = start();
    startSdks({});
    send("showBannerAd", with("network", engine::Value("unityads")));
    stepFrames(3);
    ASSERT_NE(p.getAds().getBanner(), nullptr);
    engine::ValueMap hide = with("network", engine::Value("unityads"));
    hide["refreshBanner"] = engine::Value(false);
    send("hideBannerAd", hide);
    // Checked before any step: the strip goes inside the send, while its closed callback still
    // waits for a later frame.
    EXPECT_EQ(p.getAds().getBanner(), nullptr);
    stepFrames(2);
    EXPECT_EQ(names(), (std::vector<std::string>{"adStartedCallback", "adClosedCallback"}));
    EXPECT_EQ(delivered[1].reply.at("adType").asInt(), 2);
}

// The simulator is as strict as the SDKs are, so the game's mistakes show on the desktop.
TEST_F(DesktopPlatformTest, AdsAreRefusedUntilStartedAndOnlyForTheStartedNetworks) {
    settings.startDelay = 0;
    DesktopPlatform& p = start();
    // Pairs each request with the type number its refusal must carry, so that the game can tell
    // which kind of ad failed.
    struct Case {
        const char* method;
        const char* network;
        int adType;
    } before[] = {{"showInterstitialAd", "admob", 1},
                  {"showVideoAd", "admob", 0},
                  {"showBannerAd", "admob", 2}};
    for (const Case& c : before) {
        SCOPED_TRACE(c.method);
        send(c.method, with("network", engine::Value(c.network)));
        stepFrames(30);
        ASSERT_EQ(names(), std::vector<std::string>{"adFailedCallback"});
        EXPECT_EQ(delivered[0].reply.at("adType").asInt(), c.adType);
        // The code separates a request made before initSDKs from one that fails for another
        // reason. start() attaches the platform but does not start the ad networks.
        EXPECT_EQ(delivered[0].reply.at("failEvent").asInt(), AdsModuleSimulator::kNotInitialized);
        delivered.clear();
    }
    EXPECT_EQ(p.getAds().getCard(), nullptr);
    EXPECT_EQ(p.getAds().getBanner(), nullptr);

    // Only admob is started: unityads reports nothing loaded and shows nothing.
    send("initSDKs",
         with("activeNetworks", engine::Value(engine::ValueVector{engine::Value("admob")})));
    stepFrames(40);
    ASSERT_EQ(names(), std::vector<std::string>{"setAdsCacheStatus"});
    EXPECT_TRUE(delivered[0].reply.at("AdMobInterstitial").asBool());
    // A network that was not started still has its entries in the report, with false values, so a
    // reader finds the same keys either way.
    EXPECT_FALSE(delivered[0].reply.at("UnityAdsInterstitial").asBool());
    EXPECT_FALSE(delivered[0].reply.at("UnityAdsBanner").asValueMap().at("cached").asBool());
    delivered.clear();
    send("showInterstitialAd", with("network", engine::Value("unityads")));
    stepFrames(30);
    ASSERT_EQ(names(), std::vector<std::string>{"adFailedCallback"});
    EXPECT_EQ(p.getAds().getCard(), nullptr);
}

TEST_F(DesktopPlatformTest, ABannerIsHiddenOnlyByItsOwnNetworkAndAskedForOnce) {
    settings.startDelay = 0;
    DesktopPlatform& p = start();
    // Both networks are started, so the hide ignored below fails to act because of who shows the
    // banner, not because its sender was never started.
    startSdks({"admob", "unityads"});
    send("showBannerAd", with("network", engine::Value("admob")));
    stepFrames(3);
    ASSERT_NE(p.getAds().getBanner(), nullptr);
    // Asked for again while it is up: answered with a failure of the banner type, later.
    send("showBannerAd", with("network", engine::Value("admob")));
    EXPECT_EQ(names(), std::vector<std::string>{"adStartedCallback"});
    stepFrames(30);
    ASSERT_EQ(names(), (std::vector<std::string>{"adStartedCallback", "adFailedCallback"}));
    EXPECT_EQ(delivered[1].reply.at("adType").asInt(), 2);
    EXPECT_EQ(delivered[1].reply.at("failEvent").asInt(), AdsModuleSimulator::kAlreadyShowing);
    delivered.clear();

    engine::ValueMap hide = with("network", engine::Value("unityads"));
    hide["refreshBanner"] = engine::Value(false);
    send("hideBannerAd", hide);
    stepFrames(2);
    EXPECT_NE(p.getAds().getBanner(), nullptr) << "another network's hide leaves it up";
    // The ignored hide gives no callback either, neither closed nor failed.
    EXPECT_TRUE(delivered.empty());
    // The same map is sent again with only the network changed, so that name alone decides whether
    // the banner goes.
    hide["network"] = engine::Value("admob");
    send("hideBannerAd", hide);
    stepFrames(2);
    EXPECT_EQ(p.getAds().getBanner(), nullptr);
    EXPECT_EQ(names(), std::vector<std::string>{"adClosedCallback"});
}

TEST_F(DesktopPlatformTest, ShareReviewAndLaunch) {
    start();
    send("share", with("share", engine::Value("Kids Games - Pebblewood: ")));
    // The text is copied inside the send, without a frame in between, and a successful copy puts
    // no notice on screen.
    EXPECT_EQ(clipboard, "Kids Games - Pebblewood: ");
    EXPECT_EQ(director->getRunningScene()->getChildByName("DesktopShareNotice"), nullptr);
    // Without a clipboard the platform says so on screen, briefly.
    platform->setClipboardWriter([](const std::string&) { return false; });
    send("share", with("share", engine::Value("Kids Games - Pebblewood: ")));
    EXPECT_NE(director->getRunningScene()->getChildByName("DesktopShareNotice"), nullptr);
    stepFrames(200);
    EXPECT_EQ(director->getRunningScene()->getChildByName("DesktopShareNotice"), nullptr);
    send("writeReview", with("network", engine::Value("Review")));
    send("launchApp", with("packageName", engine::Value("com.maker.colouring")),
         "ndk-receiver-insDetection-module");
    // This is no package name, so it opens nothing: two launch requests leave a single address in
    // opened.
    send("launchApp", with("packageName", engine::Value("x; rm -rf /")),
         "ndk-receiver-insDetection-module");
    // The review request opens no page: only the launch does.
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "https://play.google.com/store/apps/details?id=com.maker.colouring"}));
}

TEST(DesktopSettingsTest, JsonOverridesDefaultsAndNamesTheBadMember) {
    DesktopSettings settings;
    std::string error;
    ASSERT_TRUE(settings.applyJson(
        R"({"ads": {"closeCountdown": 5, "networks": [{"name": "AdMob", "video": false,
            "bannerWidth": 320, "bannerHeight": 50}]}, "installedPackages": ["a.b"],
            "offline": true})",
        error))
        << error;
    // A list in the document replaces the default networks and is not added to them: two defaults
    // become one entry.
    ASSERT_EQ(settings.networks.size(), 1u);
    // Names are stored in lower case, so "AdMob" in a file matches the "admob" the game sends.
    EXPECT_EQ(settings.networks[0].name, "admob");
    EXPECT_FALSE(settings.networks[0].videoFill);
    // Members the document leaves out keep their defaults, both inside a network entry and at the
    // top, as the start delay shows below.
    EXPECT_TRUE(settings.networks[0].interstitialFill);
    EXPECT_FLOAT_EQ(settings.networks[0].bannerHeight, 50);
    EXPECT_DOUBLE_EQ(settings.closeCountdown, 5);
    EXPECT_DOUBLE_EQ(settings.startDelay, 0.3);
    EXPECT_EQ(settings.installedPackages, std::vector<std::string>{"a.b"});
    EXPECT_TRUE(settings.offline);

    // The expected text includes the path to the faulty member, with the index for a list entry,
    // so a user can find it in a longer file.
    const std::pair<const char*, const char*> bad[] = {
        {"[1]", "the document must be an object"},
        {R"({"ads": {"startDelay": "soon"}})", "ads.\"startDelay\""},
        {R"({"ads": {"networks": [{"video": true}]}})", "ads.networks[0] needs a \"name\""},
        {R"({"installedPackages": [3]})", "\"installedPackages\""},
        {"{", "not JSON"},
    };
    for (auto [text, expected] : bad) {
        SCOPED_TRACE(text);
        DesktopSettings untouched;
        EXPECT_FALSE(untouched.applyJson(text, error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        // A refused document must change nothing. The third row lists a single network, so
        // applying it halfway would show up here as a count other than two.
        EXPECT_EQ(untouched.networks.size(), 2u);
    }
}

TEST(DesktopSettingsTest, HugeNumbersAreClampedAndDeepNestingIsRefused) {
    DesktopSettings settings;
    std::string error;
    // 1e300 is too large for a float and 1e30 is not, so the limits are tried with values on both
    // sides of that conversion.
    ASSERT_TRUE(settings.applyJson(
        R"({"ads": {"closeCountdown": 3e9, "startDelay": 1e300, "networks": [{"name": "a",
            "bannerWidth": 1e300, "bannerHeight": 1e30}]}})",
        error))
        << error;
    EXPECT_DOUBLE_EQ(settings.closeCountdown, 3600);
    EXPECT_DOUBLE_EQ(settings.startDelay, 3600);
    EXPECT_FLOAT_EQ(settings.networks[0].bannerWidth, 8192);
    EXPECT_FLOAT_EQ(settings.networks[0].bannerHeight, 8192);

    // The brackets balance, so the text is refused for its depth alone. A parser that calls itself
    // for each level could run out of stack at 100000. The second text puts the same nesting
    // inside a member.
    constexpr int kDeep = 100000;
    const std::string deep = std::string(kDeep, '[') + std::string(kDeep, ']');
    const std::string deepMember = R"({"ads": )" + deep + "}";
    for (const std::string& text : {deep, deepMember}) {
        DesktopSettings untouched;
        EXPECT_FALSE(untouched.applyJson(text, error));
        EXPECT_NE(error.find("not JSON"), std::string::npos) << error;
    }
}

TEST_F(DesktopPlatformTest, AnEndlessCountdownStillShowsItsSeconds) {
    settings.closeCountdown = 3e9;  // as a caller might pass it without the settings' clamp
    DesktopPlatform& p = start();
    send("initSDKs", with("activeNetworks", engine::Value(engine::ValueVector{})));
    stepFrames(40);
    send("showVideoAd", with("network", engine::Value("admob")));
    stepFrames(40);
    AdCard* card = p.getAds().getCard();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isClosable());
    // The limit is one day in seconds. The 3e9 set above is beyond a 32-bit int, whose largest
    // value is 2147483647, so the card must cut it down before it can count whole seconds.
    EXPECT_LE(card->getRemaining(), 86400);
}

TEST(DesktopSettingsTest, TheExampleFileIsValid) {
    DesktopSettings settings;
    std::string error;
    // The path leads into the source tree, so the example itself is read. Changing its networks
    // means updating the two checks below.
    EXPECT_TRUE(settings.applyFile(
        std::string(TANDORIX_SOURCE_DIR) + "/platform/desktop/platform-config.example.json", error))
        << error;
    EXPECT_EQ(settings.networks.size(), 2u);
    EXPECT_TRUE(settings.networks[1].showFails);
}

}  // namespace
