// The renderer phones use: the game in a real window drawn by SDL's OpenGL ES 2 renderer (Mesa's
// software GL under Xvfb here) must look like the same run drawn by SDL's software renderer, scene
// by scene. Both runs use the fixed frame clock, so the same frame shows the same moment.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "engine/render/Image.h"

namespace fs = std::filesystem;

namespace {

struct Difference {
    double meanPerChannel = 0;  // mean absolute difference of R, G and B, 0-255
    double shareOff = 0;        // share of pixels whose largest channel difference exceeds 64
};

Difference compare(const engine::Image& a, const engine::Image& b) {
    Difference d;
    const size_t pixels = static_cast<size_t>(a.width) * a.height;
    uint64_t sum = 0;
    size_t off = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            const int delta = std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c]));
            sum += delta;
            largest = std::max(largest, delta);
        }
        off += largest > 64;
    }
    d.meanPerChannel = double(sum) / (3.0 * pixels);
    d.shareOff = double(off) / pixels;
    return d;
}

struct Shot {
    const char* scene;
    int frame;  // a frame of the offline run at which the scene is on screen
    // Empty: the autoplayed run; else a tap (design point and frame, as --tap takes it) instead.
    const char* tap = "";
};

// Tolerances: the two rasterisers differ in texture filtering and in how they round edges of
// rotated or scaled quads, never in what is drawn where.
constexpr double kMeanLimit = 3.0;
constexpr double kShareLimit = 0.03;

class Gles2RendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run it under xvfb-run (CTest does)";
        char pattern[] = "/tmp/tandorix-gles2-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
    }
    void TearDown() override {
        if (!work.empty() && !HasFailure())
            fs::remove_all(work);
    }

    // Runs the game in a window with one SDL render driver up to `frame` and returns its shot;
    // `driverUsed` is the renderer the window really got.
    engine::Image run(const std::string& driver, const Shot& shot, std::string& driverUsed) {
        const std::string tag = std::string(shot.scene) + "-" + driver;
        const std::string png = (work / (tag + ".png")).string();
        setenv("SDL_RENDER_DRIVER", driver.c_str(), 1);
        std::vector<std::string> args = {"--window",
                                         "1280x720",
                                         "--offline",
                                         "--no-real-time",
                                         "--trace",
                                         "--seed",
                                         "3",
                                         "--frames",
                                         std::to_string(shot.frame),
                                         "--data-dir",
                                         (work / ("data-" + tag)).string(),
                                         "--resources",
                                         std::string(TANDORIX_BINARY_DIR) + "/assets",
                                         "--screenshot",
                                         png};
        if (*shot.tap) {
            args.push_back("--tap");
            args.push_back(shot.tap);
        } else {
            args.push_back("--autoplay");
        }
        GameProcess game(args);
        unsetenv("SDL_RENDER_DRIVER");
        game.waitForLine("window drawn by SDL's", std::chrono::seconds(300));
        const std::string& output = game.output();
        const size_t at = output.find("window drawn by SDL's ");
        if (at != std::string::npos) {
            const size_t from = at + std::string("window drawn by SDL's ").size();
            driverUsed = output.substr(from, output.find(' ', from) - from);
        }
        EXPECT_EQ(game.waitForExit(std::chrono::seconds(300)), 0) << tag << ":\n" << output;
        return engine::Image::loadPng(png);
    }

    fs::path work;
};

TEST_F(Gles2RendererTest, EverySceneLooksLikeTheSoftwareRenderersDrawing) {
    const Shot shots[] = {{"loading", 90},
                          {"main-menu", 150},
                          {"level-selection", 175},
                          {"puzzle", 320},
                          {"celebration", 450},
                          // the lock's place on the main menu, tapped: the parental gate
                          {"parental-gate", 260, "133,1037@200"}};
    for (const Shot& shot : shots) {
        std::string gles2Driver, softwareDriver;
        const engine::Image gles2 = run("opengles2", shot, gles2Driver);
        if (gles2Driver != "opengles2")
            GTEST_SKIP() << "SDL could not create its OpenGL ES 2 renderer here (got '"
                         << gles2Driver << "'); install Mesa's GL (libgl1-mesa-dri, libgles2)";
        const engine::Image software = run("software", shot, softwareDriver);
        ASSERT_EQ(softwareDriver, "software");
        ASSERT_FALSE(gles2.empty()) << shot.scene;
        ASSERT_FALSE(software.empty()) << shot.scene;
        ASSERT_EQ(gles2.width, software.width);
        ASSERT_EQ(gles2.height, software.height);
        const Difference d = compare(gles2, software);
        std::printf("gles2 vs software, %s: mean %.2f per channel, %.3f %% of pixels off\n",
                    shot.scene, d.meanPerChannel, d.shareOff * 100);
        EXPECT_LE(d.meanPerChannel, kMeanLimit) << shot.scene << " (shots in " << work << ")";
        EXPECT_LE(d.shareOff, kShareLimit) << shot.scene << " (shots in " << work << ")";
    }
}

}  // namespace
