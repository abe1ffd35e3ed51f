/*
 * Builds sprites and turns the picture each one shows into a textured quad for the renderer. The
 * factories allocate a sprite, run one of its initialisers and hand it back autoreleased. The
 * picture setters store pixel-space fields (rectangle, rotation, offset, untrimmed size) and mark
 * the kept quad dirty. localQuad() then rebuilds that quad on demand, and draw(), computeQuad()
 * and coversPoint() read it. Code that changes one of those fields or a flip must therefore set
 * the dirty flag, or the old picture stays on screen.
 */
#include "engine/scene/Sprite.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

namespace engine {

namespace {

// Always positive: the director keeps its factor when given any other.
[[gnu::always_inline]] inline float contentScale() {
    return Director::getInstance()->getContentScaleFactor();
}

// Runs the initialiser on a new sprite and settles who owns it: a failed one is deleted here and
// nullptr returned, a good one is autoreleased, so a caller that wants to keep it must see that it
// is retained.
template <typename Init>
Sprite* createWith(Sprite* sprite, Init&& init) {
    if (!std::forward<Init>(init)(sprite)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

}  // namespace

Sprite* Sprite::create() {
    return createWith(new Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& filename) {
    return createWith(new Sprite(), [&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::create(const std::string& filename, const Rect& rectInPixels) {
    return createWith(new Sprite(), [&](Sprite* s) {
        if (!s->initWithFile(filename))
            return false;
        // Without a texture the rectangle is dropped, so a sprite whose image is missing does not
        // take on the size of a picture it cannot show.
        if (s->_texture)
            s->setTextureRect(rectInPixels);
        return true;
    });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return createWith(new Sprite(), [&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated) {
    return createWith(new Sprite(), [&](Sprite* s) {
        return s->initWithTexture(texture, rectInPixels, rotated);
    });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return createWith(new Sprite(), [&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    return createWith(new Sprite(),
                      [&](Sprite* s) { return s->initWithSpriteFrameName(frameName); });
}

bool Sprite::init() {
    if (!Node::init())
        return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

bool Sprite::initWithFile(const std::string& filename) {
    if (!init())
        return false;
    // TextureCache logs the missing image; the sprite stays empty and draws nothing.
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (texture)
        setTexture(texture);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!init())
        return false;
    if (texture)
        setTexture(texture);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated) {
    if (!init())
        return false;
    if (texture) {
        // Goes around setTexture(), which would first size the sprite to the whole texture. The
        // rectangle doubles as the untrimmed size, so the picture has no margins.
        setTextureWithoutFrame(texture);
        setTextureRect(rectInPixels, rotated, rectInPixels.size);
    }
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!init())
        return false;
    if (frame)
        setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& frameName) {
    if (!init())
        return false;
    // An unknown name is logged in there and still counts as success here, so the sprite comes
    // back empty.
    setSpriteFrame(frameName);
    return true;
}

Sprite::~Sprite() {
    if (_texture)
        _texture->release();
    if (_spriteFrame)
        _spriteFrame->release();
}

// Swaps the owned texture but leaves frame, rectangle and content size to the caller. The new
// texture is retained before the old one is released, because both may be the same object and this
// sprite may hold its last reference.
void Sprite::setTextureWithoutFrame(Texture2D* texture) {
    if (texture)
        texture->retain();
    if (_texture)
        _texture->release();
    _texture = texture;
    _localQuadDirty = true;
}

void Sprite::setTexture(Texture2D* texture) {
    if (_spriteFrame) {
        _spriteFrame->release();
        _spriteFrame = nullptr;
    }
    setTextureWithoutFrame(texture);
    if (texture) {
        Rect whole(0, 0, static_cast<float>(texture->getPixelsWide()),
                   static_cast<float>(texture->getPixelsHigh()));
        setTextureRect(whole, false, whole.size);
    } else {
        // Clearing the texture also empties the rectangle and brings the content size down to
        // zero.
        setTextureRect(Rect::ZERO, false, Size::ZERO);
    }
}

void Sprite::setTexture(const std::string& filename) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    // A failed load leaves the present picture as it was, its frame included.
    if (texture)
        setTexture(texture);
}

void Sprite::setTextureRect(const Rect& rectInPixels) {
    setTextureRect(rectInPixels, false, rectInPixels.size);
}

// Zeroes the offset, so a caller with a trimmed frame has to set it afterwards. The fields stay in
// pixels and only the content size is divided by the content scale: an untrimmed size of 200 x 100
// pixels at scale 2 gives 100 x 50.
void Sprite::setTextureRect(const Rect& rectInPixels, bool rotated,
                            const Size& untrimmedSizeInPixels) {
    _rectInPixels = rectInPixels;
    _rectRotated = rotated;
    _untrimmedSizeInPixels = untrimmedSizeInPixels;
    _offsetInPixels = Vec2::ZERO;
    _localQuadDirty = true;
    setContentSize(untrimmedSizeInPixels / contentScale());
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame)
        return;
    // Retained before the release below, since the frame passed in may be the one already held.
    frame->retain();
    if (_spriteFrame)
        _spriteFrame->release();
    _spriteFrame = frame;
    setTextureWithoutFrame(frame->getTexture());
    setTextureRect(frame->getRectInPixels(), frame->isRotated(), frame->getOriginalSizeInPixels());
    // Has to follow setTextureRect(), which has just reset the offset to zero.
    _offsetInPixels = frame->getOffsetInPixels();
    _localQuadDirty = true;
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        logError("Sprite: sprite frame '%s' not found", frameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

// Every sprite of every frame asks: inline, without a call.
[[gnu::always_inline]] inline const Sprite::LocalQuad& Sprite::localQuad() const {
    // The scale is compared as well, because a change of the director's factor does not set this
    // sprite's dirty flag.
    if (_localQuadDirty || _localQuad.contentScale != contentScale())
        updateLocalQuad();
    return _localQuad;
}

void Sprite::updateLocalQuad() const {
    const float scale = contentScale();
    // The flag is cleared and the scale stored before the early return, so a sprite without a
    // usable texture is not rebuilt at each query. The reset leaves the quad marked empty and
    // drops its kept colour, which draw() puts back.
    _localQuadDirty = false;
    LocalQuad& local = _localQuad;
    local = LocalQuad{};
    local.contentScale = scale;
    if (!_texture || _texture->getPixelsWide() <= 0 || _texture->getPixelsHigh() <= 0)
        return;
    local.empty = false;
    float w = _rectInPixels.size.width;
    float h = _rectInPixels.size.height;
    // The trimmed picture sits in the untrimmed source at its offset from the centre (y up).
    float offsetX = _flippedX ? -_offsetInPixels.x : _offsetInPixels.x;
    float offsetY = _flippedY ? -_offsetInPixels.y : _offsetInPixels.y;
    // Half the trimmed-away space plus the offset gives the lower left corner. For a 60 x 40
    // picture in a 100 x 80 source with offset (10, -5) at scale 2, left is (20 + 10) / 2 = 15 and
    // bottom (20 - 5) / 2 = 7.5; flipped in x, left becomes (20 - 10) / 2 = 5.
    float left = ((_untrimmedSizeInPixels.width - w) / 2 + offsetX) / scale;
    float bottom = ((_untrimmedSizeInPixels.height - h) / 2 + offsetY) / scale;
    const Rect rect(left, bottom, w / scale, h / scale);
    local.quad.left = rect.getMinX();
    local.quad.bottom = rect.getMinY();
    local.quad.right = rect.getMaxX();
    local.quad.top = rect.getMaxY();

    auto texW = static_cast<float>(_texture->getPixelsWide());
    auto texH = static_cast<float>(_texture->getPixelsHigh());
    float x = _rectInPixels.origin.x;
    float y = _rectInPixels.origin.y;
    // UVs per corner: bottom-left, bottom-right, top-right, top-left of the picture as seen.
    float uv[4][2];
    if (_rectRotated) {
        // Stored turned 90 degrees clockwise: the picture's top edge is the region's right edge.
        float l = x / texW, r = (x + h) / texW, t = y / texH, b = (y + w) / texH;
        // Width and height trade places in the texture: a 60 x 40 picture takes up 40 x 60 pixels
        // there, so going from bottom-left to bottom-right on screen runs down the region's left
        // edge.
        float rotatedUv[4][2] = {{l, t}, {l, b}, {r, b}, {r, t}};
        std::copy(&rotatedUv[0][0], &rotatedUv[0][0] + 8, &uv[0][0]);
    } else {
        float l = x / texW, r = (x + w) / texW, t = y / texH, b = (y + h) / texH;
        float plainUv[4][2] = {{l, b}, {r, b}, {r, t}, {l, t}};
        std::copy(&plainUv[0][0], &plainUv[0][0] + 8, &uv[0][0]);
    }
    // Flips exchange texture coordinates between corners and leave the positions alone, since the
    // offset was mirrored above. Both flips together give {2, 3, 0, 1}, a half turn.
    int order[4] = {0, 1, 2, 3};
    if (_flippedX) {
        std::swap(order[0], order[1]);
        std::swap(order[2], order[3]);
    }
    if (_flippedY) {
        std::swap(order[0], order[3]);
        std::swap(order[1], order[2]);
    }
    for (int i = 0; i < 4; ++i) {
        local.quad.corners[i].u = uv[order[i]][0];
        local.quad.corners[i].v = uv[order[i]][1];
    }
}

bool Sprite::coversPoint(const Vec2& local) const {
    const LocalQuad& drawn = localQuad();
    if (drawn.empty || !_texture)
        return false;
    const RectQuad& quad = drawn.quad;
    // The right and top edges are excluded. A quad of zero width or height thus contains no point,
    // which also keeps the divisions below from dividing by zero.
    if (local.x < quad.left || local.x >= quad.right || local.y < quad.bottom ||
        local.y >= quad.top)
        return false;
    // Where the point lies in the picture as seen, 0..1 from the left and from the top.
    float across = (local.x - quad.left) / (quad.right - quad.left);
    float down = (quad.top - local.y) / (quad.top - quad.bottom);
    // Undoes the flip, so that the lookup uses the picture as it is stored.
    if (_flippedX)
        across = 1 - across;
    if (_flippedY)
        down = 1 - down;
    const float w = _rectInPixels.size.width;
    const float h = _rectInPixels.size.height;
    float x = _rectInPixels.origin.x;
    float y = _rectInPixels.origin.y;
    // For an unflipped 60 x 40 picture stored rotated at (0, 0), a point with across 0.25 and down
    // 0.5 reads pixel x = 0.5 * 40 = 20, y = 0.25 * 60 = 15.
    if (_rectRotated) {
        // Stored turned 90 degrees clockwise: the picture's top edge is the region's right edge.
        x += (1 - down) * h;
        y += across * w;
    } else {
        x += across * w;
        y += down * h;
    }
    return _texture->coversPixel(static_cast<int>(x), static_cast<int>(y));
}

// Maps the kept corners to world space itself and colours them from the node's displayed values;
// the kept quad's own colour is not used.
Quad Sprite::computeQuad(const AffineTransform& nodeToWorld) const {
    Quad quad{};
    const LocalQuad& local = localQuad();
    if (local.empty)
        return quad;
    const Color4B color(getDisplayedColor(), getDisplayedOpacity());
    Vec2 world[4];
    local.quad.cornersIn(nodeToWorld, world);
    for (int i = 0; i < 4; ++i) {
        const BatchVertex& corner = local.quad.corners[i];
        quad.corners[i] = QuadVertex{world[i], color, corner.u, corner.v};
    }
    return quad;
}

// An empty picture still counts as a quad, as computeQuad()'s zero quad did. Apart from
// draw(), which every sprite takes.
void Sprite::drawEmpty(Renderer* renderer) {
    renderer->addQuad(this, _texture, Quad{});
}

void Sprite::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    if (!_texture || !renderer)
        return;
    const LocalQuad& local = localQuad();
    // With a texture present, this means that its width or height is not positive.
    if (local.empty) [[unlikely]] {
        drawEmpty(renderer);
        return;
    }
    const Color4B color(getDisplayedColor(), getDisplayedOpacity());
    uint32_t shown, kept;  // compared as one word: this runs for every sprite
    std::memcpy(&shown, &color, sizeof shown);
    std::memcpy(&kept, &local.quad.corners[0].color, sizeof kept);
    // Colour and opacity have no part in the dirty flag, so the kept quad is recoloured here when
    // they differ. The first corner stands for all four.
    if (shown != kept)
        _localQuad.quad.setColor(color);
    // The quad is passed in node space together with the transform, unlike computeQuad(), which
    // returns world positions.
    renderer->addRectQuad(this, _texture, nodeToWorld, _localQuad.quad);
}

}  // namespace engine
