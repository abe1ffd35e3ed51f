// AudioEngine: sound effects and background music over SDL2_mixer (wav, mp3, ogg), with
// headroom kept between effects that sound together. Without an audio device it falls back to
// a silent null backend. Either way it records every effect it
// is asked to play, so tests can read what a scene played.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioEngine {
  public:
    // The running engine's audio, the device opened on first use; nullptr (one log line)
    // outside a started engine.
    static AudioEngine* getInstance();
    // Opens the audio device on a thread of its own: finding and opening one can take a tenth
    // of a second, which the first effect of a tap would otherwise wait for. getInstance()
    // waits for that thread (at once when it has finished); call this early at start-up. The
    // engine's stop joins the thread.
    static void openInBackground();
    // Forces the silent null backend (headless runs and tests); takes effect at once, until
    // the engine stops.
    static void useNullBackend(bool enabled);

    // One playEffect call as it was asked for.
    struct EffectCall {
        std::string filename;
        bool loop = false;
        float pitch = 1;
        float pan = 0;
        float gain = 1;
    };

    // ---- effects ----
    void preloadEffect(const std::string& filename);
    // Returns an effect id, or -1 when the file is missing or cannot be decoded (one log line
    // naming it). Pitch 0.5..2 plays the effect that much faster (and higher); pan -1 (left)
    // to 1 (right); gain 0..1 on top of the effects volume.
    int playEffect(const std::string& filename, bool loop = false, float pitch = 1.0f,
                   float pan = 0.0f, float gain = 1.0f);
    void stopEffect(int id);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();
    void unloadEffect(const std::string& filename);
    // 0..1 for all effects.
    void setEffectsVolume(float volume);
    float getEffectsVolume() const { return _effectsVolume; }

    // ---- background music: one piece at a time ----
    // False with a log line when the file is missing or cannot be decoded.
    bool playBackgroundMusic(const std::string& filename, bool loop = true);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    // The file of the current piece, as the caller named it (empty when stopped).
    const std::string& getBackgroundMusic() const { return _musicName; }
    void setBackgroundMusicVolume(float volume);
    float getBackgroundMusicVolume() const { return _musicVolume; }

    // Silences effects and music without forgetting their volumes.
    void setMuted(bool muted);
    bool isMuted() const { return _muted; }

    // Every effect asked for, in order, whether or not it could sound: the file names as the
    // caller passed them, and the full calls.
    const std::vector<std::string>& playedEffects() const { return _played; }
    const std::vector<EffectCall>& effectCalls() const { return _calls; }
    void clearPlayedEffects();
    bool isNullBackend() const;

    ~AudioEngine();

  private:
    friend class Engine;  // lets it open while it runs; closes it at stop
    static void setOpenable(bool openable);
    // Stops everything and closes the audio device (the opening thread joined first).
    static void destroyInstance();
    AudioEngine();
    void applyVolumes();
    // Turns the effects sounding now and the one about to start on `starting` down together
    // when their peaks would add up past full scale (MixHeadroom).
    void keepHeadroom(int starting);

    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::vector<std::string> _played;
    std::vector<EffectCall> _calls;
    std::string _musicName;
    bool _musicPaused = false;
    float _effectsVolume = 1;
    float _musicVolume = 1;
    bool _muted = false;
};

}  // namespace engine
