// ParentsPanelPopup: the parents' panel behind the parental gate, a popup with the store link,
// sharing, the maker's other game and close. The gate wires its buttons; the back key on the
// panel leaves the parents' area like its close button.
#pragma once

#include <functional>
#include <string>

#include "CommonModule/Popups/BasicPopup.h"

class ParentsPanelPopup : public BasicPopup {
  public:
    static constexpr const char* kSceneFile = "ParentsPanel.csb";

    static ParentsPanelPopup* create(const std::string& sceneFile = kSceneFile);
    using BasicPopup::init;

    // The panel's button of that name anywhere below its root, or nullptr.
    engine::ui::Widget* findButton(const std::string& name) const;
    void onBackButtonPressed() override;
    // Once shown, the buttons wait this long before they take touches (0: at once).
    void setTouchGuard(float seconds) { _touchGuardSeconds = seconds; }

    std::function<void()> onBack;

  protected:
    ParentsPanelPopup() = default;
    void onShowFinished() override;
    void onHideStarted() override;

  private:
    float _touchGuardSeconds = 0;
};
