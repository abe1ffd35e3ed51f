/*
 * Plays sound effects and background music through SDL_mixer, or keeps the same bookkeeping
 * silently when the device cannot be opened or the null backend is forced. One shared instance is
 * made on first use or on a background thread, which is joined before the instance is handed out.
 * An effect goes from file name to full path, to a cached decoded chunk, to a resampled copy if
 * its pitch differs, and then to a free channel whose volume is set before it starts. Per-channel
 * gain and limit, the effects volume and the mute flag meet in one place that sets every mixer
 * volume. Music takes a separate path and is streamed, not cached.
 */
#include "engine/audio/AudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>
#include <utility>

#include "engine/audio/MixHeadroom.h"
#include "engine/base/Log.h"
#include "engine/storage/AssetKey.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

AudioEngine* s_instance = nullptr;
bool s_forceNull = false;
// getInstance creates an engine only while this is true; an instance that already exists is still
// returned after it turns false.
bool s_openable = false;  // while an engine runs
// Opens the device while the main thread goes on (openInBackground); joined before the
// instance is first used, which also makes the instance it wrote visible.
// Joined at exit too, when the program ends before it first played anything.
struct OpeningThread {
    std::thread thread;
    // Destroying a std::thread that is still joinable ends the program through std::terminate, so
    // the join must come first.
    ~OpeningThread() { join(); }
    void join() {
        if (thread.joinable())
            thread.join();
    }
} s_opening;

void finishOpening() {
    s_opening.join();
}
constexpr int kChannels = 32;
constexpr float kMinPitch = 0.5f;
constexpr float kMaxPitch = 2.0f;

// A NaN would pass through std::clamp unchanged and reach lround, so any value that is not finite
// counts as full volume instead.
float clamp01(float value) {
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
}

// Maps 0 to 1 onto SDL_mixer's 0 to 128, rounding to the nearest step: 0.5 gives 64.
int mixVolume(float volume) {
    return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}

}  // namespace

// Owns everything that belongs to the open device. Chunks are held by raw pointer and freed by
// close or freeChunksOf; peaks only refers to them. The channel vectors are indexed by mixer
// channel and have kChannels entries each.
struct AudioEngine::Impl {
    bool nullBackend = true;
    int frequency = 0;
    Uint16 format = 0;
    int channelCount = 0;
    // Decoded effects by full path, and copies resampled for other pitches.
    std::map<std::string, Mix_Chunk*> chunks;
    // The pitch is kept as a whole number so that nearly equal floats share one copy: 1.251 and
    // 1.249 both become 125.
    std::map<std::pair<std::string, int>, Mix_Chunk*> pitched;  // (path, pitch in 1/100)
    // The id playEffect returned for the channel's latest effect, or -1. It is not cleared when an
    // effect ends by itself.
    std::vector<int> channelOwner = std::vector<int>(kChannels, -1);
    std::vector<float> channelGain = std::vector<float>(kChannels, 1.0f);
    // The peak of the effect each channel plays, and the factor the headroom guard turned it
    // down by while it sounds together with others.
    std::vector<float> channelPeak = std::vector<float>(kChannels, 0.0f);
    std::vector<float> channelLimit = std::vector<float>(kChannels, 1.0f);
    // Keyed by address, so an entry must go when its chunk is freed; a later chunk at the same
    // address would otherwise inherit the old peak.
    std::map<const Mix_Chunk*, float> peaks;
    int nextId = 0;
    Mix_Music* music = nullptr;
    bool nullMusicPlaying = false;

