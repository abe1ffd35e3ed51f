/*
 * Changes node properties over time, runs one-shot effects, and wraps either kind in sequences,
 * parallel groups, repeats and easing curves. An action is run by startWithTarget, then step until
 * isDone, then stop; start values are read from the node in startWithTarget, so that call has to
 * come first. Time enters through step(dt), which a plain interval turns into a progress t for
 * update(t), while an easing passes its inner action progress only. The composites override step
 * to hand unused time from one child to the next. A child may stop its own composite, so they test
 * _target for null after running one.
 */
#include "engine/core/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/Node.h"

namespace engine {

namespace {

// Durations and frame intervals are floats summed in double; an action whose duration the sum
// misses by rounding alone (well under a microsecond) still finishes on the frame it was meant to.
constexpr double kTimeTolerance = 1e-6;

bool reached(double elapsed, double duration) {
    return elapsed + kTimeTolerance >= duration;
}

// Exact at both ends, so an action leaves its target precisely on the requested value; eased
// progress outside [0, 1] (back and elastic curves) overshoots as it should.
float lerp(float from, float to, float t) {
    if (t == 0)
        return from;
    if (t == 1)
        return to;
    return from + (to - from) * t;
}

// Easing can push t outside [0, 1], so the rounded value is clamped before the cast. From 0 to 255
// at t = 1.2 gives 306, which becomes 255; a bare cast would wrap it to 50.
uint8_t lerpByte(uint8_t from, uint8_t to, float t) {
    const float v = lerp(from, to, t);
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Time left over once a child finished within a slice: an instant takes none of it.
double overflowAfter(const FiniteTimeAction* child, double slice) {
    // An interval's elapsed time includes the part of the slice it did not need: a duration of 0.5
    // with 0.6 elapsed leaves 0.1. The floor at zero covers a child that finished a hair early
    // within the time tolerance.
    const auto* interval = dynamic_cast<const ActionInterval*>(child);
    if (!interval)
        return slice;
    return std::max(0.0, interval->getElapsed() - interval->getDuration());
}

// Leaves the creation reference to the autorelease pool, so a caller that wants to keep the action
// must retain it, as ActionManager::addAction does.
template <typename T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}

// Gives a cloned composite children of its own. Sharing them would let two running composites
// overwrite each other's elapsed time and target.
template <typename T>
std::vector<FiniteTimeAction*> cloneAll(const std::vector<RefPtr<T>>& actions) {
    std::vector<FiniteTimeAction*> copies;
    copies.reserve(actions.size());
    for (const auto& a : actions)
        copies.push_back(static_cast<FiniteTimeAction*>(a->clone()));
    return copies;
}

}  // namespace

// ---- base classes ----

void Action::startWithTarget(Node* target) {
    _originalTarget = target;
    _target = target;
}

// Clears only _target. _originalTarget stays because ActionManager::removeAction uses it to find
// the entry, and the null _target is how a composite notices that it was stopped from within.
void Action::stop() {
    _target = nullptr;
}

// A negative duration becomes zero, so such an action finishes on its first step.
bool ActionInterval::initWithDuration(double duration) {
    _duration = std::max(0.0, duration);
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0;
    _firstTick = true;
}

// Progress is elapsed over duration, so 0.25 of 0.5 seconds gives t = 0.5. Once the duration is
// reached t is exactly 1, even if the sum fell just short, and a zero duration never gets to the
// division.
void ActionInterval::step(float dt) {
    _firstTick = false;
    _elapsed += dt;
    const bool done = reached(_elapsed, _duration);
    const double t = done || _duration <= 0 ? 1.0 : std::clamp(_elapsed / _duration, 0.0, 1.0);
    update(static_cast<float>(t));
}

// Uses the same test as step, so the frame that delivers t = 1 is also the one that reports
// completion. update alone does not advance _elapsed, so a plain interval driven only by progress
// does not become done here.
bool ActionInterval::isDone() const {
    return reached(_elapsed, _duration);
}

// Clearing _done arms the effect again, which lets a Repeat fire the same instant once per round.
void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float) {
    if (_done)
        return;
    // Set before the effect runs, so a nested step from inside update cannot fire it a second
    // time.
    _done = true;
    update(1);
}

