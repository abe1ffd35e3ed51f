#include "CommonModule/Popups/PopupFactory.h"

NormalPopup* PopupFactory::createVersionUpdatePopup(engine::Node* parent) {
    return NormalPopup::createSingleButtonPopup(parent, "UPDATE", "Do you Want to update??",
                                                "Update", "NormalPopupSingle.csb");
}
