// SceneServices: what the puzzle scenes ask of the common module (banner ad, placements, the
// parents' area, cross-promotion, usage reports), behind one seam. Each call ends at once
// where the common module does not offer it.
#pragma once

#include <string>
#include <vector>

namespace engine {
class Scene;
}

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
    // Shows the placement on the running scene's popup layer; its end needs no answer.
    static void showPlacement(const std::string& placement);
    // The parental gate in front of the parents' area; nullptr while there is none.
    static engine::Scene* createParentalScene();
    // Tells the server the user is leaving (the game quits next).
    static void reportUserInactive();
    static bool isPromotionOn();
    static std::vector<PromotedApp> promotedApps();
};
