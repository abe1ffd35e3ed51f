// ContentServerProcess: the reference content server (tools/contentserver) run as a child process
// on an ephemeral port of 127.0.0.1, for integration and end-to-end tests. Its request log
// (stderr) goes to a file the test can read.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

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
        testsupport::ChildProcess::Options options;
        options.errorFile = _dir / "server.log";
        _child = std::make_unique<testsupport::ChildProcess>(args, options);
        std::string line;
        if (!_child->started() || !_child->readLine(line)) {
            return;
        }
        const std::string prefix = "listening on ";
        const std::string host = "http://127.0.0.1:";
        if (line.rfind(prefix + host, 0) == 0) {
            _baseUrl = line.substr(prefix.size());
            _port = std::stoi(_baseUrl.substr(host.size()));
        }
    }

    // The server keeps no state; a polite stop would wait out idle keep-alive connections, so
    // the child is killed.
    ~ContentServerProcess() {
        _child.reset();
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }

    ContentServerProcess(const ContentServerProcess&) = delete;
    ContentServerProcess& operator=(const ContentServerProcess&) = delete;

    // Runs the binary with args to completion; returns its exit code (-1 if it did not exit).
    static int runToExit(const std::vector<std::string>& args, const std::filesystem::path& log) {
        std::vector<std::string> full = {binary()};
        full.insert(full.end(), args.begin(), args.end());
        testsupport::ChildProcess::Options options;
        options.errorFile = log;
        return testsupport::runToExit(full, nullptr, options);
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
    static std::filesystem::path makeTempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "contentserver-XXXXXX").string();
        return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    }

    std::filesystem::path _dir;
    std::unique_ptr<testsupport::ChildProcess> _child;
    int _port = 0;
    std::string _baseUrl;
};
