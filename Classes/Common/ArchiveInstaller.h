// ArchiveInstaller: unpacks a downloaded content archive into its folder safely. Entry names
// come from the server, so absolute names, "..", backslashes, drive letters and links refuse the
// whole archive; inflated sizes are capped per entry and per archive. Entries are written into
// a staging folder beside the destination, which replaces the destination only once every entry
// is written, so the folder always holds one whole version. Files of the old folder that the
// archive does not hold (the separately fetched button image) are kept.
#pragma once

#include <cstdint>
#include <string>

class ArchiveInstaller {
  public:
    struct Limits {
        uint64_t maxEntryBytes = 64ull << 20;
        uint64_t maxArchiveBytes = 256ull << 20;
    };

    enum class Result { Installed, Corrupt, Refused, WriteFailed };

    // Unpacks the archive file into destination (ends with a slash). A name without an extension
    // in its last part counts as a folder, as the content format expects.
    static Result install(const std::string& archivePath, const std::string& destination,
                          const Limits& limits);
    static Result install(const std::string& archivePath, const std::string& destination) {
        return install(archivePath, destination, Limits());
    }

    // True for names that may be written under the destination.
    static bool isSafeEntryName(const std::string& name);
    // The content format's folder rule: empty, no "/", or no "." after the last "/".
    static bool isDirectory(const std::string& path);
};
