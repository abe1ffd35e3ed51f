// ZipReader: reads a zip archive held in memory (libzip). Entry sizes are known before any
// data is read, so callers can refuse or cap them; reading counts the bytes actually inflated.
// A reader may be used on any thread, by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct ZipEntry {
    std::string name;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint16_t method = 0;       // 0 stored, 8 deflated
    bool isDirectory = false;  // name ends with "/"
    bool isSymlink = false;    // Unix mode in the external attributes says link
};

class ZipReader {
  public:
    // Nullptr with *error set when libzip's consistency check rejects the buffer.
    static std::unique_ptr<ZipReader> openFromBuffer(std::vector<uint8_t> data, std::string* error);
    ~ZipReader();

    // In archive order.
    const std::vector<ZipEntry>& entries() const { return _entries; }
    // Reads entry `index` whole. Fails (false, *error set) when more than maxBytes inflate, or
    // when the data is damaged.
    bool readEntry(std::size_t index, std::vector<uint8_t>& out, uint64_t maxBytes,
                   std::string* error) const;

  private:
    ZipReader() = default;
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::vector<ZipEntry> _entries;
};

}  // namespace engine