// ---- property actions ----

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleTo();
    a->initWithDuration(duration);
    a->_endX = scaleX;
    a->_endY = scaleY;
    return autoreleased(a);
}

// The start is read here rather than in create, so an action placed later in a Sequence begins
// from whatever the earlier children left behind.
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) {
        _startX = target->getScaleX();
        _startY = target->getScaleY();
    }
}

void ScaleTo::update(float t) {
    if (_target)
        _target->setScale(lerp(_startX, _endX, t), lerp(_startY, _endY, t));
}

ScaleTo* ScaleTo::clone() const {
    return create(static_cast<float>(_duration), _endX, _endY);
}

ScaleBy* ScaleBy::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleBy();
    a->initWithDuration(duration);
    a->_byX = scaleX;
    a->_byY = scaleY;
    return autoreleased(a);
}

// The factors become an absolute end value once the start is known: a scale of 2 with a factor of
// 1.5 ends at 3. The base call must come first because it reads the start, and each restart
// multiplies again.
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    _endX = _startX * _byX;
    _endY = _startY * _byY;
}

// Copies the factors, not the computed end, so the clone scales relative to its own target.
ScaleBy* ScaleBy::clone() const {
    return create(static_cast<float>(_duration), _byX, _byY);
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo();
    a->initWithDuration(duration);
    a->_end = position;
    return autoreleased(a);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target)
        _start = target->getPosition();
}

// Writes an absolute position on every update, so a position set elsewhere during the run is
// overwritten by the next one. This holds for MoveBy too, whose end point is fixed when it starts.
void MoveTo::update(float t) {
    if (_target)
        _target->setPosition(Vec2(lerp(_start.x, _end.x, t), lerp(_start.y, _end.y, t)));
}

MoveTo* MoveTo::clone() const {
    return create(static_cast<float>(_duration), _end);
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(duration);
    a->_delta = delta;
    return autoreleased(a);
}

// Recomputes the end from the current position on each start, so a repeated MoveBy travels further
// every round, while a repeated MoveTo returns to the same point.
void MoveBy::startWithTarget(Node* target) {
    MoveTo::startWithTarget(target);
    _end = _start + _delta;
}

MoveBy* MoveBy::clone() const {
    return create(static_cast<float>(_duration), _delta);
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(duration);
    a->_to = opacity;
    return autoreleased(a);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target)
        _from = target->getOpacity();
}

void FadeTo::update(float t) {
    if (_target)
        _target->setOpacity(lerpByte(_from, _to, t));
}

FadeTo* FadeTo::clone() const {
    return create(static_cast<float>(_duration), _to);
}

// Sets only the end value. Nothing here resets the node to 0 first, so a node that is already
// opaque shows no fade.
FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    a->initWithDuration(duration);
    a->_to = 255;
    return autoreleased(a);
}

FadeIn* FadeIn::clone() const {
    return create(static_cast<float>(_duration));
}

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->initWithDuration(duration);
    a->_to = 0;
    return autoreleased(a);
}

FadeOut* FadeOut::clone() const {
    return create(static_cast<float>(_duration));
}

TintTo* TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b) {
    return create(duration, Color3B(r, g, b));
}

TintTo* TintTo::create(float duration, const Color3B& color) {
    auto* a = new TintTo();
    a->initWithDuration(duration);
    a->_to = color;
    return autoreleased(a);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target)
        _from = target->getColor();
}

// Each channel is interpolated and clamped separately, so an overshooting curve saturates a
// channel instead of wrapping it.
void TintTo::update(float t) {
    if (!_target)
        return;
    _target->setColor(Color3B(lerpByte(_from.r, _to.r, t), lerpByte(_from.g, _to.g, t),
                              lerpByte(_from.b, _to.b, t)));
}

TintTo* TintTo::clone() const {
    return create(static_cast<float>(_duration), _to);
}

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* a = new RotateTo();
    a->initWithDuration(duration);
    a->_to = degrees;
    return autoreleased(a);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target)
        _from = target->getRotation();
}

