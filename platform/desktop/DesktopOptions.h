// DesktopOptions: the desktop game's settings: build defaults, then the environment, then the
// command line, in that order of strength.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct DesktopOptions {
    bool headless = false;
    uint64_t frames = 0;  // 0: run until the window closes or the game ends
    int windowWidth = 1280;
    int windowHeight = 720;
    bool fullscreen = false;
    std::string dataDir;    // empty: the engine's default writable folder
    std::string resources;  // empty: the build's resource root
    std::string serverUrl;
    std::string storeUrl;
    std::string otherGameUrl;
    bool offline = false;
    std::optional<uint64_t> seed;
    std::string language;  // empty: the desktop's locale
    std::string screenshot;
    std::optional<uint64_t> screenshotFrame;  // default: the last frame
    // When set, screenshotFrame (default 0) counts from the first frame this scene (a class
    // name, "MainMenuScene") was on screen, and the run ends once the shot is written.
    std::string screenshotScene;
    std::string platformConfig;
    // A tap of one finger at a point in design units, pressed before frame `frame` runs and
    // lifted a frame later (headless runs: screenshots of scenes reached by a tap). With a
    // scene, `frame` counts from the first frame that scene was on screen.
    struct Tap {
        float x = 0;
        float y = 0;
        uint64_t frame = 0;
        std::string scene;
    };
    std::vector<Tap> taps;
    bool trace = false;
    bool autoplay = false;
    // Worlds a headless autoplayed run plays through before it ends; 0 plays on (a window
    // always plays on).
    uint64_t autoplayWorlds = 1;
    bool demo = false;
    // A headless run paces frames to real time unless told not to.
    bool realTime = true;
    bool help = false;
    // Filled by parse() when help was asked for: one line per flag.
    std::vector<std::string> helpLines;

    // Environment variables read, in the form TANDORIX_<NAME>.
    static const char* const kEnvironmentNames[];

    // Applies `environment` (names without the TANDORIX_ prefix), then `args` (without the
    // program name). False with `error` on an unknown flag or a bad value.
    bool parse(const std::vector<std::string>& args, std::string& error,
               const std::map<std::string, std::string>& environment = {});
    // Reads TANDORIX_* variables of the process environment.
    static std::map<std::string, std::string> processEnvironment();
    static std::string helpText(const std::string& program);
};
