/*
 * Resolves file names to full paths and reads, writes and manages files by them. A name is tried
 * under the search paths and then the resource root; a result that begins with the resource root
 * is served by the resource reader, and other paths go to the disk. Writes go through a temporary
 * file and a rename, so a reader meets the old content or the new. The property list getters are
 * built on the same text reading. Failures are reported by empty values, false, -1 or null, not by
 * telling the reasons apart.
 */
#include "engine/storage/FileUtils.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/storage/PropertyListReader.h"
#include "engine/storage/ResourceReader.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// Set by create and deleted by destroyInstance; a pointer kept from getInstance dangles after
// that.
FileUtils* g_instance = nullptr;

#if defined(__ANDROID__)
// The full paths of the APK's assets begin with this; nothing else on the device does.
constexpr const char* kAndroidAssetsRoot = "/android_asset/";
#endif

// An empty path stays empty, as a lone slash would name the root of the file system.
std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    return path;
}

// The first usable variable wins. TANDORIX_DATA_DIR is taken as the folder itself, while the later
// choices get a folder of their own below them: HOME=/home/me gives
// /home/me/.local/share/tandorix/. A relative XDG_DATA_HOME is passed over.
std::string defaultWritablePath() {
#if defined(__ANDROID__)
    // The app's private files folder, which Android keeps (and backs up) for it.
    if (const char* internal = SDL_AndroidGetInternalStoragePath())
        return withTrailingSlash(internal);
#endif
    if (const char* dir = std::getenv("TANDORIX_DATA_DIR"); dir && *dir) {
        return withTrailingSlash(dir);
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
        return withTrailingSlash(xdg) + "tandorix/";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return withTrailingSlash(home) + ".local/share/tandorix/";
    }
    return withTrailingSlash(fs::temp_directory_path().string()) + "tandorix/";
}

