/*
 * Drives the game's frame loop, opens links and picks a language. An object registers itself on
 * construction so that getInstance() finds it. run() launches first and then takes the view from
 * the director, so a view must be set there by the time launching returns. Links pass
 * isOpenableURL() before they reach the opener, and failed openings raise a counter kept at file
 * scope.
 */
#include "engine/view/Application.h"

#include <SDL.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/view/GLView.h"

namespace engine {

namespace {

Application* s_application = nullptr;
std::atomic<uint64_t> s_failedOpens{0};
std::function<bool(const std::string&)> s_urlOpener;  // tests only; main thread

// Addresses longer than this are not links anyone meant to open.
constexpr std::size_t kLongestURL = 4096;

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

Application::Application() {
    if (s_application)
        logWarning("Application: a second application object replaces the first");
    s_application = this;
}

Application::~Application() {
    // An object that was replaced in the meantime must not clear the pointer to its successor.
    if (s_application == this)
        s_application = nullptr;
}

Application* Application::getInstance() {
    return s_application;
}

int Application::run(uint64_t maxFrames) {
    if (!applicationDidFinishLaunching()) {
        logError("Application::run: the application did not finish launching");
        return 1;
    }
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    if (!view) {
        logError("Application::run: no view was set on the director");
        return 1;
    }
    uint64_t frames = 0;
    bool screenshotFailed = false;
    while (!director->isEnded() && !view->windowShouldClose() &&
           (maxFrames == 0 || frames < maxFrames)) {
        const double frameStart = GLView::monotonicSeconds();
        director->mainLoop();
        ++frames;
        // Worked out after mainLoop(), which may itself end the director. With maxFrames 3, the
        // third pass raises frames to 3 and makes this true.
        const bool last = director->isEnded() || view->windowShouldClose() ||
                          (maxFrames != 0 && frames >= maxFrames);
        // Read back before presenting: a window's buffer is undefined once shown.
        if (last && !_screenshotPath.empty()) {
            screenshotFailed = !view->saveScreenshot(_screenshotPath);
            if (!screenshotFailed)
                logInfo("Application: wrote a screenshot to %s", _screenshotPath.c_str());
        }
        // A frame that drew nothing (animation stopped) keeps the last picture on screen.
        if (director->isAnimating())
            view->swapBuffers();
        // frameStart was taken before mainLoop(), so drawing time counts towards the interval: 10
        // ms of work in a 16 ms frame leaves about 6 ms.
        view->pace(frameStart, director->getAnimationInterval());
    }
    return screenshotFailed ? 1 : 0;
}

bool Application::isOpenableURL(const std::string& url) {
    if (url.size() > kLongestURL)
        return false;
    std::size_t schemeLength = 0;
    for (const char* scheme : {"http://", "https://", "market://"}) {
        if (startsWithIgnoringCase(url, scheme)) {
            schemeLength = std::char_traits<char>::length(scheme);
            break;
        }
    }
    if (schemeLength == 0 || url.size() == schemeLength)
        return false;
    // No spaces or control characters: they are never part of a real address.
    for (unsigned char c : url) {
        // The zero byte falls in this range as well, so c_str() in openURL() hands over the whole
        // text. As unsigned char, bytes above 0x7f pass instead of comparing as negative.
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool Application::openURL(const std::string& url) {
    // A refused address returns here without raising s_failedOpens, which counts failures of the
    // opener itself.
    if (!isOpenableURL(url)) {
        logWarning("Application::openURL: refused '%.200s' (only http, https and market addresses)",
                   url.c_str());
        return false;
    }
    const bool opened = s_urlOpener ? s_urlOpener(url) : SDL_OpenURL(url.c_str()) == 0;
    if (!opened) {
        // Relaxed order is enough because no other data is published through this counter.
        s_failedOpens.fetch_add(1, std::memory_order_relaxed);
        logWarning("Application::openURL: the system did not open '%.200s': %s", url.c_str(),
                   s_urlOpener ? "refused" : SDL_GetError());
    }
    return opened;
}

void Application::setURLOpener(std::function<bool(const std::string&)> opener) {
    s_urlOpener = std::move(opener);
}

uint64_t Application::failedOpenCount() {
    return s_failedOpens.load(std::memory_order_relaxed);
}

std::string Application::languageOfLocale(const std::string& text) {
    // Checked before the two-letter rule, which would find no language in "C.UTF-8" because its
    // second character is a dot.
    if (text == "C" || text == "POSIX" || startsWithIgnoringCase(text, "c."))
        return "en";
    // The third character must not be a letter: "de_DE" gives "de", while a three-letter code such
    // as "fil" gives an empty result rather than a wrong "fi".
    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
        std::isalpha(static_cast<unsigned char>(text[1])) &&
        (text.size() == 2 || !std::isalpha(static_cast<unsigned char>(text[2])))) {
        return {static_cast<char>(std::tolower(static_cast<unsigned char>(text[0]))),
                static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])))};
    }
    return "";
}

std::string Application::getCurrentLanguageCode() {
    // An empty variable counts as unset, and a value without a usable language falls through to
    // SDL's list.
    if (const char* chosen = std::getenv("TANDORIX_LANGUAGE"); chosen && *chosen) {
        const std::string language = languageOfLocale(chosen);
        if (!language.empty())
            return language;
    }
    std::string language;
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        // An entry with a null language ends SDL's array. Entries that yield nothing are passed
        // over, so "fil" followed by "de" gives "de".
        for (const SDL_Locale* locale = locales; locale->language && language.empty(); ++locale)
            language = languageOfLocale(locale->language);
        SDL_free(locales);
    }
    return language.empty() ? "en" : language;
}

}  // namespace engine
