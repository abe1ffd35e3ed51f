#include "DemoScene.h"

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/scene/LayerColor.h"

using namespace engine;

namespace {

// A square that follows the finger that picked it up, lifted above the others while held.
LayerColor* makeDraggableSquare(const Color4B& color, float side, const Vec2& position) {
    LayerColor* square = LayerColor::create(color, side, side);
    square->setPosition(position);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [square](Touch* touch, Event*) {
        const Vec2 local = square->convertTouchToNodeSpace(touch);
        if (!Rect(Vec2::ZERO, square->getContentSize()).containsPoint(local))
            return false;
        static int s_lift = 10;
        square->setLocalZOrder(++s_lift);
        square->setOpacity(220);
        return true;
    };
    listener->onTouchMoved = [square](Touch* touch, Event*) {
        square->setPosition(square->getPosition() + touch->getDelta());
    };
    listener->onTouchEnded = [square](Touch*, Event*) { square->setOpacity(255); };
    listener->onTouchCancelled = listener->onTouchEnded;
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                          square);
    return square;
}

}  // namespace

bool DemoScene::init() {
    if (!Scene::init())
        return false;
    const Size size = getContentSize();
    const Vec2 origin = Director::getInstance()->getVisibleOrigin();
    auto at = [&](float fx, float fy) {
        return Vec2(origin.x + size.width * fx, origin.y + size.height * fy);
    };
    addChild(LayerColor::create(Color4B(34, 40, 64, 255)), -1);

    // A bar that slides from side to side.
    LayerColor* slider =
        LayerColor::create(Color4B(250, 200, 60, 255), size.width * 0.2f, size.height * 0.08f);
    slider->setName("slider");
    slider->setPosition(at(0.05f, 0.8f));
    addChild(slider);
    slider->runAction(RepeatForever::create(
        Sequence::create(EaseInOut::create(MoveBy::create(2.0f, Vec2(size.width * 0.7f, 0)), 2),
                         EaseInOut::create(MoveBy::create(2.0f, Vec2(-size.width * 0.7f, 0)), 2))));

    // A square that breathes and turns about its middle.
    const float pulseSide = size.height * 0.2f;
    LayerColor* pulse = LayerColor::create(Color4B(90, 200, 120, 255), pulseSide, pulseSide);
    pulse->setName("pulse");
    pulse->setIgnoreAnchorPointForPosition(false);
    pulse->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    pulse->setPosition(at(0.2f, 0.45f));
    addChild(pulse);
    pulse->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(0.8f, 1.3f), ScaleTo::create(0.8f, 1.0f))));
    pulse->runAction(RepeatForever::create(RotateBy::create(4.0f, 360)));

    // Squares to drag around; the last added sits on top and takes the touch first.
    const Color4B colours[] = {Color4B(230, 80, 80, 255), Color4B(80, 140, 240, 255),
                               Color4B(240, 140, 220, 255)};
    Vec2 position = at(0.45f, 0.3f);
    int index = 0;
    for (const Color4B& colour : colours) {
        LayerColor* square = makeDraggableSquare(colour, size.height * 0.18f, position);
        square->setName("square" + std::to_string(index++));
        addChild(square);
        position += Vec2(size.height * 0.12f, size.height * 0.05f);
    }
    return true;
}
