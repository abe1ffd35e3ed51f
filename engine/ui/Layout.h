// Layout: a widget container of a given size with an optional background colour and optional
// clipping of its children to its rectangle.
#pragma once

#include "engine/ui/Widget.h"

namespace engine::ui {

class Layout : public Widget {
  public:
    Layout() = default;  // use create()
    static Layout* create();
    bool init() override;

    // A colour with alpha 0 (the default) draws no background.
    void setBackGroundColor(const Color3B& color);
    void setBackGroundColorOpacity(uint8_t opacity);
    void setBackGroundColor(const Color4B& color) { _background = color; }
    const Color4B& getBackGroundColor() const { return _background; }

    void setClippingEnabled(bool enabled) { _clipping = enabled; }
    bool isClippingEnabled() const override { return _clipping; }
    // The clip rectangle: the content rectangle mapped to world space.
    Rect getClippingRectInWorld() const;

    void visit(Renderer* renderer, const AffineTransform& parentToWorld) override;
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

  protected:
    Color4B _background = Color4B(0, 0, 0, 0);
    bool _clipping = false;
};

}  // namespace engine::ui
