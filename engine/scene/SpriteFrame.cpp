/*
 * Builds reference-counted descriptions of a picture within a texture. The factories end in the
 * five-argument createWithTexture(), which retains the texture, stores all geometry in pixels and
 * returns an autoreleased frame. Design-unit values are worked out from the pixels on each
 * request, so they follow the director's current content scale.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/core/Director.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace engine {

namespace {
// Falls back to 1 for a zero or negative factor, so the getters below can divide by the result.
float contentScale() {
    float factor = Director::getInstance()->getContentScaleFactor();
    return factor > 0 ? factor : 1;
}
}  // namespace

SpriteFrame* SpriteFrame::create(const std::string& filename) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    // Without an image there is no size to build a frame from, so the caller gets nullptr.
    if (!texture)
        return nullptr;
    return createWithTexture(texture, Rect(0, 0, static_cast<float>(texture->getPixelsWide()),
                                           static_cast<float>(texture->getPixelsHigh())));
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rectInPixels) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture)
        return nullptr;
    return createWithTexture(texture, rectInPixels);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels) {
    return createWithTexture(texture, rectInPixels, false, Vec2::ZERO, rectInPixels.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels,
                                            bool rotated, const Vec2& offsetInPixels,
                                            const Size& originalSizeInPixels) {
    auto* frame = new SpriteFrame();
    frame->setTexture(texture);
    frame->_rectInPixels = rectInPixels;
    frame->_rotated = rotated;
    frame->_offsetInPixels = offsetInPixels;
    frame->_originalSizeInPixels = originalSizeInPixels;
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame() {
    if (_texture)
        _texture->release();
}

void SpriteFrame::setTexture(Texture2D* texture) {
    // The new texture is retained first, so setting the same one again cannot drop its last
    // reference.
    if (texture)
        texture->retain();
    if (_texture)
        _texture->release();
    _texture = texture;
}

Rect SpriteFrame::getRect() const {
    // At a scale of 2, a rectangle at (10, 20) of 64 by 32 pixels becomes (5, 10) of 32 by 16.
    float s = contentScale();
    return Rect(_rectInPixels.origin / s, _rectInPixels.size / s);
}

Vec2 SpriteFrame::getOffset() const {
    return _offsetInPixels / contentScale();
}

Size SpriteFrame::getOriginalSize() const {
    return _originalSizeInPixels / contentScale();
}

}  // namespace engine
