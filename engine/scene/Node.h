// Node: the element of the scene graph. A tree of children ordered by z-order, each with a
// local transform, colour and opacity, and access to the scheduler and action manager.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/render/DrawOwner.h"

namespace engine {

class Action;
class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class Touch;

class Node : public Ref, public DrawOwner {
  public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    virtual bool init();
    ~Node() override;

    // ---- tree ----
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeFromParent();
    void removeFromParentAndCleanup(bool cleanup);
    void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Lookups are over direct children only; a container that keeps its children elsewhere
    // (a scroll view) looks there instead.
    virtual Node* getChildByName(const std::string& name) const;
    Node* getChildByTag(int tag) const;
    template <typename T>
    T getChildByName(const std::string& name) const {
        return dynamic_cast<T>(getChildByName(name));
    }
    // Children in draw order (z-order, then order of addition).
    const std::vector<Node*>& getChildren() const;
    std::size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    Scene* getScene() const;

    // getName() comes from DrawOwner, so draw records name the node.
    void setName(const std::string& name) { _name = name; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }

    // ---- geometry ----
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const {
        return Vec2(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height);
    }
    // When set, the position names the bottom-left corner whatever the anchor (layers, scenes).
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchor; }
    virtual void setScale(float scale);
    virtual void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    float getScale() const;  // scale x; meaningful when x and y are equal
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // Degrees, clockwise as seen on screen.
    virtual void setRotation(float degrees);
    float getRotation() const { return _rotation; }
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }

    // Transform from this node's space to its parent's; kept until position, scale,
    // rotation, anchor or size change.
    const AffineTransform& getNodeToParentTransform() const {
        if (_transformDirty)
            updateNodeToParentTransform();
        return _nodeToParent;
    }
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // Relative to the anchor point instead of the bottom-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;
    // The content rectangle in the parent's space.
    Rect getBoundingBox() const;

    // ---- appearance ----
    virtual void setVisible(bool visible);
    bool isVisible() const { return _visible; }
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return _realOpacity; }
    uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _realColor; }
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    // Cascading is on by default: children show parent opacity and colour multiplied in.
    void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }
    void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return _cascadeColor; }
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void updateDisplayedColor(const Color3B& parentColor);

    // ---- user data ----
    // The node retains its user object.
    void setUserObject(Ref* object);
    Ref* getUserObject() const { return _userObject; }
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

    // ---- life cycle ----
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops actions and timers of this node and its children.
    virtual void cleanup();
    bool isRunning() const { return _running; }
    // Pauses or resumes this node's timers, actions and event listeners.
    void pause();
    void resume();

    // ---- actions ----
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // ---- scheduling ----
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval,
                  const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned repeat,
                  float delay, const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay,
                      const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Calls update(dt) every frame.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);

    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;
    EventDispatcher* getEventDispatcher() const;

    // ---- drawing ----
    // Walks the subtree: children with negative z, this node's draw(), the rest.
    virtual void visit(Renderer* renderer, const AffineTransform& parentToWorld);
    // Draws this node alone; `nodeToWorld` is its full transform.
    virtual void draw(Renderer* renderer, const AffineTransform& nodeToWorld);

  protected:
    Node();
    void sortChildrenIfNeeded() const {
        if (_childrenNeedSort)
            sortChildren();
    }
    void markTransformDirty() { _transformDirty = _worldDirty = _linearDirty = true; }
    // The node-to-world transform under `parentToWorld`, kept while neither changes (compared
    // bit for bit: a parent that changed only in the sign of a zero still counts).
    const AffineTransform& worldTransformUnder(const AffineTransform& parentToWorld);

    // What every frame reads comes first, in the order a frame reads it, so that drawing
    // many nodes touches few cache lines per node; the rest follows.
    int _localZOrder = 0;
    bool _visible = true;
    mutable bool _transformDirty = true;
    bool _worldDirty = true;
    mutable bool _childrenNeedSort = false;
    Node* _parent = nullptr;
    mutable std::vector<Node*> _children;
    Vec2 _position;
    float _scaleX = 1;
    float _scaleY = 1;
    float _rotationCos = 1;  // of _rotation, kept so that moving a node costs no sine
    float _rotationSin = 0;
    Vec2 _anchorPoint;
    Size _contentSize;
    bool _ignoreAnchor = false;
    Color3B _displayedColor;  // with the opacity after it, read as one Color4B by drawing
    uint8_t _displayedOpacity = 255;
    mutable bool _linearDirty = true;       // scale, rotation, anchor or size changed
    mutable bool _worldLinearKept = false;  // _nodeToWorld's linear part is still right
    mutable Vec2 _anchorShift;              // the anchor in points under the linear part
    mutable AffineTransform _nodeToParent;
    AffineTransform _nodeToWorld;
    AffineTransform _parentToWorldSeen;

    int _tag = INVALID_TAG;
    uint64_t _orderOfArrival = 0;
    float _rotation = 0;
    uint8_t _realOpacity = 255;
    Color3B _realColor;
    bool _cascadeOpacity = true;
    bool _cascadeColor = true;
    bool _running = false;
    Ref* _userObject = nullptr;
    void* _userData = nullptr;

  private:
    void updateLinearPart() const;
    void refreshNodeToParent() const;
    void updateNodeToParentTransform() const;
    void updateWorldTransform(const AffineTransform& parentToWorld);
    void visitWithChildren(Renderer* renderer, const AffineTransform& nodeToWorld);
    void sortChildren() const;
    // A walk over the children (visit) reads them in place; the first change to the list
    // while one runs keeps the list as it was, retained, for the rest of the walk.
    void keepChildrenForWalk() const;
    int _childWalks = 0;
    mutable bool _walkKept = false;
    mutable std::vector<Node*> _walkChildren;
};

}  // namespace engine
