// ResourceReader: reads the packaged files of the resource root, wherever they are kept: in a
// folder, inside one zip file (how the desktop proves the APK path: an APK is a zip), or among
// an Android APK's assets through SDL. Files are read in place through SDL_RWops, never
// copied out first. Paths are relative to the root; a path that climbs out of it is refused.
// The readers may be used from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_RWops;

namespace engine {

class ResourceReader {
  public:
    // Where the root's files are kept.
    enum class Kind { Folder, Zip, AndroidAssets };

    // A folder, or a file whose name ends in ".zip" (read through its central directory, which
    // is indexed once). Nullptr and one log line when the zip cannot be opened or is damaged.
    static std::unique_ptr<ResourceReader> open(const std::string& root);
    // The assets packed into the running Android app (on other systems: nullptr, a log line).
    static std::unique_ptr<ResourceReader> openAndroidAssets();
    // True when `root` names a zip file rather than a folder.
    static bool namesZip(const std::string& root);

    virtual ~ResourceReader() = default;
    virtual Kind kind() const = 0;

    virtual bool isFile(const std::string& relative) const = 0;
    // The root itself is the folder "". The APK's assets cannot be asked about folders: false.
    virtual bool isFolder(const std::string& relative) const = 0;
    virtual int64_t fileSize(const std::string& relative) const = 0;  // -1 when missing
    // The names directly inside a folder, sorted; empty when there is none.
    virtual std::vector<std::string> list(const std::string& folder) const = 0;
    // A stream over a file, owned by the caller (SDL_RWclose, or hand it to SDL to free);
    // nullptr and a log line when the file is missing or cannot be read.
    virtual SDL_RWops* openFile(const std::string& relative) const = 0;
    // The whole file into `out`; false and a log line when it is missing or cannot be read.
    virtual bool read(const std::string& relative, std::vector<uint8_t>& out) const;

    // `relative` with "." and empty segments dropped and ".." applied; false (one log line)
    // when it is absolute or climbs out of the root.
    static bool normalise(const std::string& relative, std::string& out);

    // Files never grow past this: a larger one is refused rather than read into memory.
    static constexpr int64_t kMaxFileBytes = 256ll << 20;
};

}  // namespace engine
