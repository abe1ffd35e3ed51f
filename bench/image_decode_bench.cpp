// PNG decoding of the art a child waits for: the level sheets a level opens with and the button
// images a level-selection page shows (HDR class), decoded from memory by the game's decoder
// (stb_image), by libpng's simplified API and by SDL2_image (libpng, then converted to RGBA as
// the old texture path did). Files are read once before timing; every decoder gets the same
// bytes and returns RGBA. Also the main thread's part of an asynchronous load (uploading one
// decoded sheet to a headless 1080p frame's software renderer, on fresh memory and on memory
// the worker made resident), and the worst frame (work plus software drawing at 1920x1080)
// while the first world's level-selection page builds, asked for as a tap asks (its background
// decoded off the main thread first), and while a tapped level opens, with images arriving as
// they are decoded (no frame waits for one).
// With --fresh each round instead starts one new process per side and set (ours, libpng's
// simplified API), which sets the game's allocator up as the game does (the texture cache's
// fixed mmap threshold and picture memory) and decodes the set once, the way the image worker
// does (BGRA; libpng asked for BGRA too); process start and the file reads are not counted,
// a fresh heap is. Our decoder's buffers come from DecodeMemory (picture-sized ones mapped on
// huge-page bounds and populated at once, so they fault a few times a picture, not a thousand,
// where the kernel gives huge pages: the page faults while decoding are printed, populated
// pages among them where it gives none); libpng's output is a
// std::vector as a caller's would be. The checks differ: our decoder walks the chunk lengths up
// to IEND before decoding, and stb_image checks the PNG structure and the zlib stream but
// neither the chunks' CRCs nor the Adler-32 sum; libpng checks both.
// Rounds are interleaved (the order rotates each round); each figure is the median of the
// rounds. Run pinned to two cores (the image worker needs one beside the main thread), for
// example: taskset -c 2,3 build/bench/image_decode_bench [ROUNDS]
#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Common/ResolutionSelector.h"
#include "Common/UpdateVersion.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelHandler.h"
#include "Scenes/GameScene.h"
#include "Scenes/LevelSectionScene.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/render/PixelMemory.h"
#include "engine/render/PngDecoder.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::vector<Bytes> readAll(const fs::path& root, const std::string& name) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().filename() == name)
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> files;
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Page faults of this process so far (each a first touch of a fresh page).
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One fresh-process round: the game's allocator settings, then one decode of the set; prints
// its milliseconds.
int freshRound(const std::string& decoder, const std::string& name) {
    engine::Engine::start();  // the texture cache sets the allocator up as at the game's start
    const std::vector<Bytes> files =
        readAll(fs::path(TANDORIX_BINARY_DIR) / "assets/HDR/LEVELS", name);
    std::size_t checksum = 0;
    const long faultsBefore = minorFaults();
    const auto start = Clock::now();
    for (const Bytes& file : files) {
        if (decoder == "ours") {
            engine::DecodedPixels pixels = engine::PngDecoder::decode(
                file.data(), file.size(), "bench", engine::PixelOrder::Bgra);
            checksum += pixels.empty() ? 0 : pixels.rgba.get()[pixels.byteCount() / 2];
        } else {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
                return 1;
            image.format = PNG_FORMAT_BGRA;
            Bytes pixels(PNG_IMAGE_SIZE(image));
            if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
                return 1;
            checksum += pixels[pixels.size() / 2];
        }
    }
    const double millis = millisSince(start);
    std::printf("%.3f %ld %zu\n", millis, minorFaults() - faultsBefore, checksum);
    engine::Engine::stop();
    return files.empty() ? 1 : 0;
}

int freshRounds(int rounds) {
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::printf(
        "PNG decode in fresh processes (the game's allocator settings), median of %d "
        "interleaved rounds\n",
        rounds);
    for (const char* name : {"Level.png", "levelBtn.png"}) {
        std::vector<double> ours, libpng, oursFaults, libpngFaults;
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                const bool oursNow = (k + round) % 2 == 0;
                std::string printed;
                testsupport::ChildProcess::Options options;
                options.inheritError = true;
                double millis = -1;
                double faults = -1;
                if (testsupport::runToExit(
                        {self, "--fresh-round", oursNow ? "ours" : "libpng", name}, &printed,
                        options) != 0 ||
                    std::sscanf(printed.c_str(), "%lf %lf", &millis, &faults) != 2) {
                    std::fprintf(stderr, "image_decode_bench: a fresh round failed\n");
                    return 1;
                }
                (oursNow ? ours : libpng).push_back(millis);
                (oursNow ? oursFaults : libpngFaults).push_back(faults);
            }
        }
        const double o = median(ours), l = median(libpng);
        std::printf(
            "  %-13s stb_image (ours) %7.2f ms, libpng %7.2f ms: %.2fx; page faults while "
            "decoding %.0f against %.0f\n",
            name, o, l, l / o, median(oursFaults), median(libpngFaults));
    }
    return 0;
}

