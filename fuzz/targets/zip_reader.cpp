// Fuzzes the zip reader: the central directory and every entry read whole and streamed, under
// small caps.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/storage/ZipReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    constexpr uint64_t kCap = 1u << 20;
    std::string error;
    // The reader gets its own copy of the input bytes.
    auto zip = engine::ZipReader::openFromBuffer(std::vector<uint8_t>(data, data + size), &error);
    if (!zip)
        return 0;
    const std::size_t count = zip->entries().size();
    // Stops after 64 entries to bound the work one input can cause.
    for (std::size_t i = 0; i < count && i < 64; ++i) {
        std::vector<uint8_t> whole;
        (void)zip->readEntry(i, whole, kCap, &error);
        uint64_t streamed = 0;
        (void)zip->readEntryTo(
            i, kCap,
            [&streamed](const uint8_t*, std::size_t chunk) {
                // Counts the bytes across chunks: a total of exactly 1048576 still returns true,
                // one byte more returns false.
                streamed += chunk;
                return streamed <= kCap;
            },
            &error);
    }
    return 0;
}
