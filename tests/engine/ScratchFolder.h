// A fresh folder under the system's temporary folder for one test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ChildProcess.h"

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tandorix-test-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) {
            _path = std::string(made) + "/";
        }
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Ends with a slash.
    const std::string& path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + name; }

    // Writes `content` to `name` (parents created) and returns the full path.
    std::string write(const std::string& name, const std::string& content) const {
        std::filesystem::path full = _path + name;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full.string();
    }

    // Packs the files under `folder` (names relative to it) into `archive` with the zip tool;
    // the archive's full path, or empty when the tool failed.
    std::string zip(const std::string& folder, const std::string& archive) const {
        testsupport::ChildProcess::Options options;
        options.workingDirectory = _path + folder;
        const std::string full = _path + archive;
        return testsupport::runToExit({"zip", "-q", "-X", "-r", full, "."}, nullptr, options) == 0
                   ? full
                   : std::string();
    }

  private:
    std::string _path;
};
