// Unpacking a 20 MB archive of 300 entries with the game's installer (ArchiveInstaller, the
// path a downloaded level takes: mapped archive, libzip directory and checks, libdeflate, CRC,
// checked writes, staging folder and swap) beside `unzip -o -q` and `bsdtar -xf` in the same
// run. Rounds are interleaved (the order rotates each round) and the process pins itself to
// one core; medians are printed.
//
// How the sides are counted: every side is timed from spawning its process to its exit
// (posix_spawn, no shell), so process start is inside every figure; ours runs as this binary
// re-executed in its installer mode. The in-process figure of ours is printed beside it. No
// side flushes to disk in the compared figures (unzip and bsdtar never fsync); ours with its
// flush before the swap (one syncfs of the file system, as the game installs), is printed
// separately.
//   taskset -c 3 build/bench/zip_bench [ROUNDS]     (ROUNDS defaults to 15)
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Common/ArchiveInstaller.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 30;
constexpr std::size_t kEntryBytes = 83 * 1000;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Level-like content: mostly incompressible (like PNG data), the rest text-like.
std::string entryData(std::mt19937& random, int index) {
    std::string data;
    data.reserve(kEntryBytes);
    std::uniform_int_distribution<int> byte(0, 255);
    while (data.size() < kEntryBytes * 3 / 4) {
        data.push_back(static_cast<char>(byte(random)));
    }
    while (data.size() < kEntryBytes) {
        data += "{\"piece\":" + std::to_string(index) + ",\"x\":" + std::to_string(byte(random)) +
                ",\"y\":" + std::to_string(byte(random)) + "}\n";
    }
    data.resize(kEntryBytes);
    return data;
}

bool makeArchive(const fs::path& work, fs::path& archive) {
    const fs::path source = work / "source";
    std::mt19937 random(7);
    for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path dir = source / ("Level_" + std::to_string(folder));
        fs::create_directories(dir);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            std::ofstream out(dir / ("piece" + std::to_string(file) + ".png"), std::ios::binary);
            out << entryData(random, file);
        }
    }
    archive = work / "bench.zip";
    testsupport::ChildProcess::Options options;
    options.workingDirectory = source;
    return testsupport::runToExit({"zip", "-q", "-r", archive.string(), ".", "-x", ".*"}, nullptr,
                                  options) == 0;
}

// Spawns argv without a shell and waits; the time includes process start and exit.
bool runTimed(const std::vector<std::string>& argv, double& millis) {
    testsupport::ChildProcess::Options options;
    options.pipeOutput = false;
    options.inheritOutput = true;
    options.inheritError = true;
    const auto start = Clock::now();
    const int code = testsupport::runToExit(argv, nullptr, options);
    millis = millisSince(start);
    return code == 0;
}

ArchiveInstaller::Options installOptions(bool sync) {
    ArchiveInstaller::Options options;
    options.limits.syncToDisk = sync;
    return options;
}

// Relative path -> bytes of every file under root.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[fs::relative(entry.path(), root).string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

void pinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            std::printf("zip_bench: pinned to core %d (children inherit it)\n", cpu);
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The installer mode the bench times as a process of its own.
    if (argc == 4 && std::strcmp(argv[1], "--install") == 0) {
        return ArchiveInstaller::install(argv[2], argv[3], installOptions(false)) ==
                       ArchiveInstaller::Result::Installed
                   ? 0
                   : 1;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    pinToOneCore();
    std::string pattern = (fs::temp_directory_path() / "zip-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("zip_bench: mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    fs::path archive;
    if (!makeArchive(work, archive)) {
        std::fprintf(stderr,
                     "zip_bench: cannot build the archive (are zip, unzip, bsdtar "
                     "installed?)\n");
        fs::remove_all(work);
        return 1;
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    struct Side {
        const char* label;
        std::function<bool(const fs::path& dest, double& ms)> run;
        std::vector<double> times;
    };
    std::vector<Side> sides = {
        {"installer, own process",
         [&](const fs::path& dest, double& ms) {
             return runTimed({self, "--install", archive.string(), dest.string() + "/"}, ms);
         },
         {}},
        {"unzip -o -q",
         [&](const fs::path& dest, double& ms) {
             fs::create_directories(dest);
             return runTimed({"unzip", "-o", "-q", archive.string(), "-d", dest.string()}, ms);
         },
         {}},
        {"bsdtar -xf",
         [&](const fs::path& dest, double& ms) {
             fs::create_directories(dest);
             return runTimed({"bsdtar", "-xf", archive.string(), "-C", dest.string()}, ms);
         },
         {}},
        {"installer, in process",
         [&](const fs::path& dest, double& ms) {
             const auto start = Clock::now();
             const bool ok = ArchiveInstaller::install(archive.string(), dest.string() + "/",
                                                       installOptions(false)) ==
                             ArchiveInstaller::Result::Installed;
             ms = millisSince(start);
             return ok;
         },
         {}},
        {"installer, in process, with its flush (syncfs)",
         [&](const fs::path& dest, double& ms) {
             const auto start = Clock::now();
             const bool ok = ArchiveInstaller::install(archive.string(), dest.string() + "/",
                                                       installOptions(true)) ==
                             ArchiveInstaller::Result::Installed;
             ms = millisSince(start);
             return ok;
         },
         {}},
    };

    // Round 0 is a warm-up whose output is also checked: every side writes the same files.
    std::map<std::string, std::string> reference;
    for (int round = 0; round <= rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            Side& side = sides[(k + static_cast<std::size_t>(round)) % sides.size()];
            const fs::path dest = work / "out";
            fs::remove_all(dest);
            double ms = 0;
            if (!side.run(dest, ms)) {
                std::fprintf(stderr, "zip_bench: %s failed\n", side.label);
                fs::remove_all(work);
                return 1;
            }
            if (round == 0) {
                auto tree = treeOf(dest);
                if (reference.empty()) {
                    reference = std::move(tree);
                } else if (tree != reference) {
                    std::fprintf(stderr, "zip_bench: %s wrote different files\n", side.label);
                    fs::remove_all(work);
                    return 1;
                }
            } else {
                side.times.push_back(ms);
            }
        }
    }

    std::printf(
        "zip_bench: archive %.1f MB, %zu files; medians of %d interleaved rounds, one "
        "core\n",
        fs::file_size(archive) / 1e6, reference.size(), rounds);
    for (const Side& side : sides) {
        std::printf("  %-42s %8.1f ms\n", side.label, median(side.times));
    }
    const double ours = median(sides[0].times);
    std::printf("  unzip / installer (goal >= 2.0)            %8.2f\n",
                median(sides[1].times) / ours);
    std::printf("  bsdtar / installer (goal >= 1.25)          %8.2f\n",
                median(sides[2].times) / ours);
    std::printf("  (all three spawned as processes, none flushing to disk)\n");
    fs::remove_all(work);
    return 0;
}
