/*
 * Passes the caller's id and point on unchanged to whichever receiver suits the current view. The
 * view is looked up again for each event, so no pointer to it is kept between calls.
 */
#include "Autoplay/TouchInjector.h"

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/view/HeadlessView.h"

namespace {

engine::HeadlessView* headlessView() {
    // The cast gives null for any other kind of view, which is what sends callers to the
    // dispatcher.
    return dynamic_cast<engine::HeadlessView*>(engine::Director::getInstance()->getOpenGLView());
}

engine::EventDispatcher* dispatcher() {
    return engine::Director::getInstance()->getEventDispatcher();
}

}  // namespace

void TouchInjector::began(int id, const engine::Vec2& point) {
    if (auto* view = headlessView())
        view->touchBegan(id, point);
    else
        dispatcher()->handleTouchBegan(id, point);
}

void TouchInjector::moved(int id, const engine::Vec2& point) {
    if (auto* view = headlessView())
        view->touchMoved(id, point);
    else
        dispatcher()->handleTouchMoved(id, point);
}

void TouchInjector::ended(int id, const engine::Vec2& point) {
    if (auto* view = headlessView())
        view->touchEnded(id, point);
    else
        dispatcher()->handleTouchEnded(id, point);
}
