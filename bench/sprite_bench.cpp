// Drawing 1,000 and 5,000 moving sprites of one sheet at 1280x720, through the engine and
// through SDL directly, split where the work leaves the engine:
//   BM_EngineToHandOff       update (every sprite's setPosition) + transform + batch, up to
//                            the batches a backend is handed; CPU time of all of it
//   BM_EngineSoftwareToHandOff  the same plus the software adapter, up to its SDL calls
//   BM_EngineFrame           whole director frames on the headless software renderer
//   BM_PlainSdlCopyQueue     a plain SDL program's SDL_RenderCopyF calls into SDL's queue for
//                            the same sprites, sheet and places: thread CPU time of the calls
//                            alone, as the two cases above count ours. The raster after them
//                            is not timed and is clipped to one pixel, so a round stays short
//   BM_PlainSdlCopies        the same with the raster (SDL_RenderFlush), all of it timed
//   BM_PlainSdlGeometry      the same quads as one SDL_RenderGeometry call
//   BM_FullScreenBackground  one opaque full-screen picture (2048x1152 art, as the game's
//                            backgrounds) drawn by director frames at 720p and 1080p
// Places are worked out ahead for every case, so no case times the benchmark's own sines.
// Each reports ns_per_sprite in CPU time (or the frame time). Medians on one pinned core:
//   taskset -c 3 build/bench/sprite_bench --benchmark_repetitions=15
//       --benchmark_report_aggregates_only=true    (one command line)
// Rounds run a fifth of a second of timed work each (--benchmark_min_time changes it); the
// whole 15-round run takes a minute or two. SDL's own signal handlers are off, so SIGINT and
// SIGTERM end a run at once.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchmarkMain.h"
#include "engine/core/Director.h"
#include "engine/render/Image.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/Renderer.h"
#include "engine/render/SoftwareGeometry.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/HeadlessView.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kCell = 32;  // sprite frames are 32x32 cells of a 256x256 sheet
constexpr int kCellsPerRow = 8;

// A sheet of 64 differently coloured cells with soft (partly transparent) corners, so the
// blending work is real.
engine::Image sheet() {
    engine::Image image = engine::Image::blank(kCell * kCellsPerRow, kCell * kCellsPerRow);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int cell = (y / kCell) * kCellsPerRow + x / kCell;
            const int dx = x % kCell - kCell / 2, dy = y % kCell - kCell / 2;
            const int alpha = dx * dx + dy * dy < kCell * kCell / 4 ? 255 : 96;
            image.setPixel(x, y,
                           engine::Color4B(static_cast<uint8_t>(cell * 4),
                                           static_cast<uint8_t>(255 - cell * 3),
                                           static_cast<uint8_t>((cell * 37) % 256),
                                           static_cast<uint8_t>(alpha)));
        }
    }
    return image;
}

// A background as the game's: design size, every pixel opaque.
engine::Image background() {
    engine::Image image = engine::Image::blank(2048, 1152);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.setPixel(x, y,
                           engine::Color4B(static_cast<uint8_t>(x / 8), static_cast<uint8_t>(y / 5),
                                           static_cast<uint8_t>((x + y) / 13), 255));
        }
    }
    return image;
}

// Where sprite i is in frame f: circling around its own home point.
void placeOf(int i, uint64_t frame, float& x, float& y) {
    const float homeX = static_cast<float>((i * 97) % kWidth);
    const float homeY = static_cast<float>((i * 61) % kHeight);
    const float angle = static_cast<float>(frame) * 0.05f + static_cast<float>(i);
    x = homeX + 20 * std::cos(angle);
    y = homeY + 20 * std::sin(angle);
}

constexpr uint64_t kFrames = 64;  // the frames the places repeat after

// Every sprite's place in each of kFrames frames, frame by frame.
const std::vector<engine::Vec2>& placesFor(int count) {
    static std::vector<engine::Vec2> places;
    static int madeFor = -1;
    if (madeFor != count) {
        places.clear();
        for (uint64_t frame = 0; frame < kFrames; ++frame) {
            for (int i = 0; i < count; ++i) {
                float x, y;
                placeOf(i, frame, x, y);
                places.emplace_back(x, y);
            }
        }
        madeFor = count;
    }
    return places;
}

