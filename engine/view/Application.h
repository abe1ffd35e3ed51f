// Application: the game's entry object. The desktop main() creates the view, then run()
// calls applicationDidFinishLaunching() and drives the director's frames until it ends.
#pragma once

#include <cstdint>
#include <functional>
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

    // http, https and market addresses only, handed to the system's opener: SDL_OpenURL (an
    // ACTION_VIEW intent on Android, xdg-open on Linux; no shell sees the address). False for
    // anything else, or when the system could not open it.
    static bool openURL(const std::string& url);
    // Replaces the system's opener (tests record what would leave the game); nullptr puts it
    // back. Main thread.
    static void setURLOpener(std::function<bool(const std::string&)> opener);
    // How many openings the system refused so far. Any thread reads it; the game compares two
    // readings a moment apart to tell the user that a page did not open.
    static uint64_t failedOpenCount();
    static bool isOpenableURL(const std::string& url);
    // Two-letter language code of the device ("en" when unknown): $TANDORIX_LANGUAGE (the
    // --language flag), then the first of SDL_GetPreferredLocales (the device's languages on
    // Android; LANGUAGE, LC_ALL, LC_MESSAGES, LANG on Linux).
    static std::string getCurrentLanguageCode();
    // The language part of a locale text such as "de_DE.UTF-8" or "fr-CA"; "en" for C / POSIX;
    // empty when it holds none.
    static std::string languageOfLocale(const std::string& locale);

  private:
    std::string _screenshotPath;
};

}  // namespace engine
