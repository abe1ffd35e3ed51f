// Assets: one-call builders for the scenes' buttons, sprites and labels, and loaders for scene
// files (.csb) with their buttons and animations.
#pragma once

#include <string>

#include "engine/base/Types.h"
#include "engine/ui/Widget.h"

namespace engine {
class Label;
class Node;
class Sprite;
namespace ui {
class Button;
}
}  // namespace engine

class Assets {
  public:
    using TouchCallback = engine::ui::Widget::ccWidgetTouchCallback;

    // Each builder places the new node at `position`, adds it to `parent` (when given) and
    // returns it; nullptr with a log line when the images or font cannot be loaded.

    // Normal image `normal`, pressed and disabled image `pressed`; sprite-frame names.
    static engine::ui::Button* buttonCreate(const std::string& normal, const std::string& pressed,
                                            const engine::Vec2& position, int tag,
                                            const TouchCallback& callback, engine::Node* parent);
    // The same with image files.
    static engine::ui::Button* buttonCre(const std::string& normal, const std::string& pressed,
                                         const engine::Vec2& position, int tag,
                                         const TouchCallback& callback, engine::Node* parent);
    // A sprite from a sprite-frame name; `number` is not used.
    static engine::Sprite* spriteCreate(const std::string& frameName, const engine::Vec2& position,
                                        int number, engine::Node* parent);
    // A sprite from an image file; `number` is not used.
    static engine::Sprite* spriteCre(const std::string& file, const engine::Vec2& position,
                                     int number, engine::Node* parent);
    // A bitmap-font label whose font size is `size`.
    static engine::Label* labelBMCre(const std::string& fntFile, const std::string& text,
                                     float size, const engine::Vec2& position, int tag,
                                     engine::Node* parent);
    // No new node: the parent's direct child `name` (a button of a loaded scene file) gets the
    // callback and the tag. nullptr with a log line when there is no such button.
    static engine::ui::Button* csbButton(const std::string& name, const TouchCallback& callback,
                                         int tag, engine::Node* parent);
    // Loads the scene file and adds its root to the parent; returns the root or nullptr.
    static engine::Node* Loadcsb(engine::Node* parent, const std::string& sceneFile);
    // As Loadcsb, then runs the file's timeline on the parent, looping from frame 0.
    static engine::Node* Loadcsbwitaction(engine::Node* parent, const std::string& sceneFile);
};
