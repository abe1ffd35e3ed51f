// The desktop game played from a resource root packed into one zip file (as an APK holds its
// assets), with no resource folder within reach, under strace: every packaged file has to come
// through the resource reader, which opens the archive once and nothing under it.
#include <gtest/gtest.h>

#include "GameProcess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

TEST(ZipResourceRootRun, PlaysALevelWithEveryPackagedFileReadFromTheArchive) {
    const std::filesystem::path built = std::string(TANDORIX_BINARY_DIR) + "/assets.zip";
    ASSERT_TRUE(std::filesystem::is_regular_file(built)) << built << " (target assets_zip)";
    char pattern[] = "/tmp/tandorix-zip-root-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const std::string zip = (folder / "assets.zip").string();
    std::filesystem::copy_file(built, zip);
    const std::string trace = (folder / "files.trace").string();

    std::string output;
    // The dummy audio device, so that every sound is decoded too. The leak checker of the
    // sanitizer build cannot run under ptrace; the reader's own tests check its leaks.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        "ASAN_OPTIONS=" + (asan && *asan ? std::string(asan) + ":" : std::string()) +
        "detect_leaks=0";
    std::vector<std::string> command = {"env",
                                        "SDL_AUDIODRIVER=dummy",
                                        asanOptions,
                                        "strace",
                                        "-f",
                                        "--seccomp-bpf",
                                        "-e",
                                        "trace=%file",
                                        "-o",
                                        trace,
                                        GameProcess::binary()};
    std::istringstream words(
        "--headless --autoplay --trace --offline --no-real-time --seed 3 "
        "--window 480x270 --frames 30000");
    for (std::string word; words >> word;)
        command.push_back(word);
    command.insert(command.end(),
                   {"--resources", zip, "--data-dir", (folder / "data").string() + "/"});
    const int status = testsupport::runToExit(command, &output);
    ASSERT_EQ(status, 0) << "is strace installed (scripts/setup)?\n" << output;
    EXPECT_NE(output.find("autoplay: world 1 level 0 complete"), std::string::npos) << output;
    EXPECT_EQ(output.find("[error]"), std::string::npos) << output;

    // The file system calls of the whole run: the archive itself is opened once, and no path
    // inside it (a packaged file opened some other way) nor the build's resource folder is.
    std::ifstream in(trace);
    ASSERT_TRUE(in) << trace;
    const std::string buildAssets = std::string(TANDORIX_BINARY_DIR) + "/assets/";
    int archiveOpens = 0;
    std::string bypasses;
    for (std::string line; std::getline(in, line);) {
        if (line.find('"' + zip + '"') != std::string::npos &&
            line.find("open") != std::string::npos)
            ++archiveOpens;
        if (line.find(zip + "/") != std::string::npos ||
            line.find(buildAssets) != std::string::npos)
            bypasses += line + "\n";
    }
    EXPECT_EQ(archiveOpens, 1);
    EXPECT_EQ(bypasses, "");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
