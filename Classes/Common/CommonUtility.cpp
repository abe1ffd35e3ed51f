/*
 * Fits captions into boxes laid out beside them and scales nodes as touch feedback. A button
 * caption goes from setButtonLabel to setCaptionAndFitBounds, which sets the text, gets the box
 * from getTextBounds and lets shrinkToWidth reduce the scale. The nodes themselves hold the scale,
 * so each call starts from what the previous one left.
 */
#include "Common/CommonUtility.h"

#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextBMFont.h"

engine::Size CommonUtility::getTextBounds(engine::Node* text) {
    engine::Node* parent = text ? text->getParent() : nullptr;
    // A text named "title" is matched with "titleBounds" under the same parent.
    engine::Node* bounds = parent ? parent->getChildByName(text->getName() + "Bounds") : nullptr;
    if (!bounds) {
        engine::logWarning("CommonUtility::getTextBounds: no \"%sBounds\" beside the text",
                           text ? text->getName().c_str() : "");
        return engine::Size::ZERO;
    }
    return bounds->getContentSize();
}

void CommonUtility::shrinkToWidth(engine::Node* node, float targetWidth) {
    if (!node)
        return;
    const float scale = node->getScaleX();
    const float width = node->getContentSize().width * scale;
    if (width > targetWidth && width > 0) {
        // With content width 300, scale 0.8 and target 180, the shown width is 240, so the new
        // scale is 0.8 * (180 / 240) = 0.6 and 300 * 0.6 = 180.
        const float newScale = scale * (targetWidth / width);
        if (newScale < scale)
            node->setScale(newScale);
    }
}

void CommonUtility::setCaptionAndFitBounds(engine::ui::TextBMFont* text, const std::string& caption,
                                           bool centre) {
    if (!text)
        return;
    if (centre && text->getLabel()) {
        text->getLabel()->setAlignment(engine::TextHAlignment::CENTER,
                                       engine::TextVAlignment::CENTER);
    }
    // The caption has to be set before fitting, because shrinkToWidth measures the text's current
    // content width.
    text->setString(caption);
    const engine::Size bounds = getTextBounds(text);
    // Without a box there is nothing to fit to; the caption keeps its scale.
    if (bounds.width > 0)
        shrinkToWidth(text, bounds.width);
}

void CommonUtility::setButtonLabel(engine::ui::Button* button, const std::string& caption) {
    auto* label =
        button ? dynamic_cast<engine::ui::TextBMFont*>(button->getChildByName("label")) : nullptr;
    if (!label) {
        engine::logWarning("CommonUtility::setButtonLabel: button \"%s\" has no \"label\" text",
                           button ? button->getName().c_str() : "");
        return;
    }
    setCaptionAndFitBounds(label, caption, true);
}

void CommonUtility::applyTouchEventScale(engine::Ref* sender,
                                         engine::ui::Widget::TouchEventType touchType,
                                         float factor) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    // A zero factor is refused because the end of the touch divides by it.
    if (!node || factor == 0)
        return;
    // Began and its matching ended or cancelled must get the same factor to restore the scale:
    // with 0.5, 1 becomes 0.5 and then 1 again. Moves change nothing, since they can arrive many
    // times in one touch.
    switch (touchType) {
        case engine::ui::Widget::TouchEventType::BEGAN:
            node->setScale(node->getScaleX() * factor, node->getScaleY() * factor);
            break;
        case engine::ui::Widget::TouchEventType::ENDED:
        case engine::ui::Widget::TouchEventType::CANCELED:
            node->setScale(node->getScaleX() / factor, node->getScaleY() / factor);
            break;
        case engine::ui::Widget::TouchEventType::MOVED:
            break;
    }
}
