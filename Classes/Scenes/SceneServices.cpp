#include "Scenes/SceneServices.h"

// The common module's ads, placements, parental gate and cross-promotion are wired in here as
// they arrive; until then every call ends at once.

void SceneServices::hideBannerAd() {}

void SceneServices::showPlacement(const std::string&) {}

engine::Scene* SceneServices::createParentalScene() {
    return nullptr;
}

void SceneServices::reportUserInactive() {}

bool SceneServices::isPromotionOn() {
    return false;
}

std::vector<SceneServices::PromotedApp> SceneServices::promotedApps() {
    return {};
}
