// Installing the real level archives: the 54 HDR level archives the content build makes for the
// server (build/server-content/files/levels/HDR/WORLD/Level_N.zip, five entries of about 236 KB
// in all each), every one installed into its own level folder by the game's installer
// (ArchiveInstaller: mapped archive, libzip directory and checks, libdeflate, CRC, checked
// writes, staging folder, marker and swap) beside `unzip -o -q` and `bsdtar -xf`. A round
// installs all 54 with each side into empty folders; the sides' order rotates each round and the
// process pins itself to one core (its children inherit it); the figures are medians of the
// rounds' totals.
//
// How process start counts: the spawned sides start one process per archive (posix_spawn, no
// shell) and are timed from the spawn to the exit, so 54 process starts are inside each. Ours is
// bench/level_install, a small program that makes the downloader's call and nothing else
// (SDL's log calls stood in for, so that its start does not load SDL2: the game has it loaded
// long before any install); its start alone (the same program exiting at once; it loads
// libzip, libdeflate and what libzip needs) is printed beside it. In the game the installer
// runs inside the started game, so the in-process figures, which count no start, are what a
// download costs there.
//
// How flushing counts: unzip and bsdtar never flush, so they are set beside ours without its
// flush. With the game's flush (one syncfs of the file system once the level is staged, before
// the swap; installs running at the same time share it, here each install is alone) ours is set
// beside unzip followed by the same flush made by this bench: one syncfs after each archive.
//   taskset -c 3 build/bench/zip_bench [ROUNDS] [ARCHIVE_FOLDER]   (ROUNDS defaults to 15)
#include <fcntl.h>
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
#include <string>
#include <vector>

#include "Common/ArchiveInstaller.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One archive and the folder (relative to a side's output) it is installed into.
struct Archive {
    fs::path path;
    fs::path folder;  // WORLD/Level_N
};

std::vector<Archive> findArchives(const fs::path& root) {
    std::vector<Archive> archives;
    std::error_code ec;
    for (const auto& world : fs::directory_iterator(root, ec)) {
        for (const auto& entry : fs::directory_iterator(world.path(), ec)) {
            if (entry.path().extension() == ".zip") {
                archives.push_back({entry.path(), world.path().filename() / entry.path().stem()});
            }
        }
    }
    std::sort(archives.begin(), archives.end(),
              [](const Archive& a, const Archive& b) { return a.path < b.path; });
    return archives;
}

// Spawns argv without a shell and waits; true when it exited with 0.
bool spawn(const std::vector<std::string>& argv) {
    testsupport::ChildProcess::Options options;
    options.pipeOutput = false;
    options.inheritOutput = true;
    options.inheritError = true;
    return testsupport::runToExit(argv, nullptr, options) == 0;
}