// Interpolates the plain numbers without looking for the shorter way round: from 350 to 10 passes
// through 180 at the halfway point.
void RotateTo::update(float t) {
    if (_target)
        _target->setRotation(lerp(_from, _to, t));
}

RotateTo* RotateTo::clone() const {
    return create(static_cast<float>(_duration), _to);
}

RotateBy* RotateBy::create(float duration, float deltaDegrees) {
    auto* a = new RotateBy();
    a->initWithDuration(duration);
    a->_delta = deltaDegrees;
    return autoreleased(a);
}

void RotateBy::startWithTarget(Node* target) {
    RotateTo::startWithTarget(target);
    _to = _from + _delta;
}

RotateBy* RotateBy::clone() const {
    return create(static_cast<float>(_duration), _delta);
}

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->initWithDuration(duration);
    return autoreleased(a);
}

DelayTime* DelayTime::clone() const {
    return create(static_cast<float>(_duration));
}

// ---- instants ----

CallFunc* CallFunc::create(const std::function<void()>& function) {
    auto* a = new CallFunc();
    a->_function = function;
    return autoreleased(a);
}

// An empty function is skipped, since calling an empty std::function throws.
void CallFunc::update(float) {
    // A copy, so the function may stop the action that holds it.
    if (std::function<void()> function = _function)
        function();
}

CallFunc* CallFunc::clone() const {
    return create(_function);
}

Hide* Hide::create() {
    return autoreleased(new Hide());
}
void Hide::update(float) {
    if (_target)
        _target->setVisible(false);
}
Hide* Hide::clone() const {
    return create();
}

Show* Show::create() {
    return autoreleased(new Show());
}
void Show::update(float) {
    if (_target)
        _target->setVisible(true);
}
Show* Show::clone() const {
    return create();
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->_cleanup = cleanup;
    return autoreleased(a);
}
void RemoveSelf::update(float) {
    if (_target)
        _target->removeFromParentAndCleanup(_cleanup);
}
RemoveSelf* RemoveSelf::clone() const {
    return create(_cleanup);
}

// ---- Sequence ----
// Children are driven by time slices rather than by progress, so each child finishes on the
// frame its own summed time reaches its duration and the remainder flows into the next.

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    // The duration is the sum of the children's, and an easing or outer composite relies on it to
    // convert progress into time. With no usable children the sequence counts as done at once.
    auto* s = new Sequence();
    double total = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) {
            logWarning("Sequence::create: skipping a null action");
            continue;
        }
        s->_actions.push_back(a);
        total += a->getDuration();
    }
    s->initWithDuration(total);
    return autoreleased(s);
}

Sequence::~Sequence() = default;

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentElapsed = 0;
    _currentStarted = false;
}

// Only the current child can be running: earlier ones were stopped when they finished and later
// ones have not started.
void Sequence::stop() {
    if (_currentStarted && _current < _actions.size())
        _actions[_current]->stop();
    _currentStarted = false;
    ActionInterval::stop();
}

void Sequence::step(float dt) {
    if (isDone())
        return;
    _elapsed += dt;
    double slice = dt;
    while (_current < _actions.size()) {
        FiniteTimeAction* child = _actions[_current].get();
        // Children start only when their turn comes, so each reads its start values after the
        // previous one has landed.
        if (!_currentStarted) {
            child->startWithTarget(_target);
            _currentStarted = true;
        }
        // With children of 0.3 and 0.5 seconds, a step of 0.4 finishes the first and gives the
        // second 0.1. A remainder of zero still steps the next child, so a CallFunc placed after a
        // delay fires on the frame the delay ends.
        child->step(static_cast<float>(slice));
        // stop() has already reset the running state, so going on would start later children on a
        // null target.
        if (!_target)
            return;  // stopped by the child itself
        if (!child->isDone())
            break;
        slice = overflowAfter(child, slice);
        child->stop();
        _currentStarted = false;
        ++_current;
    }
}

