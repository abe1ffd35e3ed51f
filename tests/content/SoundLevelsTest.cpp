// The packaged sounds, decoded as the game's mixer decodes them, all peak at about -1 dBFS:
// none reaches full scale on its own, and none is left much quieter than the rest.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ContentFixture.h"
#include "engine/audio/MixHeadroom.h"

using namespace contenttest;

TEST(SoundLevelsTest, EverySoundPeaksAtAboutMinusOneDecibel) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    Mix_Init(MIX_INIT_MP3);
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kAssets + "Sounds")) {
        const std::string path = entry.path().string();
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        ASSERT_NE(chunk, nullptr) << path << ": " << Mix_GetError();
        const float peak = engine::MixHeadroom::peakOfSigned16(chunk->abuf, chunk->alen);
        const double dbfs = 20 * std::log10(std::max(peak, 1e-6f));
        EXPECT_GT(dbfs, -1.6) << path;
        EXPECT_LT(dbfs, -0.5) << path;
        Mix_FreeChunk(chunk);
        ++checked;
    }
    EXPECT_GE(checked, 16);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_AUDIODRIVER");
}
