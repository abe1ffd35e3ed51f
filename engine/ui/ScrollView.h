// ScrollView: a clipping layout whose children live in an inner container larger than the view,
// dragged horizontally or vertically. It can bounce past its ends (springing back on release),
// keeps moving after a flick (inertia, slowing down), and takes a drag over from a widget inside
// it once the finger has moved past a small threshold: that widget then gets CANCELED.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/Layout.h"

namespace engine::ui {

class ScrollView : public Layout {
  public:
    ScrollView() = default;  // use create()
    enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
    enum class EventType {
        SCROLLING,
        SCROLL_TO_TOP,
        SCROLL_TO_BOTTOM,
        SCROLL_TO_LEFT,
        SCROLL_TO_RIGHT,
        BOUNCE_TOP,
        BOUNCE_BOTTOM,
        BOUNCE_LEFT,
        BOUNCE_RIGHT
    };
    using ccScrollViewCallback = std::function<void(Ref* sender, EventType type)>;

    // Finger travel (design units) after which a drag belongs to the view, not to a child.
    static constexpr float kDragThreshold = 10;

    static ScrollView* create();
    bool init() override;

    void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    // Never smaller than the view: a smaller size is raised to the view's size.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    Layout* getInnerContainer() const { return _inner; }
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;

    void setBounceEnabled(bool enabled) { _bounce = enabled; }
    bool isBounceEnabled() const { return _bounce; }
    void setInertiaScrollEnabled(bool enabled) { _inertia = enabled; }
    bool isInertiaScrollEnabled() const { return _inertia; }
    // The bar shows while the view scrolls and fades out shortly after.
    void setScrollBarEnabled(bool enabled) { _scrollBar = enabled; }
    bool isScrollBarEnabled() const { return _scrollBar; }
    // The bar's rectangle in the view's space and its current opacity (0 when hidden).
    Rect getScrollBarRect() const;
    uint8_t getScrollBarOpacity() const;

    // Percent 0 shows the left (top) end, 100 the right (bottom) end.
    void jumpToPercentHorizontal(float percent);
    void jumpToPercentVertical(float percent);
    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    void scrollToPercentHorizontal(float percent, float seconds, bool attenuated);
    void scrollToPercentVertical(float percent, float seconds, bool attenuated);
    void scrollToTop(float seconds, bool attenuated);
    void scrollToBottom(float seconds, bool attenuated);
    void scrollToLeft(float seconds, bool attenuated);
    void scrollToRight(float seconds, bool attenuated);
    // True while dragged, flung, bouncing back or scrolling on its own.
    bool isScrolling() const;
    void stopAutoScroll();
    void addEventListener(const ccScrollViewCallback& callback) { _eventCallback = callback; }

    // Children go into the inner container; these look there too (direct children only).
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    Node* getChildByName(const std::string& name) const override;
    Node* getChildByTag(int tag) const;
    template <typename T>
    T getChildByName(const std::string& name) const {
        return dynamic_cast<T>(getChildByName(name));
    }
    const std::vector<Node*>& getChildren() const;

    void setContentSize(const Size& size) override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Renderer* renderer, const AffineTransform& parentToWorld) override;

  protected:
    // Drag life cycle, shared by the view's own touches and those taken from children.
    virtual void handlePress(const Vec2& worldPoint);
    virtual void handleMove(const Vec2& worldPoint);
    virtual void handleRelease(const Vec2& worldPoint);

    // Limits of the inner container's position.
    Vec2 minPosition() const;
    Vec2 maxPosition() const;
    Vec2 clampPosition(const Vec2& position) const;
    // Movement along the allowed axes only.
    Vec2 filterDelta(const Vec2& delta) const;
    void moveInner(const Vec2& delta, bool allowOvershoot);
    void startAutoScroll(const Vec2& target, float seconds, bool attenuated);
    bool isOutOfBounds() const;
    void dispatchScrollEvent(EventType type);

    Layout* _inner = nullptr;
    Direction _direction = Direction::VERTICAL;
    bool _bounce = false;
    bool _inertia = true;
    bool _scrollBar = true;

    // Dragging state.
    bool _dragging = false;
    int _dragTouchId = -1;        // the finger dragging, the view's own or a child's
    bool _dragTakenOver = false;  // the finger travelled past kDragThreshold
    Vec2 _pressPoint;
    Vec2 _lastPoint;
    Vec2 _movedSinceTick;
    Vec2 _velocity;  // design units per second, smoothed over the drag

    // Automatic movement after release or on request.
    enum class AutoMode { NONE, INERTIA, BOUNCE_BACK, TO_TARGET };
    AutoMode _autoMode = AutoMode::NONE;
    Vec2 _autoStart;
    Vec2 _autoTarget;
    float _autoDuration = 0;
    float _autoElapsed = 0;
    bool _autoAttenuated = true;

    ccScrollViewCallback _eventCallback;
    float _scrollBarShownFor = 0;  // seconds the bar stays on show
};

}  // namespace engine::ui
