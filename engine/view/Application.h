// Application: the game's entry object. The desktop main() creates the view, then run()
// calls applicationDidFinishLaunching() and drives the director's frames until it ends.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class Application {
  public:
    Application();
    virtual ~Application();
    static Application* getInstance();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}

    // Runs frames until the director ends, the window closes, or maxFrames (0: no limit)
    // frames have run. Returns the process exit code: 0, or 1 when launching or the last
    // frame's screenshot failed.
    int run(uint64_t maxFrames = 0);
    // When set, the last frame run() draws is written there as a PNG before it is shown.
    void setScreenshotPath(const std::string& path) { _screenshotPath = path; }
    const std::string& getScreenshotPath() const { return _screenshotPath; }

    // http, https and market addresses only; opened with xdg-open through posix_spawn, no
    // shell. False for anything else.
    static bool openURL(const std::string& url);
    // How many started openings have since failed (xdg-open ended with an error, for instance
    // no program for a market address). Any thread updates it; the game compares two readings
    // a moment apart to tell the user that a page did not open.
    static uint64_t failedOpenCount();
    static bool isOpenableURL(const std::string& url);
    // Two-letter language code of the device ("en" when unknown): $TANDORIX_LANGUAGE, then
    // LC_ALL, LC_MESSAGES, LANG.
    static std::string getCurrentLanguageCode();

  private:
    std::string _screenshotPath;
};

}  // namespace engine