// With the error_code overload a missing or unreachable path is simply false instead of an
// exception.
bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Reads into a std::string or a byte vector without an intermediate copy.
template <typename Buffer>
bool readWholeFile(const std::string& path, Buffer& out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        logError("FileUtils: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    out.clear();
    std::error_code ec;
    // The size only saves reallocations. The loop below reads until the end, so a file that grows
    // or reports a wrong size is still read as far as it goes.
    const auto expected = fs::file_size(path, ec);
    if (!ec) {
        out.reserve(static_cast<std::size_t>(expected));
    }
    char buffer[64 * 1024];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        out.insert(out.end(), buffer, buffer + n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it has to
    // be asked before fclose.
    bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) {
        logError("FileUtils: read error in %s", path.c_str());
    }
    return ok;
}

// Makes the rename itself durable; a failure here only weakens crash safety, so it is quiet.
void syncParentFolder(const std::string& path) {
    std::string parent = fs::path(path).parent_path().string();
    // A bare file name has an empty parent, which means the current folder.
    int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Creates prefix + a unique suffix exclusively. Unlike mkstemp, the mode follows the umask like
// any new file's, without reading the umask (changing it, even briefly, would race the other
// threads that create files).
int openNewSibling(const std::string& prefix, std::string& path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id separates processes and the atomic counter separates threads, giving
        // names such as ".save.json.tmp-4321-0". A leftover of an earlier run with the same id can
        // still collide, which O_EXCL turns into EEXIST and another try.
        path = prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Errors other than EEXIST, such as a missing folder or no permission, would meet the next
        // name too, so they go back at once with errno set.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Writes a sibling file, brings it to disk, then renames it over the target. Syncing before the
// rename matters: otherwise a crash could leave the new name on a file whose data never reached
// the disk. Each failure before the rename succeeds leaves the old target as it was.
bool writeAtomically(const char* data, std::size_t size, const std::string& fullPath) {
    if (fullPath.empty() || fullPath.back() == '/') {
        logError("FileUtils: cannot write to '%s': not a file path", fullPath.c_str());
        return false;
    }
    fs::path target(fullPath);
    // A hidden sibling in the same folder, so the final rename never crosses file systems.
    const std::string prefix =
        (target.has_parent_path() ? target.parent_path().string() + "/" : std::string()) + "." +
        target.filename().string() + ".tmp-";
    std::string temp;
    int fd = openNewSibling(prefix, temp);
    if (fd < 0) {
        logError("FileUtils: cannot create a temporary file beside %s: %s", fullPath.c_str(),
                 std::strerror(errno));
        return false;
    }
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(temp.c_str());
        logError("FileUtils: cannot write %s: %s", temp.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(data, 1, size, file) == size;
    // fflush hands the stdio buffer to the kernel; fsync alone would not see bytes still held in
    // the process. The chain stops at the first failing step.
    ok = ok && std::fflush(file) == 0;
    ok = ok && ::fsync(::fileno(file)) == 0;
    int savedErrno = errno;
    // fclose stands first in the expression so that it runs after a failure too, and its own error
    // still counts, since it can be the last to report a failed write.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        logError("FileUtils: writing %s failed: %s", fullPath.c_str(), std::strerror(savedErrno));
        return false;
    }
    // rename replaces an existing target in one step, so there is no moment without a file at that
    // path.
    if (::rename(temp.c_str(), fullPath.c_str()) != 0) {
        savedErrno = errno;
        ::unlink(temp.c_str());
        logError("FileUtils: cannot rename %s to %s: %s", temp.c_str(), fullPath.c_str(),
                 std::strerror(savedErrno));
        return false;
    }
    // The new content is already in place here, so the result stays true whatever the folder sync
    // does.
    syncParentFolder(fullPath);
    return true;
}

}  // namespace

// Returns nullptr, with a log line, before create and after destroyInstance; callers have to
// check.
FileUtils* FileUtils::getInstance() {
    if (!g_instance)
        logError("FileUtils::getInstance: no engine is running (Engine::start)");
    return g_instance;
}

// A second call keeps the existing instance with its paths.
void FileUtils::create() {
    if (!g_instance)
        g_instance = new FileUtils();
}

void FileUtils::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

// Starts with the packaged assets on Android and the working folder elsewhere, or "./" when that
// folder cannot be read.
FileUtils::FileUtils() {
#if defined(__ANDROID__)
    setResourceRoot("");
#else
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    setResourceRoot(ec ? std::string("./") : cwd.string());
#endif
}

FileUtils::~FileUtils() = default;

void FileUtils::setResourceRoot(const std::string& path) {
#if defined(__ANDROID__)
    if (path.empty()) {
        _resourceRoot = kAndroidAssetsRoot;
        _resources = ResourceReader::openAndroidAssets();
        setSearchPaths(std::vector<std::string>(_searchPathsAsGiven));
        return;
    }
#endif
    // Normal form, so the full paths handed out (and normalised again as asset keys) keep
    // the root as their prefix.
    _resourceRoot = withTrailingSlash(path.empty() ? std::string("./")
                                                   : fs::path(path).lexically_normal().string());
    _resources = ResourceReader::open(_resourceRoot);
    // Relative search paths were joined to the old root, so they are resolved again from the
    // strings as given: "res" moves from /old/res/ to /new/res/.
    setSearchPaths(std::vector<std::string>(_searchPathsAsGiven));
}

// Decides by text alone, without looking at the disk. The root ends in a slash, so with root
// /game/ the path /game/a.png gives "a.png" while /game2/a.png does not match. The root is not
// empty, so an empty path, the sign of a file not found, is never packaged. `relative` is written
// only on true.
bool FileUtils::isPackaged(const std::string& fullPath, std::string& relative) const {
    if (fullPath.compare(0, _resourceRoot.size(), _resourceRoot) != 0) {
        return false;
    }
    relative = fullPath.substr(_resourceRoot.size());
    return true;
}

// Accepts folders as well as files. A path under the resource root is answered by the reader
// alone, with no second look at the disk.
bool FileUtils::exists(const std::string& fullPath) const {
    std::string relative;
    if (isPackaged(fullPath, relative)) {
        return _resources && (_resources->isFile(relative) || _resources->isFolder(relative));
    }
    std::error_code ec;
    return fs::exists(fullPath, ec);
}

// An empty path stays empty and brings the default folder back.
void FileUtils::setWritablePath(const std::string& path) {
    _writablePath = withTrailingSlash(path);
}

// When the folder cannot be made the path is still returned, and the caller's own write then
// fails.
std::string FileUtils::getWritablePath() const {
    std::string path = _writablePath.empty() ? defaultWritablePath() : _writablePath;
    // Callers write under it straight away, so it has to exist.
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        logError("FileUtils: cannot create the writable folder %s: %s", path.c_str(),
                 ec.message().c_str());
    }
    return path;
}

// Keeps two lists: the strings as given, needed when the root changes, and the absolute or
// root-joined folders used for lookups. Empty entries are skipped in the second. Folders are not
// checked for existence, so one that appears later is found without setting the paths again.
void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    _searchPathsAsGiven = paths;
    _searchPaths.clear();
    for (const std::string& path : paths) {
        if (path.empty()) {
            continue;
        }
        _searchPaths.push_back(
            withTrailingSlash(isAbsolutePath(path) ? path : _resourceRoot + path));
    }
}

