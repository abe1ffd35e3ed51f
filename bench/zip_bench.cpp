// Unpacking a 20 MB archive of 300 entries: the zip reader (archive read into memory, every
// entry inflated whole and written with fwrite, as the game unpacks levels) beside
// `unzip -o -q` doing the same in the same run. Prints the median of several rounds each.
//   build/bench/zip_bench [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/ZipReader.h"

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
    const std::string command =
        "cd '" + source.string() + "' && zip -q -r '" + archive.string() + "' . -x '.*'";
    return std::system(command.c_str()) == 0;
}

std::vector<uint8_t> readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the entries written, or -1 on a failure.
int unpackWithZipReader(const fs::path& archive, const fs::path& destination) {
    std::string error;
    auto reader = engine::ZipReader::openFromBuffer(readWhole(archive), &error);
    if (!reader) {
        std::fprintf(stderr, "zip_bench: %s\n", error.c_str());
        return -1;
    }
    int written = 0;
    std::vector<uint8_t> data;
    const auto& entries = reader->entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const fs::path path = destination / entries[i].name;
        if (entries[i].isDirectory) {
            fs::create_directories(path);
            continue;
        }
        if (!reader->readEntry(i, data, 64u << 20, &error)) {
            std::fprintf(stderr, "zip_bench: %s\n", error.c_str());
            return -1;
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            fs::create_directories(path.parent_path());
            file = std::fopen(path.c_str(), "wb");
        }
        if (!file || std::fwrite(data.data(), 1, data.size(), file) != data.size()) {
            std::fprintf(stderr, "zip_bench: cannot write %s\n", path.c_str());
            if (file) {
                std::fclose(file);
            }
            return -1;
        }
        std::fclose(file);
        ++written;
    }
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::string pattern = (fs::temp_directory_path() / "zip-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("zip_bench: mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    fs::path archive;
    if (!makeArchive(work, archive)) {
        std::fprintf(stderr, "zip_bench: cannot build the archive (is zip installed?)\n");
        fs::remove_all(work);
        return 1;
    }

    std::vector<double> ours, theirs;
    int entries = 0;
    for (int round = 0; round < rounds; ++round) {
        const fs::path mine = work / "ours";
        const fs::path peer = work / "unzip";
        fs::remove_all(mine);
        fs::remove_all(peer);
        fs::create_directories(mine);
        fs::create_directories(peer);

        auto start = Clock::now();
        entries = unpackWithZipReader(archive, mine);
        ours.push_back(millisSince(start));
        if (entries < 0) {
            fs::remove_all(work);
            return 1;
        }

        const std::string unzip =
            "unzip -o -q '" + archive.string() + "' -d '" + peer.string() + "'";
        start = Clock::now();
        if (std::system(unzip.c_str()) != 0) {
            std::fprintf(stderr, "zip_bench: unzip failed\n");
            fs::remove_all(work);
            return 1;
        }
        theirs.push_back(millisSince(start));
    }

    const double oursMs = median(ours);
    const double theirsMs = median(theirs);
    std::printf("zip_bench: archive %.1f MB, %d files; median of %d rounds\n",
                fs::file_size(archive) / 1e6, entries, rounds);
    std::printf("  zip reader + fwrite : %8.1f ms\n", oursMs);
    std::printf("  unzip -o -q         : %8.1f ms\n", theirsMs);
    std::printf("  ratio (ours/unzip)  : %8.2f  (goal below 1.0)\n", oursMs / theirsMs);
    fs::remove_all(work);
    return 0;
}
