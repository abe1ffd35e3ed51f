// DemoApplication: shows the demo scene of engine nodes in a window, or headless for a set
// number of frames, from the flags --headless, --frames N, --screenshot PATH, --window WxH and
// --no-real-time. Other flags belong to the game and are left alone here.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Engine.h"
#include "engine/view/Application.h"

struct DemoOptions {
    bool headless = false;
    uint64_t frames = 0;  // 0: until the window closes
    std::string screenshotPath;
    int width = 1024;
    int height = 576;
    // Headless frames keep to real time unless --no-real-time; a window always does.
    bool paced = true;
    bool help = false;
};

// False with a message naming the flag when a value is missing or malformed.
bool parseDemoOptions(int argc, char** argv, DemoOptions& options, std::string& error);

class DemoApplication : public engine::Application {
  public:
    explicit DemoApplication(const DemoOptions& options) : _options(options) {}
    bool applicationDidFinishLaunching() override;

  private:
    DemoOptions _options;
};

// Parses the flags, runs the demo and returns the process exit code.
int runDemo(int argc, char** argv, const engine::EngineConfig& engineConfig);
