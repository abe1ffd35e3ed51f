// The small program zip_bench spawns to install level archives as the game does (the
// downloader's call: version and resolution class in the marker, the game's flush unless
// --no-flush), so that a process of ours starts no more than the installer needs, as unzip's
// does:   level_install [--no-flush] ARCHIVE DESTINATION/
// With --start-only it exits at once (status 1): what the start alone costs.
//
// The engine's log goes through SDL's three log calls. They are stood in for here, writing
// through the output function the engine sets, so that this start does not load SDL2 and the
// fifty libraries SDL2 needs (7.5 ms a start, twice unzip's whole run of one archive): the game
// has SDL2 loaded long before any install.
#include <SDL_log.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Common/ArchiveInstaller.h"

namespace {
SDL_LogOutputFunction g_output = nullptr;
void* g_outputData = nullptr;
}  // namespace

extern "C" {
void SDL_LogSetPriority(int, SDL_LogPriority) {}

void SDL_LogSetOutputFunction(SDL_LogOutputFunction output, void* data) {
    g_output = output;
    g_outputData = data;
}

void SDL_LogMessage(int category, SDL_LogPriority priority, const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (g_output)
        g_output(g_outputData, category, priority, line);
    else
        std::fprintf(stderr, "%s\n", line);
}
}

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
