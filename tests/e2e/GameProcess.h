// GameProcess: the real desktop game run as a child process, its standard output and error read
// through a pipe line by line, so an end-to-end test can wait for what the game reports.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

class GameProcess {
  public:
    static std::string binary() {
        return std::string(TANDORIX_BINARY_DIR) + "/apps/tandorix/tandorix";
    }

    explicit GameProcess(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> full = {binary()};
        full.insert(full.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : full) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const std::string program = binary();
        if (posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            _pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        _out = fds[0];
    }

    ~GameProcess() {
        stop();
        if (_out >= 0) {
            close(_out);
        }
    }

    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool started() const { return _pid > 0; }

    // Reads output until a line contains `text` (true) or the game ends or the time is up (false).
    bool waitForLine(const std::string& text,
                     std::chrono::seconds limit = std::chrono::seconds(120)) {
        return waitForAnyLine({text}, limit) == 0;
    }

    // Reads output until a line contains one of `texts`; the index of the first found, or -1
    // when the game ends or the time is up first.
    int waitForAnyLine(const std::vector<std::string>& texts,
                       std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::size_t longest = 0;
        for (const std::string& text : texts) {
            longest = std::max(longest, text.size());
        }
        // Only the output that arrived since the last look (plus an overlap) is searched again.
        std::size_t from = 0;
        for (;;) {
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (_output.find(texts[i], from) != std::string::npos) {
                    return static_cast<int>(i);
                }
            }
            from = _output.size() > longest ? _output.size() - longest : 0;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
                return -1;
            }
        }
    }

    // Waits for the game to end by itself; its exit code, or -1 when it had to be stopped.
    int waitForExit(std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (readSome(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - std::chrono::steady_clock::now())
                                             .count()))) {
        }
        return stop();
    }

    // Ends the game (if still running) and returns its exit code (-1 when it was killed).
    int stop() {
        if (_pid <= 0) {
            return _exitCode;
        }
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, &status, 0);
        }
        _pid = -1;
        while (readSome(0)) {
        }
        _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return _exitCode;
    }

    const std::string& output() const { return _output; }

    int count(const std::string& text) const {
        int n = 0;
        for (auto at = _output.find(text); at != std::string::npos;
             at = _output.find(text, at + 1)) {
            ++n;
        }
        return n;
    }

  private:
    // Appends what the pipe holds within timeoutMs; false at the end of the output or timeout.
    bool readSome(int timeoutMs) {
        if (_out < 0) {
            return false;
        }
        pollfd fd{_out, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs < 0 ? 0 : timeoutMs) <= 0) {
            return false;
        }
        char buffer[65536];
        const ssize_t n = read(_out, buffer, sizeof buffer);
        if (n <= 0) {
            _endOfOutput = true;
            return false;
        }
        _output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t _pid = -1;
    int _out = -1;
    int _exitCode = -1;
    bool _endOfOutput = false;
    std::string _output;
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