    // Returns false with nothing left initialised, so close has nothing to undo after a failure. A
    // missing mp3 or ogg decoder is only logged, since the other formats still play.
    bool open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logWarning("AudioEngine: no audio (%s); sound is silent", SDL_GetError());
            return false;
        }
        int decoders = Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
        if ((decoders & MIX_INIT_MP3) == 0)
            logWarning("AudioEngine: no mp3 decoder: %s", Mix_GetError());
        if ((decoders & MIX_INIT_OGG) == 0)
            logWarning("AudioEngine: no ogg decoder: %s", Mix_GetError());
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            logWarning("AudioEngine: no audio device (%s); sound is silent", Mix_GetError());
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // The device may run with other values than those asked for. Decoded chunks are in this
        // format, so pitchedChunk and peakOf work from what is read back here.
        Mix_QuerySpec(&frequency, &format, &channelCount);
        Mix_AllocateChannels(kChannels);
        return true;
    }

    // The loudest sample of an effect as the mixer holds it; full scale when its format is not
    // the 16-bit one this device opens with.
    float peakOf(const Mix_Chunk* chunk) {
        auto found = peaks.find(chunk);
        if (found != peaks.end())
            return found->second;
        const bool signed16 = format == AUDIO_S16SYS;
        const float peak = signed16 ? MixHeadroom::peakOfSigned16(chunk->abuf, chunk->alen) : 1.0f;
        peaks.emplace(chunk, peak);
        return peak;
    }

    // Channels and music are halted before their samples are freed, and chunks are freed before
    // the mixer closes. The subsystems then shut down in the reverse order of open.
    void close() {
        if (nullBackend)
            return;
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (music)
            Mix_FreeMusic(music);
        music = nullptr;
        for (auto& [path, chunk] : pitched)
            Mix_FreeChunk(chunk);
        pitched.clear();
        for (auto& [path, chunk] : chunks)
            Mix_FreeChunk(chunk);
        chunks.clear();
        peaks.clear();
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // The decoded effect of a full path; nullptr with a log line when it cannot be decoded.
    Mix_Chunk* chunkFor(const std::string& fullPath) {
        auto found = chunks.find(fullPath);
        if (found != chunks.end())
            return found->second;
        SDL_RWops* source = FileUtils::getInstance()->openFile(fullPath);
        if (!source)
            return nullptr;
        // The 1 hands the source to SDL_mixer, which closes it even when decoding fails. A failure
        // is not cached, so the next call opens the file again.
        Mix_Chunk* chunk = Mix_LoadWAV_RW(source, 1);
        if (!chunk) {
            logError("AudioEngine: cannot decode effect '%s': %s", fullPath.c_str(),
                     Mix_GetError());
            return nullptr;
        }
        chunks.emplace(fullPath, chunk);
        return chunk;
    }

    // The effect resampled so that it plays `pitch` times as fast; SDL's audio stream does
    // the resampling. The plain chunk when the pitch is 1 or resampling fails.
    Mix_Chunk* pitchedChunk(const std::string& fullPath, Mix_Chunk* chunk, float pitch) {
        const int hundredths = static_cast<int>(std::lround(pitch * 100));
        if (hundredths == 100)
            return chunk;
        auto key = std::make_pair(fullPath, hundredths);
        auto found = pitched.find(key);
        if (found != pitched.end())
            return found->second;
        // The samples are declared to have a rate scaled by the pitch and are converted back to
        // the device rate. At pitch 2 on a 44100 Hz device the source rate is 88200, so half as
        // many samples come out and the effect lasts half as long.
        const int sourceRate = frequency * hundredths / 100;
        SDL_AudioStream* stream =
            SDL_NewAudioStream(format, static_cast<Uint8>(channelCount), sourceRate, format,
                               static_cast<Uint8>(channelCount), frequency);
        if (!stream) {
            logWarning("AudioEngine: cannot change the pitch of '%s': %s", fullPath.c_str(),
                       SDL_GetError());
            return chunk;
        }
        Uint8* buffer = nullptr;
        int length = 0;
        if (SDL_AudioStreamPut(stream, chunk->abuf, static_cast<int>(chunk->alen)) == 0 &&
            SDL_AudioStreamFlush(stream) == 0) {
            length = SDL_AudioStreamAvailable(stream);
            // At least one byte is requested even when the stream holds nothing or reports an
            // error; the length check below then rejects the result and frees the buffer.
            buffer = static_cast<Uint8*>(SDL_malloc(static_cast<std::size_t>(std::max(length, 1))));
            length = buffer ? SDL_AudioStreamGet(stream, buffer, length) : -1;
        }
        SDL_FreeAudioStream(stream);
        if (!buffer || length <= 0) {
            SDL_free(buffer);
            logWarning("AudioEngine: cannot change the pitch of '%s'", fullPath.c_str());
            return chunk;
        }
        auto* result = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
        if (!result) {
            SDL_free(buffer);
            return chunk;
        }
        result->allocated = 1;  // Mix_FreeChunk frees the samples with SDL_free
        result->abuf = buffer;
        result->alen = static_cast<Uint32>(length);
        result->volume = chunk->volume;
        pitched.emplace(key, result);
        return result;
    }

    // Drops the plain chunk and every pitched copy of one path, cutting off channels that still
    // play them. The next play of that path decodes it anew.
    void freeChunksOf(const std::string& fullPath) {
        for (auto it = pitched.begin(); it != pitched.end();) {
            if (it->first.first == fullPath) {
                haltChannelsPlaying(it->second);
                peaks.erase(it->second);
                Mix_FreeChunk(it->second);
                it = pitched.erase(it);
            } else {
                ++it;
            }
        }
        auto found = chunks.find(fullPath);
        if (found == chunks.end())
            return;
        haltChannelsPlaying(found->second);
        peaks.erase(found->second);
        Mix_FreeChunk(found->second);
        chunks.erase(found);
    }

    static void haltChannelsPlaying(Mix_Chunk* chunk) {
        for (int channel = 0; channel < kChannels; ++channel) {
            // Mix_GetChunk still returns a channel's last chunk after it has ended, perhaps one
            // already freed, so the pointer is only compared and only for channels that are
            // playing.
            if (Mix_Playing(channel) && Mix_GetChunk(channel) == chunk)
                Mix_HaltChannel(channel);
        }
    }
};

