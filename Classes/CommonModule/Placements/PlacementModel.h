// PlacementModel: what the server allows at one named point of the game (a placement): which
// actions may run there and how many screen changes must pass before it runs.
#pragma once

#include <string>

#include "engine/base/Ref.h"

class JsonReader;

class PlacementModel : public engine::Ref {
  public:
    static PlacementModel* create();
    // A placement from record `record` of a placements table (name lower-cased); autoreleased.
    static PlacementModel* createFromRecord(const JsonReader& table, int record);
    bool init() { return true; }

    // A platform flag of the configuration: active when it names all platforms, Android or
    // Amazon; values shorter than three characters are inactive.
    static bool isFlagActiveForCurrentPlatform(const std::string& value);

    // True when no flag but (possibly) the banner is set: a banner alone keeps no placement.
    bool isUselessObject() const;

    std::string name;
    bool interstitial = false;
    bool videoAd = false;
    bool banner = false;
    int screenCount = 0;
    bool icp = false;
    bool rate = false;
    bool levelUnlockUI = false;
    bool fbLogin = false;
    bool share = false;
    bool freeSpins = false;
    bool emailCollection = false;
    bool xpMultiplier = false;
    bool winMultiplier = false;
    bool mysteryGift = false;
    bool dailyBonus = false;
    bool levelCongrats = false;
    bool fbMessengerBonus = false;
};
