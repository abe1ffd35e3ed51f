// The effect and music player: the recording null backend, the SDL_mixer backend on SDL's
// silent "dummy" device, and the fallback when no device opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/MixHeadroom.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/ProcessState.h"

using engine::AudioEngine;
using engine::FileUtils;

namespace {

// A tenth of a second of a mono 8-bit 8 kHz square wave.
std::string wavBytes() {
    // 800 samples at 8000 a second last 0.1 s. At one byte a sample this is also the byte length
    // of the data chunk, so the same number goes into the header.
    const uint32_t samples = 800;
    // Shifting out the low byte first gives the little-endian order RIFF needs on any host:
    // u32(8000) becomes the bytes 40 1F 00 00.
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto u16 = [](uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    // The RIFF length counts what follows its own field: 4 bytes of "WAVE", 24 of the format
    // chunk, 8 of the data header and the samples, so 36 + 800 = 836. The byte rate equals the
    // sample rate because a mono 8-bit frame is one byte.
    std::string wav = "RIFF" + u32(36 + samples) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                      u32(8000) + u32(8000) + u16(1) + u16(8) + "data" + u32(samples);
    // 8-bit WAV samples are unsigned around 128, so 56 and 200 swing 72 to either side. The level
    // flips every 10 samples, a period of 20, which makes a 400 Hz tone.
    for (uint32_t i = 0; i < samples; ++i)
        wav.push_back(static_cast<char>((i / 10) % 2 ? 200 : 56));
    return wav;
}

// SetUp leaves the audio engine alone, so that each test can choose its backend, by useNullBackend
// or SDL_AUDIODRIVER, before its own first getInstance call.
class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FileUtils::getInstance()->setSearchPaths({});
        FileUtils::getInstance()->setResourceRoot(root.path());
        root.write("Sounds/beep.wav", wavBytes());
        // This file exists but holds plain text, so a failure to play it comes from decoding and
        // not from a missing file.
        root.write("Sounds/noise.mp3", "this is not sound");
    }
    void TearDown() override {
        tandorix::test::resetEngineState();
        // The environment belongs to the whole process, so a driver named by one test would
        // otherwise reach the next.
        unsetenv("SDL_AUDIODRIVER");
    }
    // Being a member, the folder is destroyed only after TearDown has reset the engine that reads
    // from it.
    ScratchFolder root;
};

}  // namespace

TEST_F(AudioTest, NullBackendRecordsWhatWasPlayed) {
    AudioEngine::useNullBackend(true);
    AudioEngine* audio = AudioEngine::getInstance();
    ASSERT_TRUE(audio->isNullBackend());
    EXPECT_GE(audio->playEffect("Sounds/beep.wav"), 0);
    // Every optional argument differs from its neighbours, so a mixed-up order would show in the
    // record checked below.
    EXPECT_GE(audio->playEffect("Sounds/beep.wav", true, 1.5f, -0.5f, 0.25f), 0);

    ::testing::internal::CaptureStderr();
    // The silent backend still looks for the file: a missing one gives -1 and a log line, as it
    // would with a real device.
    EXPECT_EQ(audio->playEffect("Sounds/gone.wav"), -1);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Sounds/gone.wav"), std::string::npos);

    // The record is of what was asked for, the missing file included.
    ASSERT_EQ(audio->playedEffects().size(), 3u);
    EXPECT_EQ(audio->playedEffects()[0], "Sounds/beep.wav");
    EXPECT_EQ(audio->playedEffects()[2], "Sounds/gone.wav");
    const AudioEngine::EffectCall& call = audio->effectCalls()[1];
    EXPECT_TRUE(call.loop);
    EXPECT_FLOAT_EQ(call.pitch, 1.5f);
    EXPECT_FLOAT_EQ(call.pan, -0.5f);
    EXPECT_FLOAT_EQ(call.gain, 0.25f);

    // Music keeps its state though nothing sounds.
    EXPECT_TRUE(audio->playBackgroundMusic("Sounds/beep.wav"));
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    // Stopping also forgets the file name, unlike the effect record, which stays until it is
    // cleared.
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(audio->getBackgroundMusic(), "");

    // Muting does not stop the recording: three calls above and this one make four. Music is not
    // counted among the effects.
    audio->setMuted(true);
    audio->playEffect("Sounds/beep.wav");
    EXPECT_EQ(audio->playedEffects().size(), 4u);
    audio->clearPlayedEffects();
    EXPECT_TRUE(audio->playedEffects().empty());
}