// Edits the list as given, not the resolved one, whose entries already contain the current root.
void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::vector<std::string> paths = _searchPathsAsGiven;
    if (front) {
        paths.insert(paths.begin(), path);
    } else {
        paths.push_back(path);
    }
    setSearchPaths(paths);
}

// The first match wins and the resource root comes last. With root /game/ and search path "hd",
// "a.png" is tried as /game/hd/a.png, then /game/a.png. An absolute name skips the search. A
// folder can match too, which isDirectoryExist relies on; callers that need a file check for one
// themselves.
std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) {
        return {};
    }
    if (isAbsolutePath(filename)) {
        return exists(filename) ? filename : std::string();
    }
    for (const std::string& folder : _searchPaths) {
        std::string candidate = folder + filename;
        if (exists(candidate)) {
            return candidate;
        }
    }
    std::string candidate = _resourceRoot + filename;
    return exists(candidate) ? candidate : std::string();
}

bool FileUtils::isFileExist(const std::string& filename) const {
    std::string path = fullPathForFilename(filename);
    std::string relative;
    if (isPackaged(path, relative)) {
        return _resources && _resources->isFile(relative);
    }
    return !path.empty() && isRegularFile(path);
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    std::string full = fullPathForFilename(path);
    std::string relative;
    if (isPackaged(full, relative)) {
        return _resources && _resources->isFolder(relative);
    }
    return !full.empty() && isDirectory(full);
}

bool FileUtils::isAbsolutePath(const std::string& path) const {
    return !path.empty() && path[0] == '/';
}

// Takes the path as given, without the search paths, as the other methods that change the disk do.
// Missing parents are made too, and a folder that already exists counts as success.
bool FileUtils::createDirectory(const std::string& path) const {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !isDirectory(path)) {
        logError("FileUtils: cannot create folder %s: %s", path.c_str(),
                 ec ? ec.message().c_str() : "a file is in the way");
        return false;
    }
    return true;
}

// Removes the folder with all its content. A path that does not exist is no error and gives true.
bool FileUtils::removeDirectory(const std::string& path) const {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        logError("FileUtils: cannot remove folder %s: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

// False without a log line means there was nothing to remove; a real failure is logged.
bool FileUtils::removeFile(const std::string& path) const {
    std::error_code ec;
    bool removed = fs::remove(path, ec);
    if (ec) {
        logError("FileUtils: cannot remove %s: %s", path.c_str(), ec.message().c_str());
    }
    return removed;
}

// An existing file at `to` is replaced. A move to another file system fails, since a rename copies
// no data.
bool FileUtils::renameFile(const std::string& from, const std::string& to) const {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        logError("FileUtils: cannot rename %s to %s: %s", from.c_str(), to.c_str(),
                 ec.message().c_str());
        return false;
    }
    return true;
}

// -1 stands for a file that is not found or cannot be measured, so 0 is a real, empty file.
int64_t FileUtils::getFileSize(const std::string& filename) const {
    std::string path = fullPathForFilename(filename);
    std::string relative;
    if (isPackaged(path, relative)) {
        return _resources ? _resources->fileSize(relative) : -1;
    }
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        return -1;
    }
    auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

// Lists bare names of files and subfolders, one level deep. A missing folder gives an empty list
// without a log line.
std::vector<std::string> FileUtils::listFiles(const std::string& folder) const {
    std::vector<std::string> names;
    std::string path = isAbsolutePath(folder) ? folder : fullPathForFilename(folder);
    std::string relative;
    if (isPackaged(path, relative)) {
        return _resources ? _resources->list(relative) : names;
    }
    std::error_code ec;
    if (path.empty() || !fs::is_directory(path, ec)) {
        return names;
    }
    // increment(ec) reports an error where ++ would throw; the names read up to then are still
    // returned.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) {
        logError("FileUtils: cannot list %s: %s", path.c_str(), ec.message().c_str());
    }
    // Directory order is unspecified, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// An empty result means either a failure, which is logged, or an empty file, which is not.
std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::string path = fullPathForFilename(filename);
    std::string relative;
    if (isPackaged(path, relative)) {
        std::vector<uint8_t> data;
        if (!_resources || !_resources->read(relative, data)) {
            logError("FileUtils: file not found: %s", filename.c_str());
            return {};
        }
        return std::string(data.begin(), data.end());
    }
    // A folder can resolve to a path as well, and fopen may open one for reading, so only regular
    // files pass.
    if (path.empty() || !isRegularFile(path)) {
        logError("FileUtils: file not found: %s", filename.c_str());
        return {};
    }
    std::string text;
    if (!readWholeFile(path, text)) {
        return {};
    }
    return text;
}

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& filename) const {
    std::string path = fullPathForFilename(filename);
    std::string relative;
    if (isPackaged(path, relative)) {
        std::vector<uint8_t> data;
        if (!_resources || !_resources->read(relative, data)) {
            logError("FileUtils: file not found: %s", filename.c_str());
            return {};
        }
        return data;
    }
    if (path.empty() || !isRegularFile(path)) {
        logError("FileUtils: file not found: %s", filename.c_str());
        return {};
    }
    std::vector<uint8_t> data;
    if (!readWholeFile(path, data)) {
        return {};
    }
    return data;
}

