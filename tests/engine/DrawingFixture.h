// A headless director over a small offscreen frame (one design unit per pixel), with a scratch
// resource root that tests fill with generated images, atlases and fonts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ScratchFolder.h"
#include "engine/core/Director.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/ProcessState.h"

class DrawingTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override {
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setSearchPaths({});
        files->setResourceRoot(resources.path());
        view = engine::HeadlessView::create(kWidth, kHeight);
        ASSERT_NE(view, nullptr);
        view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::FIXED_HEIGHT);
        director()->setOpenGLView(view);
        scene = engine::Scene::create();
        director()->runWithScene(scene);
        renderer()->setRecording(true);
    }

    void TearDown() override { tandorix::test::resetEngineState(); }

    static engine::Director* director() { return engine::Director::getInstance(); }
    static engine::Renderer* renderer() { return director()->getRenderer(); }

    // Saves `image` under the resource root and returns its full path.
    std::string writePng(const std::string& name, const engine::Image& image) const {
        std::filesystem::path full = resources / name;
        std::filesystem::create_directories(full.parent_path());
        EXPECT_TRUE(image.savePng(full.string()));
        return full.string();
    }

    // Runs `count` frames on the virtual clock.
    static void step(int count = 1) {
        for (int i = 0; i < count; ++i)
            director()->mainLoop();
    }

    // Frame pixel with y counted from the bottom, like design units.
    engine::Color4B pixel(int x, int yFromBottom) const {
        return view->readPixel(x, kHeight - 1 - yFromBottom);
    }

    ScratchFolder resources;
    engine::HeadlessView* view = nullptr;
    engine::Scene* scene = nullptr;
};

// Colours compare as one readable value in failure messages.
inline std::string rgba(const engine::Color4B& c) {
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", c.r, c.g, c.b, c.a);
    return text;
}