// The flush the installer makes, for what unzip wrote into folder: one syncfs of its file
// system.
bool flushLikeTheInstaller(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

ArchiveInstaller::Options gameOptions(bool flush) {
    ArchiveInstaller::Options options;  // as bench/level_install makes the call
    options.limits.syncToDisk = flush;
    options.version = 1;
    options.resolutionClass = "HDR";
    return options;
}

// Relative path -> bytes of every file under root but the installer's marker.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() &&
            entry.path().filename() != ArchiveInstaller::kVersionMarker) {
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
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path archiveRoot =
        argc > 2 ? fs::path(argv[2]) : fs::path(TANDORIX_SERVER_CONTENT) / "files/levels/HDR";
    const std::vector<Archive> archives = findArchives(archiveRoot);
    if (archives.empty()) {
        std::fprintf(stderr, "zip_bench: no level archives under %s (build the content first)\n",
                     archiveRoot.c_str());
        return 1;
    }
    uintmax_t archiveBytes = 0;
    for (const Archive& archive : archives)
        archiveBytes += fs::file_size(archive.path);
    pinToOneCore();
    std::string pattern = (fs::temp_directory_path() / "zip-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("zip_bench: mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const std::string installer = TANDORIX_LEVEL_INSTALL;

    // One archive installed by a side into its folder; false when the side failed.
    using InstallOne = std::function<bool(const Archive&, const fs::path& folder)>;
    struct Side {
        const char* label;
        InstallOne install;
        bool writes = true;  // false for the empty start, which installs nothing
        std::vector<double> times;
    };
    const auto inProcess = [](bool flush) {
        return [flush](const Archive& archive, const fs::path& folder) {
            return ArchiveInstaller::install(archive.path.string(), folder.string() + "/",
                                             gameOptions(flush)) ==
                   ArchiveInstaller::Result::Installed;
        };
    };
    std::vector<Side> sides = {
        {"installer, spawned, no flush",
         [&](const Archive& archive, const fs::path& folder) {
             return spawn({installer, "--no-flush", archive.path.string(), folder.string() + "/"});
         }},
        {"unzip -o -q, spawned",
         [](const Archive& archive, const fs::path& folder) {
             fs::create_directories(folder);
             return spawn({"unzip", "-o", "-q", archive.path.string(), "-d", folder.string()});
         }},
        {"bsdtar -xf, spawned",
         [](const Archive& archive, const fs::path& folder) {
             fs::create_directories(folder);
             return spawn({"bsdtar", "-xf", archive.path.string(), "-C", folder.string()});
         }},
        {"installer, in process, no flush", inProcess(false)},
        {"installer, spawned, game's flush",
         [&](const Archive& archive, const fs::path& folder) {
             return spawn({installer, archive.path.string(), folder.string() + "/"});
         }},
        {"unzip + the same flush, spawned",
         [](const Archive& archive, const fs::path& folder) {
             fs::create_directories(folder);
             return spawn({"unzip", "-o", "-q", archive.path.string(), "-d", folder.string()}) &&
                    flushLikeTheInstaller(folder);
         }},
        {"installer, in process, game's flush", inProcess(true)},
        {"level_install's start alone",
         [&](const Archive&, const fs::path&) {
             return !spawn({installer, "--start-only"});
         },
         false},
    };

    // Round 0 is a warm-up whose output is also checked: every side writes the same files.
    std::map<std::string, std::string> reference;
    const fs::path out = work / "out";
    for (int round = 0; round <= rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            Side& side = sides[(k + static_cast<std::size_t>(round)) % sides.size()];
            fs::remove_all(out);
            fs::create_directories(out);
            const auto start = Clock::now();
            bool ok = true;
            for (const Archive& archive : archives) {
                ok = ok && side.install(archive, out / archive.folder);
            }
            const double ms = millisSince(start);
            if (!ok) {
                std::fprintf(stderr, "zip_bench: %s failed\n", side.label);
                fs::remove_all(work);
                return 1;
            }
            if (round == 0 && side.writes) {
                auto tree = treeOf(out);
                if (reference.empty()) {
                    reference = std::move(tree);
                } else if (tree != reference) {
                    std::fprintf(stderr, "zip_bench: %s wrote different files\n", side.label);
                    fs::remove_all(work);
                    return 1;
                }
            } else if (round > 0) {
                side.times.push_back(ms);
            }
        }
    }
    fs::remove_all(work);

    std::printf(
        "zip_bench: %zu level archives (%.2f MB, %zu files written); medians of %d rounds of all "
        "%zu, sides interleaved, one core\n",
        archives.size(), archiveBytes / 1e6, reference.size(), rounds, archives.size());
    for (const Side& side : sides) {
        std::printf("  %-40s %8.1f ms\n", side.label, median(side.times));
    }
    const auto at = [&](std::size_t k) { return median(sides[k].times); };
    std::printf("  not flushing:  unzip / installer %.2f, bsdtar / installer %.2f (all spawned)\n",
                at(1) / at(0), at(2) / at(0));
    std::printf("  flushing:      (unzip + flushes) / installer %.2f spawned, %.2f in process\n",
                at(5) / at(4), at(5) / at(6));
    return 0;
}
