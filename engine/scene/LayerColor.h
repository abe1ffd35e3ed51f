// LayerColor: a layer that fills its content rectangle with one colour, shown with the node's
// displayed colour and opacity.
#pragma once

#include "engine/scene/Scene.h"

namespace engine {

class LayerColor : public Layer {
  public:
    ENGINE_CREATE_FUNC(LayerColor)
    // The visible size, or the given size, filled with `color` (its alpha becomes the opacity).
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    bool init() override;
    bool initWithColor(const Color4B& color);
    bool initWithColor(const Color4B& color, float width, float height);

    void changeWidth(float width) { setContentSize(Size(width, _contentSize.height)); }
    void changeHeight(float height) { setContentSize(Size(_contentSize.width, height)); }
    void changeWidthAndHeight(float width, float height) { setContentSize(Size(width, height)); }

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;
};

}  // namespace engine
