// ChildProcess: one program run as a child process for tests and benchmarks, started with
// posix_spawn (no shell, so no quoting), its standard output read through a pipe or dropped and
// its standard error joined to it, written to a file, dropped or left to the caller's.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildProcess {
  public:
    struct Options {
        // Pipe the standard output to us (output(), readLine(), waitForAnyLine()); otherwise it
        // goes to /dev/null, or stays ours when inheritOutput is set.
        bool pipeOutput = true;
        bool inheritOutput = false;
        // Where the standard error goes: the same place as the output (default), a file, or
        // /dev/null; inheritError leaves it ours.
        std::filesystem::path errorFile;
        bool dropError = false;
        bool inheritError = false;
        // The child's working folder; empty: ours. A relative argv[0] is taken from there.
        std::filesystem::path workingDirectory;
    };

    // argv[0] is the program: a path, or a name looked up in PATH. started() is false when it
    // could not be spawned.
    explicit ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options()) {}
    ChildProcess(const std::vector<std::string>& argv, const Options& options) {
        if (argv.empty())
            return;
        int fds[2] = {-1, -1};
        if (options.pipeOutput && pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!options.workingDirectory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
        if (options.pipeOutput)
            posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        else if (!options.inheritOutput)
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (!options.errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.errorFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else if (options.dropError)
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        else if (!options.inheritError)
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // A program named without a slash ("curl") is looked up in PATH.
        const int rc = posix_spawnp(&_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        _started = rc == 0;
        if (rc != 0)
            _pid = -1;
        if (options.pipeOutput) {
            close(fds[1]);
            _out = fds[0];
        }
    }

    // A child still running is killed: tests and benchmarks start only stateless helpers.
    ~ChildProcess() {
        stop();
        if (_out >= 0)
            close(_out);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return _started; }

    // False once the child has ended (it is then reaped and its exit code kept).
    bool running() {
        int status = 0;
        if (_pid > 0 && waitpid(_pid, &status, WNOHANG) == _pid)
            reaped(status);
        return _pid > 0;
    }
    const std::string& output() const { return _output; }

    // The next output line without its newline; false at the end of the output.
    bool readLine(std::string& line) {
        for (;;) {
            const std::size_t end = _output.find('\n', _lineStart);
            if (end != std::string::npos) {
                line = _output.substr(_lineStart, end - _lineStart);
                _lineStart = end + 1;
                return true;
            }
            if (!readSome(-1))
                return false;
        }
    }

    // Reads output until it contains one of `texts`; the index of the first found, or -1 when
    // the output ends or the time is up first.
    int waitForAnyLine(const std::vector<std::string>& texts, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::size_t longest = 0;
        for (const std::string& text : texts)
            longest = std::max(longest, text.size());
        // Only the output that arrived since the last look (plus an overlap) is searched again.
        std::size_t from = 0;
        for (;;) {
            for (std::size_t i = 0; i < texts.size(); ++i)
                if (_output.find(texts[i], from) != std::string::npos)
                    return static_cast<int>(i);
            from = _output.size() > longest ? _output.size() - longest : 0;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count())))
                return -1;
        }
    }

    // Reads the output to its end (at most until the time is up; without a pipe, waits without
    // a limit), then stops the child; its exit code, or -1 when it had to be killed or died of
    // a signal.
    int waitForExit(std::chrono::milliseconds limit = std::chrono::hours(1)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        if (_out < 0) {
            // Nothing to read, so nothing to time out on: wait for the exit itself, which keeps
            // timed runs free of polling delays.
            int status = 0;
            if (_pid > 0 && waitpid(_pid, &status, 0) == _pid)
                return reaped(status);
            return stop();
        }
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count())))
                break;
        }
        if (_endOfOutput && _pid > 0) {
            int status = 0;
            waitpid(_pid, &status, 0);
            return reaped(status);
        }
        return stop();
    }

    // Ends the child if it still runs (SIGKILL, or `signal`) and returns its exit code, as
    // waitForExit does.
    int stop(int signal = SIGKILL) {
        if (_pid <= 0)
            return _exitCode;
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == 0) {
            kill(_pid, signal);
            waitpid(_pid, &status, 0);
        }
        const int code = reaped(status);
        while (readSome(0)) {
        }
        return code;
    }

  private:
    int reaped(int status) {
        _pid = -1;
        _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return _exitCode;
    }

    // Appends what the pipe holds within timeoutMs (-1: no limit); false at the end of the
    // output or when the time is up.
    bool readSome(int timeoutMs) {
        if (_out < 0 || _endOfOutput)
            return false;
        pollfd fd{_out, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0)
            return false;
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
    bool _started = false;
    int _out = -1;
    int _exitCode = -1;
    bool _endOfOutput = false;
    std::size_t _lineStart = 0;
    std::string _output;
};

// Runs argv to its end; its exit code (-1: not started or killed by a signal) and, joined, its
// standard output and error.
inline int runToExit(const std::vector<std::string>& argv, std::string* output = nullptr,
                     ChildProcess::Options options = ChildProcess::Options()) {
    ChildProcess child(argv, options);
    if (!child.started())
        return -1;
    const int code = child.waitForExit();
    if (output)
        *output = child.output();
    return code;
}

}  // namespace testsupport
