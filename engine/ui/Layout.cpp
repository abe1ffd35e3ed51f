/*
 * Draws an untextured rectangle behind its children and, with clipping on, brackets the whole
 * visit with a clip rectangle. The background colour is kept apart from the widget's own colour
 * and opacity, and the two are multiplied at draw time.
 */
#include "engine/ui/Layout.h"

#include "engine/render/Renderer.h"

namespace engine::ui {

Layout* Layout::create() {
    return createAutoreleased<Layout>();
}

bool Layout::init() {
    if (!Widget::init())
        return false;
    // Puts the position at the rectangle's lower-left corner.
    setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    return true;
}

void Layout::setBackGroundColor(const Color3B& color) {
    // Choosing a colour shows the background unless an opacity was set explicitly.
    _background = Color4B(color, _background.a == 0 ? 255 : _background.a);
}

void Layout::setBackGroundColorOpacity(uint8_t opacity) {
    _background.a = opacity;
}

Rect Layout::getClippingRectInWorld() const {
    return getNodeToWorldTransform().applyToRect(
        Rect(0, 0, _contentSize.width, _contentSize.height));
}

void Layout::visit(Renderer* renderer, const AffineTransform& parentToWorld) {
    // Without clipping, or with nothing to draw, no clip is pushed, so there is none to pop.
    if (!_clipping || !_visible || !renderer) {
        Widget::visit(renderer, parentToWorld);
        return;
    }
    const AffineTransform nodeToWorld = parentToWorld.concat(getNodeToParentTransform());
    // Pushed before the base visit so that it covers what that visit draws; the pop after it must
    // stay paired.
    renderer->pushClipRect(
        nodeToWorld.applyToRect(Rect(0, 0, _contentSize.width, _contentSize.height)));
    Widget::visit(renderer, parentToWorld);
    renderer->popClipRect();
}

void Layout::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    if (_background.a == 0 || _contentSize.width <= 0 || _contentSize.height <= 0)
        return;
    // Both factors run 0 to 255, so the quotient fits a byte: 128 * 128 / 255 gives 64. The colour
    // channels below scale the same way.
    const uint8_t alpha =
        static_cast<uint8_t>(static_cast<unsigned>(_background.a) * getDisplayedOpacity() / 255);
    const Color3B& tint = getDisplayedColor();
    const Color4B color(static_cast<uint8_t>(_background.r * tint.r / 255),
                        static_cast<uint8_t>(_background.g * tint.g / 255),
                        static_cast<uint8_t>(_background.b * tint.b / 255), alpha);
    renderer->addQuad(this, nullptr,
                      Renderer::makeQuad(
                          nodeToWorld, Rect(0, 0, _contentSize.width, _contentSize.height), color));
}

}  // namespace engine::ui
