// ViewManager: scene switching, the popup layer lookup, the start-up server calls and a few
// queries the scenes share.
#pragma once

namespace engine {
class Node;
class Scene;
}  // namespace engine

class ViewManager {
  public:
    // Replaces the running scene (no transition), or starts the director with `scene`.
    static void showScene(engine::Scene* scene);
    // Start-up server calls: user registration on the very first start, active-user report,
    // table sizes, level-update check.
    static void initmethods();
    // Whether the store has a newer version (asked by the main menu while it is built).
    static bool updateStoreChecker();
    // The running scene's child named Utility::popupLayerName, or nullptr.
    static engine::Node* getPopupLayer();
    // True when the running scene is the main menu.
    static bool isMainMenuSceneLoaded();
    // Asks the platform side for a store review.
    static void writeReview();
};
