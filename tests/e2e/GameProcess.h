// GameProcess: the real desktop game run as a child process, its standard output and error read
// through a pipe line by line, so an end-to-end test can wait for what the game reports.
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

class GameProcess {
  public:
    static std::string binary() {
        return std::string(TANDORIX_BINARY_DIR) + "/apps/tandorix/tandorix";
    }

    explicit GameProcess(const std::vector<std::string>& args) : _child(withBinary(args)) {}

    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool started() const { return _child.started(); }

    // Reads output until a line contains `text` (true) or the game ends or the time is up (false).
    bool waitForLine(const std::string& text,
                     std::chrono::seconds limit = std::chrono::seconds(120)) {
        return waitForAnyLine({text}, limit) == 0;
    }

    // Reads output until a line contains one of `texts`; the index of the first found, or -1
    // when the game ends or the time is up first.
    int waitForAnyLine(const std::vector<std::string>& texts,
                       std::chrono::seconds limit = std::chrono::seconds(120)) {
        return _child.waitForAnyLine(texts, limit);
    }

    // Waits for the game to end by itself; its exit code, or -1 when it had to be stopped.
    int waitForExit(std::chrono::seconds limit = std::chrono::seconds(120)) {
        return _child.waitForExit(limit);
    }

    // Ends the game (if still running) and returns its exit code (-1 when it was killed).
    int stop() { return _child.stop(); }

    const std::string& output() const { return _child.output(); }

    int count(const std::string& text) const {
        int n = 0;
        const std::string& out = output();
        for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
            ++n;
        }
        return n;
    }

  private:
    static std::vector<std::string> withBinary(const std::vector<std::string>& args) {
        std::vector<std::string> full = {binary()};
        full.insert(full.end(), args.begin(), args.end());
        return full;
    }

    testsupport::ChildProcess _child;
};

// A whole run of the game: its exit status (-1 when it did not exit by itself in time) and all
// it printed.
struct GameRun {
    int status = -1;
    std::string output;
};

// Runs the game with space-separated arguments (no shell in between) until it ends.
inline GameRun runGame(const std::string& arguments,
                       std::chrono::seconds limit = std::chrono::seconds(300)) {
    std::vector<std::string> args;
    std::istringstream words(arguments);
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    GameProcess game(args);
    GameRun run;
    run.status = game.waitForExit(limit);
    run.output = game.output();
    return run;
}
