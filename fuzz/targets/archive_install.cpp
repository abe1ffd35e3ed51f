// Fuzzes the archive installer with hostile archives; aborts when anything is written outside
// the folder the level lives in (or a link is made anywhere), as the installer promises.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Common/ArchiveInstaller.h"
#include "FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

// Everything in the scratch folder must be the archive, the sentinel, the level's folder or
// what the installer keeps beside it (Level_1 and its staging or previous copies).
void checkNothingOutside(const fs::path& scratch) {
    const fs::path levels = scratch / "levels";
    for (auto it = fs::recursive_directory_iterator(scratch);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (it->is_symlink()) {
            std::fprintf(stderr, "archive_install: a link was made at %s\n", path.c_str());
            std::abort();
        }
        const std::string name = path.lexically_relative(scratch).string();
        if (name == "archive.zip" || name == "sentinel" || name == "levels" ||
            name == "levels/world" || name.rfind("levels/world/Level_1", 0) == 0)
            continue;
        std::fprintf(stderr, "archive_install: written outside the levels folder: %s\n",
                     path.c_str());
        std::abort();
    }
    if (fs::file_size(scratch / "sentinel") != 1) {
        std::fprintf(stderr, "archive_install: the sentinel file was changed\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fs::path scratch = fuzzsupport::scratchFolder();
    static const bool prepared = fuzzsupport::writeFile(scratch / "sentinel", "s");
    if (!prepared)
        std::abort();
    const std::string archive = scratch / "archive.zip";
    if (!fuzzsupport::writeFile(archive, {reinterpret_cast<const char*>(data), size}))
        return 0;
    std::error_code ignored;
    fs::remove_all(scratch / "levels", ignored);
    fs::create_directories(scratch / "levels" / "world");
    ArchiveInstaller::Options options;
    options.limits.maxEntryBytes = 1u << 20;
    options.limits.maxArchiveBytes = 4u << 20;
    options.limits.maxEntries = 256;
    options.limits.syncToDisk = false;
    options.version = 2;
    options.extraFiles.push_back({"levelBtn.png", {1, 2, 3}});
    const std::string destination = (scratch / "levels" / "world" / "Level_1").string() + "/";
    const ArchiveInstaller::Result result =
        ArchiveInstaller::install(archive, destination, options);
    if (result == ArchiveInstaller::Result::Installed &&
        ArchiveInstaller::installedVersion(destination) != 2) {
        std::fprintf(stderr, "archive_install: installed without its version marker\n");
        std::abort();
    }
    checkNothingOutside(scratch);
    return 0;
}