const engine::Vec2* placesOfFrame(int count, uint64_t frame) {
    return &placesFor(count)[(frame % kFrames) * static_cast<std::size_t>(count)];
}

std::string folder() {
    static std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sprite-bench-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        std::string dir = made ? std::string(made) + "/" : std::string("./");
        sheet().savePng(dir + "sheet.png");
        background().savePng(dir + "background.png");
        return dir;
    }();
    return path;
}

// CPU time of this thread, as the other benchmarks count it.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void perSprite(benchmark::State& state, int count) {
    state.counters["ns_per_sprite"] = benchmark::Counter(
        static_cast<double>(count) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A director over a headless view with `count` sprites of the sheet in its scene.
struct SpriteScene {
    engine::Director* director = nullptr;
    engine::HeadlessView* view = nullptr;
    engine::Scene* scene = nullptr;
    std::vector<engine::Sprite*> sprites;

    explicit SpriteScene(int count) {
        engine::FileUtils::getInstance()->setResourceRoot(folder());
        director = engine::Director::getInstance();
        view = engine::HeadlessView::create(kWidth, kHeight);
        view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::FIXED_HEIGHT);
        director->setOpenGLView(view);
        scene = engine::Scene::create();
        director->runWithScene(scene);
        engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage("sheet.png");
        for (int i = 0; i < count; ++i) {
            const int cell = i % (kCellsPerRow * kCellsPerRow);
            engine::Rect rect(static_cast<float>((cell % kCellsPerRow) * kCell),
                              static_cast<float>((cell / kCellsPerRow) * kCell), kCell, kCell);
            engine::Sprite* sprite = engine::Sprite::createWithTexture(texture, rect);
            scene->addChild(sprite);
            sprites.push_back(sprite);
        }
        placesFor(count);
        director->mainLoop();  // the first frame sorts and settles everything
    }
    ~SpriteScene() { restartEngine(); }
    SpriteScene(const SpriteScene&) = delete;
    SpriteScene& operator=(const SpriteScene&) = delete;

    // The update: every sprite moves.
    void move(uint64_t frame) {
        const engine::Vec2* at = placesOfFrame(static_cast<int>(sprites.size()), frame);
        for (std::size_t i = 0; i < sprites.size(); ++i)
            sprites[i]->setPosition(at[i]);
    }
};

// Takes the batches and drops them: the hand-off itself.
class HandOffBackend : public engine::RenderBackend {
  public:
    void beginFrame(const engine::Color4B&) override {}
    void endFrame() override {}
    void draw(const engine::DrawBatch& batch) override {
        vertices += batch.vertexCount;
        benchmark::DoNotOptimize(batch.vertices);
    }
    void setClip(const engine::PixelRect*) override {}
    bool beginRenderTarget(engine::Texture2D*, const engine::Color4B&) override { return false; }
    void endRenderTarget() override {}
    std::size_t vertices = 0;
};

// The software adapter's output, dropped where SDL would be called.
class HandOffCanvas : public engine::SoftwareCanvas {
  public:
    void beginBatch(engine::Texture2D*, bool) override {}
    void endBatch() override {}
    void copy(const engine::TexelRect& source, const engine::PixelBox& box, double, bool,
              const engine::Color4B&) override {
        ++copies;
        benchmark::DoNotOptimize(source);
        benchmark::DoNotOptimize(box);
    }
    void fill(const engine::PixelBox&, const engine::Color4B&) override {}
    void triangles(const engine::BatchVertex*, std::size_t count) override { others += count; }
    bool takeStatus() override { return true; }
    std::size_t copies = 0;
    std::size_t others = 0;
};

class SoftwareHandOffBackend : public HandOffBackend {
  public:
    SoftwareHandOffBackend() : geometry(canvas) { geometry.setTargetSize(kWidth, kHeight); }
    void draw(const engine::DrawBatch& batch) override { geometry.draw(batch); }
    HandOffCanvas canvas;
    engine::SoftwareGeometry geometry;
};

