// PlacementOrderModel: one entry of the global order in which placement actions are tried.
// The "placement name" it holds is an action name such as "Ad" or "VideoAd".
#pragma once

#include <string>

#include "engine/base/Ref.h"

class PlacementOrderModel : public engine::Ref {
  public:
    static PlacementOrderModel* create(const std::string& placementName, int priority) {
        auto* model = engine::createAutoreleased<PlacementOrderModel>();
        model->setPlacementName(placementName);
        model->setPriority(priority);
        return model;
    }
    bool init() { return true; }

    const std::string& getPlacementName() const { return _placementName; }
    void setPlacementName(const std::string& name) { _placementName = name; }
    int getPriority() const { return _priority; }
    void setPriority(int priority) { _priority = priority; }

  private:
    std::string _placementName;
    int _priority = 0;
};
