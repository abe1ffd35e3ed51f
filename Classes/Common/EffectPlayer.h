// EffectPlayer: plays the game's sound effects once, while the sound flag is on.
#pragma once

#include <string>

class EffectPlayer {
  public:
    // No loop, pitch 1, pan 0, gain 1; nothing when sound is off.
    static void play(const std::string& fileName);
    // Stops every effect still sounding (a scene that is left takes its sounds with it).
    static void stopAll();
};
