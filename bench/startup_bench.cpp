// Start-up of the desktop game, headless and offline on the packaged resources, from process
// start to the first frame of the main menu (the trace's "scene: show MainMenuScene" line), at
// 1280x720 and 1920x1080, with the peak resident set size (the kernel's high-water mark) over
// the start-up and the menu's first half second. Real-time pacing is on, as a player's device would
// run: the loading scene's fixed waits last their full time, so only slow frames add to them. The
// process is started by posix_spawn and its start is counted; the data folder is primed by one run
// first (a warm start: caches and the store exist). The sizes alternate round by round; each figure
// is the median of the rounds. Run pinned, for example: taskset -c 2,3 build/bench/startup_bench
// The second argument names another resource root, a folder or a zip file (build/assets.zip).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How long the game runs on once the main menu shows before its peak memory is read: about 30
// frames, the menu's first drawing and the loading scene's teardown included.
constexpr double kMenuFramesMillis = 500;

struct Run {
    double millisToMenu = -1;
    long peakKilobytes = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Starts the game, reads its log until the main menu shows (or it exits), then stops it and
// takes its peak memory from the kernel.
Run runOnce(const std::string& window, const fs::path& data, const std::string& resources) {
    const std::string binary = std::string(TANDORIX_BINARY_DIR) + "/apps/tandorix/tandorix";
    std::vector<std::string> args = {binary,        "--headless", "--offline",  "--trace",
                                     "--window",    window,       "--data-dir", data.string(),
                                     "--resources", resources,    "--frames",   "600"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    Run run;
    if (spawned != 0) {
        close(pipeFds[0]);
        return run;
    }
    std::string pending;
    char buffer[4096];
    auto millisSinceStart = [&start] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (;;) {
        // Once the menu shows, reads wait no longer than what is left of its first frames.
        int timeout = -1;
        if (run.millisToMenu >= 0) {
            const double left = run.millisToMenu + kMenuFramesMillis - millisSinceStart();
            if (left <= 0)
                break;
            timeout = static_cast<int>(left) + 1;
        }
        pollfd ready{pipeFds[0], POLLIN, 0};
        const int polled = poll(&ready, 1, timeout);
        if (polled < 0)
            break;
        if (polled == 0)
            continue;
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(got));
        if (run.millisToMenu < 0 && pending.find("scene: show MainMenuScene") != std::string::npos)
            run.millisToMenu = millisSinceStart();
        // Keep only the tail a split line could start in.
        if (pending.size() > 8192)
            pending.erase(0, pending.size() - 64);
    }
    kill(pid, SIGKILL);
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string resources =
        argc > 2 ? std::string(argv[2]) : std::string(TANDORIX_BINARY_DIR) + "/assets";
    char pattern[] = "/tmp/tandorix-startup-bench-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const std::vector<std::string> windows = {"1280x720", "1920x1080"};
    std::vector<std::vector<double>> millis(windows.size());
    std::vector<std::vector<double>> peaks(windows.size());
    for (std::size_t w = 0; w < windows.size(); ++w) {
        if (runOnce(windows[w], root / windows[w], resources).millisToMenu < 0) {
            std::fprintf(stderr, "startup_bench: the game did not reach the main menu at %s\n",
                         windows[w].c_str());
            return 1;
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < windows.size(); ++k) {
            const std::size_t w = (k + static_cast<std::size_t>(round)) % windows.size();
            const Run run = runOnce(windows[w], root / windows[w], resources);
            millis[w].push_back(run.millisToMenu);
            peaks[w].push_back(static_cast<double>(run.peakKilobytes));
        }
    }
    std::printf("start-up to the main menu from %s, headless, offline, warm; median of %d rounds\n",
                resources.c_str(), rounds);
    for (std::size_t w = 0; w < windows.size(); ++w) {
        std::printf("  %-9s %7.0f ms (worst %5.0f)  peak RSS %5.1f MiB (worst %5.1f)\n",
                    windows[w].c_str(), median(millis[w]),
                    *std::max_element(millis[w].begin(), millis[w].end()),
                    median(peaks[w]) / 1024.0,
                    *std::max_element(peaks[w].begin(), peaks[w].end()) / 1024.0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
