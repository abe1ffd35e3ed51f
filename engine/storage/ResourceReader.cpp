/*
 * Gives access to files under one root, backed by a folder, a zip archive or, on Android, the
 * APK's assets. A factory picks the backing reader, and lookups reduce the relative path to one
 * clean spelling before using it. Folder and asset readers hand out SDL streams, which the shared
 * read drains into memory. The zip reader works the other way round: it inflates an entry first,
 * then wraps the bytes in a stream that owns them. Its index is built once on opening and stays
 * unchanged, so only the inflating needs a lock.
 */
#include "engine/storage/ResourceReader.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/storage/ZipReader.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// An SDL stream over bytes it owns, so a sound that streams from it (music) keeps them alive
// until SDL closes the stream.
struct OwnedBytes {
    std::vector<uint8_t> bytes;
    // Stays between 0 and bytes.size(); ownedRead subtracts it from the size without checking, so
    // ownedSeek has to keep it in that range.
    Sint64 position = 0;
};

OwnedBytes* ownedBytesOf(SDL_RWops* rw) {
    return static_cast<OwnedBytes*>(rw->hidden.unknown.data1);
}

Sint64 SDLCALL ownedSize(SDL_RWops* rw) {
    return static_cast<Sint64>(ownedBytesOf(rw)->bytes.size());
}

// Returns the new position, or -1 through SDL_SetError for an unknown origin or a target before
// the start.
Sint64 SDLCALL ownedSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    OwnedBytes* state = ownedBytesOf(rw);
    const Sint64 size = static_cast<Sint64>(state->bytes.size());
    Sint64 base = 0;
    if (whence == RW_SEEK_CUR)
        base = state->position;
    else if (whence == RW_SEEK_END)
        base = size;
    else if (whence != RW_SEEK_SET)
        return SDL_SetError("unknown seek origin");
    const Sint64 target = base + offset;
    if (target < 0)
        return SDL_SetError("seek before the start");
    // A target past the end stops at the end: with 100 bytes and position 90, a seek of +20 from
    // the current position gives 100, not 110.
    state->position = std::min(target, size);
    return state->position;
}

size_t SDLCALL ownedRead(SDL_RWops* rw, void* buffer, size_t size, size_t count) {
    OwnedBytes* state = ownedBytesOf(rw);
    // Besides being an empty request, a zero size would divide by zero below.
    if (size == 0 || count == 0)
        return 0;
    const std::size_t left = state->bytes.size() - static_cast<std::size_t>(state->position);
    // Only whole items are delivered, as with fread. With 10 bytes left, size 4 and count 5, this
    // gives min(5, 2) = 2 items; 8 bytes are copied and the last 2 stay unread. Dividing what is
    // left, rather than multiplying size by count, also avoids an overflow.
    const std::size_t whole = std::min(count, left / size);
    std::memcpy(buffer, state->bytes.data() + state->position, whole * size);
    state->position += static_cast<Sint64>(whole * size);
    return whole;
}

// SDL calls the write callback through its pointer, so a read-only stream still needs one; 0 items
// written together with an error tells the caller it failed.
size_t SDLCALL ownedWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("packaged files are read-only");
    return 0;
}

int SDLCALL ownedClose(SDL_RWops* rw) {
    // The bytes go first, because the pointer to them lives inside the SDL_RWops that SDL_FreeRW
    // releases.
    delete ownedBytesOf(rw);
    SDL_FreeRW(rw);
    return 0;
}

// Takes over the bytes, so the stream stays usable after the reader that made it is gone. When SDL
// cannot allocate the stream, the bytes are freed with the parameter and the result is nullptr.
SDL_RWops* streamOwning(std::vector<uint8_t> bytes) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = ownedSize;
    rw->seek = ownedSeek;
    rw->read = ownedRead;
    rw->write = ownedWrite;
    rw->close = ownedClose;
    rw->hidden.unknown.data1 = new OwnedBytes{std::move(bytes), 0};
    return rw;
}

