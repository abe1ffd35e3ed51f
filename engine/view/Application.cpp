#include "engine/view/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/view/GLView.h"

extern char** environ;

namespace engine {

namespace {

Application* s_application = nullptr;
// Static storage: the reaper threads may outlive every engine object.
std::atomic<uint64_t> s_failedOpens{0};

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
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool Application::openURL(const std::string& url) {
    if (!isOpenableURL(url)) {
        logWarning("Application::openURL: refused '%.200s' (only http, https and market addresses)",
                   url.c_str());
        return false;
    }
    // The address is one argument of xdg-open; no shell ever sees it.
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        logError("Application::openURL: cannot start xdg-open: error %d", error);
        return false;
    }
    // Reaped in the background so no zombie is left and the game does not wait for the browser.
    std::thread([pid] {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            s_failedOpens.fetch_add(1, std::memory_order_relaxed);
    }).detach();
    return true;
}

uint64_t Application::failedOpenCount() {
    return s_failedOpens.load(std::memory_order_relaxed);
}

std::string Application::getCurrentLanguageCode() {
    for (const char* name : {"TANDORIX_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        const std::string text(value);
        if (text == "C" || text == "POSIX" || startsWithIgnoringCase(text, "c."))
            return "en";
        if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
            std::isalpha(static_cast<unsigned char>(text[1])) &&
            (text.size() == 2 || !std::isalpha(static_cast<unsigned char>(text[2])))) {
            return {static_cast<char>(std::tolower(static_cast<unsigned char>(text[0]))),
                    static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])))};
        }
    }
    return "en";
}

}  // namespace engine
