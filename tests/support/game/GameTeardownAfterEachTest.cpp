// Compiled into every test program that links the game: the game's teardown runs after each
// test, before the engine stops.
#include "GameServices.h"
#include "tests/support/ProcessState.h"

namespace {

const bool kRegistered = (tandorix::test::setGameTeardown(&GameServices::shutdown), true);

}  // namespace
