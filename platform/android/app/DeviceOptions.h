// DeviceOptions: what one run of the game on a device is told. SDL's Android activity passes no
// arguments, so every field has the phone's answer by default; a desktop JVM (the tests) names
// its folders, frame size and clock with flags.
#pragma once

#include <string>
#include <vector>

struct DeviceOptions {
    std::string
        dataFolder;         // empty: the app's internal storage (SDL_AndroidGetInternalStoragePath)
    std::string resources;  // empty: the APK's assets on a phone, the working folder elsewhere
    std::string serverUrl;  // empty: the build's content server
    std::string language;   // empty: the device's
    int width = 1280;       // the window on a desktop; a phone's is its screen
    int height = 720;
    bool offline = false;
    bool trace = false;
    bool fixedClock = false;   // one animation interval a frame, as fast as frames go (tests)
    bool gatedFrames = false;  // frames run only when a test grants them (FrameGate)

    // argv as SDL_main gets it (argv[0] is the program). False with `error` set on a bad flag.
    bool parse(const std::vector<std::string>& args, std::string& error);
};