// Each returns a checksum of the decoded pixels so nothing is optimised away.
std::size_t decodeOurs(const Bytes& file) {
    engine::DecodedPixels pixels = engine::PngDecoder::decode(file.data(), file.size(), "bench");
    return pixels.empty() ? 0 : pixels.rgba.get()[pixels.byteCount() / 2];
}

std::size_t decodeLibpng(const Bytes& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return 0;
    image.format = PNG_FORMAT_RGBA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return 0;
    }
    return pixels[pixels.size() / 2];
}

std::size_t decodeSdlImage(const Bytes& file) {
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    SDL_Surface* loaded = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    if (!loaded)
        return 0;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        return 0;
    const std::size_t sum = static_cast<const uint8_t*>(rgba->pixels)[rgba->pitch * rgba->h / 2];
    SDL_FreeSurface(rgba);
    return sum;
}

// Runs frames until `done` holds and no image is on its way, plus a few; returns the worst
// frame's wall time, counting `firstFrameWork` (what the tap or scene change itself cost) in
// the first.
double worstFrameUntil(const std::function<bool()>& done, double firstFrameWork) {
    engine::Director* director = engine::Director::getInstance();
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    double worst = 0;
    int settled = 0;
    for (int frame = 0; frame < 600 && settled < 5; ++frame) {
        const auto start = Clock::now();
        director->mainLoop(1.0f / 60);
        double millis = millisSince(start);
        if (frame == 0)
            millis += firstFrameWork;
        worst = std::max(worst, millis);
        if (std::getenv("IMAGE_BENCH_TRACE"))
            std::fprintf(stderr, "frame %d: %.2f ms (first-frame work %.2f)\n", frame, millis,
                         frame == 0 ? firstFrameWork : 0.0);
        settled = done() && cache->getPendingImageCount() == 0 ? settled + 1 : 0;
    }
    return worst;
}

struct SceneFrames {
    double pageBuild = 0;
    double levelOpen = 0;
};

