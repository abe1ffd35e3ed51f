/*
 * Turns the demo's command-line flags into options, runs the demo scene under them and returns a
 * process exit code. Parsing comes first, so a malformed flag or a help request ends the run
 * before the engine starts. Otherwise the engine is started, an application object holding a copy
 * of the options runs the frames, and the engine stops after that object is gone. At launch the
 * application chooses a window or a headless view, hands it to the director and only then creates
 * the scene.
 */
#include "DemoApplication.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "DemoScene.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/view/HeadlessView.h"
#include "engine/view/SdlView.h"

using namespace engine;

namespace {

// The game's layouts are made for this size; the height always fills the screen.
constexpr float kDesignWidth = 2048;
constexpr float kDesignHeight = 1152;
constexpr int kLargestWindowSide = 16384;

// The whole text must be digits: "12x" stops the conversion before its end and fails, as do a
// sign, a space, an empty text and a value beyond 64 bits. `out` may already be written when this
// returns false, as 12 is here.
bool parseNumber(const std::string& text, uint64_t& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Splits at the first 'x', so "1024x576" gives 1024 and 576, while "1x2x3" fails on "2x3". Width
// and height are written only on success.
bool parseWindowSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    uint64_t w = 0, h = 0;
    if (!parseNumber(text.substr(0, x), w) || !parseNumber(text.substr(x + 1), h))
        return false;
    // Checked while still 64 bits wide, so the casts to int below cannot lose anything.
    if (w == 0 || h == 0 || w > kLargestWindowSide || h > kLargestWindowSide)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

bool parseDemoOptions(int argc, char** argv, DemoOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        std::string value;
        bool hasValue = false;
        // Only the first '=' splits, so "--screenshot=a=b.png" keeps "a=b.png" as its value.
        if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            hasValue = true;
        }
        // Advancing `i` consumes the next argument, so the loop doesn't read it again as a flag.
        // "--frames=" counts as having a value, an empty one, and takes nothing from the next
        // argument.
        auto takeValue = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= argc)
                return false;
            value = argv[++i];
            return true;
        };
        if (flag == "--help" || flag == "-h") {
            options.help = true;
        } else if (flag == "--headless") {
            options.headless = true;
        } else if (flag == "--no-real-time") {
            options.paced = false;
        } else if (flag == "--frames") {
            if (!takeValue() || !parseNumber(value, options.frames)) {
                error = "--frames needs a whole number of frames, got '" + value + "'";
                return false;
            }
        } else if (flag == "--screenshot") {
            if (!takeValue() || value.empty()) {
                error = "--screenshot needs a file path";
                return false;
            }
            options.screenshotPath = value;
        } else if (flag == "--window") {
            if (!takeValue() || !parseWindowSize(value, options.width, options.height)) {
                error = "--window needs WIDTHxHEIGHT, got '" + value + "'";
                return false;
            }
        }
    }
    return true;
}

bool DemoApplication::applicationDidFinishLaunching() {
    Director* director = Director::getInstance();
    GLView* view = nullptr;
    if (!_options.headless) {
        view = SdlView::create("Tandorix", _options.width, _options.height);
        if (!view)
            logWarning("tandorix: no window could be opened; running headless instead");
    }
    // Reached for --headless and also when the window failed to open.
    if (!view) {
        HeadlessView* headless = HeadlessView::create(_options.width, _options.height);
        if (!headless)
            return false;
        headless->setRealTimePacing(_options.paced);
        view = headless;
    }
    // With the height fixed, the visible width follows the window's shape: 1024x576 shows 2048
    // units across, 800x600 shows 1536.
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, ResolutionPolicy::FIXED_HEIGHT);
    director->setOpenGLView(view);
    director->setAnimationInterval(1.0 / 60);
    // Has to precede create(), because the scene loads its pictures in init().
    DemoScene::useFullSizePictures();
    DemoScene* scene = DemoScene::create();
    if (!scene)
        return false;
    director->runWithScene(scene);
    return true;
}

int runDemo(int argc, char** argv, const EngineConfig& engineConfig) {
    DemoOptions options;
    std::string error;
    if (!parseDemoOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tandorix: %s\n", error.c_str());
        return 2;
    }
    // Tested after parsing, so a malformed flag beside --help still returns 2.
    if (options.help) {
        std::printf(
            "usage: tandorix --demo [options]\n"
            "  --headless         run without a window (frames keep to real time)\n"
            "  --frames N         stop after N frames (default: until the window closes)\n"
            "  --screenshot PATH  write the last frame as a PNG\n"
            "  --window WxH       window or frame size in pixels (default 1024x576)\n"
            "  --no-real-time     headless frames as fast as they go, one 1/60 s step each\n");
        return 0;
    }
    if (!Engine::start(engineConfig))
        return 1;
    int code = 0;
    {
        // The inner scope destroys the application before Engine::stop().
        DemoApplication app(options);
        app.setScreenshotPath(options.screenshotPath);
        code = app.run(options.frames);
        if (options.headless || options.frames) {
            logInfo("tandorix: ran %llu frames of the demo scene",
                    static_cast<unsigned long long>(Director::getInstance()->getTotalFrames()));
        }
    }
    Engine::stop();
    return code;
}
