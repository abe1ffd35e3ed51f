// The small program zip_bench spawns to install level archives as the game does (the
// downloader's call: version and resolution class in the marker, the game's flush unless
// --no-flush), so that a process of ours starts no more than the installer needs, as unzip's
// does:   level_install [--no-flush] ARCHIVE DESTINATION/
// With --start-only it exits at once (status 1): what the start alone costs.
#include <cstring>

#include "Common/ArchiveInstaller.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--start-only") == 0)
        return 1;
    const bool flush = !(argc == 4 && std::strcmp(argv[1], "--no-flush") == 0);
    if (argc != (flush ? 3 : 4))
        return 2;
    ArchiveInstaller::Options options;
    options.limits.syncToDisk = flush;
    options.version = 1;
    options.resolutionClass = "HDR";
    return ArchiveInstaller::install(argv[argc - 2], argv[argc - 1], options) ==
                   ArchiveInstaller::Result::Installed
               ? 0
               : 1;
}
