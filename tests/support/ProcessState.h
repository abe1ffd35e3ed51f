// ProcessState: the engine's lifetime in tests. Every test program's main (TestMain.cpp) starts
// an engine with the default settings before each test and, after it, runs the game's teardown
// (when the program links the game) and stops the engine, so no test hands state to the next.
// Fixtures that need other settings restart the engine with them.
#pragma once

#include "engine/core/Engine.h"

namespace tandorix::test {

// Engine::start with the default settings (FileUtils' default folders, no view).
void startDefaultEngine();
// Stops the running engine and starts a fresh one with the default settings.
void resetEngineState();
// Stops the running engine and starts one with `config`.
void restartEngine(const engine::EngineConfig& config);
// Stops the running engine and starts a fresh one on the same resource root and data folder
// (a second launch of the game on the same device).
void restartEngineKeepingFolders();

// Set by test programs that link the game: the game's teardown, run after every test.
void setGameTeardown(void (*teardown)());
void runTeardownAfterTest();

}  // namespace tandorix::test
