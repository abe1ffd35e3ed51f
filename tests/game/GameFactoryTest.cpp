/*
 * Drives GameFactory frame by frame and checks when loading starts, when the main menu appears and
 * what goes out to the platform and the event dispatcher. TestFactory answers the two catalogue
 * questions from plain flags and notes progress and menu frames, and RecordingTransport catches
 * the bridge messages. The factory looks at Utility::isNotified and sends messages while it is
 * being constructed, so a test that wants loading to start at once sets that flag first. The
 * catalogue flags belong to the factory object and can only be set afterwards, before the frames
 * that should see them.
 */
#include <string>
#include <vector>

#include "GameEvents.h"
#include "GameFactory.h"
#include "StartupFixture.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scheduler.h"

namespace {

// Catalogue state and the main menu are stood in for, so that the waits can be counted.
class TestFactory : public GameFactory {
  public:
    // The base constructor runs before m_director is set, and its virtual calls do not reach the
    // overrides below, so nothing is recorded until construction is over.
    explicit TestFactory(engine::Director* director) : GameFactory(nullptr), m_director(director) {}
    bool catalogues = false;
    bool reading = false;
    // Gets one entry per call, so its size also reveals a menu that was opened twice.
    std::vector<uint64_t> menuShownOnFrame;
    std::vector<float> progress;
    bool complete = false;

    // Records first and then forwards, so the real progress handling still runs.
    void updateProgress(float percent) override {
        progress.push_back(percent);
        GameFactory::updateProgress(percent);
    }
    void allTaskComplete() override {
        complete = true;
        GameFactory::allTaskComplete();
    }

  protected:
    bool cataloguesHaveRecords() override { return catalogues; }
    bool cataloguesAreReading() override { return reading; }
    // Does not forward to the base, so the test gets the frame number in place of a real menu.
    void showMainMenu() override { menuShownOnFrame.push_back(m_director->getTotalFrames()); }

