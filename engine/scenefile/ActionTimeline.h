// ActionTimeline: the animations of a scene file, run as an action on the node the file's
// nodes live under (their root or an ancestor). It plays frame ranges once or looping, finds
// its nodes by actionTag in the target's subtree, sets their tracked properties from eased key
// frames, and reports the last frame of a range and the frame events it passes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>  // Actions.h uses unique_ptr
#include <string>
#include <vector>

#include "engine/core/Actions.h"
#include "engine/scenefile/SceneDocument.h"

namespace engine {

class ActionTimeline : public Action {
  public:
    using FrameEventCallback = std::function<void(const std::string& event, Node* node)>;

    static ActionTimeline* create(const TimelineDesc& desc);
    bool init(const TimelineDesc& desc);

    // Plays the named animation's frames; false (and one log line) for an unknown name.
    bool play(const std::string& animationName, bool loop);
    void gotoFrameAndPlay(int startIndex);
    void gotoFrameAndPlay(int startIndex, bool loop);
    void gotoFrameAndPlay(int startIndex, int endIndex, bool loop);
    void gotoFrameAndPlay(int startIndex, int endIndex, int currentFrameIndex, bool loop);
    // Shows the frame and stops.
    void gotoFrameAndPause(int frameIndex);
    void pause();
    void resume();
    // Stops playback where it is; play calls start it again. (Also the action's own stop,
    // which the action manager calls when it drops the timeline.)
    void stop() override;
    bool isPlaying() const { return _playing; }
    bool isLooping() const { return _loop; }

    int getCurrentFrame() const { return _currentFrame; }
    int getStartFrame() const { return _startFrame; }
    int getEndFrame() const { return _endFrame; }
    int getDuration() const { return _desc.duration; }
    float getFrameRate() const { return _desc.frameRate; }
    void setTimeSpeed(float speed) { _timeSpeed = speed; }
    float getTimeSpeed() const { return _timeSpeed; }

    bool IsAnimationInfoExists(const std::string& name) const;
    const AnimationInfo* getAnimationInfo(const std::string& name) const;
    const std::vector<AnimationInfo>& getAnimationInfos() const { return _desc.animations; }

    // Runs every time a played range reaches its end frame.
    void setLastFrameCallFunc(const std::function<void()>& callback) {
        _lastFrameCallback = callback;
    }
    void clearLastFrameCallFunc() { _lastFrameCallback = nullptr; }
    // Runs when the named animation, played by name, reaches its end frame.
    void setAnimationEndCallFunc(const std::string& name, const std::function<void()>& callback);
    void setFrameEventCallFunc(const FrameEventCallback& callback) {
        _frameEventCallback = callback;
    }
    void clearFrameEventCallFunc() { _frameEventCallback = nullptr; }

    // The values of one track at a frame (eased between key frames), for tools and tests.
    static KeyFrameValue valueAt(const TimelineTrack& track, float frame);

    // Action.
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float) override {}
    bool isDone() const override { return false; }
    ActionTimeline* clone() const override;

  private:
    ActionTimeline() = default;
    void startRange(int start, int end, int current, bool loop, const std::string& name);
    void applyFrame(int frame);
    void applyTrack(std::size_t trackIndex, Node* node, const KeyFrameValue& value);
    void fireEvents(int fromInclusive, int toInclusive);
    void reachEnd();

    TimelineDesc _desc;
    bool _playing = false;
    bool _loop = false;
    // A looping range reached its end; the next tick shows the start frame.
    bool _pendingRestart = false;
    int _startFrame = 0;
    int _endFrame = 0;
    int _currentFrame = 0;
    double _time = 0;  // frames since _startFrame was shown
    float _timeSpeed = 1;
    // Bumped by every play, pause-at-frame and stop, so a step can tell that a callback took over.
    uint64_t _generation = 0;
    std::string _playingAnimation;
    // Per track: the sprite frame last set, so a frame is set (or reported missing) once.
    std::vector<std::string> _appliedFrames;
    std::function<void()> _lastFrameCallback;
    std::map<std::string, std::function<void()>> _animationEndCallbacks;
    FrameEventCallback _frameEventCallback;
};

}  // namespace engine
