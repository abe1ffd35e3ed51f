// FuzzSupport: what the fuzz targets share: a scratch folder per process (removed at exit) that
// holds every file a target writes, a headless engine for the targets that build nodes or
// textures, the table sizes as the game applies them, the reading of the leading control byte
// most targets take their table size from, and the report of a broken check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace fuzzsupport {

// The process's scratch folder, with a trailing slash; made on first use under $TMPDIR.
const std::string& scratchFolder();

// FileUtils pointed at the scratch folder (writable path and resource root) and a director on
// a small headless view with an empty scene running; done once per process.
void startHeadlessEngine();

// Releases what the last input autoreleased, as the end of a frame would.
void endFrame();

// Reports a broken promise of the code under test and aborts, so libFuzzer keeps the input.
// The message goes to the standard error the process started with: libFuzzer closes the
// targets' own output (-close_fd_mask) but not this copy.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Applies table sizes as the game does with a server's reply: the JSON object of `members`
// (name, value as text) through UpdateVersion::parseServeJson, on the headless engine.
void applyTableSizes(std::initializer_list<std::pair<const char*, int>> members);

// Bytes of a fuzz input consumed from the front.
class Input {
  public:
    Input(const uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    // The next byte, 0 when none is left.
    uint8_t takeByte();
    // A table size from the next byte as a signed number: mostly small, sometimes 0 or
    // negative, as a broken table-size reply could give.
    int takeTableSize() { return static_cast<int8_t>(takeByte()); }
    std::string_view rest() const { return {reinterpret_cast<const char*>(_data), _size}; }
    const uint8_t* data() const { return _data; }
    std::size_t size() const { return _size; }

  private:
    const uint8_t* _data;
    std::size_t _size;
};

// Writes bytes to `path`, replacing it; false when it could not.
bool writeFile(const std::string& path, std::string_view bytes);

}  // namespace fuzzsupport