// Waits for a background opening to finish, so the first call may block. Callers must expect
// nullptr while no engine is running.
AudioEngine* AudioEngine::getInstance() {
    finishOpening();
    if (!s_instance) {
        if (!s_openable) {
            logError("AudioEngine::getInstance: no engine is running (Engine::start)");
            return nullptr;
        }
        s_instance = new AudioEngine();
    }
    return s_instance;
}

// Turning it off also drops a forced null backend, so that choice does not carry over to the next
// engine run.
void AudioEngine::setOpenable(bool openable) {
    s_openable = openable;
    if (!openable)
        s_forceNull = false;
}

// Does nothing if an instance exists or a thread has not been joined yet, so at most one opening
// is under way. With the null backend forced there is no device to wait for, and getInstance
// creates the instance itself.
void AudioEngine::openInBackground() {
    if (!s_openable || s_instance || s_opening.thread.joinable())
        return;
    const bool forceNull = s_forceNull;
    s_opening.thread = std::thread([forceNull] {
        if (!forceNull)
            s_instance = new AudioEngine();
        // SDL keeps its error text per thread; a thread it did not start must free it.
        SDL_TLSCleanup();
    });
}

// The join comes first, or an instance still being opened would be missed here and appear
// afterwards.
void AudioEngine::destroyInstance() {
    finishOpening();
    delete s_instance;
    s_instance = nullptr;
}

// Joins before changing the flag because the constructor on the opening thread reads it. An
// instance of the other kind is destroyed and the next getInstance builds the right one; passing
// false after a failed opening therefore makes the device be tried again.
void AudioEngine::useNullBackend(bool enabled) {
    finishOpening();
    s_forceNull = enabled;
    if (s_instance && s_instance->isNullBackend() != enabled)
        destroyInstance();
}

AudioEngine::AudioEngine() : _impl(std::make_unique<Impl>()) {
    // When null is forced, open is not called and the device stays untouched. A failed open gives
    // a null engine too, so construction succeeds on a machine without sound.
    _impl->nullBackend = s_forceNull || !_impl->open();
}

AudioEngine::~AudioEngine() {
    _impl->close();
}

bool AudioEngine::isNullBackend() const {
    return _impl->nullBackend;
}

void AudioEngine::clearPlayedEffects() {
    _played.clear();
    _calls.clear();
}

// Decodes ahead of time so that the first play need not. Only the plain chunk is made; a pitched
// copy is still resampled when first played.
void AudioEngine::preloadEffect(const std::string& filename) {
    std::string fullPath = assetKeyFor(filename);
    if (fullPath.empty()) {
        logError("AudioEngine: effect file '%s' not found", filename.c_str());
        return;
    }
    if (!_impl->nullBackend)
        _impl->chunkFor(fullPath);
}

