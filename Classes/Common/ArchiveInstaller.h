// ArchiveInstaller: unpacks a downloaded content archive into its folder so that the folder holds
// exactly the old or the new version across any kill. Entry names come from the server, so
// absolute names, "..", backslashes, drive letters and links refuse the whole archive; entries
// per archive and inflated sizes are capped. Entries stream into a staging folder beside the
// destination (every write checked), flushed to disk together with every other level staged at
// the same time (GroupFlush: one syncfs for all of them), and only then swapped in, in one
// atomic exchange (or two renames where the file system has no exchange).
// The new folder carries a marker with its version, the resolution class it was fetched for and
// the files installed beside the archive, so start-up can match the stored versions to what is
// on disk. Files of the old folder that the archive does not hold (the separately fetched
// button image) are kept, links never (nothing is copied through one); hidden temporary files
// never are. Entry names the file system cannot hold (over-long parts, a folder where a file
// already is) refuse the archive like unsafe ones: they fail the same way on every try.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class ArchiveInstaller {
  public:
    struct Limits {
        uint64_t maxEntryBytes = 64ull << 20;
        uint64_t maxArchiveBytes = 256ull << 20;
        // Level archives hold a handful of files; tens of thousands would only fill the folder
        // table.
        uint64_t maxEntries = 4096;
        // Flush the staged version to disk before the swap (one group flush shared with the
        // installs staged at the same time), so a power cut cannot leave a swapped folder of
        // empty files.
        bool syncToDisk = true;
    };

    // A file already on disk (name in the new version, path of the file) moved into the new
    // version: a rename on the same file system, with no copy of its bytes. Its own flush to
    // disk is part of the install's.
    using MovedFile = std::pair<std::string, std::string>;

    struct Options {
        Limits limits;
        std::vector<MovedFile> movedFiles;
        // Written into the folder's marker; 0 writes none.
        int version = 0;
        // The resolution class the archive was fetched for, recorded in the marker.
        std::string resolutionClass;
    };

    // Corrupt: not a readable zip, or damaged data. Refused: unsafe names or over a cap.
    // WriteFailed: the disk refused a write, a rename or the flush; the old version is kept.
    enum class Result { Installed, Corrupt, Refused, WriteFailed };

    // Unpacks the archive file into destination (ends with a slash), in five steps: the
    // entries are checked, inflated into a staging folder, joined by the files beside them and
    // the marker, flushed (a flush shared with the other installs waiting for one; this call
    // blocks until it is on disk), then swapped in. A name without an extension in its last
    // part counts as a folder, as the content format expects.
    static Result install(const std::string& archivePath, const std::string& destination,
                          const Options& options);
    // The same without waiting for the flush: the first three steps run on the calling thread,
    // then `done(result)` runs once the level is swapped in or has failed, on the thread that
    // ran its flush (this one, before the call returns, when no other flush was running).
    static void installGrouped(const std::string& archivePath, const std::string& destination,
                               const Options& options, std::function<void(Result)> done);
    static Result install(const std::string& archivePath, const std::string& destination) {
        return install(archivePath, destination, Options());
    }

    // What an installed folder's marker says: one line each for the version, the resolution
    // class (empty when unknown: markers written before classes were recorded) and every file
    // installed beside the archive.
    struct Marker {
        int version = 0;
        std::string resolutionClass;
        std::vector<std::string> filesBeside;
    };
    // The marker inside an installed folder; version 0 when there is none.
    static Marker readMarker(const std::string& folder);
    // Replaces the folder's marker in one rename; false when it cannot be written.
    static bool writeMarker(const std::string& folder, const Marker& marker);
    static int installedVersion(const std::string& folder) { return readMarker(folder).version; }
    static constexpr const char* kVersionMarker = ".content-version";
    // Longest name part and whole entry name an archive may hold.
    static constexpr std::size_t kMaxNamePart = 255;
    static constexpr std::size_t kMaxEntryName = 1024;

    // True for names that may be written under the destination (within the length limits).
    static bool isSafeEntryName(const std::string& name);
    // The content format's folder rule: empty, no "/", or no "." after the last "/".
    static bool isDirectory(const std::string& path);
    // Hidden working files of atomic writes and downloads (".NAME.tmp-PID-N",
    // ".NAME.download-XXXXXX"): never part of any version.
    static bool isTemporaryName(const std::string& fileName);
};
