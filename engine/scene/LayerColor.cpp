/*
 * Draws its content rectangle as one untextured quad. init() and both create() functions here end
 * in the sized initWithColor(), which splits the colour into node colour and opacity, so later
 * tints and fades reach draw() through the displayed values.
 */
#include "engine/scene/LayerColor.h"

#include "engine/core/Director.h"
#include "engine/render/Renderer.h"

namespace engine {

LayerColor* LayerColor::create(const Color4B& color) {
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color, width, height)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LayerColor::init() {
    return initWithColor(Color4B(0, 0, 0, 0));
}

bool LayerColor::initWithColor(const Color4B& color) {
    // The visible size is read once; the layer does not follow later changes of it.
    const Size visible = Director::getInstance()->getVisibleSize();
    return initWithColor(color, visible.width, visible.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init())
        return false;
    setContentSize(Size(width, height));
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    // A fully transparent or empty layer sends no quad, which includes one made by plain init()
    // until its opacity is raised.
    if (_displayedOpacity == 0 || _contentSize.width <= 0 || _contentSize.height <= 0)
        return;
    const Color4B color(_displayedColor, _displayedOpacity);
    renderer->addQuad(this, nullptr,
                      Renderer::makeQuad(nodeToWorld, Rect(Vec2::ZERO, _contentSize), color));
}

}  // namespace engine