// The caller owns the returned stream and closes it; nullptr means the file could not be opened.
SDL_RWops* FileUtils::openFile(const std::string& filename) const {
    std::string path = fullPathForFilename(filename);
    std::string relative;
    if (isPackaged(path, relative)) {
        SDL_RWops* rw = _resources ? _resources->openFile(relative) : nullptr;
        if (!rw) {
            logError("FileUtils: file not found: %s", filename.c_str());
        }
        return rw;
    }
    if (path.empty() || !isRegularFile(path)) {
        logError("FileUtils: file not found: %s", filename.c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) {
        logError("FileUtils: cannot open %s: %s", path.c_str(), SDL_GetError());
    }
    return rw;
}

// The folder must exist already: without it the temporary file cannot be created and the write
// returns false.
bool FileUtils::writeStringToFile(const std::string& data, const std::string& fullPath) const {
    return writeAtomically(data.data(), data.size(), fullPath);
}

bool FileUtils::writeDataToFile(const std::vector<uint8_t>& data,
                                const std::string& fullPath) const {
    return writeAtomically(reinterpret_cast<const char*>(data.data()), data.size(), fullPath);
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) const {
    std::string text = getStringFromFile(filename);
    // A file that could not be read was logged by getStringFromFile, so nothing is added here.
    if (text.empty()) {
        return {};
    }
    Value root = readPropertyList(text.data(), text.size(), filename);
    if (root.getType() != Value::Type::MAP) {
        // A null root yields an empty map without a message from this method; only a root of
        // another type, such as an array, is logged here.
        if (!root.isNull()) {
            logError("FileUtils: %s: the property list's root is not a dict", filename.c_str());
        }
        return {};
    }
    // root ends with this call, so its map is moved out instead of copied.
    return std::move(root.asValueMap());
}

ValueVector FileUtils::getValueVectorFromFile(const std::string& filename) const {
    std::string text = getStringFromFile(filename);
    if (text.empty()) {
        return {};
    }
    Value root = readPropertyList(text.data(), text.size(), filename);
    if (root.getType() != Value::Type::VECTOR) {
        if (!root.isNull()) {
            logError("FileUtils: %s: the property list's root is not an array", filename.c_str());
        }
        return {};
    }
    return std::move(root.asValueVector());
}

// Parses bytes already in memory, with no path lookup; "(data)" takes the place of the file name
// in messages.
ValueMap FileUtils::getValueMapFromData(const char* data, std::size_t size) const {
    Value root = readPropertyList(data, size, "(data)");
    if (root.getType() != Value::Type::MAP) {
        if (!root.isNull()) {
            logError("FileUtils: (data): the property list's root is not a dict");
        }
        return {};
    }
    return std::move(root.asValueMap());
}

}  // namespace engine
