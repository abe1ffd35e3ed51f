// AudioEngine: the effect player over SDL2_mixer (wav, mp3, ogg). Without an audio device
// it falls back to a null backend that records which effects were played.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioEngine {
  public:
    static AudioEngine* getInstance();
    static void destroyInstance();
    // Forces the recording null backend (headless runs and tests).
    static void useNullBackend(bool enabled);

    void preloadEffect(const std::string& filename);
    // Returns an effect id, or -1 when the file is missing (one log line naming it).
    int playEffect(const std::string& filename, bool loop = false, float pitch = 1.0f,
                   float pan = 0.0f, float gain = 1.0f);
    void stopEffect(int id);
    void stopAllEffects();
    void unloadEffect(const std::string& filename);

    // Every effect asked for, in order, as the file name the caller passed.
    const std::vector<std::string>& playedEffects() const { return _played; }
    void clearPlayedEffects() { _played.clear(); }
    bool isNullBackend() const;

    ~AudioEngine();

  private:
    AudioEngine();
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::vector<std::string> _played;
};

}  // namespace engine
