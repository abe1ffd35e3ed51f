// DeviceGame: the game as SDL's Android activity runs it. SDL_main (SdlMain.cpp) calls run():
// the engine starts on an SdlView (SDL's surface, EGL context and OpenGL ES 2 renderer on a
// phone), the bridge is wired to Java, and the frame loop the desktop program runs goes on until
// the game ends (the second back press on the main menu), SDL_QUIT or SDL_APP_TERMINATING; then
// the one teardown. SDL's activity finishes itself once SDL_main returns, and a new activity in
// the same process calls SDL_main again: run() is then a first start again, also after a run
// that failed to start.
#pragma once

#include "platform/android/app/DeviceOptions.h"

class DeviceGame {
  public:
    // The thread SDL_main runs on (SDL's main thread); returns the exit status.
    static int run(const DeviceOptions& options);
};