  private:
    engine::Director* m_director;
};

class RecordingTransport : public IBridgeTransport {
  public:
    void sendMessage(const std::string& method, const engine::ValueMap&,
                     const std::string& group) override {
        // The method and its group are joined into one string, so one comparison checks both as
        // well as the order of sending; the values are dropped.
        sent.push_back(method + "@" + group);
    }
    std::vector<std::string> sent;
};

class GameFactoryTest : public StartupFixture {
  protected:
    void SetUp() override {
        StartupFixture::SetUp();
        // Has to be in place before the test body creates a factory. The bridge is given a plain
        // pointer to a member of this fixture.
        NativeBridge::setTransport(&transport);
    }
    RecordingTransport transport;
};

TEST_F(GameFactoryTest, GreetsThePlatformAndKeepsTheLoadStartTime) {
    EXPECT_FALSE(Utility::getboolDefaults("FirstTimeLoad"));
    TestFactory factory(director);
    EXPECT_EQ(transport.sent, (std::vector<std::string>{"removeSplashScreen@ndk-receiver-game",
                                                        "getGameLoadStartTime@ndk-receiver-game"}));
    EXPECT_TRUE(Utility::getboolDefaults("FirstTimeLoad"));

    engine::ValueMap reply;
    reply["gameLoadStartTime"] = engine::Value(1234.5);
    EXPECT_EQ(NativeBridge::deliverCallback("getGameLoadStartTime", reply), 1);
    EXPECT_DOUBLE_EQ(factory.getGameLoadStartTimeValue(), 1234.5);
    // A reply without the member sets the value to 0 and does not keep the earlier 1234.5.
    NativeBridge::deliverCallback("getGameLoadStartTime", {});
    EXPECT_DOUBLE_EQ(factory.getGameLoadStartTimeValue(), 0);
}

TEST_F(GameFactoryTest, WaitsInTwoSecondStepsForTheTableSizes) {
    TestFactory factory(director);
    EXPECT_TRUE(director->getScheduler()->isScheduled(GameFactory::kLoadFailedKey, &factory));
    stepFrames(60);
    // Setting the flag starts nothing by itself, the next check has to find it: after 60 + 59 =
    // 119 frames the total weight is still 0, and frame 120 brings it to 36.
    Utility::isNotified = true;
    // The next check is 2 s after construction: 120 frames at 60 per second.
    stepFrames(59);
    EXPECT_EQ(factory.getLoadingChain().getTotalWeight(), 0);
    stepFrames(1);
    EXPECT_EQ(factory.getLoadingChain().getTotalWeight(), 36);
    EXPECT_FALSE(director->getScheduler()->isScheduled(GameFactory::kLoadFailedKey, &factory));
    stepFrames(11);
    ASSERT_EQ(factory.progress.size(), 9u);
    EXPECT_FLOAT_EQ(factory.progress.back(), 100);
    EXPECT_TRUE(factory.complete);
}

TEST_F(GameFactoryTest, TableSizesAlreadyThereStartTheChainAtOnce) {
    Utility::isNotified = true;
    TestFactory factory(director);
    EXPECT_EQ(factory.getLoadingChain().getTotalWeight(), 36);
    EXPECT_FALSE(director->getScheduler()->isScheduled(GameFactory::kLoadFailedKey, &factory));
}

TEST_F(GameFactoryTest, MainMenuInTheFrameOfTheLastReportWhenCataloguesAreFilled) {
    Utility::isNotified = true;
    TestFactory factory(director);
    factory.catalogues = true;
    stepFrames(12);
    ASSERT_EQ(factory.menuShownOnFrame.size(), 1u);
    EXPECT_EQ(factory.menuShownOnFrame[0], 9u);  // the tenth frame, counted from 0
    // Catalogues that are filled at the first look cost no counted wait.
    EXPECT_EQ(Utility::callCount, 0);
}

// A catalogue still being read on a worker is looked at again in the next frame, not after a
// counted two-second wait.
TEST_F(GameFactoryTest, CataloguesBeingReadAreAwaitedFrameByFrame) {
    Utility::isNotified = true;
    TestFactory factory(director);
    factory.reading = true;
    stepFrames(12);
    EXPECT_TRUE(factory.menuShownOnFrame.empty());
    factory.reading = false;
    factory.catalogues = true;
    stepFrames(1);
    ASSERT_EQ(factory.menuShownOnFrame.size(), 1u);
    // The first 12 steps were frames 0 to 11, so the menu comes in the very next frame.
    EXPECT_EQ(factory.menuShownOnFrame[0], 12u);
    EXPECT_EQ(Utility::callCount, 0);
}

TEST_F(GameFactoryTest, EmptyCataloguesCountAWaitEveryTwoSeconds) {
    Utility::isNotified = true;
    TestFactory factory(director);
    stepFrames(10);
    // The first look at the empty catalogues falls within these ten frames and counts 1. Each
    // further 120 frames add one: 2 after 120 more, then 5 after another 360.
    EXPECT_EQ(Utility::callCount, 1);
    stepFrames(120);
    EXPECT_EQ(Utility::callCount, 2);
    stepFrames(120 * 3);
    EXPECT_EQ(Utility::callCount, 5);
    EXPECT_TRUE(factory.menuShownOnFrame.empty());

    factory.catalogues = true;
    stepFrames(120);
    EXPECT_EQ(factory.menuShownOnFrame.size(), 1u);
    EXPECT_FALSE(director->getScheduler()->isScheduled(GameFactory::kLevelsLoadedKey, &factory));
    stepFrames(240);
    // Once the menu is shown the check is no longer scheduled, so 240 more frames leave the count
    // at 5.
    EXPECT_EQ(Utility::callCount, 5);
}

TEST_F(GameFactoryTest, BackgroundAtOnceForegroundOnTheNextTick) {
    TestFactory factory(director);
    std::vector<std::string> events;
    for (const char* name :
         {GameEvents::kAdsLimitSessionEnded, GameEvents::kAppComesBackground,
          GameEvents::kMoreGamesForegroundNotification, GameEvents::kAppComesForeground}) {
        director->getEventDispatcher()->addCustomEventListener(
            name, [&events, name](engine::EventCustom*) { events.push_back(name); });
    }
    factory.onBackground();
    EXPECT_EQ(events,
              (std::vector<std::string>{"ADS_LIMIT_SESSION_ENDED", "APP_COMES_BACKGROUND"}));
    events.clear();
    factory.onForeground();
    // Coming back is put off to the next tick, so nothing may arrive inside the call itself.
    EXPECT_TRUE(events.empty());
    stepFrames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"MOREGAMES_FOREGROUND_NOTIFICATION",
                                                "APP_COMES_FOREGROUND"}));
    stepFrames(3);
    // Three more frames bring no repeat: the delayed step runs once per onForeground.
    EXPECT_EQ(events.size(), 2u);
}

}  // namespace
