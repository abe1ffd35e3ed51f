#include "Scenes/ViewManager.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "Common/BridgeContract.h"
#include "Common/NativeBridge.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "Scenes/MainMenuScene.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/view/GLView.h"

std::string ViewManager::sceneName(engine::Scene* scene) {
    if (!scene)
        return "";
    const char* mangled = typeid(*scene).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

namespace {

// The scene-change hold in progress, or nullptr: while it lasts the director draws nothing and
// the screen keeps the last frame of the scene left.
engine::Scene* s_holdScene = nullptr;

// Told by the application: a hold that ends in the background leaves drawing to the return.
bool s_inBackground = false;

// Decodes the pictures and sheets, then builds the scene with `make` and shows it in place of
// `from` unless another scene has taken `from`'s place meanwhile. `done` runs last, either way.
void loadThenShow(engine::Scene* from, const std::vector<std::string>& images,
                  const std::vector<std::string>& sheets, std::function<engine::Scene*()> make,
                  std::function<void()> settled, std::function<void()> done) {
    struct Arrivals {
        std::size_t waiting = 0;
        engine::RefPtr<engine::Scene> leaving;
        std::vector<engine::RefPtr<engine::Texture2D>> images;
        std::function<engine::Scene*()> make;
        std::function<void()> settled;
        std::function<void()> done;
    };
    auto arrivals = std::make_shared<Arrivals>();
    arrivals->leaving = from;
    arrivals->make = std::move(make);
    arrivals->settled = std::move(settled);
    arrivals->done = std::move(done);
    arrivals->waiting = images.size() + sheets.size() + 1;
    auto arrived = [arrivals] {
        if (--arrivals->waiting > 0)
            return;
        if (arrivals->settled)
            arrivals->settled();
        if (engine::Director::getInstance()->getRunningScene() == arrivals->leaving.get())
            ViewManager::showScene(arrivals->make());
        if (arrivals->done)
            arrivals->done();
    };
    for (const std::string& sheet : sheets)
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFileAsync(
            sheet, [arrived](bool) { arrived(); });
    for (const std::string& image : images)
        engine::TextureCache::getInstance()->addImageAsync(
            image, [arrivals, arrived](engine::Texture2D* texture) {
                arrivals->images.emplace_back(texture);
                arrived();
            });
    arrived();  // the requests made: what was in memory already has answered at once
}

}  // namespace

void ViewManager::setInBackground(bool inBackground) {
    s_inBackground = inBackground;
}

bool ViewManager::isHoldingFrame() {
    return s_holdScene != nullptr;
}

void ViewManager::showOnceLoaded(engine::Scene* from, const std::vector<std::string>& images,
                                 const std::vector<std::string>& sheets,
                                 std::function<engine::Scene*()> make,
                                 std::function<void()> settled) {
    engine::Director* director = engine::Director::getInstance();
    // A caller that already holds the screen (the start-up's first menu), or a second change
    // asked during a hold, loads as it is.
    if (!director->isAnimating() || s_holdScene || director->getRunningScene() != from) {
        loadThenShow(from, images, sheets, std::move(make), std::move(settled), {});
        return;
    }
    // The scene left lets its art go before the next one's pictures decode, so the two scenes'
    // pictures are never in memory together with a decode on top. The frame that answers the
    // tap is drawn as today; then the director draws nothing, the screen keeps that frame, an
    // empty scene stands in for the one left (which exits and is released, its textures purged,
    // as at any change) and only then are the next scene's pictures asked for.
    struct Hold {
        enum class Stage { AnswerDrawn, LeftReleased } stage = Stage::AnswerDrawn;
        uint64_t since = 0;
        engine::RefPtr<engine::Scene> from;
        engine::RefPtr<engine::Scene> stand;
        std::vector<std::string> images;
        std::vector<std::string> sheets;
        std::function<engine::Scene*()> make;
        std::function<void()> settled;
    };
    auto hold = std::make_shared<Hold>();
    hold->since = director->getTotalFrames();
    hold->from = from;
    hold->images = images;
    hold->sheets = sheets;
    hold->make = std::move(make);
    hold->settled = std::move(settled);
    static const std::string kKey = "ViewManager.hold";
    auto end = [hold] {
        if (s_holdScene == hold->stand.get())
            s_holdScene = nullptr;
        // Sent to the background meanwhile, the game draws again when it comes back.
        if (!s_inBackground)
            engine::Director::getInstance()->startAnimation();
    };
    director->getScheduler()->schedule(
        [hold, end](float) {
            engine::Director* director = engine::Director::getInstance();
            const uint64_t frames = director->getTotalFrames();
            if (hold->stage == Hold::Stage::AnswerDrawn) {
                if (frames <= hold->since)
                    return;
                if (director->getRunningScene() != hold->from.get()) {
                    director->getScheduler()->unschedule(kKey, hold.get());
                    if (hold->settled)
                        hold->settled();
                    return;
                }
                director->stopAnimation();
                hold->stand = engine::Scene::create();
                s_holdScene = hold->stand.get();
                director->replaceScene(hold->stand.get());
                hold->from = nullptr;  // released by the director a frame after it exits
                hold->stage = Hold::Stage::LeftReleased;
                hold->since = frames;
                return;
            }
            // The scene left exits in the frame of the change and goes at the end of the next.
            if (frames < hold->since + 2)
                return;
            director->getScheduler()->unschedule(kKey, hold.get());
            if (director->getRunningScene() != hold->stand.get()) {
                if (hold->settled)
                    hold->settled();
                end();
                return;
            }
            // The software drawing's pre-scaled copies of the art left go too, and with them
            // the last holds on its pictures.
            if (engine::GLView* view = director->getOpenGLView())
                view->releaseDrawingCaches();
            director->purgeCachedData();
            loadThenShow(hold->stand.get(), hold->images, hold->sheets, std::move(hold->make),
                         std::move(hold->settled), end);
        },
        hold.get(), 0.0f, false, kKey);
}

void ViewManager::showScene(engine::Scene* scene) {
    if (!scene)
        return;
    engine::log(engine::LogLevel::Debug, "scene: show %s", sceneName(scene).c_str());
    engine::Director* director = engine::Director::getInstance();
    if (director->getRunningScene()) {
        director->replaceScene(scene);
    } else {
        director->runWithScene(scene);
    }
}

void ViewManager::initmethods() {
    UpdateVersion* version = UpdateVersion::getInstance();
    // "FirstTimeLoad" is set by the game factory later in the same start-up.
    if (!Utility::getboolDefaults("FirstTimeLoad"))
        version->userupdate();
    version->useractive();
    version->loadTablesData();
    version->checkLevelUpdateNeeded();
}

bool ViewManager::updateStoreChecker() {
    return UpdateVersion::getInstance()->checkStoreUpdateNeeded();
}

engine::Node* ViewManager::getPopupLayer() {
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    if (!running)
        return nullptr;
    return running->getChildByName(Utility::popupLayerName);
}

bool ViewManager::isMainMenuSceneLoaded() {
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    if (!running)
        return false;
    return dynamic_cast<MainMenuScene*>(running) != nullptr;
}

void ViewManager::writeReview() {
    engine::ValueMap parameters;
    parameters[BridgeContract::kNetworkKey] = engine::Value("Review");
    NativeBridge::sendMessage(BridgeContract::kWriteReview, engine::Value(std::move(parameters)),
                              BridgeContract::kAdsGroup);
}
