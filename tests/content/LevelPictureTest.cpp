// The demo levels' pictures as the build composes them: the stamp fills the middle of its
// world's backdrop and sits at its centre, whatever empty canvas the stamp's file has around
// its drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../engine/ScratchFolder.h"
#include "ContentFixture.h"
#include "engine/render/Image.h"

using namespace contenttest;

namespace {

// The part of `picture` that differs clearly from `backdrop`, in pixels (x, y from the top).
struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool empty() const { return maxX < minX; }
};

Box differingBox(const engine::Image& picture, const engine::Image& backdrop) {
    Box box;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const engine::Color4B a = picture.pixelAt(x, y), b = backdrop.pixelAt(x, y);
            const int d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            if (d < 120)
                continue;
            box.minX = std::min(box.minX, x);
            box.maxX = std::max(box.maxX, x);
            box.minY = std::min(box.minY, y);
            box.maxY = std::max(box.maxY, y);
        }
    }
    return box;
}

TEST(LevelPictureTest, EveryStampFillsAndCentresInItsLevelsPicture) {
    rapidjson::Document demo;
    ASSERT_TRUE(readJson(std::string(TANDORIX_SOURCE_DIR) + "/content/demo/worlds.json", demo));
    ScratchFolder folder;
    // The stamp's box in the 1200 x 760 backdrop, at the HD picture's 480 x 304.
    const float boxW = 860 * 0.4f, boxH = 620 * 0.4f;
    int checked = 0;
    for (const auto& world : demo["worlds"].GetArray()) {
        const std::string name = world["name"].GetString();
        const std::string backdropSvg = std::string(TANDORIX_SOURCE_DIR) +
                                        "/content/demo/backdrops/" + world["backdrop"].GetString() +
                                        ".svg";
        const std::string backdropPng = folder / (name + ".png");
        std::string output;
        ASSERT_EQ(runTool("/usr/bin/rsvg-convert",
                          {"-w", "480", "-h", "304", "-o", backdropPng, backdropSvg}, output),
                  0)
            << output;
        const engine::Image backdrop = engine::Image::loadPng(backdropPng);
        ASSERT_FALSE(backdrop.empty());
        for (rapidjson::SizeType n = 0; n < world["levels"].Size(); ++n) {
            SCOPED_TRACE(name + " level " + std::to_string(n));
            const engine::Image picture =
                engine::Image::loadPng(kServerContent + "files/levels/HD/" + name + "/Level_" +
                                       std::to_string(n) + ".png");
            ASSERT_EQ(picture.width, backdrop.width);
            ASSERT_EQ(picture.height, backdrop.height);
            const Box box = differingBox(picture, backdrop);
            ASSERT_FALSE(box.empty());
            const float w = static_cast<float>(box.maxX - box.minX + 1);
            const float h = static_cast<float>(box.maxY - box.minY + 1);
            // Fills its box along at least one side...
            EXPECT_TRUE(w >= 0.6f * boxW || h >= 0.6f * boxH) << w << " x " << h;
            // ...and stands in the middle.
            const float cx = (box.minX + box.maxX + 1) / 2.0f,
                        cy = (box.minY + box.maxY + 1) / 2.0f;
            EXPECT_NEAR(cx, picture.width / 2.0f, 0.12f * boxW);
            EXPECT_NEAR(cy, picture.height / 2.0f, 0.12f * boxH);
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
}

// Each level's picture is vector art drawn into the composed picture as vector, so it is as
// sharp on the HDR board as in SD: no picture names a raster file, and no composed picture
// draws an SVG through <image>, which rasterises it at its own, often tiny, size.
TEST(LevelPictureTest, EveryPictureStaysVectorUpToTheHdrBoard) {
    rapidjson::Document demo;
    ASSERT_TRUE(readJson(std::string(TANDORIX_SOURCE_DIR) + "/content/demo/worlds.json", demo));
    int checked = 0;
    for (const auto& world : demo["worlds"].GetArray()) {
        const std::string name = world["name"].GetString();
        for (rapidjson::SizeType n = 0; n < world["levels"].Size(); ++n) {
            SCOPED_TRACE(name + " level " + std::to_string(n));
            const auto& level = world["levels"][n];
            const std::string picture =
                level.IsString() ? level.GetString() : level["picture"].GetString();
            EXPECT_TRUE(picture.ends_with(".svg")) << picture;
            const std::string composed =
                readText(std::string(TANDORIX_BINARY_DIR) + "/content-work/pictures/" + name + "_" +
                         std::to_string(n) + ".svg");
            ASSERT_FALSE(composed.empty());
            EXPECT_EQ(composed.find("data:image/svg"), std::string::npos);
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
}

}  // namespace
