// ZipReader: reads a zip archive held in memory or mapped from a file (libzip for the central
// directory and its checks). Entry sizes are known before any data is read, so callers can
// refuse or cap them; reading counts the bytes actually inflated and checks each entry's CRC.
// A reader may be used on any thread, by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct ZipEntry {
    std::string name;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc = 0;
    uint16_t method = 0;       // 0 stored, 8 deflated
    bool isDirectory = false;  // name ends with "/"
    bool isSymlink = false;    // Unix mode in the external attributes says link
};

class ZipReader {
  public:
    // Nullptr with *error set when libzip's consistency check rejects the buffer.
    static std::unique_ptr<ZipReader> openFromBuffer(std::vector<uint8_t> data, std::string* error);
    // Maps the file read-only, so the archive is read from disk once and never copied whole.
    static std::unique_ptr<ZipReader> openFile(const std::string& path, std::string* error);
    ~ZipReader();

    // Receives an entry's bytes in order; false stops the read (a failed write, say).
    using Sink = std::function<bool(const uint8_t* data, std::size_t size)>;
    enum class ReadResult { Ok, Damaged, TooLarge, SinkFailed };

    // In archive order.
    const std::vector<ZipEntry>& entries() const { return _entries; }
    // Reads entry `index` whole. Fails (false, *error set) when more than maxBytes inflate, or
    // when the data is damaged.
    bool readEntry(std::size_t index, std::vector<uint8_t>& out, uint64_t maxBytes,
                   std::string* error) const;
    // Hands entry `index` to sink without holding it whole when it is large: entries up to
    // kWholeEntryBytes are inflated in one go by libdeflate into a buffer the reader reuses;
    // larger ones stream through libzip in small chunks. Either way at most maxBytes inflate
    // and the CRC is checked before Ok is returned (the sink may already have the bytes, so
    // callers write into a place they throw away on failure).
    ReadResult readEntryTo(std::size_t index, uint64_t maxBytes, const Sink& sink,
                           std::string* error);

    static constexpr uint64_t kWholeEntryBytes = 8ull << 20;

    // A mapped archive's pages read so far leave the process's memory (they stay in the
    // system's file cache and come back when read again); a held buffer stays as it is.
    void releaseMappedPages() const;

  private:
    ZipReader() = default;
    struct Impl;
    static std::unique_ptr<ZipReader> open(std::unique_ptr<Impl> impl, std::string* error);
    ReadResult streamEntry(std::size_t index, uint64_t maxBytes, const Sink& sink,
                           std::string* error);
    std::unique_ptr<Impl> _impl;
    std::vector<ZipEntry> _entries;
};

}  // namespace engine