// One frame up to the hand-off; a function of its own so that an instruction count
// (valgrind --tool=callgrind --toggle-collect='*frameToHandOff*') takes exactly this.
[[gnu::noinline]] void frameToHandOff(SpriteScene& world, engine::Renderer& renderer,
                                      engine::RenderBackend& backend,
                                      const engine::PixelMapping& mapping, uint64_t frame) {
    world.move(frame);
    renderer.beginFrame(&backend, mapping);
    world.scene->visit(&renderer, engine::AffineTransform::IDENTITY);
    renderer.endFrame();
}

template <typename Backend>
void engineToHandOff(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    SpriteScene world(count);
    Backend backend;
    engine::Renderer renderer;
    const engine::PixelMapping mapping = world.view->getPixelMapping();
    uint64_t frame = 0;
    for (auto _ : state)
        frameToHandOff(world, renderer, backend, mapping, frame++);
    perSprite(state, count);
}

void BM_EngineToHandOff(benchmark::State& state) {
    engineToHandOff<HandOffBackend>(state);
}

void BM_EngineSoftwareToHandOff(benchmark::State& state) {
    engineToHandOff<SoftwareHandOffBackend>(state);
}

void BM_EngineFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    SpriteScene world(count);
    uint64_t frame = 0;
    for (auto _ : state) {
        world.move(frame++);
        world.director->mainLoop();
    }
    perSprite(state, count);
    if (world.director->getRenderer()->getDrawCallCount() != 1)
        state.SkipWithError("the sprites did not make one batch");
}

