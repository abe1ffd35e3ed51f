// DesktopGame: one whole run of the desktop game, from its flags to its exit code. It starts
// the engine and the game and ends them with the one teardown, so it may run again in the same
// process.
#pragma once

// argv[0] is the program's name, as main() gets it. Returns the process exit code.
int runDesktopGame(int argc, char** argv);
