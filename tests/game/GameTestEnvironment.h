// A fresh writable folder, resource root and store for game tests, and a scheduler to step.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "Levels/LevelHandler.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GameProcessState.h"

class GameTestEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the unique name into this array, so it must be modifiable and not a
        // string literal.
        char pattern[] = "/tmp/tandorix-game-XXXXXX";
        root = mkdtemp(pattern);
        // The trailing slashes matter, because tests build paths by plain concatenation.
        writable = root + "/data/";
        resources = root + "/res/";
        std::filesystem::create_directories(writable);
        std::filesystem::create_directories(resources);
        // State left by an earlier test is cleared first, so that the paths set below are not
        // undone by the reset.
        tandorix::test::resetGameState();
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(resources);
        files->setWritablePath(writable);
        files->setSearchPaths({});
        // The store lies inside the test's own folder and is removed together with it.
        engine::UserDefault::setDatabasePath(writable + "UserDefault.sqlite");
    }

    void TearDown() override {
        // The game state is reset before its files are deleted.
        tandorix::test::resetGameState();
        std::filesystem::remove_all(root);
    }

    // Runs the scheduler for `seconds` of 60 Hz frames.
    void stepSeconds(double seconds) {
        // Adding 0.5 rounds to the nearest frame: 2 seconds give 120, and 0.01 gives 1 instead of
        // 0.
        const int frames = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < frames; ++i) {
            engine::Director::getInstance()->getScheduler()->update(1.0f / 60);
        }
    }

    // Creates missing folders and replaces an existing file. Binary mode keeps the bytes as given.
    static void writeFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // A file that cannot be opened reads as an empty string.
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Builds a zip with python3's zipfile: `entries` is Python source for a list of
    // (name, bytes-or-None-for-a-link-target...) written by the snippet in `body`.
    static void makeZip(const std::string& path, const std::string& body) {
        const std::string script = root_script(path, body);
        std::string output;
        // A failed assertion leaves only this function; the calling test carries on.
        ASSERT_EQ(testsupport::runToExit({"python3", "-c", script}, &output), 0)
            << script << output;
    }

    std::string root;
    std::string writable;
    std::string resources;

  private:
    // The body runs between opening and closing the archive and adds its entries through `z`.
    static std::string root_script(const std::string& path, const std::string& body) {
        return "import zipfile\nz = zipfile.ZipFile(\"" + path +
               "\", \"w\", zipfile.ZIP_DEFLATED)\n" + body + "\nz.close()\n";
    }
};
