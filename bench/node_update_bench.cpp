// Cost of one frame (scheduler, actions, scene walk) for a scene of 2,000 nodes that each run
// RepeatForever(Sequence(ScaleTo, ScaleTo)). One iteration is one frame, reported in
// microseconds.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "bench/BenchmarkMain.h"
#include "engine/base/Ref.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"

namespace {

using namespace engine;

constexpr int kNodes = 2000;
constexpr float kFrame = 1.0f / 60;

template <typename MakeNode>
void runFrames(benchmark::State& state, MakeNode makeNode) {
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    for (int i = 0; i < kNodes; ++i) {
        Node* node = makeNode();
        node->setPosition(static_cast<float>(i % 50) * 20, static_cast<float>(i / 50) * 20);
        node->runAction(RepeatForever::create(
            Sequence::create(ScaleTo::create(0.5f + static_cast<float>(i % 7) * 0.1f, 1.5f),
                             ScaleTo::create(0.5f, 1.0f))));
        scene->addChild(node);
    }
    director->mainLoop(kFrame);  // drains the pool of the nodes' creation references
    for (auto _ : state)
        director->mainLoop(kFrame);
    state.counters["nodes"] = kNodes;
    restartEngine();
}

// Plain nodes: actions plus the transform walk.
void BM_FrameOfScalingNodes(benchmark::State& state) {
    runFrames(state, [] { return Node::create(); });
}
BENCHMARK(BM_FrameOfScalingNodes)->Unit(benchmark::kMicrosecond);

// Solid-colour layers: the same, plus building each node's quad for the renderer (no view, so
// nothing is rasterised).
void BM_FrameOfScalingColourQuads(benchmark::State& state) {
    runFrames(state, [] { return LayerColor::create(Color4B(200, 80, 80, 255), 16, 16); });
}
BENCHMARK(BM_FrameOfScalingColourQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

TANDORIX_BENCHMARK_MAIN()
