/*
 * Hands effects to the shared audio engine; the sound flag is checked only when starting one,
 * never when stopping.
 */
#include "Common/EffectPlayer.h"

#include "Common/Utility.h"
#include "engine/audio/AudioEngine.h"

void EffectPlayer::play(const std::string& fileName) {
    if (!Utility::getSoundEnable())
        return;
    engine::AudioEngine::getInstance()->playEffect(fileName, false, 1.0f, 0.0f, 1.0f);
}

void EffectPlayer::stopAll() {
    engine::AudioEngine::getInstance()->stopAllEffects();
}
