// LoadingBar: a widget that draws a percentage (0-100) of its picture's width, filled from the
// left edge (Direction::LEFT) or from the right edge (Direction::RIGHT).
#pragma once

#include <string>

#include "engine/ui/ImageSlot.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

class LoadingBar : public Widget {
  public:
    LoadingBar() = default;  // use create()
    enum class Direction { LEFT, RIGHT };
    static LoadingBar* create();
    static LoadingBar* create(const std::string& name, float percent = 0);
    static LoadingBar* create(const std::string& name, TextureResType type, float percent = 0);
    bool init() override;

    // Also sets the content size to the picture's size.
    void loadTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
    // Clamped to 0..100.
    void setPercent(float percent);
    float getPercent() const { return _percent; }
    void setDirection(Direction direction) { _direction = direction; }
    Direction getDirection() const { return _direction; }
    const ImageSlot& getImage() const { return _image; }

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

  protected:
    ImageSlot _image;
    float _percent = 100;
    Direction _direction = Direction::LEFT;
};

}  // namespace engine::ui
