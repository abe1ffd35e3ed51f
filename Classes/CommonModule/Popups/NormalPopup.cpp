/*
 * Builds a text popup from a scene file, shows it and reports how it was closed. Creation runs
 * init, which loads the scene through the base class, finds the named nodes and wires the buttons;
 * then the popup joins its parent and is shown. A button press only records its answer and starts
 * hiding, and the callback gets that answer from onHideFinished. The callback is read only then,
 * so a caller can set it on the pointer that create returns.
 */
#include "CommonModule/Popups/NormalPopup.h"

#include "Common/CommonUtility.h"
#include "Common/Utility.h"
#include "engine/base/Log.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextBMFont.h"

NormalPopup* NormalPopup::create(engine::Node* parent, const PopupData& popupData) {
    // The parent is the popup's only owner: without one it would be shown by nothing.
    if (!parent) {
        engine::logError("NormalPopup::create: no parent for %s", popupData.sceneFile.c_str());
        return nullptr;
    }
    auto* popup = new NormalPopup();
    // On failure the popup is deleted directly, which is right only because autorelease has not
    // been called yet; after it, the pool would release the object a second time.
    if (!popup->init(popupData)) {
        delete popup;
        return nullptr;
    }
    popup->autorelease();
    parent->addChild(popup);
    popup->show();
    return popup;
}

NormalPopup* NormalPopup::createSingleButtonPopup(engine::Node* parent, const std::string& title,
                                                  const std::string& description,
                                                  const std::string& caption,
                                                  const std::string& sceneFile) {
    // The cache path is prepended here, not in create, so direct callers of create must pass a
    // complete path. The values follow the field order of PopupData.
    return create(parent,
                  {Utility::getCachepath() + sceneFile, title, description, true, caption, ""});
}

NormalPopup* NormalPopup::createDoubleButtonPopup(engine::Node* parent, const std::string& title,
                                                  const std::string& description,
                                                  const std::string& positiveCaption,
                                                  const std::string& negativeCaption,
                                                  const std::string& sceneFile) {
    return create(parent, {Utility::getCachepath() + sceneFile, title, description, false,
                           positiveCaption, negativeCaption});
}

engine::ui::Widget* NormalPopup::wireButton(engine::Node* content, const std::string& name,
                                            const std::string& caption, bool positive) {
    // The cast gives null both for a missing node and for one that is not a Button, so either ends
    // in the same error.
    auto* button = dynamic_cast<engine::ui::Button*>(content->getChildByName(name));
    if (!button) {
        engine::logError("NormalPopup: the scene file has no button \"%s\" in popupContent",
                         name.c_str());
        return nullptr;
    }
    // The listener keeps a raw pointer to the popup, so the button must not outlive it.
    button->addTouchEventListener(
        [this, positive](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
            if (positive)
                positiveBtnPressed(sender, type);
            else
                negativeBtnPressed(sender, type);
        });
    CommonUtility::setButtonLabel(button, caption);
    return button;
}

bool NormalPopup::init(const PopupData& popupData) {
    if (!BasicPopup::init(popupData.sceneFile))
        return false;
    if (_timeline)
        _rootNode->runAction(_timeline);

    engine::Node* content = findNodeByName(_rootNode, "popupContent");
    auto* title = content
                      ? dynamic_cast<engine::ui::TextBMFont*>(content->getChildByName("txtTitle"))
                      : nullptr;
    auto* description =
        content ? dynamic_cast<engine::ui::TextBMFont*>(content->getChildByName("txtDescription"))
                : nullptr;
    // Without popupContent both pointers are null, so this one check also guards the later uses of
    // content.
    if (!title || !description) {
        engine::logError("NormalPopup: %s lacks popupContent with txtTitle and txtDescription",
                         popupData.sceneFile.c_str());
        return false;
    }
    if (popupData.singleButton) {
        // The result is what makes init fail: a single-button scene needs btnOK, any other needs
        // both btnYes and btnNo.
        if (!wireButton(content, "btnOK", popupData.positiveCaption, true))
            return false;
    } else if (!wireButton(content, "btnYes", popupData.positiveCaption, true) ||
               !wireButton(content, "btnNo", popupData.negativeCaption, false)) {
        return false;
    }
    initCloseButton(content, "btnClose");
    CommonUtility::setCaptionAndFitBounds(title, popupData.title, false);
    CommonUtility::setCaptionAndFitBounds(description, popupData.description, true);
    initDefaultAnimations("Appear", "Idle", "Disappear");
    return true;
}

void NormalPopup::positiveBtnPressed(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    // Scaling runs for each touch event, before the filter, while only ENDED goes on to close the
    // popup.
    CommonUtility::applyTouchEventScale(sender, type, 0.9f);
    if (type != engine::ui::Widget::TouchEventType::ENDED)
        return;
    playButtonClickSFX();
    // Set before hide, because onHideFinished passes this value on.
    _pressedButton = POSITIVE;
    hide(nullptr);
}

void NormalPopup::negativeBtnPressed(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    CommonUtility::applyTouchEventScale(sender, type, 0.9f);
    if (type != engine::ui::Widget::TouchEventType::ENDED)
        return;
    playButtonClickSFX();
    _pressedButton = NEGATIVE;
    hide(nullptr);
}

void NormalPopup::onHideFinished() {
    // An unset callback is skipped. After btnNo the value is NEGATIVE (1); if neither handler
    // reached ENDED it is still NONE (2).
    if (m_callback)
        m_callback(_pressedButton);
}