// One cold pass: empty caches, the level selection built, its first level tapped.
SceneFrames sceneFrames(engine::HeadlessView* view) {
    engine::Director* director = engine::Director::getInstance();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("HUD-0.plist");
    SceneFrames result;
    // As a tap on a world asks for it: the background decodes off the main thread, then the
    // scene is built.
    auto start = Clock::now();
    LevelSectionScene::showAfter(director->getRunningScene());
    result.pageBuild = worstFrameUntil(
        [director] {
            return dynamic_cast<LevelSectionScene*>(director->getRunningScene()) != nullptr;
        },
        millisSince(start));
    auto* selection = dynamic_cast<LevelSectionScene*>(director->getRunningScene());
    if (!selection || selection->getLevelButtons().empty())
        return result;
    engine::ui::Button* button = selection->getLevelButtons().front();
    const engine::Vec2 centre = button->convertToWorldSpace(
        engine::Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
    view->touchBegan(1, centre);
    view->touchEnded(1, centre);
    result.levelOpen = worstFrameUntil(
        [director] { return dynamic_cast<GameScene*>(director->getRunningScene()) != nullptr; }, 0);
    return result;
}

struct Decoder {
    const char* name;
    std::function<std::size_t(const Bytes&)> decode;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--fresh-round")
        return freshRound(argv[2], argv[3]);
    if (argc >= 2 && std::string(argv[1]) == "--fresh")
        return freshRounds(argc > 2 ? std::max(1, std::atoi(argv[2])) : 15);
    engine::Engine::start();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path levels = fs::path(TANDORIX_BINARY_DIR) / "assets/HDR/LEVELS";
    const std::vector<std::pair<const char*, std::vector<Bytes>>> sets = {
        {"level sheets", readAll(levels, "Level.png")},
        {"button images", readAll(levels, "levelBtn.png")},
    };
    for (const auto& [name, files] : sets) {
        if (files.empty()) {
            std::fprintf(stderr, "image_decode_bench: no %s under %s (build the assets target)\n",
                         name, levels.c_str());
            return 1;
        }
    }
    const std::vector<Decoder> decoders = {
        {"stb_image (ours)", decodeOurs},
        {"libpng simplified", decodeLibpng},
        {"SDL2_image + RGBA", decodeSdlImage},
    };
    std::size_t checksum = 0;
    std::printf("PNG decode, median of %d interleaved rounds\n", rounds);
    for (const auto& [name, files] : sets) {
        std::size_t bytes = 0;
        for (const Bytes& file : files)
            bytes += file.size();
        std::vector<std::vector<double>> times(decoders.size());
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < decoders.size(); ++k) {
                const std::size_t d = (k + static_cast<std::size_t>(round)) % decoders.size();
                const auto start = Clock::now();
                for (const Bytes& file : files)
                    checksum += decoders[d].decode(file);
                times[d].push_back(millisSince(start));
            }
        }
        std::printf("%s (%zu files, %.1f MB of PNG):\n", name, files.size(), bytes / 1e6);
        const double ours = median(times[0]);
        for (std::size_t d = 0; d < decoders.size(); ++d) {
            const double m = median(times[d]);
            std::printf("  %-20s %8.2f ms  (%.2f ms a file)  ours/this %.2f\n", decoders[d].name, m,
                        m / static_cast<double>(files.size()), ours / m);
        }
    }

    // The main thread's share of an asynchronous load: the upload of the largest level sheet.
    const fs::path assets = fs::path(TANDORIX_BINARY_DIR) / "assets/";
    const fs::path data = fs::temp_directory_path() / "tandorix-image-bench-data/";
    fs::create_directories(data);
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(assets.string());
    files->setWritablePath(data.string());
    engine::Director* director = engine::Director::getInstance();
    // As the game does at launch, so that the first effect of a tap does not open the device.
    engine::AudioEngine::openInBackground();
    engine::HeadlessView* view = engine::HeadlessView::create(1920, 1080);
    director->setOpenGLView(view);
    engine::TextureCache::getInstance()->setWaitForDecodesEachFrame(false);
    const auto& sheets = sets[0].second;
    const Bytes& largest =
        *std::max_element(sheets.begin(), sheets.end(),
                          [](const Bytes& a, const Bytes& b) { return a.size() < b.size(); });
    engine::DecodedPixels pixels = engine::PngDecoder::decode(largest.data(), largest.size(),
                                                              "sheet", engine::PixelOrder::Bgra);
    // Fresh memory, as a synchronous load gets it; then with the texture's memory made
    // resident first, as the image worker does for an asynchronous load (not timed here).
    std::vector<double> uploads;
    std::vector<double> preparedUploads;
    for (int round = 0; round < rounds; ++round) {
        for (bool prepared : {false, true}) {
            if (prepared)
                engine::PixelMemory::prepare(pixels.byteCount());
            const auto start = Clock::now();
            engine::Texture2D* texture = engine::Texture2D::createWithPixels(pixels, "sheet");
            (prepared ? preparedUploads : uploads).push_back(millisSince(start));
            if (texture)
                texture->retain(), texture->release();
        }
    }
    engine::PixelMemory::dropUnused();
    std::printf(
        "upload of a %dx%d level sheet on the main thread: %.2f ms on fresh memory, %.2f ms on "
        "memory the image worker made resident\n",
        pixels.width, pixels.height, median(uploads), median(preparedUploads));

    ResolutionSelector::setResolution();
    UpdateVersion::getInstance()->loadlocalconfig();
    LevelHandler* handler = LevelHandler::getInstance();
    handler->setLevelCatalogue(
        LevelDownloaderHandler::create("LevelsData.json", "LEVELS", "http://127.0.0.1:9/"));
    handler->setWorldCatalogue(
        LevelDownloaderHandler::create("WorldsData.json", "WORLDS", "http://127.0.0.1:9/"));
    handler->setCurrentWorld(1);
    director->runWithScene(engine::Scene::create());
    std::vector<double> pageBuild;
    std::vector<double> levelOpen;
    for (int round = 0; round < rounds; ++round) {
        const SceneFrames frames = sceneFrames(view);
        pageBuild.push_back(frames.pageBuild);
        levelOpen.push_back(frames.levelOpen);
    }
    std::printf(
        "worst frame at 1920x1080 (budget 16.7 ms): level-selection page builds %.2f ms, "
        "level opens %.2f ms\n",
        median(pageBuild), median(levelOpen));
    engine::Engine::stop();
    return checksum == 0 ? 1 : 0;
}
