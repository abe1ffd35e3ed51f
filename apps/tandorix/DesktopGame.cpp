// The desktop game from flags to exit: reads the settings (build defaults, environment, flags),
// makes the window or the headless view, starts the engine on it, wires the bridge to the
// desktop platform side, runs the frames and ends with the one teardown. main() calls it once;
// tests call it again in the same process.
#include "DesktopGame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Autoplay/AutoPlayer.h"
#include "Common/Utility.h"
#include "DemoApplication.h"
#include "GameApplication.h"
#include "GameServices.h"
#include "Scenes/MainMenuScene.h"
#include "Scenes/ViewManager.h"
#include "engine/base/Log.h"
#include "engine/base/RandomHelper.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/core/EventDispatcher.h"
#include "engine/network/Downloader.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/DataFolderLock.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/GLView.h"
#include "engine/view/HeadlessView.h"
#include "engine/view/SdlView.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/DesktopSettings.h"
#include "platform/desktop/FrameSchedule.h"

#ifndef TANDORIX_DEFAULT_RESOURCES
#define TANDORIX_DEFAULT_RESOURCES "assets"
#endif

namespace {

// Touch id of the --tap finger; the autoplayer's own finger has another.
constexpr int kTapTouchId = 9;

// With --autoplay the first main menu hands the game to the autoplayer. A headless run has no
// one watching: it ends once `headlessWorlds` worlds are played through (0: never) and the
// next world's levels are shown. In a window the game plays on as a demo.
void handMainMenuToAutoplayer(uint64_t headlessWorlds) {
    MainMenuScene::setEnteredHook([headlessWorlds](MainMenuScene*) {
        if (AutoPlayer::getInstance()->isRunning())
            return;
        AutoPlayer::Options autoplay;
        autoplay.trace = engine::isDebugLogging();
        engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
        autoplay.worldsToPlay = view && view->isHeadless()
                                    ? static_cast<int>(std::min<uint64_t>(headlessWorlds, 1000))
                                    : 0;
        AutoPlayer::getInstance()->start(autoplay);
    });
}

double secondsSinceEpoch() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

engine::GLView* makeView(const DesktopOptions& options) {
    if (options.headless) {
        engine::HeadlessView* view =
            engine::HeadlessView::create(options.windowWidth, options.windowHeight);
        if (view)
            view->setRealTimePacing(options.realTime);
        return view;
    }
    engine::SdlView* view = engine::SdlView::create("Tandorix", options.windowWidth,
                                                    options.windowHeight, options.fullscreen);
    if (view)
        view->setFixedClock(!options.realTime);
    return view;
}

// Runs frames until the director ends, the window closes or the frame limit is reached,
// capturing the screenshot frame on the way. False when a screenshot counted from a scene did
// not show that scene.
bool runFrames(const DesktopOptions& options, engine::GLView* view) {
    engine::Director* director = engine::Director::getInstance();
    FrameSchedule schedule;
    const std::string& shotScene = options.screenshotScene;
    const uint64_t shotOffset =
        options.screenshotFrame.value_or(shotScene.empty() ? options.frames : 0);
    bool shotTaken = false;
    bool shotRight = true;
    uint64_t frame = 0;
    auto writeShot = [&] {
        if (view->saveScreenshot(options.screenshot))
            std::printf("tandorix: screenshot of frame %llu written to %s\n",
                        static_cast<unsigned long long>(frame), options.screenshot.c_str());
        else
            std::fprintf(stderr, "tandorix: the screenshot could not be written to %s\n",
                         options.screenshot.c_str());
    };
    while (!director->isEnded() && !view->windowShouldClose() &&
           (options.frames == 0 || frame < options.frames)) {
        const double frameStart = engine::GLView::monotonicSeconds();
        for (const DesktopOptions::Tap& tap : options.taps) {
            const std::optional<uint64_t> at = schedule.frameOf(tap.scene, tap.frame);
            if (!at)
                continue;
            const engine::Vec2 point(tap.x, tap.y);
            if (view->isHeadless()) {
                auto* headless = static_cast<engine::HeadlessView*>(view);
                if (*at == frame)
                    headless->touchBegan(kTapTouchId, point);
                if (*at + 1 == frame)
                    headless->touchEnded(kTapTouchId, point);
            } else {
                // A window has no injected-input queue: the tap goes to the dispatcher as the
                // mouse's would.
                auto* dispatcher = director->getEventDispatcher();
                if (*at == frame)
                    dispatcher->handleTouchBegan(kTapTouchId, point);
                if (*at + 1 == frame)
                    dispatcher->handleTouchEnded(kTapTouchId, point);
            }
        }
        director->mainLoop();
        ++frame;
        const std::string onScreen = ViewManager::sceneName(director->getRunningScene());
        schedule.sceneShown(onScreen, frame);
        const std::optional<uint64_t> shotFrame = schedule.frameOf(shotScene, shotOffset);
        if (!options.screenshot.empty() && !shotTaken && shotFrame && *shotFrame != 0 &&
            frame >= *shotFrame) {
            shotTaken = true;
            writeShot();
            if (!shotScene.empty() && onScreen != shotScene) {
                std::fprintf(stderr, "tandorix: the screenshot shows %s: %s was left before\n",
                             onScreen.c_str(), shotScene.c_str());
                shotRight = false;
            }
        }
        view->swapBuffers();
        view->pace(frameStart, director->getAnimationInterval());
        if (shotTaken && !shotScene.empty())
            break;
    }
    if (!options.screenshot.empty() && !shotTaken) {
        // Closed or ended before the frame asked for: capture what is there.
        writeShot();
        if (!shotScene.empty()) {
            std::fprintf(stderr, "tandorix: %s was not shown %llu frames long in %llu frames\n",
                         shotScene.c_str(), static_cast<unsigned long long>(shotOffset),
                         static_cast<unsigned long long>(frame));
            shotRight = false;
        }
    }
    return shotRight;
}

}  // namespace