// Reads a whole stream and closes it.
bool readStream(SDL_RWops* rw, const std::string& what, std::vector<uint8_t>& out) {
    out.clear();
    // SDL reports -1 when a stream's size is unknown. That passes this check and skips the
    // reserve, so the loop below applies the limit again to the bytes that really arrive.
    const Sint64 size = SDL_RWsize(rw);
    if (size > ResourceReader::kMaxFileBytes) {
        logError("ResourceReader: %s is larger than %lld bytes; not read", what.c_str(),
                 static_cast<long long>(ResourceReader::kMaxFileBytes));
        SDL_RWclose(rw);
        return false;
    }
    if (size > 0)
        out.reserve(static_cast<std::size_t>(size));
    uint8_t buffer[64 * 1024];
    for (;;) {
        // An item size of 1 makes the result a byte count, so a short last block is still taken in
        // full.
        const std::size_t n = SDL_RWread(rw, buffer, 1, sizeof buffer);
        if (n == 0)
            break;
        // Tested before the insert, so `out` never holds more than the limit; a file of exactly
        // kMaxFileBytes is accepted.
        if (static_cast<int64_t>(out.size() + n) > ResourceReader::kMaxFileBytes) {
            logError("ResourceReader: %s grows past %lld bytes; not read", what.c_str(),
                     static_cast<long long>(ResourceReader::kMaxFileBytes));
            SDL_RWclose(rw);
            out.clear();
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    SDL_RWclose(rw);
    return true;
}

// Files under a folder of the file system.
class FolderResources final : public ResourceReader {
  public:
    explicit FolderResources(std::string root) : _root(std::move(root)) {}
    Kind kind() const override { return Kind::Folder; }

    bool isFile(const std::string& relative) const override {
        std::string path;
        std::error_code ec;
        // The error_code overloads are used throughout this class so that a missing or unreadable
        // path gives false instead of throwing.
        return pathOf(relative, path) && fs::is_regular_file(path, ec);
    }
    bool isFolder(const std::string& relative) const override {
        std::string path;
        std::error_code ec;
        return pathOf(relative, path) && fs::is_directory(path, ec);
    }
    int64_t fileSize(const std::string& relative) const override {
        std::string path;
        std::error_code ec;
        if (!pathOf(relative, path) || !fs::is_regular_file(path, ec))
            return -1;
        // The file may vanish between the check above and this call; the error code then turns
        // into -1.
        const auto size = fs::file_size(path, ec);
        return ec ? -1 : static_cast<int64_t>(size);
    }
    std::vector<std::string> list(const std::string& folder) const override {
        std::vector<std::string> names;
        std::string path;
        std::error_code ec;
        if (!pathOf(folder, path) || !fs::is_directory(path, ec))
            return names;
        // An error in the middle of the walk ends the loop and is logged, and the names gathered
        // so far are still returned.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec)
            logError("ResourceReader: cannot list %s: %s", path.c_str(), ec.message().c_str());
        // Directory iteration has no defined order, so the names are sorted to keep the promise
        // made for list.
        std::sort(names.begin(), names.end());
        return names;
    }
    SDL_RWops* openFile(const std::string& relative) const override {
        std::string path;
        if (!pathOf(relative, path))
            return nullptr;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            logError("ResourceReader: no file %s", path.c_str());
            return nullptr;
        }
        SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
        if (!rw)
            logError("ResourceReader: cannot open %s: %s", path.c_str(), SDL_GetError());
        return rw;
    }

  private:
    // Maps a relative path to one under the root: with root "assets/", "ui/../a.png" becomes
    // "assets/a.png". An empty path gives the root itself. On false, `path` is left untouched and
    // normalise has logged the reason.
    bool pathOf(const std::string& relative, std::string& path) const {
        std::string clean;
        if (!normalise(relative, clean))
            return false;
        path = _root + clean;
        return true;
    }
    std::string _root;  // ends with a slash
};

// Files inside one zip file, found through its central directory (indexed once) and inflated
// into memory when read.
class ZipResources final : public ResourceReader {
  public:
    static std::unique_ptr<ZipResources> open(const std::string& path) {
        std::string error;
        std::unique_ptr<ZipReader> zip = ZipReader::openFile(path, &error);
        if (!zip) {
            logError("ResourceReader: the resource root %s is refused: %s", path.c_str(),
                     error.c_str());
            return nullptr;
        }
        // The constructor is private, which std::make_unique cannot reach, hence the plain new.
        std::unique_ptr<ZipResources> reader(new ZipResources(path));
        const std::vector<ZipEntry>& entries = zip->entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ZipEntry& entry = entries[i];
            std::string name;
            // A symlink is not served as a file, a name normalise refuses has no place under the
            // root, and an empty name (such as from "./") is the root, which the constructor has
            // already recorded.
            if (entry.isSymlink || !normalise(entry.name, name) || name.empty()) {
                logWarning("ResourceReader: %s: entry '%s' skipped", path.c_str(),
                           entry.name.c_str());
                continue;
            }
            // emplace keeps the first entry when two names clean to the same path, for instance
            // "a/b" and "a/./b"; later ones are not reachable.
            if (!entry.isDirectory)
                reader->_files.emplace(name, i);
            reader->addFolders(name, entry.isDirectory);
        }
        // Moved only after the loop; the archive object itself stays where it is, so the indices
        // stored in _files go on matching its entries().
        reader->_zip = std::move(zip);
        return reader;
    }

    Kind kind() const override { return Kind::Zip; }

    bool isFile(const std::string& relative) const override { return find(relative) != nullptr; }
    bool isFolder(const std::string& relative) const override {
        std::string clean;
        return normalise(relative, clean) && _children.count(clean) > 0;
    }
    int64_t fileSize(const std::string& relative) const override {
        const std::size_t* index = find(relative);
        return index ? static_cast<int64_t>(_zip->entries()[*index].uncompressedSize) : -1;
    }
    std::vector<std::string> list(const std::string& folder) const override {
        std::string clean;
        if (!normalise(folder, clean))
            return {};
        auto found = _children.find(clean);
        if (found == _children.end())
            return {};
        // The set is ordered and free of duplicates, so the names need no further sorting.
        return {found->second.begin(), found->second.end()};
    }
    SDL_RWops* openFile(const std::string& relative) const override {
        std::vector<uint8_t> bytes;
        if (!read(relative, bytes))
            return nullptr;
        return streamOwning(std::move(bytes));
    }
    // This override is required: openFile above calls read, while the base class's read calls
    // openFile, so without it the two would call each other endlessly.
    bool read(const std::string& relative, std::vector<uint8_t>& out) const override {
        out.clear();
        const std::size_t* index = find(relative);
        if (!index) {
            logError("ResourceReader: no file %s in %s", relative.c_str(), _path.c_str());
            return false;
        }
        const ZipEntry& entry = _zip->entries()[*index];
        // Checked before the reserve, so an entry declaring a huge size is refused without
        // allocating for it. The same limit is passed to readEntryTo for the inflating itself.
        if (entry.uncompressedSize > static_cast<uint64_t>(kMaxFileBytes)) {
            logError("ResourceReader: %s in %s is larger than %lld bytes; not read",
                     relative.c_str(), _path.c_str(), static_cast<long long>(kMaxFileBytes));
            return false;
        }
        out.reserve(static_cast<std::size_t>(entry.uncompressedSize));
        std::string error;
        ZipReader::ReadResult result;
        {
            // libzip reads one entry at a time per archive.
            std::lock_guard<std::mutex> lock(_mutex);
            // The lambda appends each block to `out` as it arrives, so a failure can leave part of
            // the file there; it is cleared below, before returning false.
            result = _zip->readEntryTo(
                *index, static_cast<uint64_t>(kMaxFileBytes),
                [&out](const uint8_t* data, std::size_t size) {
                    out.insert(out.end(), data, data + size);
                    return true;
                },
                &error);
            // What was read is in `out` now; the archive's pages need not stay resident too.
            _zip->releaseMappedPages();
        }
        if (result != ZipReader::ReadResult::Ok) {
            logError("ResourceReader: cannot read %s in %s: %s", relative.c_str(), _path.c_str(),
                     error.c_str());
            out.clear();
            return false;
        }
        return true;
    }

  private:
    // Recording the root up front makes isFolder("") true and list("") valid even for an archive
    // with no entries.
    explicit ZipResources(std::string path) : _path(std::move(path)) { _children[""]; }

    // The returned pointer refers into _files and stays valid for the reader's lifetime, since
    // nothing is added after opening.
    const std::size_t* find(const std::string& relative) const {
        std::string clean;
        if (!normalise(relative, clean))
            return nullptr;
        auto found = _files.find(clean);
        return found == _files.end() ? nullptr : &found->second;
    }

    // Records `name` in its folder and every folder above it (zips often list no folders).
    void addFolders(const std::string& name, bool isFolder) {
        // Gives a listed folder its own key, so that an empty one is still known as a folder.
        if (isFolder)
            _children[name];
        // Climbs one level per turn until the root has been updated. For "ui/icons/a.png", "a.png"
        // goes into "ui/icons", then "icons" into "ui", then "ui" into "". Names shared by several
        // entries are merged by the set.
        std::string child = name;
        for (;;) {
            const std::size_t slash = child.rfind('/');
            const std::string parent = slash == std::string::npos ? "" : child.substr(0, slash);
            _children[parent].insert(child.substr(slash == std::string::npos ? 0 : slash + 1));
            if (parent.empty())
                return;
            child = parent;
        }
    }

    std::string _path;
    std::unique_ptr<ZipReader> _zip;
    std::unordered_map<std::string, std::size_t> _files;     // clean name → entry index
    std::map<std::string, std::set<std::string>> _children;  // folder → names inside it
    // Mutable because the const read has to lock it; lookups in the maps do without.
    mutable std::mutex _mutex;
};

