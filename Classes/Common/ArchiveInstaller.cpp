#include "Common/ArchiveInstaller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "Common/GroupFlush.h"
#include "engine/base/Log.h"
#include "engine/storage/DurableFileCalls.h"
#include "engine/storage/ZipReader.h"

namespace fs = std::filesystem;

namespace {

// Callers append suffixes such as ".staging" to the result, which must name a sibling: with the
// slash left on, the staging folder would lie inside the destination. "content/3//" becomes
// "content/3", while "/" stays as it is.
std::string withoutTrailingSlash(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return trimmed;
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped: if 4 of 10
// bytes are taken, the next call offers the other 6. An interrupted call is repeated; on any other
// error errno is left for the caller.
bool writeAll(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A failed close can be the first report of a full disk, so it counts as a failed write.
bool writeWholeFile(const std::string& path, const uint8_t* data, std::size_t size, bool sync) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    const bool ok = writeAll(fd, data, size) && (!sync || ::fdatasync(fd) == 0);
    // The close stands on the left of the test so that it runs even after a failed write and the
    // descriptor is not leaked.
    return ::close(fd) == 0 && ok;
}

// Exchanges two paths atomically where the kernel and file system can; false with errno set
// otherwise (the caller falls back to two renames).
bool exchangePaths(const fs::path& a, const fs::path& b) {
    return engine::DurableFileCalls::exchangePaths(a.c_str(), b.c_str());
}

// Starts the write-back of a written file without waiting for it, so the disk works on it
// while the next files are written and the group flush finds little left to do.
void startWriteBack(int fd) {
    engine::DurableFileCalls::startWriteBack(fd);
}

// Copies the destination's files that the new version does not hold into the staging folder;
// the old version's marker and temporary files stay behind. Links are neither copied nor
// followed (one to a large tree would fill the disk), nor is a destination that is a link.
bool carryOverExtraFiles(const fs::path& destination, const fs::path& staging) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(destination, ec))) {
        return true;
    }
    for (const auto& entry : fs::directory_iterator(destination, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == ArchiveInstaller::kVersionMarker || ArchiveInstaller::isTemporaryName(name) ||
            fs::is_symlink(entry.symlink_status(ec))) {
            continue;
        }
        const fs::path target = staging / name;
        if (!fs::exists(fs::symlink_status(target, ec))) {
            fs::copy(entry.path(), target,
                     fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
            if (ec) {
                return false;
            }
        }
    }
    return !ec;
}

// Errors that come from an entry's name rather than from the disk: the same on every try.
bool isNameError(int error) {
    return error == ENAMETOOLONG || error == EEXIST || error == ENOTDIR;
}

// A folder entry at a path an earlier entry wrote a file to (or inside one) cannot be made on
// any disk; the name of that entry, or empty when every folder can be made.
std::string folderOverAFile(const std::vector<engine::ZipEntry>& entries) {
    std::set<std::string> files;
    for (const auto& entry : entries) {
        if (!ArchiveInstaller::isDirectory("/" + entry.name)) {
            files.insert(entry.name);
            continue;
        }
        std::string folder = entry.name;
        while (!folder.empty() && folder.back() == '/') {
            folder.pop_back();
        }
        while (!folder.empty()) {
            if (files.count(folder) > 0) {
                return entry.name;
            }
            const auto slash = folder.rfind('/');
            if (slash == std::string::npos) {
                break;
            }
            folder.resize(slash);
        }
    }
    return {};
}

// Owns the working folder for the length of install(). After a plain rename the path is gone and
// the removal finds nothing to do. The error code form is used so that the destructor does not
// throw.
struct Staging {
    fs::path folder;
    ~Staging() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

}  // namespace

bool ArchiveInstaller::isDirectory(const std::string& path) {
    const auto slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) {
        return true;
    }
    // The search starts at the last slash, so dots in earlier folders do not count:
    // "3.staging/images" is a folder and "3.staging/a.png" a file. A path ending in a slash is a
    // folder too.
    return path.find('.', slash) == std::string::npos;
}

// The leading dot is required: ".a.png.tmp-12-1" matches, while "a.tmp-1" is an ordinary file and
// is kept.
bool ArchiveInstaller::isTemporaryName(const std::string& fileName) {
    return fileName.size() > 1 && fileName.front() == '.' &&
           (fileName.find(".tmp-") != std::string::npos ||
            fileName.find(".download-") != std::string::npos);
}

