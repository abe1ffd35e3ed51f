// StartupFixture: a director on a headless view of a chosen frame size, a fresh writable
// folder with its own key-value store, and the game's process-wide state reset, for the
// start-up and platform tests. Frames are stepped on the virtual clock (60 per second).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Common/NativeBridge.h"
#include "Common/Utility.h"
#include "engine/core/Director.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/GameProcessState.h"

class StartupFixture : public ::testing::Test {
  protected:
    void startDirector(int frameWidth, int frameHeight = 720) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tandorix-startup-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        writable = pattern + "/";
        tandorix::test::resetGameState();
        engine::FileUtils::getInstance()->setWritablePath(writable);
        engine::UserDefault::setDatabasePath(writable + "UserDefault.sqlite");
        director = engine::Director::getInstance();
        view = engine::HeadlessView::create(frameWidth, frameHeight);
        ASSERT_NE(view, nullptr);
        director->setOpenGLView(view);
        director->setAnimationInterval(1.0 / 60);
    }

    void SetUp() override { startDirector(1280); }

    void TearDown() override {
        tandorix::test::resetGameState();
        std::error_code ec;
        if (!writable.empty())
            std::filesystem::remove_all(writable, ec);
    }

    // Starts anew with another frame size, keeping the writable folder and store.
    void restartDirector(int frameWidth, int frameHeight = 720) {
        view = engine::HeadlessView::create(frameWidth, frameHeight);
        ASSERT_NE(view, nullptr);
        engine::EngineConfig config;
        config.resourceRoot = engine::FileUtils::getInstance()->getResourceRoot();
        config.writablePath = engine::FileUtils::getInstance()->getWritablePath();
        config.view = view;
        tandorix::test::restartEngine(config);
        director = engine::Director::getInstance();
        director->setAnimationInterval(1.0 / 60);
    }

    void stepFrames(int count) {
        for (int i = 0; i < count; ++i)
            director->mainLoop();
    }

    engine::Director* director = nullptr;
    engine::HeadlessView* view = nullptr;
    std::string writable;
};