#if defined(__ANDROID__)
// The APK's assets, read in place by SDL's Android port (its asset manager streams). SDL tries
// the app's internal storage before the assets for a relative name, so nothing may be written
// there under a packaged file's name.
class AndroidAssetResources final : public ResourceReader {
  public:
    Kind kind() const override { return Kind::AndroidAssets; }

    bool isFile(const std::string& relative) const override {
        std::string clean;
        if (!normalise(relative, clean) || clean.empty())
            return false;
        // Existence is found out by opening the asset and closing it again, so this costs more
        // than a lookup in an index.
        SDL_RWops* rw = SDL_RWFromFile(clean.c_str(), "rb");
        if (!rw)
            return false;
        SDL_RWclose(rw);
        return true;
    }
    bool isFolder(const std::string&) const override { return false; }
    int64_t fileSize(const std::string& relative) const override {
        std::string clean;
        if (!normalise(relative, clean) || clean.empty())
            return -1;
        SDL_RWops* rw = SDL_RWFromFile(clean.c_str(), "rb");
        if (!rw)
            return -1;
        const Sint64 size = SDL_RWsize(rw);
        SDL_RWclose(rw);
        // SDL's negative "unknown" size is reported in the same way as a missing file.
        return size < 0 ? -1 : static_cast<int64_t>(size);
    }
    std::vector<std::string> list(const std::string&) const override { return {}; }
    SDL_RWops* openFile(const std::string& relative) const override {
        std::string clean;
        if (!normalise(relative, clean) || clean.empty())
            return nullptr;
        SDL_RWops* rw = SDL_RWFromFile(clean.c_str(), "rb");
        if (!rw)
            logError("ResourceReader: no asset %s: %s", clean.c_str(), SDL_GetError());
        return rw;
    }
};
#endif

}  // namespace