bool ArchiveInstaller::isSafeEntryName(const std::string& name) {
    if (name.empty() || name.size() > kMaxEntryName || name.front() == '/' ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) {
        return false;
    }
    if (name.size() >= 2 && name[1] == ':') {
        return false;  // drive letter
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = name.find('/', start);
        const std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == ".." || part.size() > kMaxNamePart) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

ArchiveInstaller::Marker ArchiveInstaller::readMarker(const std::string& folder) {
    Marker marker;
    std::ifstream in(withoutTrailingSlash(folder) + "/" + kVersionMarker);
    std::string line;
    if (!std::getline(in, line)) {
        return marker;
    }
    // An unreadable or out-of-range number is no version: the folder is fetched again.
    int version = 0;
    const char* end = line.data() + line.size();
    const auto parsed = std::from_chars(line.data(), end, version);
    if (parsed.ec != std::errc() || parsed.ptr != end || version < 0) {
        return marker;
    }
    marker.version = version;
    if (std::getline(in, line)) {
        marker.resolutionClass = line;
        while (std::getline(in, line)) {
            if (!line.empty()) {
                marker.filesBeside.push_back(line);
            }
        }
    }
    return marker;
}

namespace {
std::string markerText(const ArchiveInstaller::Marker& marker) {
    std::string text = std::to_string(marker.version) + "\n" + marker.resolutionClass + "\n";
    for (const std::string& name : marker.filesBeside) {
        text += name + "\n";
    }
    return text;
}
}  // namespace

bool ArchiveInstaller::writeMarker(const std::string& folder, const Marker& marker) {
    const std::string path = withoutTrailingSlash(folder) + "/" + kVersionMarker;
    const std::string temporary = withoutTrailingSlash(folder) + "/." + kVersionMarker + ".tmp-" +
                                  std::to_string(::getpid()) + "-0";
    const std::string text = markerText(marker);
    if (!writeWholeFile(temporary, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                        true)) {
        std::error_code ec;
        fs::remove(temporary, ec);
        return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

namespace {

using Result = ArchiveInstaller::Result;

// One install on its way: what it is given, and what the steps hand on to each other. It lives
// until its flush has swapped it in, which may be on another thread.
struct Install {
    std::string archivePath;
    ArchiveInstaller::Options options;
    fs::path target;
    Staging staging;
    std::string stagingPrefix;
};

// Step 1: the archive as a whole, before anything is written: readable, within its caps, every
// name safe and one the file system can hold.
Result checkEntries(const std::string& archivePath, const std::vector<engine::ZipEntry>& entries,
                    const ArchiveInstaller::Limits& limits) {
    if (entries.empty() || entries.front().name.empty()) {
        return Result::Corrupt;
    }
    if (entries.size() > limits.maxEntries) {
        engine::logError("archive %s refused: %zu entries, at most %llu allowed",
                         archivePath.c_str(), entries.size(),
                         static_cast<unsigned long long>(limits.maxEntries));
        return Result::Refused;
    }
    uint64_t declaredTotal = 0;
    for (const auto& entry : entries) {
        if (entry.isSymlink || !ArchiveInstaller::isSafeEntryName(entry.name)) {
            engine::logError("archive %s refused: unsafe entry name '%s'", archivePath.c_str(),
                             entry.name.c_str());
            return Result::Refused;
        }
        declaredTotal += entry.uncompressedSize;
        if (entry.uncompressedSize > limits.maxEntryBytes ||
            declaredTotal > limits.maxArchiveBytes) {
            engine::logError("archive %s refused: entry '%s' is larger than allowed",
                             archivePath.c_str(), entry.name.c_str());
            return Result::Refused;
        }
    }
    if (const std::string name = folderOverAFile(entries); !name.empty()) {
        engine::logError("archive %s refused: folder entry '%s' lies where a file entry is",
                         archivePath.c_str(), name.c_str());
        return Result::Refused;
    }
    return Result::Installed;
}

// Step 2: every entry inflated into the staging folder beside the destination, each write
// checked, the actual inflated sizes held to the caps.
Result inflateIntoStaging(Install& install, engine::ZipReader& reader) {
    const ArchiveInstaller::Limits& limits = install.options.limits;
    const std::string& archivePath = install.archivePath;
    const auto& entries = reader.entries();
    std::error_code ec;
    fs::remove_all(install.staging.folder, ec);
    fs::create_directories(install.staging.folder, ec);
    if (ec) {
        engine::logError("archive %s: cannot create %s: %s", archivePath.c_str(),
                         install.staging.folder.c_str(), ec.message().c_str());
        return Result::WriteFailed;
    }
    install.stagingPrefix = install.staging.folder.string() + "/";
    if (limits.syncToDisk) {
        // Files moved in were written unflushed: their write-back starts now, so the disk works
        // on them while the entries inflate.
        for (const auto& moved : install.options.movedFiles) {
            const int fd = ::open(moved.second.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                startWriteBack(fd);
                ::close(fd);
            }
        }
    }
    uint64_t inflatedTotal = 0;
    std::string error;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string path = install.stagingPrefix + entries[i].name;
        if (ArchiveInstaller::isDirectory(path)) {
            fs::create_directories(path, ec);
            if (ec) {
                engine::logError("archive %s: cannot create folder %s: %s", archivePath.c_str(),
                                 path.c_str(), ec.message().c_str());
                return isNameError(ec.value()) ? Result::Refused : Result::WriteFailed;
            }
            continue;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR) {
                continue;  // a file whose folder is missing is skipped, as the format expects
            }
            const int openErrno = errno;
            engine::logError("archive %s: cannot create %s: %s", archivePath.c_str(), path.c_str(),
                             std::strerror(openErrno));
            return openErrno == ENAMETOOLONG ? Result::Refused : Result::WriteFailed;
        }
        const uint64_t budget =
            std::min(limits.maxEntryBytes, limits.maxArchiveBytes - inflatedTotal);
        uint64_t written = 0;
        int writeErrno = 0;
        const auto read = reader.readEntryTo(
            i, budget,
            [&](const uint8_t* data, std::size_t size) {
                if (!writeAll(fd, data, size)) {
                    writeErrno = errno;
                    return false;
                }
                written += size;
                return true;
            },
            &error);
        if (read == engine::ZipReader::ReadResult::Ok && writeErrno == 0 && limits.syncToDisk) {
            startWriteBack(fd);
        }
        if (::close(fd) != 0 && read == engine::ZipReader::ReadResult::Ok && writeErrno == 0) {
            writeErrno = errno;
        }
        inflatedTotal += written;
        if (read == engine::ZipReader::ReadResult::SinkFailed || writeErrno != 0) {
            engine::logError("archive %s: writing %s failed: %s", archivePath.c_str(), path.c_str(),
                             std::strerror(writeErrno));
            return Result::WriteFailed;
        }
        if (read != engine::ZipReader::ReadResult::Ok) {
            engine::logError("zipss file corrupt");
            engine::logError("archive %s: entry '%s': %s", archivePath.c_str(),
                             entries[i].name.c_str(), error.c_str());
            return read == engine::ZipReader::ReadResult::TooLarge ? Result::Refused
                                                                   : Result::Corrupt;
        }
    }
    return Result::Installed;
}

// Step 3: the files that belong to the same version (moved in beside the archive, kept from the
// old folder) and the marker that names the version. Nothing is flushed yet: step 4 flushes
// every level staged at the same time together.
Result addMarkerAndCompanions(Install& install) {
    const ArchiveInstaller::Options& options = install.options;
    const std::string& archivePath = install.archivePath;
    for (const auto& [name, from] : options.movedFiles) {
        const std::string to = install.stagingPrefix + name;
        std::error_code moveError;
        fs::rename(from, to, moveError);
        if (moveError) {
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, moveError);
        }
        if (moveError) {
            engine::logError("archive %s: cannot move %s into %s: %s", archivePath.c_str(),
                             from.c_str(), to.c_str(), moveError.message().c_str());
            return Result::WriteFailed;
        }
    }
    if (options.version > 0) {
        ArchiveInstaller::Marker marker;
        marker.version = options.version;
        marker.resolutionClass = options.resolutionClass;
        for (const auto& moved : options.movedFiles) {
            marker.filesBeside.push_back(moved.first);
        }
        const std::string text = markerText(marker);
        if (!writeWholeFile(install.stagingPrefix + ArchiveInstaller::kVersionMarker,
                            reinterpret_cast<const uint8_t*>(text.data()), text.size(), false)) {
            engine::logError("archive %s: writing the version marker failed: %s",
                             archivePath.c_str(), std::strerror(errno));
            return Result::WriteFailed;
        }
    }
    if (!carryOverExtraFiles(install.target, install.staging.folder)) {
        engine::logError("archive %s: cannot keep the files of %s", archivePath.c_str(),
                         install.target.c_str());
        return Result::WriteFailed;
    }
    return Result::Installed;
}

// Step 4 (see installGrouped): the staged version reaches the disk in one flush shared with
// every install staged meanwhile, before anything is swapped, so a power cut cannot leave a
// swapped folder of empty files. A failed flush swaps nothing in: the staged copy goes, the
// old version stays.
Result flushFailed(const Install& install) {
    engine::logError("archive %s: the staged copy could not be flushed to disk; %s is kept",
                     install.archivePath.c_str(), install.target.c_str());
    return Result::WriteFailed;
}

// After the flush, every staged file is asked for a write-back error no one has seen yet: a
// kernel before 5.8 reports none through syncfs, and the files' own record of it costs no
// second flush to read (the pages are clean, nothing is written).
bool stagedFilesWereWritten(const Install& install) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(install.staging.folder, ec)) {
        if (!entry.is_regular_file(ec)) {
            continue;
        }
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && engine::DurableFileCalls::waitForWriteBack(fd);
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!ok) {
            engine::logError("archive %s: writing %s failed: %s", install.archivePath.c_str(),
                             entry.path().c_str(), std::strerror(error));
            return false;
        }
    }
    return !ec;
}

