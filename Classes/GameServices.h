// GameServices: the one teardown of the game. shutdown() destroys the game's single instances
// and handlers, clears its bridge registrations, tables and process-wide flags and hooks in one
// order, then stops the engine (Engine::stop). The desktop program, the Android host and the
// tests end the game with it, so a later start in the same process is a first start again.
#pragma once

class GameServices {
  public:
    // Main thread, after the application object is gone and the platform side has detached.
    // Safe to call when nothing was started.
    static void shutdown();
};