bool ResourceReader::namesZip(const std::string& root) {
    std::string name = root;
    // Trailing slashes are dropped because a stored root ends with one: "game.ZIP/" becomes
    // "game.ZIP", whose lowered suffix matches.
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    if (name.size() < 4)
        return false;
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::error_code ec;
    // A folder that happens to be called "pack.zip" is read as a folder. A path that does not
    // exist still counts as a zip, and opening it then fails with a log line.
    return suffix == ".zip" && !fs::is_directory(name, ec);
}

std::unique_ptr<ResourceReader> ResourceReader::open(const std::string& root) {
    if (namesZip(root)) {
        std::string path = root;
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        return ZipResources::open(path);
    }
    // The trailing slash is needed because FolderResources joins root and name by plain
    // concatenation. Whether the folder exists is not checked here; lookups in a missing one
    // simply find nothing.
    std::string folder = root.empty() ? std::string("./") : root;
    if (folder.back() != '/')
        folder.push_back('/');
    return std::make_unique<FolderResources>(folder);
}

std::unique_ptr<ResourceReader> ResourceReader::openAndroidAssets() {
#if defined(__ANDROID__)
    return std::make_unique<AndroidAssetResources>();
#else
    logError("ResourceReader: the Android assets exist only in the Android app");
    return nullptr;
#endif
}

bool ResourceReader::read(const std::string& relative, std::vector<uint8_t>& out) const {
    out.clear();
    SDL_RWops* rw = openFile(relative);
    // readStream closes the stream whether it succeeds or not, so nothing is left to release here.
    return rw && readStream(rw, relative, out);
}

bool ResourceReader::normalise(const std::string& relative, std::string& out) {
    // `out` must not be the same string as `relative`, since it is emptied before the input is
    // read. It also stays empty on every refusal.
    out.clear();
    if (!relative.empty() && relative[0] == '/') {
        logError("ResourceReader: '%s' is not a path inside the resource root", relative.c_str());
        return false;
    }
    // A NUL would cut the name short once it is passed on as a C string. A backslash separates
    // folders on Windows, so "..\x" would otherwise pass as one ordinary segment.
    if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos) {
        logError("ResourceReader: '%s' is not a packaged file's name", relative.c_str());
        return false;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Using <= lets the last segment through, and also the empty one after a trailing slash, which
    // is dropped. "ui//./icons/../a.png" pushes "ui" and "icons", pops "icons", pushes "a.png" and
    // gives "ui/a.png". An empty input gives an empty result and true, meaning the root.
    while (start <= relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        const std::string part = relative.substr(start, slash - start);
        if (part == "..") {
            // Tested at each step rather than on the final result, so "a/../../a/b" is refused
            // even though it comes back down afterwards.
            if (parts.empty()) {
                logError("ResourceReader: '%s' leaves the resource root; refused",
                         relative.c_str());
                return false;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    for (const std::string& part : parts) {
        if (!out.empty())
            out.push_back('/');
        out += part;
    }
    return true;
}

}  // namespace engine
