// ImageSlot: one picture (an image file or a sprite frame) that a widget draws itself, centred
// in its content box and, optionally, cut to a fraction of its width. Widgets keep their images
// out of the child list so the game's name and child lookups see only the file's nodes.
#pragma once

#include <string>

#include "engine/base/Types.h"
#include "engine/ui/Widget.h"

namespace engine {

class Node;
class Renderer;
class Sprite;

namespace ui {

class ImageSlot {
  public:
    ImageSlot() = default;
    ~ImageSlot();
    ImageSlot(const ImageSlot&) = delete;
    ImageSlot& operator=(const ImageSlot&) = delete;

    // False (with one log line naming the image) when the file or frame is missing; the slot
    // is then empty and draws nothing.
    bool load(const std::string& name, Widget::TextureResType type);
    void clear();
    bool isEmpty() const;
    const std::string& getName() const { return _name; }
    // The picture's size in design units (zero when empty).
    Size getSize() const;
    Sprite* getSprite() const { return _sprite; }

    enum class Cut { LEFT, RIGHT };
    // Draws the picture centred in `box` (node space of `owner`), scaled by `zoom` about the
    // box's centre, tinted with `color`. `fraction` < 1 keeps only that part of the width,
    // measured from the left (Cut::LEFT) or from the right edge.
    void draw(Renderer* renderer, const Node* owner, const AffineTransform& nodeToWorld,
              const Size& box, const Color4B& color, float zoom = 1, float fraction = 1,
              Cut cut = Cut::LEFT) const;

  private:
    Sprite* _sprite = nullptr;
    std::string _name;
};

}  // namespace ui
}  // namespace engine
