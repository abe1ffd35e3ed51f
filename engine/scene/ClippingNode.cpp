#include "engine/scene/ClippingNode.h"

#include <optional>

#include "engine/render/Renderer.h"

namespace engine {

namespace {

// Far beyond any screen, yet small enough to map to pixel integers safely.
constexpr float kFar = 100000;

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
    if (stencil)
        stencil->retain();
    if (_stencil) {
        if (_stencil->isRunning())
            _stencil->onExit();
        _stencil->release();
    }
    _stencil = stencil;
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
    if (_stencil && !_stencil->isRunning())
        _stencil->onEnter();
}

void ClippingNode::onExit() {
    if (_stencil && _stencil->isRunning())
        _stencil->onExit();
    Node::onExit();
}

void ClippingNode::visit(Renderer* renderer, const AffineTransform& parentToWorld,
                         bool parentDirty) {
    if (!isVisible() || !renderer)
        return;
    if (!_stencil) {
        Node::visit(renderer, parentToWorld, parentDirty);
        return;
    }
    AffineTransform nodeToWorld = parentToWorld.concat(getNodeToParentTransform());
    Rect box = getStencilWorldBox(nodeToWorld);
    bool emptyBox = box.size.width <= 0 || box.size.height <= 0;
    if (!_inverted) {
        if (emptyBox)
            return;
        renderer->pushClipRect(box);
        Node::visit(renderer, parentToWorld, parentDirty);
        renderer->popClipRect();
        return;
    }
    if (emptyBox) {
        Node::visit(renderer, parentToWorld, parentDirty);
        return;
    }
    // Everything outside the box, as four bands: below, above, left and right of it.
    const Rect bands[4] = {
        Rect(-kFar, -kFar, 2 * kFar, box.getMinY() + kFar),
        Rect(-kFar, box.getMaxY(), 2 * kFar, kFar - box.getMaxY()),
        Rect(-kFar, box.getMinY(), box.getMinX() + kFar, box.size.height),
        Rect(box.getMaxX(), box.getMinY(), kFar - box.getMaxX(), box.size.height),
    };
    for (const Rect& band : bands) {
        if (band.size.width <= 0 || band.size.height <= 0)
            continue;
        renderer->pushClipRect(band);
        Node::visit(renderer, parentToWorld, parentDirty);
        renderer->popClipRect();
    }
}

}  // namespace engine
