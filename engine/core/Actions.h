// Actions: timed changes of a node's properties, and their combinations. Durations are in
// seconds; an action of duration d started at frame f finishes on the frame where the summed
// frame intervals first reach d (sums are kept in double so 0.3 + 0.3 + 1.0 + 0.3 s lands
// on frame 114 at 60 Hz).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

// Changes a node's properties over time or at once, and combines such changes. An action is bound
// to a node with startWithTarget and then driven in one of two ways: step hands it seconds, update
// hands it progress. Simple actions supply update and inherit step, while the combinations
// override both, so they can be driven by time or by an enclosing action's progress. ActionManager
// is the outer driver: it pairs actions with nodes and is ticked once per frame by the director.
class Node;

class Action : public Ref {
  public:
    // The tag an action carries until setTag is called, so untagged actions all share it and it
    // cannot pick out one of them.
    static constexpr int INVALID_TAG = -1;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    // Sets the action to progress t in [0, 1].
    virtual void update(float t) = 0;
    virtual bool isDone() const = 0;
    // Subclasses narrow the return type, so cloning through a concrete pointer needs no cast. Each
    // concrete class needs its own override, or a copy would come back as its base type.
    virtual Action* clone() const = 0;
    Node* getTarget() const { return _target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

  protected:
    // A plain pointer, null until set, unlike the RefPtr the combinations use for their inner
    // actions.
    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;
};

// Common base of timed and instant actions, which is what lets Sequence, Spawn and Repeat mix the
// two. RepeatForever and the easing wrappers ask for an ActionInterval instead and refuse instants
// at compile time.
class FiniteTimeAction : public Action {
  public:
    double getDuration() const { return _duration; }
    // Stores the value unchecked and touches nothing else: on a combination the inner actions keep
    // their own durations. On a running action it shifts progress, as 1 s elapsed is 0.5 of 2 s
    // but only 0.25 of 4 s.
    void setDuration(double duration) { _duration = duration; }

  protected:
    double _duration = 0;
};

// Runs over a duration; progress is elapsed / duration.
class ActionInterval : public FiniteTimeAction {
  public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    double getElapsed() const { return _elapsed; }

  protected:
    bool initWithDuration(double duration);
    double _elapsed = 0;
    bool _firstTick = true;
};

// Happens at once.
class ActionInstant : public FiniteTimeAction {
  public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    // Looks at the flag and not at time, so a duration of 0 does not by itself make an instant
    // action finished.
    bool isDone() const override { return _done; }

  protected:
    bool _done = false;
};

class ScaleTo : public ActionInterval {
  public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;

  protected:
    float _startX = 1, _startY = 1, _endX = 1, _endY = 1;
};

// Inherits update from ScaleTo, so the relative factors have to become the inherited start and end
// values when the action starts, before the first update.
class ScaleBy : public ScaleTo {
  public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override;

  private:
    float _byX = 1, _byY = 1;
};

class MoveTo : public ActionInterval {
  public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveTo* clone() const override;

  protected:
    Vec2 _start, _end;
};

class MoveBy : public MoveTo {
  public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    MoveBy* clone() const override;

  private:
    // Kept apart from the inherited _end because the end point depends on where the node stands at
    // the start, while the delta stays the same for every run and clone.
    Vec2 _delta;
};

class FadeTo : public ActionInterval {
  public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;

  protected:
    uint8_t _from = 255, _to = 255;
};

// Adds no state and no update of its own: the fade itself is FadeTo's, and only the factory and
// the clone type differ.
class FadeIn : public FadeTo {
  public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
};

class FadeOut : public FadeTo {
  public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
};

class TintTo : public ActionInterval {
  public:
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b);
    static TintTo* create(float duration, const Color3B& color);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintTo* clone() const override;

  private:
    Color3B _from, _to;
};

// Turns straight from the current angle to the given one (no shortest-path wrap), so
// RotateTo(d, 360) from 0 makes a full turn.
class RotateTo : public ActionInterval {
  public:
    // With no wrap, going from 350 to 10 turns back through 340 degrees, not forward through 20.
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override;

  protected:
    float _from = 0, _to = 0;
};

class RotateBy : public RotateTo {
  public:
    static RotateBy* create(float duration, float deltaDegrees);
    void startWithTarget(Node* target) override;
    RotateBy* clone() const override;

  private:
    float _delta = 0;
};

class DelayTime : public ActionInterval {
  public:
    static DelayTime* create(float duration);
    // Nothing to change on the node; the inherited step still counts the time, which is all a
    // delay is for.
    void update(float) override {}
    DelayTime* clone() const override;
};

class CallFunc : public ActionInstant {
  public:
    static CallFunc* create(const std::function<void()>& function);
    void update(float t) override;
    CallFunc* clone() const override;

  private:
    // Held by value, so whatever the function captures lives as long as this action does. Objects
    // captured by plain pointer or reference must still exist when it runs.
    std::function<void()> _function;
};