// The same frame drawn by SDL calls alone.
struct PlainSdl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    // Queued: a software renderer of a hidden window of SDL's dummy video driver, which
    // queues each copy until the flush (a renderer made on a surface draws every copy at once),
    // so the time of the copy calls alone is SDL's own cost per sprite up to its raster.
    explicit PlainSdl(bool queued = false) {
        if (queued) {
            SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
            SDL_InitSubSystem(SDL_INIT_VIDEO);
            window = SDL_CreateWindow("sprite_bench", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
            renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        } else {
            surface =
                SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
            renderer = SDL_CreateSoftwareRenderer(surface);
        }
        engine::Image image = sheet();
        SDL_Surface* pixels =
            SDL_CreateRGBSurfaceWithFormatFrom(image.rgba.data(), image.width, image.height, 32,
                                               image.width * 4, SDL_PIXELFORMAT_RGBA32);
        texture = SDL_CreateTextureFromSurface(renderer, pixels);
        SDL_FreeSurface(pixels);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    ~PlainSdl() {
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_FreeSurface(surface);
        if (window)
            SDL_DestroyWindow(window);
    }
    PlainSdl(const PlainSdl&) = delete;
    PlainSdl& operator=(const PlainSdl&) = delete;
    void clear() const {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    // A plain program keeps each sprite's source rectangle, as our sprites keep theirs.
    void keepSources(int count) {
        sources.clear();
        for (int i = 0; i < count; ++i) {
            const int cell = i % (kCellsPerRow * kCellsPerRow);
            sources.push_back(SDL_Rect{(cell % kCellsPerRow) * kCell, (cell / kCellsPerRow) * kCell,
                                       kCell, kCell});
        }
        placesFor(count);
    }
    // Its own function for the same instruction count as frameToHandOff.
    [[gnu::noinline]] void queueCopies(uint64_t frame) const {
        const int count = static_cast<int>(sources.size());
        const engine::Vec2* at = placesOfFrame(count, frame);
        for (int i = 0; i < count; ++i) {
            const SDL_FRect dst{at[i].x - kCell / 2.0f,
                                static_cast<float>(kHeight) - at[i].y - kCell / 2.0f, kCell, kCell};
            SDL_RenderCopyF(renderer, texture, &sources[static_cast<std::size_t>(i)], &dst);
        }
    }
    std::vector<SDL_Rect> sources;
};

void BM_PlainSdlCopyQueue(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    PlainSdl sdl(true);
    sdl.keepSources(count);
    // SDL queues a copy whenever it meets the viewport and clips only when it draws, so the
    // one-pixel clip leaves the timed calls as they are and makes the untimed raster short.
    const SDL_Rect onePixel{0, 0, 1, 1};
    SDL_RenderSetClipRect(sdl.renderer, &onePixel);
    uint64_t frame = 0;
    for (auto _ : state) {
        sdl.clear();
        const double start = threadSeconds();
        sdl.queueCopies(frame++);
        state.SetIterationTime(threadSeconds() - start);
        SDL_RenderFlush(sdl.renderer);
    }
    perSprite(state, count);
}

void BM_PlainSdlCopies(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    PlainSdl sdl;
    sdl.keepSources(count);
    uint64_t frame = 0;
    for (auto _ : state) {
        sdl.clear();
        sdl.queueCopies(frame++);
        SDL_RenderFlush(sdl.renderer);
    }
    perSprite(state, count);
}

void BM_PlainSdlGeometry(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    PlainSdl sdl;
    std::vector<SDL_Vertex> vertices(static_cast<std::size_t>(count) * 4);
    std::vector<int> indices;
    for (int i = 0; i < count; ++i) {
        for (int k : {0, 1, 2, 0, 2, 3})
            indices.push_back(i * 4 + k);
    }
    const float side = static_cast<float>(kCell * kCellsPerRow);
    uint64_t frame = 0;
    for (auto _ : state) {
        sdl.clear();
        const engine::Vec2* at = placesOfFrame(count, frame);
        for (int i = 0; i < count; ++i) {
            const float x = at[i].x, y = at[i].y;
            const int cell = i % (kCellsPerRow * kCellsPerRow);
            const float sx = static_cast<float>((cell % kCellsPerRow) * kCell);
            const float sy = static_cast<float>((cell / kCellsPerRow) * kCell);
            const float left = x - kCell / 2.0f,
                        top = static_cast<float>(kHeight) - y - kCell / 2.0f;
            const float u0 = sx / side, u1 = (sx + kCell) / side;
            const float v0 = sy / side, v1 = (sy + kCell) / side;
            SDL_Vertex* v = &vertices[static_cast<std::size_t>(i) * 4];
            const SDL_Color white{255, 255, 255, 255};
            v[0] = {{left, top + kCell}, white, {u0, v1}};
            v[1] = {{left + kCell, top + kCell}, white, {u1, v1}};
            v[2] = {{left + kCell, top}, white, {u1, v0}};
            v[3] = {{left, top}, white, {u0, v0}};
        }
        SDL_RenderGeometry(sdl.renderer, sdl.texture, vertices.data(),
                           static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
        SDL_RenderFlush(sdl.renderer);
        ++frame;
    }
    perSprite(state, count);
}

// Frames of a scene that shows only a full-screen background, as a loading frame does.
void BM_FullScreenBackground(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int width = height * 16 / 9;
    engine::FileUtils::getInstance()->setResourceRoot(folder());
    engine::Director* director = engine::Director::getInstance();
    engine::HeadlessView* view = engine::HeadlessView::create(width, height);
    view->setDesignResolutionSize(2048, 1152, engine::ResolutionPolicy::FIXED_HEIGHT);
    director->setOpenGLView(view);
    engine::Scene* scene = engine::Scene::create();
    director->runWithScene(scene);
    engine::Sprite* art = engine::Sprite::create("background.png");
    art->setPosition(1024, 576);
    scene->addChild(art);
    for (auto _ : state)
        director->mainLoop();
    restartEngine();
}

}  // namespace

BENCHMARK(BM_EngineToHandOff)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSoftwareToHandOff)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFrame)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSdlCopyQueue)
    ->Arg(1000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSdlCopies)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSdlGeometry)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullScreenBackground)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Before anything starts SDL: its handlers would turn SIGINT and SIGTERM into quit events
    // that no benchmark reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A fifth of a second of timed work per round (thousands of frames for the per-sprite
    // cases, tens for whole frames) unless the command line asks otherwise; set here rather
    // than per case, so the cases keep their names.
    std::vector<char*> args(argv, argv + argc);
    std::string minTime = "--benchmark_min_time=0.2";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string(argv[i]).rfind("--benchmark_min_time", 0) == 0;
    if (!given)
        args.insert(args.begin() + 1, minTime.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    engine::Engine::start();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    engine::Engine::stop();
    return 0;
}
