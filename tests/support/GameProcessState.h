// GameProcessState: the game's half of the one reset between tests: the game's own teardown
// (GameServices::shutdown, which stops the engine too), then a fresh engine as the test
// program's listener starts one. Only test programs that link the game include it.
#pragma once

#include "GameServices.h"
#include "tests/support/ProcessState.h"

namespace tandorix::test {

inline void resetGameState() {
    GameServices::shutdown();
    startDefaultEngine();
}

}  // namespace tandorix::test