// Returns an id for stopEffect, counted up from 0, or -1 when nothing was started. An unknown file
// gives -1 on the null backend as well, because the path is checked before the backend.
int AudioEngine::playEffect(const std::string& filename, bool loop, float pitch, float pan,
                            float gain) {
    // Recorded as asked, whatever happens next: tests check what a scene asked to hear.
    _played.push_back(filename);
    _calls.push_back({filename, loop, pitch, pan, gain});
    std::string fullPath = assetKeyFor(filename);
    if (fullPath.empty()) {
        logError("AudioEngine: effect file '%s' not found", filename.c_str());
        return -1;
    }
    const float safePitch = std::isfinite(pitch) ? std::clamp(pitch, kMinPitch, kMaxPitch) : 1.0f;
    const float safePan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    const float safeGain = clamp01(gain);
    if (_impl->nullBackend)
        return _impl->nextId++;

    Mix_Chunk* chunk = _impl->chunkFor(fullPath);
    if (!chunk)
        return -1;
    chunk = _impl->pitchedChunk(fullPath, chunk, safePitch);
    // The channel is chosen and every volume set before the effect starts, so not one buffer
    // mixes it at a volume the headroom guard has not seen.
    int channel = -1;
    // Takes the lowest channel that is not playing. Mix_Playing counts a paused channel as
    // playing, so a paused effect keeps its place.
    for (int candidate = 0; candidate < kChannels && channel < 0; ++candidate) {
        if (!Mix_Playing(candidate))
            channel = candidate;
    }
    if (channel < 0) {
        logWarning("AudioEngine: no free channel for '%s'", filename.c_str());
        return -1;
    }
    const auto slot = static_cast<std::size_t>(channel);
    _impl->channelGain[slot] = safeGain;
    _impl->channelPeak[slot] = _impl->peakOf(chunk);
    // The factor left by the channel's previous effect is dropped, so keepHeadroom measures the
    // new one at its own level.
    _impl->channelLimit[slot] = 1.0f;
    keepHeadroom(channel);
    // Full volume on the near side, the far side fading out as the pan moves over.
    const auto left = static_cast<Uint8>(std::lround(safePan > 0 ? 255 * (1 - safePan) : 255));
    // A pan of 0.5 gives left 128 and right 255; a pan of 0 leaves both at 255.
    const auto right = static_cast<Uint8>(std::lround(safePan < 0 ? 255 * (1 + safePan) : 255));
    Mix_SetPanning(channel, left, right);
    // Effects take the number of extra repeats, so 0 plays once and -1 repeats without end.
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) != channel) {
        logWarning("AudioEngine: cannot play '%s': %s", filename.c_str(), Mix_GetError());
        return -1;
    }
    const int id = _impl->nextId++;
    _impl->channelOwner[static_cast<std::size_t>(channel)] = id;
    return id;
}

// An id whose effect has ended may still be on its channel, where halting changes nothing. Once
// the channel is reused it carries a newer id, so a late stop does not cut off the newer effect.
void AudioEngine::stopEffect(int id) {
    if (_impl->nullBackend || id < 0)
        return;
    for (int channel = 0; channel < kChannels; ++channel) {
        if (_impl->channelOwner[static_cast<std::size_t>(channel)] == id) {
            Mix_HaltChannel(channel);
            _impl->channelOwner[static_cast<std::size_t>(channel)] = -1;
        }
    }
}

void AudioEngine::stopAllEffects() {
    if (_impl->nullBackend)
        return;
    Mix_HaltChannel(-1);
    std::fill(_impl->channelOwner.begin(), _impl->channelOwner.end(), -1);
}

void AudioEngine::pauseAllEffects() {
    if (!_impl->nullBackend)
        Mix_Pause(-1);
}

void AudioEngine::resumeAllEffects() {
    if (!_impl->nullBackend)
        Mix_Resume(-1);
}

void AudioEngine::unloadEffect(const std::string& filename) {
    if (_impl->nullBackend)
        return;
    std::string fullPath = assetKeyFor(filename);
    if (!fullPath.empty())
        _impl->freeChunksOf(fullPath);
}

void AudioEngine::setEffectsVolume(float volume) {
    _effectsVolume = clamp01(volume);
    applyVolumes();
}

