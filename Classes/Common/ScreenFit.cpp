#include "Common/ScreenFit.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/scene/Node.h"
#include "engine/view/GLView.h"

namespace ScreenFit {

namespace {

// How long one unit of the parent's space is in design units, along x and y.
engine::Vec2 parentScale(const engine::Node* parent) {
    if (!parent)
        return engine::Vec2(1, 1);
    const engine::Vec2 origin = parent->convertToWorldSpace(engine::Vec2(0, 0));
    const engine::Vec2 alongX = parent->convertToWorldSpace(engine::Vec2(1, 0)) - origin;
    const engine::Vec2 alongY = parent->convertToWorldSpace(engine::Vec2(0, 1)) - origin;
    return engine::Vec2(std::hypot(alongX.x, alongX.y), std::hypot(alongY.x, alongY.y));
}

}  // namespace

void applyCover(engine::Node* background) {
    if (!background)
        return;
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    const engine::Size size = background->getContentSize();
    if (!view || !(size.width > 0) || !(size.height > 0))
        return;
    const engine::Rect frame = view->getFrameRectInDesign();
    const engine::Node* parent = background->getParent();
    const engine::Vec2 unit = parentScale(parent);
    if (!(unit.x > 0) || !(unit.y > 0))
        return;
    // In the parent's units: the frame's size and centre.
    const float frameWidth = frame.size.width / unit.x;
    const float frameHeight = frame.size.height / unit.y;
    const engine::Vec2 frameCentre(frame.origin.x + frame.size.width / 2,
                                   frame.origin.y + frame.size.height / 2);
    const engine::Vec2 centre = parent ? parent->convertToNodeSpace(frameCentre) : frameCentre;
    // One scale for both sides: the art keeps its shape and the longer overhang is cropped.
    const float scale = std::max(frameWidth / size.width, frameHeight / size.height);
    background->setScale(scale);
    const engine::Vec2& anchor = background->getAnchorPoint();
    background->setPosition(centre.x + (anchor.x - 0.5f) * size.width * scale,
                            centre.y + (anchor.y - 0.5f) * size.height * scale);
}

void coverFrame(engine::Node* background) {
    if (!background)
        return;
    applyCover(background);
    auto* listener = engine::EventListenerCustom::create(
        engine::GLView::EVENT_FRAME_RESIZED,
        [background](engine::EventCustom*) { applyCover(background); });
    // Bound to the node, so it goes with it and waits while the node is off screen.
    background->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, background);
}

}  // namespace ScreenFit
