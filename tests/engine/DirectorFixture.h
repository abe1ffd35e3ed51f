// A director without a view, a running scene, and frames stepped at a fixed 1/60 s, for engine
// tests that need nodes in a live tree.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "tests/support/ProcessState.h"

namespace enginetest {

struct DirectorFixture : ::testing::Test {
    static constexpr float kFrame = 1.0f / 60;
    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
    int frame = 0;

    void SetUp() override {
        director = engine::Director::getInstance();
        scene = engine::Scene::create();
        director->runWithScene(scene);
    }
    void TearDown() override { tandorix::test::resetEngineState(); }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            ++frame;
            director->mainLoop(kFrame);
        }
    }
    // A node of the given rectangle (in its parent's space) under `parent`.
    engine::Node* box(const char* name, const engine::Rect& rect, engine::Node* parent, int z = 0) {
        engine::Node* node = engine::Node::create();
        node->setName(name);
        node->setPosition(rect.origin);
        node->setContentSize(rect.size);
        parent->addChild(node, z);
        return node;
    }
};

}  // namespace enginetest
