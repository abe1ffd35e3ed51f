// ViewManager: scene switching, the popup layer lookup, the start-up server calls and a few
// queries the scenes share.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
class Scene;
}  // namespace engine

class ViewManager {
  public:
    // The scene's class name ("MainMenuScene"), as the trace names it; empty for none.
    static std::string sceneName(engine::Scene* scene);
    // Replaces the running scene (no transition), or starts the director with `scene`.
    static void showScene(engine::Scene* scene);
    // Decodes a scene's pictures (`images`) and sprite sheets (`sheets`, atlas files) off the
    // main thread, then builds the scene with `make` and shows it in place of `from`, unless
    // `from` is no longer the running scene by then. The tap that asks for the scene then
    // costs no long frame; what has arrived is held until the scene's nodes hold it.
    // While the director draws, `from` lets its art go first: the frame that answers the tap is
    // drawn, then the screen keeps it (nothing drawn, an empty scene in `from`'s place) until
    // the next scene is shown; what both scenes use stays cached (sprite sheets, fonts).
    // `settled`, when given, runs once everything has arrived, just before the scene is built or
    // after it was given up.
    static void showOnceLoaded(engine::Scene* from, const std::vector<std::string>& images,
                               const std::vector<std::string>& sheets,
                               std::function<engine::Scene*()> make,
                               std::function<void()> settled = {});
    // True while a scene change keeps the last frame on screen (see showOnceLoaded).
    static bool isHoldingFrame();
    // The application going to the background and back: a hold ending meanwhile draws nothing.
    static void setInBackground(bool inBackground);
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