void Sequence::finishRemaining() {
    while (_current < _actions.size()) {
        FiniteTimeAction* child = _actions[_current].get();
        if (!_currentStarted)
            child->startWithTarget(_target);
        // Progress 1 puts an interval on its end value and fires an instant without needing any
        // time, so children that were never reached still take effect in order.
        child->update(1);
        if (!_target)
            return;
        child->stop();
        _currentStarted = false;
        ++_current;
    }
}

// Driven by progress (inside an easing or a spawn): moves forward to t; easing that swings
// back before the end does not rewind children already finished.
void Sequence::update(float t) {
    if (t >= 1) {
        finishRemaining();
        // Keeps the time in line with the finished children, so a later t below 1 yields no
        // positive delta.
        _elapsed = std::max(_elapsed, _duration);
        return;
    }
    // Progress is turned into the time still missing: t = 0.5 of 2 seconds with 0.6 elapsed steps
    // by 0.4.
    const double delta = t * _duration - _elapsed;
    if (delta > 0)
        step(static_cast<float>(delta));
}

// Counts finished children instead of elapsed time, so rounding in the summed duration cannot end
// the sequence before its last child has run.
bool Sequence::isDone() const {
    return _current >= _actions.size();
}

Sequence* Sequence::clone() const {
    return create(cloneAll(_actions));
}

// ---- Spawn ----

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Spawn();
    double longest = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) {
            logWarning("Spawn::create: skipping a null action");
            continue;
        }
        s->_actions.push_back(a);
        // The group lasts as long as its longest child; shorter ones finish earlier and are marked
        // in _finished.
        longest = std::max(longest, a->getDuration());
    }
    s->initWithDuration(longest);
    s->_finished.assign(s->_actions.size(), false);
    return autoreleased(s);
}

Spawn::~Spawn() = default;

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // One flag per child, cleared on every start. A set flag means the child has been stopped and
    // must be neither stepped nor stopped again.
    _finished.assign(_actions.size(), false);
    for (const auto& a : _actions)
        a->startWithTarget(target);
}

void Spawn::stop() {
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        if (!_finished[i])
            _actions[i]->stop();
    }
    ActionInterval::stop();
}

void Spawn::step(float dt) {
    _elapsed += dt;
    const bool allDue = reached(_elapsed, _duration);
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        if (_finished[i])
            continue;
        FiniteTimeAction* child = _actions[i].get();
        child->step(dt);
        if (!_target)
            return;  // stopped by the child itself
        // When the group's time is up, a child still short of its own duration through rounding is
        // put on its end value, so the whole group finishes on the same frame.
        if (!child->isDone() && allDue)
            child->update(1);
        if (child->isDone() || allDue) {
            child->stop();
            _finished[i] = true;
        }
    }
}

void Spawn::update(float t) {
    const double target = t >= 1 ? _duration : t * _duration;
    const double delta = target - _elapsed;
    // At t = 1 a step is made even with no time left, because children may still be unfinished. A
    // group made only of zero-length actions has a duration of 0 and runs through this zero step.
    if (delta > 0 || (t >= 1 && !isDone()))
        step(static_cast<float>(std::max(0.0, delta)));
}

bool Spawn::isDone() const {
    return std::all_of(_finished.begin(), _finished.end(), [](bool f) { return f; });
}

Spawn* Spawn::clone() const {
    return create(cloneAll(_actions));
}

// ---- Repeat ----

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    if (!action) {
        logError("Repeat::create: null action");
        return nullptr;
    }
    auto* r = new Repeat();
    r->_inner = action;
    r->_times = times;
    // Three rounds of 0.5 seconds last 1.5. Zero rounds give a duration of 0 and an action that is
    // done without ever starting the inner one.
    r->initWithDuration(action->getDuration() * times);
    return autoreleased(r);
}

Repeat::~Repeat() = default;

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _total = 0;
    _innerStarted = false;
    if (_times > 0) {
        _inner->startWithTarget(target);
        _innerStarted = true;
    }
}

void Repeat::stop() {
    if (_innerStarted)
        _inner->stop();
    _innerStarted = false;
    ActionInterval::stop();
}

