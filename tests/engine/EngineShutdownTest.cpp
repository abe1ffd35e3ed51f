// The engine's shutdown order: queued jobs of both pools still run, every result handed back
// lands while the scene still exists, and nothing posted runs afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/network/HttpClient.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "tests/support/ProcessState.h"

namespace {

using engine::Engine;
using engine::WorkerPool;

// Holds a pool's threads until `pool` stops taking jobs, so later posts wait in its queue.
void holdUntilShutdown(WorkerPool& pool, int threads, std::vector<std::thread>& openers) {
    auto gate = std::make_shared<std::atomic<bool>>(false);
    for (int i = 0; i < threads; ++i) {
        pool.post([gate] {
            while (!gate->load()) {
                std::this_thread::yield();
            }
        });
    }
    openers.emplace_back([gate, &pool] {
        while (pool.isAccepting()) {
            std::this_thread::yield();
        }
        gate->store(true);
    });
}

class EngineShutdownTest : public ::testing::Test {
  protected:
    void SetUp() override { tandorix::test::resetEngineState(); }
    void TearDown() override { tandorix::test::resetEngineState(); }
};

TEST_F(EngineShutdownTest, QueuedWorkFinishesAndResultsLandBeforeTheSceneGoes) {
    Engine* engine = Engine::getInstance();
    engine::Director::getInstance()->runWithScene(engine::Scene::create());
    std::vector<std::thread> openers;
    holdUntilShutdown(engine->orderedWorker(), 1, openers);
    holdUntilShutdown(engine->fileWorkers(), 4, openers);

    std::vector<std::string> landed;  // main thread only
    auto handBack = [&landed](std::string name) {
        Engine::postToMainThread([name, &landed] {
            const bool sceneAlive = engine::Director::getInstance()->getRunningScene();
            landed.push_back(name + (sceneAlive ? " with scene" : " too late"));
        });
    };
    for (int i = 0; i < 3; ++i) {
        engine->orderedWorker().post([i, handBack] { handBack(std::to_string(i)); });
    }
    engine->fileWorkers().post([handBack] { handBack("file"); });

    Engine::stop();
    for (auto& opener : openers) {
        opener.join();
    }
    // The ordered jobs in the order posted; the file job on its own thread, at any point.
    EXPECT_EQ(std::count(landed.begin(), landed.end(), "file with scene"), 1);
    landed.erase(std::remove(landed.begin(), landed.end(), "file with scene"), landed.end());
    EXPECT_EQ(landed, (std::vector<std::string>{"0 with scene", "1 with scene", "2 with scene"}));
    EXPECT_FALSE(Engine::isRunning());
    EXPECT_FALSE(Engine::postToMainThread([&] { landed.push_back("after"); }));
    EXPECT_EQ(landed.size(), 3u);
}

// Outside a started engine nothing makes itself: every service answers nullptr, and a later
// start is a first start again.
TEST_F(EngineShutdownTest, NothingIsMadeOutsideAStartedEngine) {
    Engine::stop();
    EXPECT_FALSE(Engine::isRunning());
    EXPECT_EQ(Engine::getInstance(), nullptr);
    EXPECT_EQ(engine::Director::getInstance(), nullptr);
    EXPECT_EQ(engine::Director::ifRunning(), nullptr);
    EXPECT_EQ(engine::FileUtils::getInstance(), nullptr);
    EXPECT_EQ(engine::UserDefault::getInstance(), nullptr);
    EXPECT_EQ(engine::HttpClient::getInstance(), nullptr);
    EXPECT_EQ(engine::TextureCache::getInstance(), nullptr);
    EXPECT_EQ(engine::SpriteFrameCache::getInstance(), nullptr);
    EXPECT_EQ(engine::AudioEngine::getInstance(), nullptr);
    EXPECT_FALSE(Engine::postToMainThread([] {}));
    Engine::stop();  // again: nothing to stop

    ASSERT_TRUE(Engine::start());
    EXPECT_FALSE(Engine::start());  // one engine at a time
    EXPECT_NE(engine::Director::getInstance(), nullptr);
    EXPECT_NE(engine::UserDefault::getInstance(), nullptr);
    EXPECT_EQ(engine::Director::getInstance()->getTotalFrames(), 0u);
}

// Two threads stopping at once (an activity's destroy racing a Java thread's stop): both
// return, the engine stops once.
TEST_F(EngineShutdownTest, TwoStopsAtOnceAreSafe) {
    bool ran = false;
    Engine::getInstance()->fileWorkers().post(
        [&] { Engine::postToMainThread([&] { ran = true; }); });
    std::thread other([] { Engine::stop(); });
    Engine::stop();
    other.join();
    EXPECT_TRUE(ran);  // the stop that ran still delivered the job's result
    EXPECT_FALSE(Engine::isRunning());
    EXPECT_TRUE(Engine::start());
}

}  // namespace
