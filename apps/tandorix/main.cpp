// Desktop entry point of the game.
#include "DemoApplication.h"

int main(int argc, char** argv) {
    // Until the game's own scenes are wired in, the demo scene is what tandorix shows.
    return runDemo(argc, argv);
}