int runDesktopGame(int argc, char** argv) {
    const double processStart = secondsSinceEpoch();
    DesktopOptions options;
    options.serverUrl = Utility::serverBaseUrl;
    options.storeUrl = Utility::storeUrl;
    options.otherGameUrl = Utility::otherGameUrl;
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!options.parse(args, error, DesktopOptions::processEnvironment())) {
        std::fprintf(stderr, "tandorix: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(DesktopOptions::helpText("tandorix").c_str(), stdout);
        return 0;
    }
    // Relative folders are taken from the working directory, as a shell user means them.
    auto absolute = [](const std::string& path) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(path, ec);
        return ec ? path : full.string();
    };
    engine::EngineConfig engineConfig;
    // The demo draws from the same resource root as the game.
    engineConfig.resourceRoot =
        absolute(options.resources.empty() ? TANDORIX_DEFAULT_RESOURCES : options.resources);
    if (!options.dataDir.empty())
        engineConfig.writablePath = absolute(options.dataDir);
    // The engine's demo scene has its own runner; it reads the flags it knows.
    if (options.demo)
        return runDemo(argc, argv, engineConfig);

    DesktopSettings settings;
    if (!options.platformConfig.empty() && !settings.applyFile(options.platformConfig, error)) {
        std::fprintf(stderr, "tandorix: --platform-config %s\n", error.c_str());
        return 2;
    }
    engine::GLView* view = makeView(options);
    if (!view) {
        std::fprintf(stderr,
                     "tandorix: no window could be opened (is there a display?); "
                     "--headless runs without one\n");
        return 1;
    }
    engineConfig.view = view;
    if (!engine::Engine::start(engineConfig)) {
        std::fprintf(stderr, "tandorix: the engine did not start\n");
        return 1;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    engine::setDebugLogging(options.trace);
    if (options.trace) {
        // Addresses only: form bodies may carry user data.
        engine::HttpClient::getInstance()->setTraceHook(
            [](const engine::HttpRequest& request, long status) {
                engine::log(
                    engine::LogLevel::Debug, "http: %s %s -> %ld",
                    request.getRequestType() == engine::HttpRequest::Type::POST ? "POST" : "GET",
                    request.getUrl().c_str(), status);
            });
        engine::Downloader::setTraceHook(
            [](const engine::DownloadTask& task, int errorCode, long httpStatus) {
                using D = engine::Downloader;
                const std::string outcome = httpStatus != 0 ? std::to_string(httpStatus)
                                            : errorCode == D::ERROR_NETWORK   ? "network error"
                                            : errorCode == D::ERROR_FILE      ? "file error"
                                            : errorCode == D::ERROR_TOO_LARGE ? "too large"
                                                                              : "refused";
                engine::log(engine::LogLevel::Debug, "http: download %s -> %s",
                            task.requestURL.c_str(), outcome.c_str());
            });
    }

    Utility::serverBaseUrl = options.serverUrl;
    Utility::storeUrl = options.storeUrl;
    Utility::otherGameUrl = options.otherGameUrl;
    if (options.autoplay)
        handMainMenuToAutoplayer(options.autoplayWorlds);
    if (options.seed)
        engine::RandomHelper::seed(*options.seed);
    // The engine reads the language from TANDORIX_LANGUAGE before the locale variables.
    if (!options.language.empty())
        setenv("TANDORIX_LANGUAGE", options.language.c_str(), 1);

    if (!files->createDirectory(files->getWritablePath())) {
        std::fprintf(stderr, "tandorix: the data folder %s cannot be created\n",
                     files->getWritablePath().c_str());
        GameServices::shutdown();
        return 1;
    }
    // One game per data folder: a second one would delete the first one's downloads.
    if (std::string holder; !engine::DataFolderLock::acquire(files->getWritablePath(), &holder)) {
        std::fprintf(stderr, "tandorix: the data folder %s is in use by %s; not started twice\n",
                     files->getWritablePath().c_str(), holder.c_str());
        GameServices::shutdown();
        return 1;
    }

    settings.serverUrl = options.serverUrl;
    settings.offline = settings.offline || options.offline;
    engine::HttpClient::setOffline(settings.offline);
    if (settings.reviewUrl.empty())
        settings.reviewUrl = options.storeUrl;
    settings.processStartSeconds = processStart;

    int status = 0;
    {
        DesktopPlatform platform(settings);
        platform.attach();
        GameApplication application;
        if (application.applicationDidFinishLaunching()) {
            if (!runFrames(options, view))
                status = 3;
            // The player asked to leave (or the run is over): the window goes now, and the
            // teardown below (workers joined, caches freed, the store closed) runs out of sight.
            view->hideWindow();
        } else {
            std::fprintf(stderr, "tandorix: the game did not start\n");
            status = 1;
        }
        platform.detach();
    }
    // One teardown: the game's single instances and hooks, then everything the engine owns
    // (workers stopped and joined, their results delivered, then scene, caches and view, then
    // the store checkpointed and closed; engine/core/Engine.h).
    GameServices::shutdown();
    engine::Downloader::setTraceHook(nullptr);
    return status;
}
