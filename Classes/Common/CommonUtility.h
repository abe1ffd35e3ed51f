// CommonUtility: fitting a caption into the box a scene file lays out for it, and button press
// feedback.
#pragma once

#include <string>

#include "engine/base/Types.h"
#include "engine/ui/Widget.h"

namespace engine {
class Node;
class Ref;
namespace ui {
class Button;
class TextBMFont;
}  // namespace ui
}  // namespace engine

class CommonUtility {
  public:
    // Content size of the sibling named the text's name + "Bounds"; Size::ZERO (with a log
    // line) when there is none.
    static engine::Size getTextBounds(engine::Node* text);
    // Sets the caption (centred when asked) and shrinks the text to the bounds width; texts
    // are never enlarged. Without a bounds sibling the caption is set and the scale kept.
    static void setCaptionAndFitBounds(engine::ui::TextBMFont* text, const std::string& caption,
                                       bool centre);
    // The caption of the button's "label" child, centred and fitted.
    static void setButtonLabel(engine::ui::Button* button, const std::string& caption);
    // Press feedback: the scale is multiplied by `factor` on began and divided by it on ended
    // and cancelled.
    static void applyTouchEventScale(engine::Ref* sender,
                                     engine::ui::Widget::TouchEventType touchType, float factor);
    // Shrinks `node` so that its scaled content width is at most `targetWidth`.
    static void shrinkToWidth(engine::Node* node, float targetWidth);
};
