// PlacementLevelUnlockUIHandler: the "LevelUnlockUI" placement action. Every level of this game
// is open, so it shows nothing and leaves the chain open.
#pragma once

#include "CommonModule/Placements/PlacementCommonHandler.h"

class PlacementLevelUnlockUIHandler : public PlacementCommonHandler {
  public:
    static PlacementLevelUnlockUIHandler* create() {
        return engine::createAutoreleased<PlacementLevelUnlockUIHandler>();
    }
    bool init() { return true; }

    void handlePlacementTask(const std::string&, const std::string&, const Completion& completion,
                             engine::Node*) override {
        m_completion = completion;
    }
};
