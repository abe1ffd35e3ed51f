// ContentServerProcess: the reference content server (tools/contentserver) run as a child process
// on an ephemeral port of 127.0.0.1, for integration and end-to-end tests. Its request log
// (stderr) goes to a file the test can read.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

class ContentServerProcess {
  public:
    static std::string binary() {
        return std::string(TANDORIX_BINARY_DIR) + "/tools/contentserver/contentserver";
    }

    // Starts a server for `content` and reads the port from its first stdout line; port() is 0
    // when it did not start.
    ContentServerProcess(const std::filesystem::path& content,
                         const std::vector<std::string>& extraArgs)
        : _dir(makeTempDir()) {
        std::vector<std::string> args = {binary(), "--content", content.string(), "--port", "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        if (!spawn(args, _dir / "server.log")) {
            return;
        }
        std::string line;
        char c = 0;
        while (read(_stdout, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        const std::string prefix = "listening on ";
        const std::string host = "http://127.0.0.1:";
        if (line.rfind(prefix + host, 0) == 0) {
            _baseUrl = line.substr(prefix.size());
            _port = std::stoi(_baseUrl.substr(host.size()));
        }
    }

    ~ContentServerProcess() {
        if (_pid > 0) {
            // The server keeps no state; a polite stop would wait out idle keep-alive connections.
            kill(_pid, SIGKILL);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
        if (_stdout >= 0) {
            close(_stdout);
        }
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }

    ContentServerProcess(const ContentServerProcess&) = delete;
    ContentServerProcess& operator=(const ContentServerProcess&) = delete;

    // Runs the binary with args to completion; returns its exit code (-1 if it did not exit).
    static int runToExit(const std::vector<std::string>& args, const std::filesystem::path& log) {
        ContentServerProcess process;
        std::vector<std::string> full = {binary()};
        full.insert(full.end(), args.begin(), args.end());
        if (!process.spawn(full, log)) {
            return -1;
        }
        int status = 0;
        waitpid(process._pid, &status, 0);
        process._pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int port() const { return _port; }
    const std::string& baseUrl() const { return _baseUrl; }
    std::string log() const {
        std::ifstream in(_dir / "server.log", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    ContentServerProcess() = default;

    static std::filesystem::path makeTempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "contentserver-XXXXXX").string();
        return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    }

    bool spawn(const std::vector<std::string>& args, const std::filesystem::path& log) {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        const std::string program = binary();
        const int rc = posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        _stdout = fds[0];
        if (rc != 0) {
            _pid = -1;
        }
        return rc == 0;
    }

    std::filesystem::path _dir;
    pid_t _pid = -1;
    int _stdout = -1;
    int _port = 0;
    std::string _baseUrl;
};
