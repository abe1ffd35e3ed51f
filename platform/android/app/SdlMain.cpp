// SDL's entry: SDL's Android activity calls SDL_main on its main thread once the surface is
// there (a desktop JVM test calls it through NativeDiagnostics.runMain).
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "platform/android/app/DeviceGame.h"

extern "C" __attribute__((visibility("default"))) int SDL_main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv, argv + argc);
    DeviceOptions options;
    std::string error;
    if (!options.parse(args, error)) {
        engine::logError("SDL_main: %s", error.c_str());
        return 2;
    }
    // The engine's stop closes SDL too, so the next SDL_main starts it afresh.
    return DeviceGame::run(options);
}
