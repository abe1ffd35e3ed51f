// FileUtils: the resource root and its ordered search paths, the writable path, file and
// folder operations, atomic writes and XML property lists. Every packaged file (a path under
// the resource root) is looked up and read through the root's ResourceReader; other paths (the
// writable folder, downloads) are plain files.
// The file operations may run on any thread (the game writes caches and unpacks archives off
// the main thread); setting the root, the writable path or the search paths is main-thread
// work done before other threads look files up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Value.h"

struct SDL_RWops;

namespace engine {

class ResourceReader;

class FileUtils {
  public:
    // The running engine's file access; nullptr (one log line) outside a started engine.
    static FileUtils* getInstance();

    // Where the packaged assets are: a folder, or a ".zip" file read in place (its entries'
    // full paths are the zip's path, a slash and the entry's name). On Android an empty root
    // is the APK's assets, whose full paths start with "/android_asset/". The stored root ends
    // with a slash. A zip that cannot be opened leaves no packaged file (one log line).
    void setResourceRoot(const std::string& path);
    const std::string& getResourceRoot() const { return _resourceRoot; }
    // Writable folder W; always ends with a slash. Default on Android: the app's internal
    // storage (SDL_AndroidGetInternalStoragePath); on the desktop $TANDORIX_DATA_DIR, else
    // $XDG_DATA_HOME/tandorix/, else ~/.local/share/tandorix/.
    void setWritablePath(const std::string& path);
    std::string getWritablePath() const;

    // Relative search paths resolve against the resource root; absolute ones stand as given.
    // Each stored path ends with a slash. Lookups try them in order, then the resource root.
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }

    // An absolute path stands as it is (empty when missing); a relative one is looked up
    // along the search paths. Empty when nothing is found.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& path) const;
    bool isAbsolutePath(const std::string& path) const;
    bool createDirectory(const std::string& path) const;  // with parents
    bool removeDirectory(const std::string& path) const;  // recursive
    bool removeFile(const std::string& path) const;
    bool renameFile(const std::string& from, const std::string& to) const;
    int64_t getFileSize(const std::string& filename) const;               // -1 when missing
    std::vector<std::string> listFiles(const std::string& folder) const;  // names, sorted

    std::string getStringFromFile(const std::string& filename) const;
    std::vector<uint8_t> getDataFromFile(const std::string& filename) const;
    // A read-only stream over a file, for SDL's loaders; the caller closes it (or lets SDL do
    // it). Nullptr and a log line when the file is missing.
    SDL_RWops* openFile(const std::string& filename) const;
    // Atomic: written to a temporary sibling, flushed, then renamed over the target.
    bool writeStringToFile(const std::string& data, const std::string& fullPath) const;
    bool writeDataToFile(const std::vector<uint8_t>& data, const std::string& fullPath) const;

    // XML property lists; an unreadable or malformed file gives an empty result and a log line.
    ValueMap getValueMapFromFile(const std::string& filename) const;
    ValueVector getValueVectorFromFile(const std::string& filename) const;
    ValueMap getValueMapFromData(const char* data, std::size_t size) const;

  private:
    friend class Engine;  // the one maker and destroyer
    static void create();
    static void destroyInstance();
    FileUtils();
    ~FileUtils();
    // True when `fullPath` lies under the resource root; `relative` is then its path inside.
    bool isPackaged(const std::string& fullPath, std::string& relative) const;
    bool exists(const std::string& fullPath) const;  // a file or a folder
    std::string _resourceRoot;
    std::unique_ptr<ResourceReader> _resources;  // nullptr when the root cannot be read
    std::string _writablePath;
    std::vector<std::string> _searchPaths;         // resolved
    std::vector<std::string> _searchPathsAsGiven;  // re-resolved when the root changes
};

}  // namespace engine