// Hides, shows or removes the target at once.
class Hide : public ActionInstant {
  public:
    static Hide* create();
    void update(float t) override;
    Hide* clone() const override;
};
class Show : public ActionInstant {
  public:
    static Show* create();
    void update(float t) override;
    Show* clone() const override;
};
class RemoveSelf : public ActionInstant {
  public:
    static RemoveSelf* create(bool cleanup = true);
    // The target is removed from inside its own action, so code running after this call cannot
    // count on the node still being attached.
    void update(float t) override;
    RemoveSelf* clone() const override;

  private:
    bool _cleanup = true;
};

// Runs its actions one after another; the duration is their sum.
class Sequence : public ActionInterval {
  public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    // Arguments must convert to FiniteTimeAction*, and no terminating null is needed; a bare
    // nullptr in the list does not compile. A RepeatForever does compile, but it is never done, so
    // actions placed after it get no turn.
    template <typename... A>
    static Sequence* create(FiniteTimeAction* first, A*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    ~Sequence() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    bool isDone() const override;
    Sequence* clone() const override;

  private:
    void finishRemaining();
    std::vector<RefPtr<FiniteTimeAction>> _actions;
    std::size_t _current = 0;
    // Time spent in the current action, not in the whole sequence: 0.5 s into actions of 0.3 s and
    // 1.0 s, the second is current with 0.2 s behind it.
    double _currentElapsed = 0;
    bool _currentStarted = false;
};

// Runs its actions together; the duration is the longest.
class Spawn : public ActionInterval {
  public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <typename... A>
    static Spawn* create(FiniteTimeAction* first, A*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    ~Spawn() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    bool isDone() const override;
    Spawn* clone() const override;

  private:
    std::vector<RefPtr<FiniteTimeAction>> _actions;
    // One flag per entry of _actions, at the same index, so the two vectors must keep equal sizes.
    // With durations of 0.5 s and 2 s, the first ends long before the spawn does.
    std::vector<bool> _finished;
};

class Repeat : public ActionInterval {
  public:
    // The count is unsigned, so a negative argument turns into a huge number of rounds.
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    ~Repeat() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    bool isDone() const override;
    Repeat* clone() const override;

  private:
    RefPtr<FiniteTimeAction> _inner;
    unsigned _times = 1;
    unsigned _total = 0;
    bool _innerStarted = false;
};

// Never reports done, so it ends only when stopped or removed from outside. Its update is empty,
// so it advances through step alone; inside an easing wrapper, which passes on progress, it would
// stand still.
class RepeatForever : public ActionInterval {
  public:
    static RepeatForever* create(ActionInterval* action);
    ~RepeatForever() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float) override {}
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;

  private:
    RefPtr<ActionInterval> _inner;
};

// Easing wrappers: the inner action sees progress f(t).
class ActionEase : public ActionInterval {
  public:
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    // step is not overridden, so time is counted on the wrapper and the inner action is moved by
    // progress alone. This is why an eased Sequence or Spawn relies on its update and not on its
    // step.
    void update(float t) override;
    virtual float ease(float t) const = 0;

  protected:
    bool initWithAction(ActionInterval* action);
    RefPtr<ActionInterval> _inner;
};

class EaseIn : public ActionEase {
  public:
    static EaseIn* create(ActionInterval* action, float rate);
    float ease(float t) const override;
    EaseIn* clone() const override;
    // Public and not fixed at creation, so each wrapper can be given a different rate after it is
    // made.
    float _rate = 2;
};
class EaseOut : public ActionEase {
  public:
    static EaseOut* create(ActionInterval* action, float rate);
    float ease(float t) const override;
    EaseOut* clone() const override;
    float _rate = 2;
};
class EaseInOut : public ActionEase {
  public:
    static EaseInOut* create(ActionInterval* action, float rate);
    float ease(float t) const override;
    EaseInOut* clone() const override;
    float _rate = 2;
};
class EaseElasticOut : public ActionEase {
  public:
    static EaseElasticOut* create(ActionInterval* action, float period = 0.3f);
    float ease(float t) const override;
    EaseElasticOut* clone() const override;
    float _period = 0.3f;
};
class EaseBackOut : public ActionEase {
  public:
    static EaseBackOut* create(ActionInterval* action);
    float ease(float t) const override;
    EaseBackOut* clone() const override;
};
class EaseSineInOut : public ActionEase {
  public:
    static EaseSineInOut* create(ActionInterval* action);
    float ease(float t) const override;
    EaseSineInOut* clone() const override;
};

// Runs actions on their targets every frame; actions of paused targets wait.
class ActionManager {
  public:
    ActionManager();
    ~ActionManager();
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    std::size_t getNumberOfRunningActions() const;
    // Whether the manager currently runs `action` (added and not yet removed).
    bool isRunning(const Action* action) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    // The director calls this after the scheduler and before scene replacement and drawing.
    // Actions therefore see what timers changed in the same frame, their results are drawn in it,
    // and a replaceScene asked for by a CallFunc takes effect only once this has returned.
    void update(float dt);

  private:
    // Incomplete here, so the constructor and destructor must be defined where Impl is complete; a
    // defaulted destructor in this header would not compile.
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
