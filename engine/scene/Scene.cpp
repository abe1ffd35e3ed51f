#include "engine/scene/Scene.h"

#include "engine/core/Director.h"

namespace engine {

namespace {

// Scenes and layers cover the visible area; scaling or rotating one turns it about its middle.
void fillVisibleArea(Node* node) {
    node->setIgnoreAnchorPointForPosition(true);
    node->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    node->setContentSize(Director::getInstance()->getVisibleSize());
}

}  // namespace

bool Scene::init() {
    if (!Node::init())
        return false;
    fillVisibleArea(this);
    return true;
}

bool Layer::init() {
    if (!Node::init())
        return false;
    fillVisibleArea(this);
    return true;
}

}  // namespace engine
