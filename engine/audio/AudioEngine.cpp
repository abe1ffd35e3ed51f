// Effect player. SDL2_mixer 2.6 has no per-channel pitch, so the pitch argument is accepted
// and ignored (effects play at their recorded pitch); pan maps to Mix_SetPanning and gain to
// the channel volume.
#include "engine/audio/AudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>

#include "engine/base/Log.h"
#include "engine/render/AssetKey.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {
AudioEngine* s_instance = nullptr;
bool s_forceNull = false;
constexpr int kChannels = 32;
}  // namespace

struct AudioEngine::Impl {
    bool nullBackend = true;
    std::map<std::string, Mix_Chunk*> chunks;                         // by full path
    std::vector<int> channelOwner = std::vector<int>(kChannels, -1);  // effect id per channel
    int nextId = 0;

    bool open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logWarning("AudioEngine: no audio subsystem (%s); effects are only recorded",
                       SDL_GetError());
            return false;
        }
        Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            logWarning("AudioEngine: no audio device (%s); effects are only recorded",
                       Mix_GetError());
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        Mix_AllocateChannels(kChannels);
        return true;
    }

    void close() {
        if (nullBackend)
            return;
        Mix_HaltChannel(-1);
        for (auto& [path, chunk] : chunks)
            Mix_FreeChunk(chunk);
        chunks.clear();
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // The loaded chunk of a full path; nullptr with a log line when it cannot be decoded.
    Mix_Chunk* chunkFor(const std::string& fullPath) {
        auto found = chunks.find(fullPath);
        if (found != chunks.end())
            return found->second;
        std::vector<uint8_t> data = FileUtils::getInstance()->getDataFromFile(fullPath);
        SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
        Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (!chunk) {
            logError("AudioEngine: cannot decode effect '%s': %s", fullPath.c_str(),
                     Mix_GetError());
            return nullptr;
        }
        chunks.emplace(fullPath, chunk);
        return chunk;
    }
};

AudioEngine* AudioEngine::getInstance() {
    if (!s_instance)
        s_instance = new AudioEngine();
    return s_instance;
}

void AudioEngine::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

void AudioEngine::useNullBackend(bool enabled) {
    s_forceNull = enabled;
    // A running player on the other backend is replaced at the next getInstance().
    if (s_instance && s_instance->isNullBackend() != enabled)
        destroyInstance();
}

AudioEngine::AudioEngine() : _impl(std::make_unique<Impl>()) {
    _impl->nullBackend = s_forceNull || !_impl->open();
}

AudioEngine::~AudioEngine() {
    _impl->close();
}

bool AudioEngine::isNullBackend() const {
    return _impl->nullBackend;
}

void AudioEngine::preloadEffect(const std::string& filename) {
    std::string fullPath = assetKeyFor(filename);
    if (fullPath.empty()) {
        logError("AudioEngine: effect file '%s' not found", filename.c_str());
        return;
    }
    if (!_impl->nullBackend)
        _impl->chunkFor(fullPath);
}

int AudioEngine::playEffect(const std::string& filename, bool loop, float pitch, float pan,
                            float gain) {
    (void)pitch;  // see the note at the top of this file
    _played.push_back(filename);
    std::string fullPath = assetKeyFor(filename);
    if (fullPath.empty()) {
        logError("AudioEngine: effect file '%s' not found", filename.c_str());
        return -1;
    }
    if (_impl->nullBackend)
        return _impl->nextId++;

    Mix_Chunk* chunk = _impl->chunkFor(fullPath);
    if (!chunk)
        return -1;
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) {
        logWarning("AudioEngine: no free channel for '%s'", filename.c_str());
        return -1;
    }
    Mix_Volume(channel, static_cast<int>(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    float p = std::clamp(pan, -1.0f, 1.0f);
    auto left = static_cast<Uint8>(p > 0 ? 255 * (1 - p) : 255);
    auto right = static_cast<Uint8>(p < 0 ? 255 * (1 + p) : 255);
    Mix_SetPanning(channel, left, right);
    int id = _impl->nextId++;
    _impl->channelOwner[static_cast<std::size_t>(channel)] = id;
    return id;
}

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

void AudioEngine::unloadEffect(const std::string& filename) {
    if (_impl->nullBackend)
        return;
    std::string fullPath = assetKeyFor(filename);
    auto found = _impl->chunks.find(fullPath);
    if (found == _impl->chunks.end())
        return;
    for (int channel = 0; channel < kChannels; ++channel) {
        if (Mix_GetChunk(channel) == found->second)
            Mix_HaltChannel(channel);
    }
    Mix_FreeChunk(found->second);
    _impl->chunks.erase(found);
}

}  // namespace engine
