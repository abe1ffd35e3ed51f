// Widget: a node that takes touches. It registers its own one-by-one touch listener (scene-graph
// priority) while touch is enabled, tests hits against its content rectangle (and the clipping
// containers above it), tracks a highlighted state while pressed, and reports BEGAN, MOVED,
// ENDED and CANCELED to its touch callback. Touches are also offered to the widget containers
// above it, so a scroll or page view can take a drag over from a button inside it.
#pragma once

#include <functional>

#include "engine/base/Types.h"
#include "engine/scene/Node.h"

namespace engine {

class Event;
class EventListenerTouchOneByOne;
class Touch;

namespace ui {

class Widget : public Node {
  public:
    Widget() = default;  // use create()
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    // Where an image comes from: an image file, or a sprite frame of a loaded sheet.
    enum class TextureResType { LOCAL, PLIST };
    using ccWidgetTouchCallback = std::function<void(Ref* sender, TouchEventType type)>;

    static Widget* create();
    bool init() override;
    ~Widget() override;

    // Off by default for plain widgets; buttons and containers turn it on.
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    void addTouchEventListener(const ccWidgetTouchCallback& callback);

    // A disabled widget ignores touches (and a button shows its disabled image).
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    // A widget that is not bright shows its disabled look but still takes touches.
    void setBright(bool bright);
    bool isBright() const { return _bright; }
    // True while a finger that began on the widget is over it.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }

    // On by default: a touch the widget claims is hidden from the listeners below it.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return _swallowTouches; }
    // On by default: touches are offered to the widget containers above (interceptTouchEvent).
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }

    // The world point lies in the content rectangle (node space) and inside every clipping
    // container above the widget.
    virtual bool hitTest(const Vec2& worldPoint) const;
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;

    // Touch handlers of the widget's listener; public so containers and tests can drive them.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    void onExit() override;

    // A container above calls this when it takes the current touch over: the widget reports
    // CANCELED once (nothing when BEGAN was not reported yet) and ignores the rest of that
    // touch except passing it on upwards.
    void cancelTouch();
    bool isTouchCancelled() const { return _touchCancelled; }

    // Containers (scroll and page views) override this to watch the touches of the widgets
    // inside them. The default passes the event on to the next widget container above.
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);

    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    // The nearest ancestor that is a widget, or nullptr.
    Widget* getWidgetParent() const;

    // Clipping containers (layouts with clipping on) report their clip rectangle in world space.
    virtual bool isClippingEnabled() const { return false; }

  protected:
    // Called when enabled, bright or highlighted changes; subclasses switch their images.
    virtual void onPressStateChanged() {}
    void emitTouchEvent(TouchEventType type);
    void propagateToParent(TouchEventType type, Touch* touch);
    // The touch is the finger this widget is tracking.
    bool isTrackedTouch(const Touch* touch) const;
    void registerTouchListener();
    void unregisterTouchListener();

    bool _touchEnabled = false;
    bool _enabled = true;
    bool _bright = true;
    bool _highlighted = false;
    bool _swallowTouches = true;
    bool _propagateTouchEvents = true;
    bool _touchCancelled = false;
    bool _touchActive = false;
    int _touchId = -1;            // the finger being tracked while _touchActive
    bool _beganReported = false;  // BEGAN of the current touch reached the callback
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    ccWidgetTouchCallback _touchCallback;
    EventListenerTouchOneByOne* _touchListener = nullptr;
};

}  // namespace ui
}  // namespace engine