void Repeat::step(float dt) {
    if (isDone())
        return;
    _elapsed += dt;
    double slice = dt;
    while (_total < _times) {
        // The first round was started in startWithTarget; later ones start here, so the inner
        // action reads its start values afresh. After the last round it is not restarted and its
        // end state stands.
        if (!_innerStarted) {
            _inner->startWithTarget(_target);
            _innerStarted = true;
        }
        _inner->step(static_cast<float>(slice));
        if (!_target)
            return;  // stopped by the inner action itself
        if (!_inner->isDone())
            break;
        // With an inner duration of 0.2, a step of 0.5 completes two rounds and puts the remaining
        // 0.1 into the third.
        slice = overflowAfter(_inner.get(), slice);
        _inner->stop();
        _innerStarted = false;
        ++_total;
    }
}

void Repeat::update(float t) {
    if (t >= 1) {
        // Whatever is left runs to its end: each remaining round finishes once.
        while (_total < _times && _target) {
            // A slice at least as long as one round completes at least one per pass, and step
            // carries the rest onward: three rounds of 0.25 all end within a single slice of 1.
            // The test on _target ends the loop if the inner action stops this one.
            step(static_cast<float>(std::max(_inner->getDuration(), 1.0)));
        }
        return;
    }
    const double delta = t * _duration - _elapsed;
    if (delta > 0)
        step(static_cast<float>(delta));
}

bool Repeat::isDone() const {
    return _total >= _times;
}

Repeat* Repeat::clone() const {
    return create(static_cast<FiniteTimeAction*>(_inner->clone()), _times);
}

// ---- RepeatForever ----

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) {
        logError("RepeatForever::create: null action");
        return nullptr;
    }
    auto* r = new RepeatForever();
    r->_inner = action;
    // The reported duration is that of a single round.
    r->initWithDuration(action->getDuration());
    return autoreleased(r);
}

RepeatForever::~RepeatForever() = default;

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    _elapsed += dt;
    double slice = dt;
    _inner->step(static_cast<float>(slice));
    if (!_target)
        return;  // stopped by the inner action itself
    // A round shorter than a frame repeats within the frame, but a zero-length one runs once per
    // frame rather than spinning forever.
    for (int rounds = 0; _inner->isDone() && rounds < 1000; ++rounds) {
        // Carrying the remainder over keeps the rhythm independent of the frame rate. At most 1000
        // further rounds run in one frame, and time left after that is dropped.
        slice = overflowAfter(_inner.get(), slice);
        _inner->stop();
        _inner->startWithTarget(_target);
        // The inner action has already been restarted here, so leaving the loop has it ready for
        // the next frame. A duration within the tolerance counts as reached at once and would use
        // up the whole round limit.
        if (slice <= 0 || _inner->getDuration() <= kTimeTolerance)
            break;
        _inner->step(static_cast<float>(slice));
        if (!_target)
            return;
    }
}

RepeatForever* RepeatForever::clone() const {
    return create(static_cast<ActionInterval*>(_inner->clone()));
}

// ---- easing ----

bool ActionEase::initWithAction(ActionInterval* action) {
    // On false the create functions delete the wrapper themselves, which is correct because it has
    // not been autoreleased yet, and return null.
    if (!action) {
        logError("ActionEase: null inner action");
        return false;
    }
    _inner = action;
    return initWithDuration(action->getDuration());
}

ActionEase::~ActionEase() = default;

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    // Every curve is pinned at both ends so the eased action starts and lands exactly.
    const float eased = t <= 0 ? 0.0f : t >= 1 ? 1.0f : ease(t);
    // A plain interval sets its property straight from the eased value and can overshoot or swing
    // back. Sequence, Spawn and Repeat convert it into a time slice and only move forward.
    _inner->update(eased);
}

// Each create builds the wrapper, then lets it adopt the inner action or gives up.
#define ENGINE_EASE_CREATE(T, ...)    \
    auto* e = new T();                \
    if (!e->initWithAction(action)) { \
        delete e;                     \
        return nullptr;               \
    }                                 \
    __VA_ARGS__;                      \
    return autoreleased(e)

