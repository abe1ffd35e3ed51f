/*
 * Builds the update message as a single-button popup, passing each text as a localisation key with
 * English wording beside it.
 */
#include "CommonModule/Popups/PopupFactory.h"

#include "CommonModule/Localization/LocalizationHandler.h"

NormalPopup* PopupFactory::createVersionUpdatePopup(engine::Node* parent) {
    return NormalPopup::createSingleButtonPopup(
        parent, LocalizationHandler::textOr("UpdateTitle", "UPDATE"),
        LocalizationHandler::textOr("UpdateText", "Do you Want to update??"),
        LocalizationHandler::textOr("UpdateButton", "Update"), "NormalPopupSingle.csb");
}
