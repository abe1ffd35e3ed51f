/*
 * Turns elapsed time into whole frames; for a new frame it sets the tracked values on the tagged
 * nodes, then fires the events passed, then handles the end of the range. A play call resets the
 * state and shows its first frame at once, and step moves on from there. Events and end callbacks
 * run game code that may restart or stop playback, so the code around them remembers _generation
 * and gives up once it has changed. The target must be set before a play call for that first frame
 * to show.
 */
#include "engine/scenefile/ActionTimeline.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/ComponentExtensionData.h"
#include "engine/ui/ImageView.h"

namespace engine {

namespace {

// Frame counts are kept in double; this absorbs the rounding of dt * frameRate sums so that 60
// ticks of 1/60 s at 60 fps land exactly on frame 60.
constexpr double kFrameEpsilon = 1e-4;

// These properties switch at a key frame instead of blending: a flag or a name has no halfway
// value, so the last key at or before the frame counts.
bool holdsValue(TrackProperty property) {
    return property == TrackProperty::Visible || property == TrackProperty::SpriteFrame;
}

// Rounds before clamping, so 254.6 gives 255. Without the clamp, 260 would wrap to 4 in the cast.
uint8_t toByte(float value) {
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// actionTag -> node for the target's subtree, nested files' trees excluded.
void collectTagged(Node* node, std::unordered_map<int, Node*>& out) {
    const int tag = getActionTag(node);
    // emplace keeps the first node found, parents before children, when a tag occurs twice.
    if (tag != -1)
        out.emplace(tag, node);
    for (Node* child : node->getChildren()) {
        // Only children are tested, so a target that is itself a nested file's root still has its
        // own subtree searched.
        if (!isNestedFileRoot(child))
            collectTagged(child, out);
    }
}

void applyValue(Node* node, TrackProperty property, const KeyFrameValue& v) {
    switch (property) {
        case TrackProperty::Position:
            node->setPosition(Vec2(v.x, v.y));
            break;
        case TrackProperty::Scale:
            node->setScale(v.x, v.y);
            break;
        case TrackProperty::Rotation:
            node->setRotation(v.x);
            break;
        case TrackProperty::Opacity:
            node->setOpacity(toByte(v.x));
            break;
        case TrackProperty::Visible:
            node->setVisible(v.x != 0);
            break;
        case TrackProperty::Color:
            node->setColor(Color3B(toByte(v.x), toByte(v.y), toByte(v.z)));
            break;
        case TrackProperty::SpriteFrame:
            if (auto* sprite = dynamic_cast<Sprite*>(node))
                sprite->setSpriteFrame(v.frameName);
            else if (auto* image = dynamic_cast<ui::ImageView*>(node))
                image->loadTexture(v.frameName, ui::Widget::TextureResType::PLIST);
            break;
    }
}

}  // namespace

ActionTimeline* ActionTimeline::create(const TimelineDesc& desc) {
    auto* timeline = new ActionTimeline();
    if (!timeline->init(desc)) {
        delete timeline;
        return nullptr;
    }
    timeline->autorelease();
    return timeline;
}

bool ActionTimeline::init(const TimelineDesc& desc) {
    _desc = desc;
    _endFrame = desc.duration;
    return true;
}

// The copy is rebuilt from the description and takes over speed and callbacks but not the playback
// state: it stays idle until its own play call.
ActionTimeline* ActionTimeline::clone() const {
    ActionTimeline* copy = create(_desc);
    if (copy) {
        copy->_timeSpeed = _timeSpeed;
        copy->_lastFrameCallback = _lastFrameCallback;
        copy->_animationEndCallbacks = _animationEndCallbacks;
        copy->_frameEventCallback = _frameEventCallback;
    }
    return copy;
}

// The first match wins. The pointer leads into _desc, so it holds only while this timeline lives
// and init is not called again.
const AnimationInfo* ActionTimeline::getAnimationInfo(const std::string& name) const {
    for (const AnimationInfo& info : _desc.animations) {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

bool ActionTimeline::IsAnimationInfoExists(const std::string& name) const {
    return getAnimationInfo(name) != nullptr;
}

// An empty callback removes the entry, so whatever reachEnd finds in the map can be called without
// a check. The name is not compared with the file's animations.
void ActionTimeline::setAnimationEndCallFunc(const std::string& name,
                                             const std::function<void()>& callback) {
    if (callback)
        _animationEndCallbacks[name] = callback;
    else
        _animationEndCallbacks.erase(name);
}

bool ActionTimeline::play(const std::string& animationName, bool loop) {
    const AnimationInfo* info = getAnimationInfo(animationName);
    if (!info) {
        logError("ActionTimeline: no animation named \"%s\"", animationName.c_str());
        return false;
    }
    const int start = info->startIndex;
    const int end = info->endIndex;
    startRange(start, end, start, loop, animationName);
    return true;
}

void ActionTimeline::gotoFrameAndPlay(int startIndex) {
    gotoFrameAndPlay(startIndex, _desc.duration, startIndex, true);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex, bool loop) {
    gotoFrameAndPlay(startIndex, _desc.duration, startIndex, loop);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex, int endIndex, bool loop) {
    gotoFrameAndPlay(startIndex, endIndex, startIndex, loop);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex, int endIndex, int currentFrameIndex,
                                      bool loop) {
    startRange(startIndex, endIndex, currentFrameIndex, loop, std::string());
}

void ActionTimeline::startRange(int start, int end, int current, bool loop,
                                const std::string& name) {
    // Each clamp relies on the one before, which keeps 0 <= start <= current <= end <= duration.
    // With duration 60, start 50 and end 20, the end becomes 50: a one-frame range.
    start = std::clamp(start, 0, _desc.duration);
    end = std::clamp(end, start, _desc.duration);
    current = std::clamp(current, start, end);
    ++_generation;
    _startFrame = start;
    _endFrame = end;
    _loop = loop;
    _playingAnimation = name;
    _playing = true;
    // _time counts from the start of the range, not from the current frame: range 10 to 40 entered
    // at 15 begins with _time 5, which step turns back into 10 + 5 = 15.
    _time = current - start;
    _currentFrame = current;
    _pendingRestart = false;
    _appliedFrames.clear();
    // Taken after the bump above: if an event of the first frame starts another range, that call
    // has dealt with its own end and this one must not report it again.
    const uint64_t generation = _generation;
    applyFrame(current);
    fireEvents(current, current);
    // An end frame reached at once (a one-frame range) still counts as reaching the end.
    if (_generation == generation && current == end)
        reachEnd();
}

// Fires neither events nor end callbacks for the frame shown. The new generation makes a step or
// play call that is still under way leave its remaining work.
void ActionTimeline::gotoFrameAndPause(int frameIndex) {
    ++_generation;
    _playing = false;
    _pendingRestart = false;
    _appliedFrames.clear();
    _currentFrame = std::clamp(frameIndex, 0, _desc.duration);
    applyFrame(_currentFrame);
}

void ActionTimeline::pause() {
    _playing = false;
}

// Does nothing once a range played without looping has ended. A loop paused on its end frame has
// _pendingRestart set and can therefore go on.
void ActionTimeline::resume() {
    if (_currentFrame < _endFrame || _pendingRestart)
        _playing = true;
}

void ActionTimeline::stop() {
    ++_generation;
    _playing = false;
    _pendingRestart = false;
    // The game stops playback and may play again later; the action manager calls this too when
    // it drops the timeline, and only then is the target let go.
    ActionManager* manager = _target ? _target->getActionManager() : nullptr;
    if (!manager || !manager->isRunning(this))
        Action::stop();
}

void ActionTimeline::startWithTarget(Node* target) {
    // Running changes nothing: the file's initial state stays until a play call.
    Action::startWithTarget(target);
}

// Does nothing while paused or without a target. A tick shows at most one frame, the newest one
// reached, however many it passes.
void ActionTimeline::step(float dt) {
    if (!_playing || !_target || dt <= 0)
        return;
    // Callbacks may stop or replay this timeline or remove its target (which releases it).
    RefPtr<ActionTimeline> hold(this);
    if (_pendingRestart) {
        // A looping range shows its start frame on the tick after its end frame.
        const int start = _startFrame;
        _pendingRestart = false;
        // Time beyond the end frame and this tick's dt are both dropped, so at one frame a tick a
        // loop over 0 to 30 repeats every 31 ticks.
        _time = 0;
        _currentFrame = start;
        const uint64_t generation = _generation;
        applyFrame(start);
        fireEvents(start, start);
        if (_generation == generation && start == _endFrame)
            reachEnd();
        return;
    }
    _time += static_cast<double>(dt) * _desc.frameRate * _timeSpeed;
    const int reached = _startFrame + static_cast<int>(std::floor(_time + kFrameEpsilon));
    const int next = std::min(reached, _endFrame);
    // Less than a frame has gone by; _time keeps the fraction for later ticks. A negative speed
    // also ends here, so nothing plays backwards.
    if (next <= _currentFrame)
        return;
    const int previous = _currentFrame;
    _currentFrame = next;
    const uint64_t generation = _generation;
    applyFrame(next);
    // Starts after the previous frame, whose events have already fired. Going from 10 to 14 in one
    // tick applies only frame 14 but fires the events of 11, 12, 13 and 14.
    fireEvents(previous + 1, next);
    if (_generation == generation && next == _endFrame)
        reachEnd();
}

// The playing state is settled before the callbacks run, so a play or stop call made inside one is
// not overwritten afterwards.
void ActionTimeline::reachEnd() {
    const uint64_t generation = _generation;
    if (_loop)
        _pendingRestart = true;
    else
        _playing = false;
    // Copies: a callback may replace the callbacks.
    if (_lastFrameCallback) {
        std::function<void()> callback = _lastFrameCallback;
        callback();
        // The range was replaced or stopped, and _playingAnimation may now name another animation.
        // pause does not change the generation, so the named callback still runs after it.
        if (_generation != generation)
            return;
    }
    if (!_playingAnimation.empty()) {
        auto it = _animationEndCallbacks.find(_playingAnimation);
        if (it != _animationEndCallbacks.end()) {
            std::function<void()> callback = it->second;
            callback();
        }
    }
}

// The tags are collected again on each call, so nodes added or removed since the last frame are
// respected, at the cost of walking the subtree. Tracks whose tag is not found are skipped.
void ActionTimeline::applyFrame(int frame) {
    if (!_target || _desc.tracks.empty())
        return;
    std::unordered_map<int, Node*> tagged;
    collectTagged(_target, tagged);
    for (const TimelineTrack& track : _desc.tracks) {
        auto it = tagged.find(track.actionTag);
        if (it == tagged.end() || track.frames.empty())
            continue;
        applyTrack(static_cast<std::size_t>(&track - _desc.tracks.data()), it->second,
                   valueAt(track, static_cast<float>(frame)));
    }
}

void ActionTimeline::applyTrack(std::size_t trackIndex, Node* node, const KeyFrameValue& value) {
    const TrackProperty property = _desc.tracks[trackIndex].property;
    if (property == TrackProperty::SpriteFrame) {
        // Only on a change, so an unknown frame is logged once, not on every tick.
        _appliedFrames.resize(_desc.tracks.size());
        // startRange and gotoFrameAndPause clear this list, so the frame is set again after them
        // even if other code changed the picture meanwhile.
        if (_appliedFrames[trackIndex] == value.frameName)
            return;
        _appliedFrames[trackIndex] = value.frameName;
    }
    applyValue(node, property, value);
}

// Both ends count, so a single frame is passed as (10, 10). An event whose tagged node is not
// found still fires, with the target as its node.
void ActionTimeline::fireEvents(int fromInclusive, int toInclusive) {
    if (!_frameEventCallback || _desc.events.empty() || !_target)
        return;
    const uint64_t generation = _generation;
    // Events are sorted by frame.
    auto it = std::lower_bound(_desc.events.begin(), _desc.events.end(), fromInclusive,
                               [](const FrameEventDesc& e, int frame) { return e.frame < frame; });
    for (; it != _desc.events.end() && it->frame <= toInclusive; ++it) {
        Node* node = _target;
        if (it->actionTag) {
            if (Node* tagged = findNodeByActionTag(_target, *it->actionTag))
                node = tagged;
        }
        FrameEventCallback callback = _frameEventCallback;
        const std::string name = it->name;
        callback(name, node);
        if (_generation != generation || !_target)
            return;
    }
}

// Needs the keys sorted by frame. Before the first key and after the last, the nearest key's value
// holds.
KeyFrameValue ActionTimeline::valueAt(const TimelineTrack& track, float frame) {
    const std::vector<KeyFrame>& keys = track.frames;
    if (keys.empty())
        return {};
    if (frame <= static_cast<float>(keys.front().frame))
        return keys.front().value;
    if (frame >= static_cast<float>(keys.back().frame))
        return keys.back().value;
    // The segment [keys[i], keys[i + 1]] that holds the frame.
    auto after = std::upper_bound(keys.begin(), keys.end(), frame, [](float f, const KeyFrame& k) {
        return f < static_cast<float>(k.frame);
    });
    // The two checks above rule out both ends of the list, so `after` has a key before it and
    // from.frame <= frame < to.frame, which keeps the divisor below positive.
    const KeyFrame& to = *after;
    const KeyFrame& from = *(after - 1);
    if (holdsValue(track.property))
        return from.value;
    const float t =
        (frame - static_cast<float>(from.frame)) / static_cast<float>(to.frame - from.frame);
    // The easing of the segment's left key applies. For keys at 10 (x 0) and 30 (x 100), frame 15
    // gives t = 5 / 20 = 0.25, and x = 25 if the easing returns t unchanged.
    const float p = applyEasing(from.easing, t);
    KeyFrameValue v;
    v.x = from.value.x + (to.value.x - from.value.x) * p;
    v.y = from.value.y + (to.value.y - from.value.y) * p;
    v.z = from.value.z + (to.value.z - from.value.z) * p;
    return v;
}

}  // namespace engine
