// SceneServices: what the puzzle scenes ask of the common module (banner ad, placements, the
// parents' area, cross-promotion, usage reports), behind one seam. A call whose service the
// game does not offer ends at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
class Scene;
}  // namespace engine

class SceneServices {
  public:
    // One promoted app of the cross-promotion list, in list order.
    struct PromotedApp {
        int index = 0;  // the record's own number, naming its folder More_<index>
        bool enabled = false;
        bool installed = false;
        std::string packageName;  // Andpack
        std::string storeLink;    // Andlink
    };

    static void hideBannerAd();
    // Shows the placement on the scene's popup layer (the running scene's when the scene has
    // none); its end needs no answer.
    static void showPlacement(const std::string& placement, engine::Node* scene);
    // The parental gate in front of the parents' area; nullptr when it cannot be built.
    static engine::Scene* createParentalScene();
    // The same gate once its art has loaded off the main thread: `show` runs on a later frame
    // with the gate, or nullptr when it cannot be built.
    static void openParentalScene(std::function<void(engine::Scene*)> show);
    // Tells the server the user is leaving (the game quits next).
    static void reportUserInactive();
    static bool isPromotionOn();
    static std::vector<PromotedApp> promotedApps();
    // Folder of a promoted app's unpacked package, ending with a slash.
    static std::string promotionFolder(int index);
};