// Step 5: the staging folder takes the destination's place in one exchange, or two renames
// that the start-up sweep completes if a kill falls between them. The renames are not flushed
// one by one: a power cut that loses one leaves the old version whole, start-up sets the
// stored version from the marker of what is there, and the level is fetched again.
Result swapIn(Install& install) {
    const std::string& archivePath = install.archivePath;
    const fs::path& target = install.target;
    const fs::path previous = target.string() + ".previous";
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (fs::exists(target, ec)) {
        if (!exchangePaths(install.staging.folder, target)) {
            // No atomic exchange here: two renames, which the start-up sweep completes if a
            // kill falls between them.
            fs::remove_all(previous, ec);
            fs::rename(target, previous, ec);
            if (ec) {
                engine::logError("archive %s: cannot replace %s: %s", archivePath.c_str(),
                                 target.c_str(), ec.message().c_str());
                return Result::WriteFailed;
            }
            fs::rename(install.staging.folder, target, ec);
            if (ec) {
                engine::logError("archive %s: cannot move the new version into %s: %s",
                                 archivePath.c_str(), target.c_str(), ec.message().c_str());
                std::error_code ignored;
                fs::rename(previous, target, ignored);
                return Result::WriteFailed;
            }
            fs::remove_all(previous, ec);
        }
        // After an exchange the staging folder holds the old version; Staging removes it.
    } else {
        fs::rename(install.staging.folder, target, ec);
        if (ec) {
            engine::logError("archive %s: cannot move the new version into %s: %s",
                             archivePath.c_str(), target.c_str(), ec.message().c_str());
            return Result::WriteFailed;
        }
    }
    return Result::Installed;
}

}  // namespace

