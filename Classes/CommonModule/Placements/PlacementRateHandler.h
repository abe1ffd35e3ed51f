// PlacementRateHandler: the "Rate" placement action. This game asks for reviews from the
// parents' area instead, so a rate request shows nothing; for the rate types it knows it
// leaves the chain open, as the configuration expects a prompt that the player closes.
#pragma once

#include "CommonModule/Placements/PlacementCommonHandler.h"

class PlacementRateHandler : public PlacementCommonHandler {
  public:
    explicit PlacementRateHandler(int rateType = 2) : eRateType(rateType) {}
    static PlacementRateHandler* create(int rateType);
    bool init() { return true; }

    void handlePlacementTask(const std::string& placement, const std::string& action,
                             const Completion& completion, engine::Node* parent) override;
    void showCustomRate() {}
    void showNativeiOSRate() {}
    void addLoadingLayer() {}

  private:
    int eRateType;
};
