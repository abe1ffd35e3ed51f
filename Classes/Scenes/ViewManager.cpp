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
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"

std::string ViewManager::sceneName(engine::Scene* scene) {
    if (!scene)
        return "";
    const char* mangled = typeid(*scene).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

void ViewManager::showOnceLoaded(engine::Scene* from, const std::vector<std::string>& images,
                                 const std::vector<std::string>& sheets,
                                 std::function<engine::Scene*()> make) {
    struct Arrivals {
        std::size_t waiting = 0;
        engine::RefPtr<engine::Scene> leaving;
        std::vector<engine::RefPtr<engine::Texture2D>> images;
        std::function<engine::Scene*()> make;
    };
    auto arrivals = std::make_shared<Arrivals>();
    arrivals->leaving = from;
    arrivals->make = std::move(make);
    arrivals->waiting = images.size() + sheets.size() + 1;
    auto arrived = [arrivals] {
        if (--arrivals->waiting > 0)
            return;
        if (engine::Director::getInstance()->getRunningScene() != arrivals->leaving.get())
            return;
        showScene(arrivals->make());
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
