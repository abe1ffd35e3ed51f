#include "engine/core/ScreenshotCapture.h"

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/view/GLView.h"

namespace engine {

namespace {
bool s_pending = false;
const Renderer* s_renderer = nullptr;  // whose frames the pending request listens to
}  // namespace

void ScreenshotCapture::request(const std::string& path, uint64_t frame,
                                std::function<void(bool saved)> done) {
    Director* director = Director::getInstance();
    Renderer* renderer = director->getRenderer();
    if (!renderer || path.empty()) {
        logError("ScreenshotCapture: no renderer or no file name for the screenshot");
        if (done)
            done(false);
        return;
    }
    s_pending = true;
    s_renderer = renderer;
    renderer->setFrameEndedListener([path, frame, done = std::move(done)] {
        Director* director = Director::getInstance();
        // The director counts a frame once it is over; the one ending now is the next number.
        if (director->getTotalFrames() + 1 < frame)
            return;
        Renderer* renderer = director->getRenderer();
        GLView* view = director->getOpenGLView();
        bool saved = view && view->saveScreenshot(path);
        if (!view)
            logError("ScreenshotCapture: no view to take '%s' from", path.c_str());
        if (saved)
            logInfo("ScreenshotCapture: frame %llu saved to '%s'",
                    static_cast<unsigned long long>(director->getTotalFrames() + 1), path.c_str());
        s_pending = false;
        auto finished = done;  // the listener owning `done` is dropped on the next line
        renderer->setFrameEndedListener({});
        if (finished)
            finished(saved);
    });
}

bool ScreenshotCapture::isPending() {
    // A request dies with the director it was made on.
    return s_pending && Director::ifRunning() &&
           Director::getInstance()->getRenderer() == s_renderer;
}

void ScreenshotCapture::cancel() {
    s_pending = false;
    if (Director::ifRunning()) {
        if (Renderer* renderer = Director::getInstance()->getRenderer())
            renderer->setFrameEndedListener({});
    }
}

}  // namespace engine
