/*
 * Passes the requests of the puzzle scenes on to the handlers and scene classes that serve them
 * and keeps no state, so the callers need none of those headers.
 */
#include "Scenes/SceneServices.h"

#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/MoreApps/MoreAppsHandler.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "Scenes/ParentalScene.h"
#include "Scenes/ViewManager.h"
#include "engine/scene/Node.h"

void SceneServices::hideBannerAd() {
    AdsHandler::getInstance()->hideBannerAd(false);
}

void SceneServices::showPlacement(const std::string& placement, engine::Node* scene) {
    // The scene's own layer is tried first: a scene that is not running yet would otherwise have
    // its placement land on the layer of the running one.
    engine::Node* layer = scene ? scene->getChildByName(Utility::popupLayerName) : nullptr;
    if (!layer)
        layer = ViewManager::getPopupLayer();
    PlacementHandler::showPlacementAt(placement, layer, [] {});
}

engine::Scene* SceneServices::createParentalScene() {
    return ParentalScene::createScene();
}

void SceneServices::openParentalScene(std::function<void(engine::Scene*)> show) {
    ParentalScene::openWhenLoaded(std::move(show));
}

void SceneServices::reportUserInactive() {
    UpdateVersion::getInstance()->userinactive();
}

bool SceneServices::isPromotionOn() {
    return MoreAppsHandler::getInstance()->isPromotionEnabled();
}

std::vector<SceneServices::PromotedApp> SceneServices::promotedApps() {
    std::vector<PromotedApp> apps;
    // The records are copied field by field, so the scenes work on plain values and not on the
    // handler's own models.
    for (const auto& model : MoreAppsHandler::getInstance()->getList()) {
        PromotedApp app;
        app.index = model->index;
        app.enabled = model->Enable;
        app.installed = model->installed;
        app.packageName = model->Andpack;
        app.storeLink = model->Andlink;
        apps.push_back(app);
    }
    return apps;
}

std::string SceneServices::promotionFolder(int index) {
    return MoreAppsHandler::packageFolder(index);
}
