// Shared set-up for the common module's tests: a fresh writable folder and key-value store, a
// director without a view whose frames the test steps, and a recording stand-in for the
// platform side behind the bridge.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/ScratchFolder.h"
#include "Common/NativeBridge.h"
#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/Localization/LocalizationHandler.h"
#include "CommonModule/MoreApps/InstallationDetectionHandler.h"
#include "CommonModule/MoreApps/MoreAppsHandler.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "tests/support/GameProcessState.h"

namespace commontest {

struct SentMessage {
    std::string method;
    engine::ValueMap parameters;
    std::string receiverGroup;
};

// Records what the game sends; answers direct calls from a connectivity switch.
class FakePlatform : public IBridgeTransport, public IPlatformDirectCalls {
  public:
    void sendMessage(const std::string& method, const engine::ValueMap& parameters,
                     const std::string& receiverGroup) override {
        sent.push_back({method, parameters, receiverGroup});
    }
    Status callVoidMethod(const std::string& classPath, const std::string& method,
                          const std::string&, bool isStatic) override {
        voidCalls.push_back(classPath + "." + method + (isStatic ? " static" : " instance"));
        return Status::OK;
    }
    Status callStaticBooleanMethod(const std::string&, const std::string& method,
                                   const std::string&, bool& result) override {
        if (method != "isConnectedToInternet")
            return Status::METHOD_NOT_FOUND;
        result = connected;
        return Status::OK;
    }
    // The messages of one method, in order.
    std::vector<SentMessage> messages(const std::string& method) const {
        std::vector<SentMessage> found;
        for (const auto& message : sent) {
            if (message.method == method)
                found.push_back(message);
        }
        return found;
    }

    bool connected = true;
    std::vector<SentMessage> sent;
    std::vector<std::string> voidCalls;
};

struct CommonModuleFixture : ::testing::Test {
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        tandorix::test::resetGameState();
        engine::UserDefault::setDatabasePath(folder / "UserDefault.sqlite");
        engine::FileUtils::getInstance()->setWritablePath(folder / "w/");
        NativeBridge::setTransport(&platform);
        NativeBridge::setDirectCalls(&platform);
        director = engine::Director::getInstance();
        director->runWithScene(engine::Scene::create());
    }
    void TearDown() override { tandorix::test::resetGameState(); }
    // Runs whole frames of the director (scheduler, actions, autorelease pool).
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            director->mainLoop(kFrame);
    }
    static engine::ValueMap map(
        std::initializer_list<std::pair<const std::string, engine::Value>> members) {
        return engine::ValueMap(members);
    }

    ScratchFolder folder;
    FakePlatform platform;
    engine::Director* director = nullptr;
};

}  // namespace commontest
