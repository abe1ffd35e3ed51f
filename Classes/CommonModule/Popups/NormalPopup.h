// NormalPopup: the text popup of the common module: a title, a description and one or two
// buttons, reporting which button closed it once its hide animation has ended.
#pragma once

#include <functional>
#include <string>

#include "CommonModule/Popups/BasicPopup.h"

namespace engine::ui {
class TextBMFont;
}

class NormalPopup : public BasicPopup {
  public:
    enum PressedButtonType { POSITIVE = 0, NEGATIVE = 1, NONE = 2 };

    struct PopupData {
        std::string sceneFile;
        std::string title;
        std::string description;
        bool singleButton = true;
        std::string positiveCaption;
        std::string negativeCaption;  // empty for single-button popups
    };

    // Builds the popup, adds it to `parent` (its only owner) and shows it; nullptr when the
    // scene file or its named nodes are missing.
    static NormalPopup* create(engine::Node* parent, const PopupData& popupData);
    static NormalPopup* createSingleButtonPopup(engine::Node* parent, const std::string& title,
                                                const std::string& description,
                                                const std::string& caption,
                                                const std::string& sceneFile);
    static NormalPopup* createDoubleButtonPopup(engine::Node* parent, const std::string& title,
                                                const std::string& description,
                                                const std::string& positiveCaption,
                                                const std::string& negativeCaption,
                                                const std::string& sceneFile);

    using BasicPopup::init;
    virtual bool init(const PopupData& popupData);
    void onHideFinished() override;

    void positiveBtnPressed(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void negativeBtnPressed(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    // Called with the button that closed the popup (NONE for the close button and back key).
    std::function<void(PressedButtonType)> m_callback;

  protected:
    NormalPopup() = default;

  private:
    engine::ui::Widget* wireButton(engine::Node* content, const std::string& name,
                                   const std::string& caption, bool positive);

    PressedButtonType _pressedButton = NONE;
};