void ArchiveInstaller::installGrouped(const std::string& archivePath,
                                      const std::string& destination, const Options& options,
                                      std::function<void(Result)> done) {
    std::string error;
    auto reader = engine::ZipReader::openFile(archivePath, &error);
    if (!reader) {
        engine::logError("zipss file corrupt");
        engine::logError("archive %s: %s", archivePath.c_str(), error.c_str());
        done(Result::Corrupt);
        return;
    }
    if (const Result checked = checkEntries(archivePath, reader->entries(), options.limits);
        checked != Result::Installed) {
        done(checked);
        return;
    }
    const fs::path target = withoutTrailingSlash(destination);
    if (options.limits.syncToDisk)
        GroupFlush::stagingStarts();
    auto install = std::make_shared<Install>();
    install->archivePath = archivePath;
    install->options = options;
    install->target = target;
    install->staging.folder = target.string() + ".staging";
    Result result = inflateIntoStaging(*install, *reader);
    reader.reset();  // the archive's mapping goes before the wait for the flush
    if (result == Result::Installed)
        result = addMarkerAndCompanions(*install);
    if (result != Result::Installed || !options.limits.syncToDisk) {
        if (options.limits.syncToDisk)
            GroupFlush::stagingAbandoned();
        if (result == Result::Installed)
            result = swapIn(*install);
        install.reset();  // the staging folder (or the old version an exchange left) goes
        done(result);
        return;
    }
    const std::string staged = install->staging.folder.string();
    GroupFlush::flushThen(staged, [install, done = std::move(done)](bool flushed) mutable {
        const Result swapped =
            flushed && stagedFilesWereWritten(*install) ? swapIn(*install) : flushFailed(*install);
        install.reset();
        done(swapped);
    });
}

ArchiveInstaller::Result ArchiveInstaller::install(const std::string& archivePath,
                                                   const std::string& destination,
                                                   const Options& options) {
    std::promise<Result> finished;
    std::future<Result> result = finished.get_future();
    installGrouped(archivePath, destination, options,
                   [&finished](Result outcome) { finished.set_value(outcome); });
    return result.get();
}
