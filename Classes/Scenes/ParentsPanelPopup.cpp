/*
 * Builds the parents' panel from a scene file and holds its touches off for a while once shown.
 * The guard's length is read when showing finishes, so setTouchGuard must come before that.
 */
#include "Scenes/ParentsPanelPopup.h"

#include "engine/scenefile/ActionTimeline.h"
#include "engine/ui/Widget.h"

ParentsPanelPopup* ParentsPanelPopup::create(const std::string& sceneFile) {
    auto* popup = new ParentsPanelPopup();
    if (!popup->init(sceneFile)) {
        // Not yet autoreleased, so nothing else would free it.
        delete popup;
        return nullptr;
    }
    popup->autorelease();
    if (popup->_timeline)
        popup->_rootNode->runAction(popup->_timeline);
    popup->initDefaultAnimations("Appear", "Idle", "Disappear");
    popup->adjustPopupScale();
    return popup;
}

engine::ui::Widget* ParentsPanelPopup::findButton(const std::string& name) const {
    // A node of that name that is no widget also gives nullptr.
    return dynamic_cast<engine::ui::Widget*>(findNodeByName(_rootNode, name));
}

namespace {
constexpr const char* kTouchGuardKey = "touchGuard";
}

void ParentsPanelPopup::onShowFinished() {
    BasicPopup::onShowFinished();
    if (_touchGuardSeconds <= 0)
        return;
    disableAllTouches();
    scheduleOnce([this](float) { enableAllTouches(); }, _touchGuardSeconds, kTouchGuardKey);
}

void ParentsPanelPopup::onHideStarted() {
    // Closing keeps every touch away; the guard must not open them again.
    unschedule(kTouchGuardKey);
}

void ParentsPanelPopup::onBackButtonPressed() {
    // A set onBack replaces the closing, so the handler decides whether the panel goes.
    if (onBack)
        onBack();
    else
        closePopupImpl();
}
