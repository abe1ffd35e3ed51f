/*
 * Runs the game from its options to an exit status: 0 after a normal run, 1 when the window, the
 * engine, the data folder or the game's launch fails. The window comes first because the engine is
 * started with it, and the Java bridge is set up before GameApplication exists. Frames then run
 * one at a time through the FrameGate until the director ends, the window closes or the gate
 * refuses another. Teardown detaches the bridge and the recorder before GameServices::shutdown.
 */
#include "platform/android/app/DeviceGame.h"

#include <cstdlib>
#include <string>
#include <thread>

#include "Common/NativeBridge.h"
#include "Common/Utility.h"
#include "GameApplication.h"
#include "GameServices.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/GLView.h"
#include "engine/view/SdlView.h"
#include "platform/android/JniBridgeTransport.h"
#include "platform/android/JniDirectCalls.h"
#include "platform/android/app/DeviceDiagnostics.h"
#include "platform/android/app/FrameGate.h"

namespace {

// An empty path stays empty rather than turning into the root folder; "/data" becomes "/data/",
// and a path already ending in a slash is unchanged.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string dataFolderFor(const DeviceOptions& options) {
    // Empty: FileUtils' default, the app's internal storage on a phone.
    return options.dataFolder.empty() ? "" : withSlash(options.dataFolder);
}

// The frames: the same loop as the desktop program's, with the test's gate in front of each.
void runFrames(engine::GLView* view, FrameGate& gate) {
    engine::Director* director = engine::Director::getInstance();
    while (!director->isEnded() && !view->windowShouldClose()) {
        // A refusal from the gate ends the loop just as a closed window does.
        if (!gate.waitForFrame())
            break;
        // Read after the gate lets the frame through, so time spent waiting for a grant is not
        // counted as frame time.
        const double frameStart = engine::GLView::monotonicSeconds();
        director->mainLoop();
        // Sits between drawing and swapping, while the new picture is complete but not yet shown;
        // a screenshot hook depends on this place.
        gate.beforePresent();
        // A frame that drew nothing (in the background) keeps the last picture.
        if (director->isAnimating())
            view->swapBuffers();
        view->pace(frameStart, director->getAnimationInterval());
        gate.frameDone();
    }
}

}  // namespace

int DeviceGame::run(const DeviceOptions& options) {
    engine::setDebugLogging(options.trace);
    if (!options.serverUrl.empty())
        Utility::serverBaseUrl = options.serverUrl;
    if (!options.language.empty())
        setenv("TANDORIX_LANGUAGE", options.language.c_str(), 1);

#if defined(__ANDROID__)
    const bool fullscreen = true;
#else
    const bool fullscreen = false;
#endif
    engine::SdlView* view =
        engine::SdlView::create("Tandorix", options.width, options.height, fullscreen);
    if (!view) {
        engine::logError("DeviceGame: no window could be made");
        return 1;
    }
    view->setFixedClock(options.fixedClock);
    engine::EngineConfig config;
    config.resourceRoot = options.resources;
    config.writablePath = dataFolderFor(options);
    config.view = view;
    if (!engine::Engine::start(config))
        return 1;
    engine::HttpClient::setOffline(options.offline);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // From here on the engine is running, so a failure has to go through GameServices::shutdown
    // before returning.
    if (!files->createDirectory(files->getWritablePath())) {
        engine::logError("DeviceGame: the data folder %s cannot be made",
                         files->getWritablePath().c_str());
        GameServices::shutdown();
        return 1;
    }

    // Messages to Java leave from this thread only: the one SDL_main runs on.
    JniBridgeTransport transport(std::this_thread::get_id());
    JniDirectCalls directCalls;
    // NativeBridge is given the addresses of two locals, so both must be taken back before this
    // function returns.
    NativeBridge::setTransport(&transport);
    NativeBridge::setDirectCalls(&directCalls);
    FrameGate& gate = FrameGate::instance();
    // Recording starts before the gate hears of the loop and before the game launches, so
    // callbacks during launch are caught as well.
    if (options.gatedFrames)
        DeviceDiagnostics::startRecording();
    gate.loopStarted(options.gatedFrames);
    int status = 0;
    {
        // The inner scope destroys the application while the bridge is still set and before the
        // gate is told that the loop has ended.
        GameApplication application;
        if (application.applicationDidFinishLaunching()) {
            runFrames(view, gate);
        } else {
            engine::logError("DeviceGame: the game did not start");
            status = 1;
        }
    }
    gate.loopEnded();
    // No message or direct call reaches Java after this.
    NativeBridge::setTransport(nullptr);
    NativeBridge::setDirectCalls(nullptr);
    // Called for ungated runs too, where it finds no recording and returns at once.
    DeviceDiagnostics::stopRecording();
    GameServices::shutdown();
    return status;
}