EaseIn* EaseIn::create(ActionInterval* action, float rate) {
    ENGINE_EASE_CREATE(EaseIn, e->_rate = rate);
}
// A rate above 1 starts slowly: rate 2 maps 0.5 to 0.25.
float EaseIn::ease(float t) const {
    return std::pow(t, _rate);
}
EaseIn* EaseIn::clone() const {
    return create(static_cast<ActionInterval*>(_inner->clone()), _rate);
}

EaseOut* EaseOut::create(ActionInterval* action, float rate) {
    ENGINE_EASE_CREATE(EaseOut, e->_rate = rate);
}
// The inverse power of EaseIn, so rate 2 maps 0.25 to 0.5. A rate of 0 would divide by zero and
// jumps to the end instead.
float EaseOut::ease(float t) const {
    return _rate == 0 ? 1.0f : std::pow(t, 1.0f / _rate);
}
EaseOut* EaseOut::clone() const {
    return create(static_cast<ActionInterval*>(_inner->clone()), _rate);
}

EaseInOut* EaseInOut::create(ActionInterval* action, float rate) {
    ENGINE_EASE_CREATE(EaseInOut, e->_rate = rate);
}
// Two mirrored halves that meet at 0.5. With rate 2, t = 0.25 gives 0.125 and t = 0.75 gives
// 0.875.
float EaseInOut::ease(float t) const {
    t *= 2;
    if (t < 1)
        return 0.5f * std::pow(t, _rate);
    return 1.0f - 0.5f * std::pow(2.0f - t, _rate);
}
EaseInOut* EaseInOut::clone() const {
    return create(static_cast<ActionInterval*>(_inner->clone()), _rate);
}

EaseElasticOut* EaseElasticOut::create(ActionInterval* action, float period) {
    // The curve divides by the period, so zero or a negative value is replaced by 0.3.
    ENGINE_EASE_CREATE(EaseElasticOut, e->_period = period > 0 ? period : 0.3f);
}
float EaseElasticOut::ease(float t) const {
    constexpr float kTwoPi = 6.28318530718f;
    // A quarter-period shift makes the sine -1 at t = 0, so the curve begins at 0. With a period
    // of 0.3 it swings to about 1.35 at t = 0.15, and at t = 1 a trace of the oscillation remains,
    // which the pinning in ActionEase::update removes.
    const float s = _period / 4;
    return std::pow(2.0f, -10.0f * t) * std::sin((t - s) * kTwoPi / _period) + 1.0f;
}
EaseElasticOut* EaseElasticOut::clone() const {
    return create(static_cast<ActionInterval*>(_inner->clone()), _period);
}

EaseBackOut* EaseBackOut::create(ActionInterval* action) {
    ENGINE_EASE_CREATE(EaseBackOut);
}
float EaseBackOut::ease(float t) const {
    constexpr float kOvershoot = 1.70158f;
    // Shifted to run from -1 to 0, which makes the cubic give 0 at the start and 1 at the end. It
    // peaks near 1.1 at about t = 0.58 before settling back.
    t -= 1;
    return t * t * ((kOvershoot + 1) * t + kOvershoot) + 1;
}
EaseBackOut* EaseBackOut::clone() const {
    return create(static_cast<ActionInterval*>(_inner->clone()));
}

EaseSineInOut* EaseSineInOut::create(ActionInterval* action) {
    ENGINE_EASE_CREATE(EaseSineInOut);
}
// Half a cosine wave rescaled to 0..1: t = 0.25 gives about 0.146 and t = 0.5 gives 0.5, with no
// overshoot.
float EaseSineInOut::ease(float t) const {
    constexpr float kPi = 3.14159265359f;
    return -0.5f * (std::cos(kPi * t) - 1);
}
EaseSineInOut* EaseSineInOut::clone() const {
    return create(static_cast<ActionInterval*>(_inner->clone()));
}

#undef ENGINE_EASE_CREATE

}  // namespace engine
