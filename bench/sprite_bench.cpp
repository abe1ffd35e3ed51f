// Drawing 1,000 and 5,000 moving sprites of one sheet at 1280x720 with the headless software
// renderer, through the engine (a scene of sprites, one director frame per iteration) and
// through SDL directly (the same quads, same texture, same renderer kind): as texture copies,
// which is what a plain SDL program would write, and as one SDL_RenderGeometry call. The
// engine-to-copy ratio is the engine's overhead.
//   build/bench/sprite_bench
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/platform/HeadlessView.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"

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

// Where sprite i is in frame f: circling around its own home point.
void placeOf(int i, uint64_t frame, float& x, float& y) {
    const float homeX = static_cast<float>((i * 97) % kWidth);
    const float homeY = static_cast<float>((i * 61) % kHeight);
    const float angle = static_cast<float>(frame) * 0.05f + static_cast<float>(i);
    x = homeX + 20 * std::cos(angle);
    y = homeY + 20 * std::sin(angle);
}

std::string folder() {
    static std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sprite-bench-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        std::string dir = made ? std::string(made) + "/" : std::string("./");
        sheet().savePng(dir + "sheet.png");
        return dir;
    }();
    return path;
}

void BM_EngineSprites(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::FileUtils::getInstance()->setResourceRoot(folder());
    engine::Director* director = engine::Director::getInstance();
    engine::HeadlessView* view = engine::HeadlessView::create(kWidth, kHeight);
    view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::FIXED_HEIGHT);
    director->setOpenGLView(view);
    engine::Scene* scene = engine::Scene::create();
    director->runWithScene(scene);
    engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage("sheet.png");
    std::vector<engine::Sprite*> sprites;
    for (int i = 0; i < count; ++i) {
        const int cell = i % (kCellsPerRow * kCellsPerRow);
        engine::Rect rect(static_cast<float>((cell % kCellsPerRow) * kCell),
                          static_cast<float>((cell / kCellsPerRow) * kCell), kCell, kCell);
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture, rect);
        scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    uint64_t frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            float x, y;
            placeOf(i, frame, x, y);
            sprites[static_cast<std::size_t>(i)]->setPosition(x, y);
        }
        director->mainLoop();
        ++frame;
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = director->getRenderer()->getDrawCallCount();
    engine::Director::destroyInstance();
    engine::FileUtils::destroyInstance();
}

// The same frame drawn by SDL calls alone.
struct PlainSdl {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    PlainSdl() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
        renderer = SDL_CreateSoftwareRenderer(surface);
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
        SDL_FreeSurface(surface);
    }
    void clear() const {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
};

SDL_Rect cellOf(int i) {
    const int cell = i % (kCellsPerRow * kCellsPerRow);
    return SDL_Rect{(cell % kCellsPerRow) * kCell, (cell / kCellsPerRow) * kCell, kCell, kCell};
}

void BM_PlainSdlCopies(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    PlainSdl sdl;
    uint64_t frame = 0;
    for (auto _ : state) {
        sdl.clear();
        for (int i = 0; i < count; ++i) {
            float x, y;
            placeOf(i, frame, x, y);
            SDL_Rect src = cellOf(i);
            SDL_FRect dst{x - kCell / 2.0f, static_cast<float>(kHeight) - y - kCell / 2.0f, kCell,
                          kCell};
            SDL_RenderCopyF(sdl.renderer, sdl.texture, &src, &dst);
        }
        SDL_RenderFlush(sdl.renderer);
        ++frame;
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
        for (int i = 0; i < count; ++i) {
            float x, y;
            placeOf(i, frame, x, y);
            const SDL_Rect src = cellOf(i);
            const float left = x - kCell / 2.0f,
                        top = static_cast<float>(kHeight) - y - kCell / 2.0f;
            const float u0 = static_cast<float>(src.x) / side,
                        u1 = static_cast<float>(src.x + kCell) / side;
            const float v0 = static_cast<float>(src.y) / side,
                        v1 = static_cast<float>(src.y + kCell) / side;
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
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_EngineSprites)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSdlCopies)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSdlGeometry)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
