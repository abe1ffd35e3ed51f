// Desktop entry point of the game.
#include "DesktopGame.h"

int main(int argc, char** argv) {
    return runDesktopGame(argc, argv);
}
