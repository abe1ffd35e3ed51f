/*
 * Keeps the scene tree: nodes own their children by reference count, place and tint them, and draw
 * them depth first. Geometry setters only raise dirty flags, and visit() works the transforms out
 * when the node is next drawn; opacity and colour are instead pushed down to the children as soon
 * as they are set. Entering and leaving a running tree goes through the onEnter and onExit hooks,
 * which resume and pause the node's timers, actions and listeners. Hooks and draws may change the
 * tree while it is being walked, so the hooks go over a retained copy of the children and drawing
 * goes over a copy made at the first change. Timers, actions and listeners belong to the running
 * Director's managers; without one those calls do nothing.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>  // before core headers that use it without including it
#include <memory>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Touch.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

// Shared by all nodes so that "added later" is well defined across the whole tree.
uint64_t s_nextOrderOfArrival = 1;

// Children held for a walk: survive removal while the walk is on them.
class RetainedChildren {
  public:
    // Copies the list as well as retaining its nodes: the live vector may be changed or
    // reallocated by a hook while the copy is walked.
    explicit RetainedChildren(const std::vector<Node*>& children) : _nodes(children) {
        for (Node* node : _nodes)
            node->retain();
    }
    ~RetainedChildren() {
        for (Node* node : _nodes)
            node->release();
    }
    // A second holder would release the same references twice, so copying is ruled out.
    RetainedChildren(const RetainedChildren&) = delete;
    RetainedChildren& operator=(const RetainedChildren&) = delete;
    const std::vector<Node*>& nodes() const { return _nodes; }

  private:
    std::vector<Node*> _nodes;
};

// Multiplies two channels as fractions of 255, rounded to nearest. 200 with 200 gives (40000 +
// 127) / 255 = 157, where the exact value is 156.86; 255 leaves the other channel unchanged.
// Unsigned arithmetic holds the product, which needs more than 8 bits.
uint8_t multiplyChannel(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((static_cast<unsigned>(a) * b + 127) / 255);
}

}  // namespace

Node::Node() = default;

// Hands back an autoreleased node, so a caller that wants to keep it must retain it or add it to a
// parent. A failed init() deletes the node directly, before it has reached the autorelease pool.
Node* Node::create() {
    auto* node = new Node();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool Node::init() {
    return true;
}

Node::~Node() {
    for (Node* child : _children) {
        // A child held elsewhere outlives this node, so its parent pointer is cleared before the
        // release. No exit hooks run here.
        child->_parent = nullptr;
        child->release();
    }
    _children.clear();
    if (_userObject)
        _userObject->release();
    // A node may be destroyed when no director is running, so the managers are reached only behind
    // this check. The removals matter because the managers hold entries under this node's address,
    // such as the update callback that captures it.
    if (Director::ifRunning()) {
        Director* director = Director::getInstance();
        if (ActionManager* actions = director->getActionManager())
            actions->removeAllActionsFromTarget(this);
        if (Scheduler* scheduler = director->getScheduler())
            scheduler->unscheduleAllForTarget(this);
        if (EventDispatcher* dispatcher = director->getEventDispatcher()) {
            dispatcher->removeEventListenersForTarget(this);
        }
    }
}

// ---- tree ----

void Node::addChild(Node* child) {
    // Keeps the z-order the child already has. A null child is passed on with 0, so the overload
    // below reports it.
    addChild(child, child ? child->_localZOrder : 0);
}

// Takes a reference to the child and enters it at once when this node is running. A null child,
// one that has a parent, or one that would close a cycle is refused with a log line and nothing is
// changed.
void Node::addChild(Node* child, int localZOrder) {
    if (!child) {
        logError("Node::addChild: null child for node '%s'", _name.c_str());
        return;
    }
    if (child->_parent) {
        logError("Node::addChild: node '%s' already has a parent ('%s')", child->_name.c_str(),
                 child->_parent->_name.c_str());
        return;
    }
    // Starts at this node itself, so adding a node to itself is refused too. A cycle would make
    // the walks up to the root and down through the children endless.
    for (const Node* ancestor = this; ancestor; ancestor = ancestor->_parent) {
        if (ancestor == child) {
            logError("Node::addChild: adding '%s' under '%s' would make a cycle",
                     child->_name.c_str(), _name.c_str());
            return;
        }
    }
    // This is the parent's own reference, given back in removeChild() or in the destructor.
    child->retain();
    child->_parent = this;
    child->_localZOrder = localZOrder;
    child->_orderOfArrival = s_nextOrderOfArrival++;
    child->markTransformDirty();
    // Has to come before the push, so that a drawing walk under way goes on with the list as it
    // was.
    keepChildrenForWalk();
    _children.push_back(child);
    _childrenNeedSort = true;
    // Brings the child's whole subtree in line with its new parent. A parent that does not cascade
    // passes 255 and white, which leave the child's own values as they are.
    child->updateDisplayedOpacity(_cascadeOpacity ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColor ? _displayedColor : Color3B::WHITE);
    // Comes last, so the hooks find the child fully attached, with its parent, order and tint set.
    if (_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

// The tag is set before the child is checked, so it stays changed even when the add is refused.
void Node::addChild(Node* child, int localZOrder, int tag) {
    if (child)
        child->setTag(tag);
    addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (child)
        child->setName(name);
    addChild(child, localZOrder);
}

// Runs the exit hooks, then the optional cleanup, and only then detaches the child, so the hooks
// still see their parent. With `cleanup` false the child's actions and timers are kept, paused by
// onExit(), for when it is added again.
void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->_parent != this)
        return;
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end())
        return;
    if (_running && child->_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup)
        child->cleanup();
    // The exit hooks may have removed it already.
    it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end())
        return;
    // During a drawing walk this also retains the child, so a node that removes itself while
    // drawing is not destroyed until the walk ends.
    keepChildrenForWalk();
    it = std::find(_children.begin(), _children.end(), child);
    _children.erase(it);
    child->_parent = nullptr;
    // Possibly the last reference: the child must not be touched after this.
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag))
        removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name))
        removeChild(child, cleanup);
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

// The parent's reference may have been the last one, so a caller that goes on using the node must
// hold its own.
void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent)
        _parent->removeChild(this, cleanup);
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // A hook may remove siblings as well; the copy keeps them alive, and removeChild() ignores
    // those whose parent is no longer this node. Children that a hook adds meanwhile are not in
    // the copy and stay.
    RetainedChildren held(_children);
    for (Node* child : held.nodes())
        removeChild(child, cleanup);
}

Node* Node::getChildByName(const std::string& name) const {
    // Nodes without a name would otherwise all match an empty search. With duplicate names the
    // first in the list's present order wins, and the list is not sorted for the search.
    if (name.empty())
        return nullptr;
    for (Node* child : _children) {
        if (child->_name == name)
            return child;
    }
    return nullptr;
}

Node* Node::getChildByTag(int tag) const {
    // INVALID_TAG finds nothing, even if children carry that value.
    if (tag == INVALID_TAG)
        return nullptr;
    for (Node* child : _children) {
        if (child->_tag == tag)
            return child;
    }
    return nullptr;
}

// Sorts first if needed, so the order is the drawing order. The reference is to the live list:
// adding or removing children while iterating over it invalidates the iteration.
const std::vector<Node*>& Node::getChildren() const {
    sortChildrenIfNeeded();
    return _children;
}

// Climbs to the root; the result is nullptr when the root is not a Scene, as in a tree that has
// not been put into one.
Scene* Node::getScene() const {
    const Node* root = this;
    while (root->_parent)
        root = root->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::setLocalZOrder(int z) {
    // Setting the same z-order again does not move the node in front of its siblings.
    if (z == _localZOrder)
        return;
    _localZOrder = z;
    // A node moved to a new z-order counts as arriving there now.
    _orderOfArrival = s_nextOrderOfArrival++;
    if (_parent)
        _parent->_childrenNeedSort = true;
}

// Orders by z, then by arrival: A (z 0, arrival 5), B (z 0, arrival 7) and C (z -1, arrival 9)
// become C, A, B. The walk's copy is taken first, since reordering the live list under an index
// could skip one child and draw another twice.
void Node::sortChildren() const {
    keepChildrenForWalk();
    std::stable_sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        if (a->_localZOrder != b->_localZOrder)
            return a->_localZOrder < b->_localZOrder;
        return a->_orderOfArrival < b->_orderOfArrival;
    });
    _childrenNeedSort = false;
}

// ---- geometry ----

void Node::setPosition(const Vec2& position) {
    _position = position;
    _transformDirty = _worldDirty = true;  // the linear part stays
}

void Node::setAnchorPoint(const Vec2& anchor) {
    _anchorPoint = anchor;
    markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    _ignoreAnchor = ignore;
    markTransformDirty();
}

void Node::setScale(float scale) {
    setScale(scale, scale);
}

void Node::setScale(float scaleX, float scaleY) {
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setScaleX(float scaleX) {
    setScale(scaleX, _scaleY);
}

void Node::setScaleY(float scaleY) {
    setScale(_scaleX, scaleY);
}

// Reports the horizontal scale, also when the two differ.
float Node::getScale() const {
    return _scaleX;
}

void Node::setRotation(float degrees) {
    // Sine and cosine are kept from here so that updateLinearPart() needs no trigonometry; setting
    // the same angle again skips them.
    if (degrees != _rotation || !(degrees == degrees)) {
        // Rotation about the anchor, clockwise on screen (a negative angle with y up).
        const double radians = static_cast<double>(degrees) * std::numbers::pi / 180.0;
        _rotationCos = static_cast<float>(std::cos(radians));
        _rotationSin = static_cast<float>(std::sin(radians));
    }
    _rotation = degrees;
    markTransformDirty();
}

void Node::setContentSize(const Size& size) {
    _contentSize = size;
    markTransformDirty();
}

// Scale, then rotate clockwise (y is up, so that is a negative angle), both about the anchor;
// the anchor then sits at the position (or the corner does, ignoring the anchor). A node that
// only moved keeps its linear part and the anchor's shift under it, so only the translation is
// worked out again, from the same values in the same order.
void Node::updateLinearPart() const {
    const Vec2 anchor = getAnchorPointInPoints();
    AffineTransform& t = _nodeToParent;
    const float cosine = _rotationCos;
    const float sine = _rotationSin;
    t.a = cosine * _scaleX;
    t.b = -sine * _scaleX;
    t.c = sine * _scaleY;
    t.d = cosine * _scaleY;
    // Where the anchor lands under the linear part alone; subtracting it from the position pins
    // the anchor there. With scale 2, a turn of 90 degrees and the anchor at (50, 50), a and d are
    // 0, b is -2 and c is 2, so the shift is (100, -100).
    _anchorShift = Vec2(t.a * anchor.x + t.c * anchor.y, t.b * anchor.x + t.d * anchor.y);
    _linearDirty = false;
    // The kept world transform was built from the old linear part, so the next update has to do
    // the full concat.
    _worldLinearKept = false;
}

[[gnu::always_inline]] inline void Node::refreshNodeToParent() const {
    if (_linearDirty) [[unlikely]]
        updateLinearPart();
    Vec2 placed = _position;
    // The anchor stays the centre of scaling and turning; only its place moves. Position (10, 0),
    // anchor (50, 50) and scale 2 give placed (60, 50), shift (100, 100) and translation (-40,
    // -50), so the anchor lands on (60, 50).
    if (_ignoreAnchor) [[unlikely]]
        placed += getAnchorPointInPoints();
    _nodeToParent.tx = placed.x - _anchorShift.x;
    _nodeToParent.ty = placed.y - _anchorShift.y;
    _transformDirty = false;
}

void Node::updateNodeToParentTransform() const {
    refreshNodeToParent();
}

// Inline into visit(), the one caller: every node of every frame comes through here.
[[gnu::always_inline]] inline void Node::updateWorldTransform(
    const AffineTransform& parentToWorld) {
    const AffineTransform parent = parentToWorld;  // it may be one of this node's own
    if (_transformDirty)
        refreshNodeToParent();
    const AffineTransform& local = _nodeToParent;
    // Under the same parent with the same linear part, the world transform's linear part is
    // what it was: only its translation moves.
    if (_worldLinearKept &&
        std::memcmp(&parent, &_parentToWorldSeen, sizeof(AffineTransform)) == 0) {
        // x and y side by side: (a, b) * tx + (c, d) * ty + (tx, ty), as apply() works each.
        using Pair = float __attribute__((vector_size(8)));
        // The copies below read and write two neighbouring floats at once, which works only while
        // these fields are adjacent.
        static_assert(offsetof(AffineTransform, b) == offsetof(AffineTransform, a) + 4 &&
                      offsetof(AffineTransform, d) == offsetof(AffineTransform, c) + 4 &&
                      offsetof(AffineTransform, ty) == offsetof(AffineTransform, tx) + 4);
        Pair ab, cd, translation;
        std::memcpy(&ab, &parent.a, sizeof ab);
        std::memcpy(&cd, &parent.c, sizeof cd);
        std::memcpy(&translation, &parent.tx, sizeof translation);
        // With a parent that scales by 2 and sits at (100, 50), a local translation of (10, 5)
        // gives (2 * 10 + 100, 2 * 5 + 50) = (120, 60).
        const Pair moved = ab * local.tx + cd * local.ty + translation;
        std::memcpy(&_nodeToWorld.tx, &moved, sizeof moved);
    } else {
        _nodeToWorld = parent.concat(local);
        // Remembers which parent transform the result belongs to; later visits compare against it
        // to tell whether the result still holds.
        _parentToWorldSeen = parent;
        _worldLinearKept = true;
    }
    _worldDirty = false;
}

// Worked out afresh up the parent chain rather than read from the kept world transform, which is
// brought up to date only by visit() and may lag behind a setter. The cost grows with the node's
// depth.
AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = _parent; p; p = p->_parent)
        t = p->getNodeToParentTransform().concat(t);
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

// The AR variants measure from the anchor instead of the node's origin: with the anchor at (50,
// 50), the node-space point (70, 50) becomes (20, 0).
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    if (!touch) {
        logError("Node::convertTouchToNodeSpace: null touch for node '%s'", _name.c_str());
        // Zero is also a valid point, so a caller cannot tell the failure from the result.
        return Vec2::ZERO;
    }
    return convertToNodeSpace(touch->getLocation());
}

Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const {
    if (!touch) {
        logError("Node::convertTouchToNodeSpaceAR: null touch for node '%s'", _name.c_str());
        return Vec2::ZERO;
    }
    return convertToNodeSpaceAR(touch->getLocation());
}

// In the parent's space, from this node's own content size; children that reach beyond it are not
// counted. For a turned node it is the box around the turned rectangle.
Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(Rect(Vec2::ZERO, _contentSize));
}

// ---- appearance ----

void Node::setVisible(bool visible) {
    _visible = visible;
}

void Node::setOpacity(uint8_t opacity) {
    _realOpacity = opacity;
    // The parent's displayed value already includes its own ancestors, so one step up is enough.
    // An own opacity of 128 under a cascading parent shown at 128 is displayed as 64.
    const uint8_t parentOpacity =
        (_parent && _parent->_cascadeOpacity) ? _parent->_displayedOpacity : 255;
    updateDisplayedOpacity(parentOpacity);
}

void Node::setColor(const Color3B& color) {
    _realColor = color;
    const Color3B parentColor =
        (_parent && _parent->_cascadeColor) ? _parent->_displayedColor : Color3B::WHITE;
    updateDisplayedColor(parentColor);
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (_cascadeOpacity == enabled)
        return;
    _cascadeOpacity = enabled;
    // Switching the cascade off sends 255, which returns the children to their own opacity instead
    // of leaving the last inherited value on them.
    const uint8_t shown = enabled ? _displayedOpacity : 255;
    for (Node* child : _children)
        child->updateDisplayedOpacity(shown);
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (_cascadeColor == enabled)
        return;
    _cascadeColor = enabled;
    const Color3B shown = enabled ? _displayedColor : Color3B::WHITE;
    for (Node* child : _children)
        child->updateDisplayedColor(shown);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    _displayedOpacity = multiplyChannel(_realOpacity, parentOpacity);
    // Children of a node that does not cascade were given 255 when they were added or when the
    // cascade was switched off, so nothing here changes for them.
    if (!_cascadeOpacity)
        return;
    for (Node* child : _children)
        child->updateDisplayedOpacity(_displayedOpacity);
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor = Color3B(multiplyChannel(_realColor.r, parentColor.r),
                              multiplyChannel(_realColor.g, parentColor.g),
                              multiplyChannel(_realColor.b, parentColor.b));
    if (!_cascadeColor)
        return;
    for (Node* child : _children)
        child->updateDisplayedColor(_displayedColor);
}

// ---- user data ----

void Node::setUserObject(Ref* object) {
    if (object == _userObject)
        return;
    // The new object is retained before the old one is released, in case the old one held the last
    // reference to it.
    if (object)
        object->retain();
    if (_userObject)
        _userObject->release();
    _userObject = object;
}

// ---- life cycle ----

void Node::onEnter() {
    // Set before the children enter: a child added by one of their hooks is then entered by
    // addChild() itself.
    _running = true;
    resume();
    RetainedChildren held(_children);
    for (Node* child : held.nodes()) {
        // Skips children that an earlier hook took away, and those already entered because a hook
        // removed and added them again.
        if (child->_parent == this && !child->_running)
            child->onEnter();
    }
}

void Node::onEnterTransitionDidFinish() {
    RetainedChildren held(_children);
    for (Node* child : held.nodes()) {
        if (child->_parent == this)
            child->onEnterTransitionDidFinish();
    }
}

void Node::onExitTransitionDidStart() {
    RetainedChildren held(_children);
    for (Node* child : held.nodes()) {
        if (child->_parent == this)
            child->onExitTransitionDidStart();
    }
}

void Node::onExit() {
    pause();
    // Cleared before the children leave, so a child added by one of their exit hooks is not
    // entered into a tree that is going away.
    _running = false;
    RetainedChildren held(_children);
    for (Node* child : held.nodes()) {
        if (child->_parent == this && child->_running)
            child->onExit();
    }
}

// Drops the actions and timers of the whole subtree. Event listeners are left alone here; the
// destructor removes them.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    RetainedChildren held(_children);
    for (Node* child : held.nodes())
        child->cleanup();
}

void Node::pause() {
    if (Scheduler* scheduler = getScheduler())
        scheduler->pauseTarget(this);
    if (ActionManager* actions = getActionManager())
        actions->pauseTarget(this);
    if (EventDispatcher* dispatcher = getEventDispatcher())
        dispatcher->pauseEventListenersForTarget(this);
}

void Node::resume() {
    if (Scheduler* scheduler = getScheduler())
        scheduler->resumeTarget(this);
    if (ActionManager* actions = getActionManager())
        actions->resumeTarget(this);
    if (EventDispatcher* dispatcher = getEventDispatcher())
        dispatcher->resumeEventListenersForTarget(this);
}

// ---- actions ----

Action* Node::runAction(Action* action) {
    if (!action) {
        logError("Node::runAction: null action for node '%s'", _name.c_str());
        return nullptr;
    }
    ActionManager* actions = getActionManager();
    if (!actions)
        return nullptr;
    // On a node that is not running the action is added paused, and resume() in onEnter() starts
    // it. Without a running director nullptr is returned and the action is not added.
    actions->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() {
    if (ActionManager* actions = getActionManager())
        actions->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    if (!action)
        return;
    if (ActionManager* actions = getActionManager())
        actions->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    if (ActionManager* actions = getActionManager())
        actions->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    ActionManager* actions = getActionManager();
    return actions ? actions->getActionByTag(tag, this) : nullptr;
}

std::size_t Node::getNumberOfRunningActions() const {
    ActionManager* actions = getActionManager();
    return actions ? actions->getNumberOfRunningActionsInTarget(this) : 0;
}

// ---- scheduling ----
// Timers of a node that is not running start paused; entering the scene resumes them.

void Node::schedule(const std::function<void(float)>& callback, const std::string& key) {
    schedule(callback, 0, kRepeatForever, 0, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval,
                    const std::string& key) {
    schedule(callback, interval, kRepeatForever, 0, key);
}

// The other schedule() overloads and scheduleOnce() end here, so the check for an empty callback
// covers them too.
void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned repeat,
                    float delay, const std::string& key) {
    if (!callback) {
        logError("Node::schedule: empty callback for key '%s' on node '%s'", key.c_str(),
                 _name.c_str());
        return;
    }
    if (Scheduler* scheduler = getScheduler()) {
        scheduler->schedule(callback, this, interval, repeat, delay, !_running, key);
    }
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay,
                        const std::string& key) {
    schedule(callback, 0, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    if (Scheduler* scheduler = getScheduler())
        scheduler->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    Scheduler* scheduler = getScheduler();
    return scheduler && scheduler->isScheduled(key, const_cast<Node*>(this));
}

void Node::unscheduleAllCallbacks() {
    if (Scheduler* scheduler = getScheduler())
        scheduler->unscheduleAllForTarget(this);
}

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    if (Scheduler* scheduler = getScheduler()) {
        // The callback holds a plain pointer, not a reference, so a scheduled node can still be
        // destroyed; the destructor unschedules it.
        scheduler->scheduleUpdate([this](float dt) { update(dt); }, this, priority, !_running);
    }
}

void Node::unscheduleUpdate() {
    if (Scheduler* scheduler = getScheduler())
        scheduler->unscheduleUpdate(this);
}

void Node::update(float) {}

// nullptr when no director is running, which the callers test for; asking ifRunning() first avoids
// calling getInstance() without one.
Scheduler* Node::getScheduler() const {
    return Director::ifRunning() ? Director::getInstance()->getScheduler() : nullptr;
}

ActionManager* Node::getActionManager() const {
    return Director::ifRunning() ? Director::getInstance()->getActionManager() : nullptr;
}

EventDispatcher* Node::getEventDispatcher() const {
    return Director::ifRunning() ? Director::getInstance()->getEventDispatcher() : nullptr;
}

// ---- drawing ----

[[gnu::always_inline]] inline const AffineTransform& Node::worldTransformUnder(
    const AffineTransform& parentToWorld) {
    // Comparing the parent's transform by its bytes is how a moved ancestor reaches its
    // descendants: setters need not mark the subtree dirty, since each child sees a different
    // parent on the next visit. 0 and -0 count as different, which costs no more than a needless
    // update.
    if (_worldDirty || _transformDirty ||
        std::memcmp(&parentToWorld, &_parentToWorldSeen, sizeof(AffineTransform)) != 0)
        updateWorldTransform(parentToWorld);
    return _nodeToWorld;
}

void Node::visit(Renderer* renderer, const AffineTransform& parentToWorld) {
    // An invisible node hides its whole subtree, and its transforms stay out of date until it is
    // visited again.
    if (!_visible || !renderer)
        return;
    const AffineTransform& kept = worldTransformUnder(parentToWorld);
    // Has to come before the walk, which relies on negative z-orders standing first.
    sortChildrenIfNeeded();
    if (!_children.empty()) {
        visitWithChildren(renderer, kept);
        return;
    }
    // Only visit() changes the kept transform, so a node without children draws from it.
    _drawOrder = renderer->nextDrawOrder();
    draw(renderer, kept);
}

// Draws children with negative z-order, then the node, then the rest: z-orders -1, 0 and 3 give
// -1, the node, 0, 3.
void Node::visitWithChildren(Renderer* renderer, const AffineTransform& current) {
    // A copy: a child's draw may move this node.
    const AffineTransform nodeToWorld = current;
    // The walk goes over the list as it is now: children added or removed meanwhile take
    // effect next frame (keepChildrenForWalk), and removed ones are skipped.
    ++_childWalks;
    const std::size_t count = _children.size();
    // Looks the child up afresh at each step, since a draw may switch the walk from the live list
    // to the copy. The copy is taken before the first change, so index i means the same child in
    // both.
    auto child = [this](std::size_t i) { return _walkKept ? _walkChildren[i] : _children[i]; };
    std::size_t i = 0;
    for (; i < count && child(i)->_localZOrder < 0; ++i) {
        // The copy still holds children removed during the walk; one that has left this node must
        // not be drawn under it.
        if (Node* c = child(i); c->_parent == this)
            c->visit(renderer, nodeToWorld);
    }
    _drawOrder = renderer->nextDrawOrder();
    draw(renderer, nodeToWorld);
    for (; i < count; ++i) {
        if (Node* c = child(i); c->_parent == this)
            c->visit(renderer, nodeToWorld);
    }
    // Walks over one node can nest, so the copy is dropped only when the outermost ends. It is
    // moved into a local first because a release may destroy a child and run other code, which
    // should find this node's walk state already reset.
    if (--_childWalks == 0 && _walkKept) {
        std::vector<Node*> kept;
        kept.swap(_walkChildren);
        _walkKept = false;
        for (Node* node : kept)
            node->release();
    }
}

// Must be called before any change to the child list. Outside a walk it does nothing, and within
// one only the first change pays for a copy. If B removes A from [A, B, C] while being drawn, the
// live list becomes [B, C] and index 2 would run past its end; in the copy it is still C.
void Node::keepChildrenForWalk() const {
    if (_childWalks == 0 || _walkKept)
        return;
    _walkChildren = _children;
    for (Node* node : _walkChildren)
        node->retain();
    _walkKept = true;
}

// A plain node draws nothing itself and serves to group and place its children.
void Node::draw(Renderer*, const AffineTransform&) {}

}  // namespace engine
