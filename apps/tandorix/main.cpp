// Desktop entry point of the game.
#include <cstdio>

int main() {
    std::puts("tandorix: starting");
    return 0;
}
