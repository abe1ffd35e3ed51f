/*
 * Builds the popup from a scene file, starts its timeline on the root node, and passes the back
 * key to the owner's handler or, without one, to a plain close.
 */
#include "Scenes/ParentsPanelPopup.h"

#include "engine/scenefile/ActionTimeline.h"
#include "engine/ui/Widget.h"

ParentsPanelPopup* ParentsPanelPopup::create(const std::string& sceneFile) {
    auto* popup = new ParentsPanelPopup();
    if (!popup->init(sceneFile)) {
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
    // The cast turns a node of that name that is not a widget into nullptr.
    return dynamic_cast<engine::ui::Widget*>(findNodeByName(_rootNode, name));
}

void ParentsPanelPopup::onBackButtonPressed() {
    if (onBack)
        onBack();
    else
        closePopupImpl();
}
