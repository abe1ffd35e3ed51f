// The level selection checks every level's layout and scatter positions each time it is built;
// this measures that check alone and the whole build of a world's page view, on the packaged
// demo content (build/assets), headless at the medium asset class.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "Common/ResolutionSelector.h"
#include "Common/UpdateVersion.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelHandler.h"
#include "Puzzle/LevelContent.h"
#include "Scenes/LevelSectionScene.h"
#include "bench/BenchmarkMain.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/HeadlessView.h"

namespace {

// Both benchmarks call this first, so either can run alone under a filter. The static flag makes
// the set-up happen once per process, and the second caller reuses the same director, view and
// catalogues. A failed attempt leaves the flag false, so the next call looks for the assets again.
bool setUpGame() {
    static bool ready = false;
    if (ready)
        return true;
    const std::string assets = std::string(TANDORIX_BINARY_DIR) + "/assets/";
    // Checked before any engine singleton is touched, so a missing build leaves nothing half set
    // up.
    if (!std::filesystem::exists(assets + "LevelsData.json"))
        return false;
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(assets);
    const std::string data =
        (std::filesystem::temp_directory_path() / "tandorix-bench-data/").string();
    std::filesystem::create_directories(data);
    files->setWritablePath(data);
    engine::Director* director = engine::Director::getInstance();
    // The view comes before the resolution choice and the sprite frames, and the local config
    // before the catalogues that need its table sizes.
    director->setOpenGLView(engine::HeadlessView::create(1024, 576));
    ResolutionSelector::setResolution();
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("HUD-0.plist");
    UpdateVersion::getInstance()->loadlocalconfig();  // the table sizes the catalogues need
    LevelHandler* levels = LevelHandler::getInstance();
    levels->setLevelCatalogue(
        LevelDownloaderHandler::create("LevelsData.json", "LEVELS", "http://127.0.0.1:9/"));
    levels->setWorldCatalogue(
        LevelDownloaderHandler::create("WorldsData.json", "WORLDS", "http://127.0.0.1:9/"));
    ready = true;
    return true;
}

void BM_LevelContentCheck(benchmark::State& state) {
    if (!setUpGame()) {
        state.SkipWithError("build the assets target first");
        return;
    }
    // Set-up stays outside the loop, so its file loading is not in the figure.
    for (auto _ : state)
        benchmark::DoNotOptimize(LevelContent::findProblem(0, 0));
}
BENCHMARK(BM_LevelContentCheck)->Unit(benchmark::kMicrosecond);

void BM_LevelSelectionBuild(benchmark::State& state) {
    if (!setUpGame()) {
        state.SkipWithError("build the assets target first");
        return;
    }
    std::size_t buttons = 0;
    for (auto _ : state) {
        auto* scene = static_cast<LevelSectionScene*>(LevelSectionScene::createScene());
        // Read before the pool is cleared, since clearing may free the scene. Each round
        // overwrites the count, so the counter shows one build's buttons and not a sum.
        buttons = scene->getLevelButtons().size();
        // Inside the timed loop, so the figure includes releasing what the pool holds; without it
        // those objects would pile up from round to round.
        engine::AutoreleasePool::getInstance().clear();
    }
    state.counters["levels"] = static_cast<double>(buttons);
}
BENCHMARK(BM_LevelSelectionBuild)->Unit(benchmark::kMillisecond);

}  // namespace

TANDORIX_BENCHMARK_MAIN()