// An unknown file leaves the current music playing, but a file that cannot be opened or decoded
// fails after that music has been stopped. The name is set only on success, so after such a
// failure pausing and resuming do nothing.
bool AudioEngine::playBackgroundMusic(const std::string& filename, bool loop) {
    std::string fullPath = assetKeyFor(filename);
    if (fullPath.empty()) {
        logError("AudioEngine: music file '%s' not found", filename.c_str());
        return false;
    }
    stopBackgroundMusic();
    if (_impl->nullBackend) {
        _impl->nullMusicPlaying = true;
    } else {
        // The music streams from its source while it plays; SDL closes it with the music.
        SDL_RWops* source = FileUtils::getInstance()->openFile(fullPath);
        if (!source)
            return false;
        _impl->music = Mix_LoadMUS_RW(source, 1);
        if (!_impl->music) {
            logError("AudioEngine: cannot decode music '%s': %s", fullPath.c_str(), Mix_GetError());
            return false;
        }
        // Unlike for effects, this number is the total of plays, so 1 plays the piece once.
        if (Mix_PlayMusic(_impl->music, loop ? -1 : 1) != 0) {
            logError("AudioEngine: cannot play music '%s': %s", fullPath.c_str(), Mix_GetError());
            Mix_FreeMusic(_impl->music);
            _impl->music = nullptr;
            return false;
        }
    }
    _musicName = filename;
    _musicPaused = false;
    applyVolumes();
    return true;
}

void AudioEngine::stopBackgroundMusic() {
    _musicName.clear();
    _musicPaused = false;
    _impl->nullMusicPlaying = false;
    if (_impl->nullBackend || !_impl->music)
        return;
    Mix_HaltMusic();
    Mix_FreeMusic(_impl->music);
    _impl->music = nullptr;
}

void AudioEngine::pauseBackgroundMusic() {
    if (_musicName.empty())
        return;
    _musicPaused = true;
    if (!_impl->nullBackend)
        Mix_PauseMusic();
}

void AudioEngine::resumeBackgroundMusic() {
    if (_musicName.empty())
        return;
    _musicPaused = false;
    if (!_impl->nullBackend)
        Mix_ResumeMusic();
}

// Mix_PlayingMusic also reports paused music as playing, hence the separate flag. The null backend
// has no notion of length, so there even a piece played once counts as playing until it is
// stopped.
bool AudioEngine::isBackgroundMusicPlaying() const {
    if (_musicName.empty() || _musicPaused)
        return false;
    // A piece played once ends by itself.
    return _impl->nullBackend ? _impl->nullMusicPlaying : Mix_PlayingMusic() != 0;
}

void AudioEngine::setBackgroundMusicVolume(float volume) {
    _musicVolume = clamp01(volume);
    applyVolumes();
}

void AudioEngine::setMuted(bool muted) {
    _muted = muted;
    applyVolumes();
}

// Muting sends 0 to the mixer but leaves the stored volumes alone, so unmuting brings them back. A
// gain of 0.5 with a limit of 0.8 at full effects volume gives 0.4, which is mixer volume 51.
void AudioEngine::applyVolumes() {
    if (_impl->nullBackend)
        return;
    Mix_VolumeMusic(_muted ? 0 : mixVolume(_musicVolume));
    for (int channel = 0; channel < kChannels; ++channel) {
        const auto slot = static_cast<std::size_t>(channel);
        const float gain = _impl->channelGain[slot] * _impl->channelLimit[slot];
        Mix_Volume(channel, _muted ? 0 : mixVolume(gain * _effectsVolume));
    }
}

// Scales down the effects that sound together, counting the starting channel although the mixer
// does not report it as playing yet. Its gain, peak and limit must be set beforehand.
void AudioEngine::keepHeadroom(int starting) {
    std::vector<float> levels;
    std::vector<std::size_t> sounding;
    for (int channel = 0; channel < kChannels; ++channel) {
        if (channel != starting && !Mix_Playing(channel))
            continue;
        const auto slot = static_cast<std::size_t>(channel);
        sounding.push_back(slot);
        // The level each effect can reach at its present volume: a peak of 0.8 with gain 0.5,
        // limit 1 and full effects volume counts as 0.4. Muting is left out, so the limits already
        // fit when sound returns.
        levels.push_back(_impl->channelPeak[slot] * _impl->channelGain[slot] *
                         _impl->channelLimit[slot] * _effectsVolume);
    }
    // Background music is not counted: the game plays none beside its effects.
    const float scale = MixHeadroom::scaleFor(levels);
    // One common factor keeps the effects' loudness relative to each other. It multiplies what
    // earlier calls left and lasts until the channel starts its next effect.
    for (std::size_t slot : sounding)
        _impl->channelLimit[slot] *= scale;
    applyVolumes();
}

}  // namespace engine