TEST(MixHeadroomTest, EffectsSoundingTogetherAreTurnedDownToTheCeiling) {
    using engine::MixHeadroom::kCeiling;
    using engine::MixHeadroom::scaleFor;
    // With nothing sounding there is no sum to divide by, and the factor has to stay 1.
    EXPECT_FLOAT_EQ(scaleFor({}), 1);
    EXPECT_FLOAT_EQ(scaleFor({0.5f, 0.4f}), 1);  // fits
    // Twelve pops of a burst at -1 dBFS each, and a full-scale effect over a quieter one.
    const std::vector<std::vector<float>> loud = {std::vector<float>(12, 0.89f), {1.0f, 0.5f}};
    // The plain sums are 12 * 0.89 = 10.68 and 1.0 + 0.5 = 1.5, both over the ceiling. One common
    // factor has to bring each sum down to the ceiling itself, not merely below it.
    for (const auto& levels : loud) {
        const float scale = scaleFor(levels);
        float sum = 0;
        for (float level : levels)
            sum += level * scale;
        EXPECT_LT(scale, 1);
        EXPECT_NEAR(sum, kCeiling, 1e-5);
    }

    // The peak is the largest magnitude. Since full scale is 32767, -32768 would come out as about
    // 1.00003, so the result has to be held at 1.
    const std::vector<int16_t> samples = {0, 1200, -32768, 16000};
    EXPECT_FLOAT_EQ(engine::MixHeadroom::peakOfSigned16(
                        reinterpret_cast<const uint8_t*>(samples.data()), 2 * samples.size()),
                    1);
    // The length is in bytes: 4 bytes are the samples 0 and 1200 only, and the louder ones behind
    // them must not count.
    EXPECT_NEAR(
        engine::MixHeadroom::peakOfSigned16(reinterpret_cast<const uint8_t*>(samples.data()), 4),
        1200 / 32767.0, 1e-6);
}

TEST_F(AudioTest, MixerBackendPlaysOnTheDummyDevice) {
    // SDL reads this variable when audio is initialised, so it has to be set before the engine is
    // created.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioEngine* audio = AudioEngine::getInstance();
    ASSERT_FALSE(audio->isNullBackend());

    audio->preloadEffect("Sounds/beep.wav");
    // Looping keeps this effect sounding, so that stopEffect below has something to stop.
    int plain = audio->playEffect("Sounds/beep.wav", true);
    int pitched = audio->playEffect("Sounds/beep.wav", false, 2.0f, 1.0f, 0.5f);
    int slow = audio->playEffect("Sounds/beep.wav", false, 0.5f);
    EXPECT_GE(plain, 0);
    // Ids grow from one effect to the next, whether or not the pitch is changed.
    EXPECT_GT(pitched, plain);
    EXPECT_GT(slow, pitched);
    EXPECT_EQ(audio->effectCalls().size(), 3u);
    audio->stopEffect(plain);
    audio->setEffectsVolume(2);  // clamped
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1);
    audio->setMuted(true);
    EXPECT_TRUE(audio->isMuted());
    audio->stopAllEffects();
    audio->unloadEffect("Sounds/beep.wav");
    EXPECT_GE(audio->playEffect("Sounds/beep.wav"), 0);  // loads again

    ::testing::internal::CaptureStderr();
    // The capture spans both calls, so one log is checked for the effect and the music together.
    EXPECT_EQ(audio->playEffect("Sounds/noise.mp3"), -1);
    EXPECT_FALSE(audio->playBackgroundMusic("Sounds/noise.mp3"));
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("noise.mp3"), std::string::npos);

    EXPECT_TRUE(audio->playBackgroundMusic("Sounds/beep.wav", true));
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(audio->getBackgroundMusic(), "Sounds/beep.wav");
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

TEST_F(AudioTest, EffectsAndMusicDecodeFromAZipRoot) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The files of the folder lie at the top of the archive, so the sound is named "beep.wav"
    // below, without "Sounds/".
    const std::string zip = root.zip("Sounds", "sounds.zip");
    ASSERT_FALSE(zip.empty());
    // With the loose files gone, the sound can only come from the archive.
    std::filesystem::remove_all(root / "Sounds");
    FileUtils::getInstance()->setResourceRoot(zip);
    AudioEngine* audio = AudioEngine::getInstance();
    ASSERT_FALSE(audio->isNullBackend());
    EXPECT_GE(audio->playEffect("beep.wav", false, 1.5f), 0);
    // The music streams from the archive's bytes for as long as it plays.
    EXPECT_TRUE(audio->playBackgroundMusic("beep.wav", true));
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
}

TEST_F(AudioTest, NoDeviceFallsBackToTheSilentRecorder) {
    // SDL finds no driver of this name, so opening the device fails on any machine.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    AudioEngine* audio = AudioEngine::getInstance();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(audio->isNullBackend());
    EXPECT_NE(log.find("silent"), std::string::npos);
    // The fallback accepts and records effects, so game code can go on without checking for a
    // device.
    EXPECT_GE(audio->playEffect("Sounds/beep.wav"), 0);
    EXPECT_EQ(audio->playedEffects().size(), 1u);
}
