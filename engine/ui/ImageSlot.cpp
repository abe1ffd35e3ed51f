/*
 * Holds one retained sprite as a source of texture, size and corner positions, and submits its
 * quad directly to the renderer. The sprite is never added to a node here, so the slot's own
 * reference keeps it alive until clear(), which load() and the destructor both call.
 */
#include "engine/ui/ImageSlot.h"

#include "engine/render/Renderer.h"
#include "engine/scene/Sprite.h"

namespace engine::ui {

namespace {

// Moves position and texture coordinates by the same t, so a cut trims the picture instead of
// squeezing it. Other fields come from `from`.
QuadVertex lerp(const QuadVertex& from, const QuadVertex& to, float t) {
    QuadVertex v = from;
    v.position = from.position + (to.position - from.position) * t;
    v.u = from.u + (to.u - from.u) * t;
    v.v = from.v + (to.v - from.v) * t;
    return v;
}

}  // namespace

ImageSlot::~ImageSlot() {
    clear();
}

bool ImageSlot::load(const std::string& name, Widget::TextureResType type) {
    clear();
    if (name.empty())
        return false;
    // Sprite logs the missing file or frame itself and still yields an empty sprite.
    Sprite* sprite = type == Widget::TextureResType::PLIST ? Sprite::createWithSpriteFrameName(name)
                                                           : Sprite::create(name);
    if (!sprite)
        return false;
    // Balanced by the release in clear().
    sprite->retain();
    _sprite = sprite;
    _name = name;
    // A sprite without a texture is still kept, but the slot reports empty and draws nothing.
    return !isEmpty();
}

void ImageSlot::clear() {
    if (_sprite)
        _sprite->release();
    _sprite = nullptr;
    _name.clear();
}

bool ImageSlot::isEmpty() const {
    return !_sprite || !_sprite->getTexture();
}

Size ImageSlot::getSize() const {
    return isEmpty() ? Size::ZERO : _sprite->getContentSize();
}

void ImageSlot::draw(Renderer* renderer, const Node* owner, const AffineTransform& nodeToWorld,
                     const Size& box, const Color4B& color, float zoom, float fraction,
                     Cut cut) const {
    if (!renderer || isEmpty() || fraction <= 0)
        return;
    const Size size = _sprite->getContentSize();
    // Centre the picture in the box, scaled about the centre.
    AffineTransform local;
    local.a = zoom;
    local.d = zoom;
    // The offset shrinks as zoom grows, keeping the centre fixed: box 200, picture 100 and zoom
    // 1.1 give 100 - 55 = 45.
    local.tx = box.width / 2 - zoom * size.width / 2;
    local.ty = box.height / 2 - zoom * size.height / 2;
    Quad quad = _sprite->computeQuad(nodeToWorld.concat(local));
    if (fraction < 1) {
        QuadVertex* q = quad.corners;  // BL, BR, TR, TL
        if (cut == Cut::LEFT) {
            // With fraction 0.25 both right corners move to a quarter of the way from the left
            // ones. Working on transformed corners keeps this correct for rotated nodes.
            q[1] = lerp(q[0], q[1], fraction);
            q[2] = lerp(q[3], q[2], fraction);
        } else {
            q[0] = lerp(q[1], q[0], fraction);
            q[3] = lerp(q[2], q[3], fraction);
        }
    }
    for (QuadVertex& corner : quad.corners)
        corner.color = color;
    renderer->addQuad(owner, _sprite->getTexture(), quad);
}

}  // namespace engine::ui
