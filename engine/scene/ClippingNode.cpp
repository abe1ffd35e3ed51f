/*
 * Limits the drawing of a node and its children to the shape of a stencil node, using clip
 * rectangles only. A visit first tries to cut the stencil sprite's opaque area into rectangles,
 * and falls back to the stencil's bounding box, or to the four bands around it when inverted. The
 * children are visited once for each rectangle, so one frame may draw them many times. The stencil
 * is not a child: this class retains it and passes enter and exit on to it.
 */
#include "engine/scene/ClippingNode.h"

#include <cmath>
#include <optional>

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"

namespace engine {

namespace {

// Far beyond any screen, yet small enough to map to pixel integers safely.
constexpr float kFar = 100000;
// Beyond this many rectangles (a very ragged stencil) the box is used instead.
constexpr std::size_t kMaxMaskRectangles = 512;

// Adds up the world boxes of a subtree. A hidden node leaves out its descendants too, while a node
// without area adds nothing itself but still has its children counted. `box` stays unset when
// nothing has a size.
void collectBox(const Node* node, const AffineTransform& nodeToWorld, std::optional<Rect>& box) {
    if (!node->isVisible())
        return;
    const Size& size = node->getContentSize();
    if (size.width > 0 && size.height > 0) {
        Rect world = nodeToWorld.applyToRect(Rect(Vec2::ZERO, size));
        box = box ? box->unionWithRect(world) : world;
    }
    for (const Node* child : node->getChildren()) {
        collectBox(child, nodeToWorld.concat(child->getNodeToParentTransform()), box);
    }
}

}  // namespace

ClippingNode* ClippingNode::create() {
    return create(nullptr);
}

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* node = new ClippingNode();
    if (!node->init(stencil)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool ClippingNode::init() {
    return init(nullptr);
}

bool ClippingNode::init(Node* stencil) {
    if (!Node::init())
        return false;
    setStencil(stencil);
    return true;
}

ClippingNode::~ClippingNode() {
    if (_stencil) {
        if (_stencil->isRunning())
            _stencil->onExit();
        _stencil->release();
    }
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == _stencil)
        return;
    // The new stencil is retained before the old one is released, in case the old one held its
    // last reference, as a parent does for a child.
    if (stencil)
        stencil->retain();
    if (_stencil) {
        // Exit comes before release, since the release may destroy the stencil.
        if (_stencil->isRunning())
            _stencil->onExit();
        _stencil->release();
    }
    _stencil = stencil;
    // If this node is not running yet, onEnter starts the stencil later.
    if (_stencil && isRunning())
        _stencil->onEnter();
}

Rect ClippingNode::getStencilWorldBox(const AffineTransform& nodeToWorld) const {
    if (!_stencil)
        return Rect::ZERO;
    std::optional<Rect> box;
    collectBox(_stencil, nodeToWorld.concat(_stencil->getNodeToParentTransform()), box);
    return box.value_or(Rect::ZERO);
}

void ClippingNode::onEnter() {
    Node::onEnter();
    // The check keeps a stencil that is already running from being entered twice.
    if (_stencil && !_stencil->isRunning())
        _stencil->onEnter();
}

void ClippingNode::onExit() {
    if (_stencil && _stencil->isRunning())
        _stencil->onExit();
    Node::onExit();
}

// Returns true when the frame is dealt with, even if nothing showed, and false before anything is
// drawn, so that visit can safely fall back to the box.
bool ClippingNode::visitMasked(Renderer* renderer, const AffineTransform& parentToWorld,
                               const AffineTransform& nodeToWorld) {
    auto* sprite = dynamic_cast<Sprite*>(_stencil);
    // The mask describes one unrotated texture region, so a stencil with children or a turned
    // atlas region can't use it. A threshold of 1 or more, or NaN, also means the plain box.
    if (!sprite || _inverted || !(_alphaThreshold < 1) || !sprite->isVisible() ||
        !sprite->getTexture() || sprite->isTextureRectRotated() || !sprite->getChildren().empty())
        return false;
    const AffineTransform stencilToWorld = nodeToWorld.concat(sprite->getNodeToParentTransform());
    // With b and c near zero the axes stay aligned, so mask rectangles remain rectangles in the
    // world. Scaling and flipping pass; even a quarter turn does not.
    if (std::fabs(stencilToWorld.b) > 1e-6f || std::fabs(stencilToWorld.c) > 1e-6f)
        return false;  // turned: the box it is
    Texture2D* texture = sprite->getTexture();
    const Rect& rect = sprite->getTextureRect();
    if (!_mask.isBuiltFor(texture->getKey(), rect, _alphaThreshold)) {
        const std::string wanted =
            texture->getKey() + "|" + std::to_string(rect.origin.x) + "," +
            std::to_string(rect.origin.y) + "," + std::to_string(rect.size.width) + "," +
            std::to_string(rect.size.height) + "|" + std::to_string(_alphaThreshold);
        // Remembers the last combination that failed, so an unsuitable stencil is not built again
        // each frame.
        if (wanted == _maskFailedFor)
            return false;
        if (!_mask.build(texture->getKey(), rect, _alphaThreshold, kMaxMaskRectangles)) {
            _maskFailedFor = wanted;
            return false;
        }
    }
    // Texture pixels map to the world through the corners the sprite would draw.
    const Quad quad = sprite->computeQuad(stencilToWorld);
    const QuadVertex& bottomLeft = quad.corners[0];
    const QuadVertex& bottomRight = quad.corners[1];
    const QuadVertex& topLeft = quad.corners[3];
    const float du = bottomRight.u - bottomLeft.u;
    const float dv = topLeft.v - bottomLeft.v;
    if (std::fabs(du) < 1e-9f || std::fabs(dv) < 1e-9f)
        return true;  // no area: nothing shows
    const auto texW = static_cast<float>(texture->getPixelsWide());
    const auto texH = static_cast<float>(texture->getPixelsHigh());
    // Interpolates between the sprite's corners. With a texture 100 wide, u from 0.2 to 0.6 and
    // world x from 10 to 90, pixel 40 is u 0.4, halfway along, and lands at 50.
    auto worldX = [&](float x) {
        return bottomLeft.position.x +
               (x / texW - bottomLeft.u) / du * (bottomRight.position.x - bottomLeft.position.x);
    };
    auto worldY = [&](float y) {
        return bottomLeft.position.y +
               (y / texH - bottomLeft.v) / dv * (topLeft.position.y - bottomLeft.position.y);
    };
    for (const Rect& part : _mask.getRectangles()) {
        const float xa = worldX(part.getMinX()), xb = worldX(part.getMaxX());
        const float ya = worldY(part.getMinY()), yb = worldY(part.getMaxY());
        // A flip, or texture rows running against world y, can swap the two ends, so the minimum
        // and absolute difference keep the size from going negative.
        renderer->pushClipRect(
            Rect(std::min(xa, xb), std::min(ya, yb), std::fabs(xb - xa), std::fabs(yb - ya)));
        Node::visit(renderer, parentToWorld);
        renderer->popClipRect();
    }
    return true;
}

void ClippingNode::visit(Renderer* renderer, const AffineTransform& parentToWorld) {
    if (!isVisible() || !renderer)
        return;
    if (!_stencil) {
        Node::visit(renderer, parentToWorld);
        return;
    }
    AffineTransform nodeToWorld = parentToWorld.concat(getNodeToParentTransform());
    if (visitMasked(renderer, parentToWorld, nodeToWorld))
        return;
    Rect box = getStencilWorldBox(nodeToWorld);
    bool emptyBox = box.size.width <= 0 || box.size.height <= 0;
    if (!_inverted) {
        // An empty stencil hides everything here, whereas the inverted case below draws everything
        // unclipped.
        if (emptyBox)
            return;
        renderer->pushClipRect(box);
        Node::visit(renderer, parentToWorld);
        renderer->popClipRect();
        return;
    }
    if (emptyBox) {
        Node::visit(renderer, parentToWorld);
        return;
    }
    // Everything outside the box, as four bands: below, above, left and right of it.
    const Rect bands[4] = {
        Rect(-kFar, -kFar, 2 * kFar, box.getMinY() + kFar),
        Rect(-kFar, box.getMaxY(), 2 * kFar, kFar - box.getMaxY()),
        Rect(-kFar, box.getMinY(), box.getMinX() + kFar, box.size.height),
        Rect(box.getMaxX(), box.getMinY(), kFar - box.getMaxX(), box.size.height),
    };
    // The side bands are only as tall as the box, so bands never overlap and translucent children
    // are not blended twice. A box at (100, 50) sized 200 by 100 gives a left band ending at x 100
    // and a right one starting at x 300, both from y 50 to 150. A box reaching past kFar leaves a
    // band without area, which is skipped.
    for (const Rect& band : bands) {
        if (band.size.width <= 0 || band.size.height <= 0)
            continue;
        renderer->pushClipRect(band);
        Node::visit(renderer, parentToWorld);
        renderer->popClipRect();
    }
}

}  // namespace engine
