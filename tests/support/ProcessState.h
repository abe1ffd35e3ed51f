// ProcessState: puts back to nothing, in one place, the process-wide engine state that one test
// would otherwise hand to the next: the engine (workers, main-thread queue, director, caches and
// store, in its shutdown order), the HTTP client, files and the autorelease pool. Game tests
// reset the game's single instances too, through GameProcessState.h.
#pragma once

namespace tandorix::test {

void resetEngineState();

}  // namespace tandorix::test
