// Fuzzes the zip reader under the installer's caps: the central directory, then every entry
// streamed as the installer reads it and read whole through libzip. Checks that an entry the
// installer reads reads the same whole, and that it has the size the directory declares.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/ArchiveInstaller.h"
#include "FuzzSupport.h"
#include "engine/storage/ZipReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const uint64_t cap = ArchiveInstaller::Limits().maxEntryBytes;
    std::string error;
    auto zip = engine::ZipReader::openFromBuffer(std::vector<uint8_t>(data, data + size), &error);
    if (!zip)
        return 0;
    const std::size_t count = zip->entries().size();
    for (std::size_t i = 0; i < count && i < 64; ++i) {
        std::vector<uint8_t> whole;
        std::string wholeError;
        const bool wholeOk = zip->readEntry(i, whole, cap, &wholeError);
        std::vector<uint8_t> streamed;
        const auto result = zip->readEntryTo(
            i, cap,
            [&streamed](const uint8_t* bytes, std::size_t chunk) {
                streamed.insert(streamed.end(), bytes, bytes + chunk);
                return true;
            },
            &error);
        const bool streamedOk = result == engine::ZipReader::ReadResult::Ok;
        // The installer's read (streamed) may refuse more: inflating a small entry in one go
        // also wants the deflate stream's end marker, which libzip's read does without once
        // the declared bytes and their CRC are whole.
        if (streamedOk && !wholeOk)
            fuzzsupport::fail("zip_reader: entry %zu read whole %d (%s), streamed %d (%s)", i,
                              wholeOk, wholeError.c_str(), streamedOk, error.c_str());
        if (!streamedOk)
            continue;
        if (whole.size() != streamed.size() ||
            std::memcmp(whole.data(), streamed.data(), whole.size()) != 0)
            fuzzsupport::fail("zip_reader: entry %zu reads %zu bytes whole, %zu streamed", i,
                              whole.size(), streamed.size());
        if (whole.size() != zip->entries()[i].uncompressedSize || whole.size() > cap)
            fuzzsupport::fail("zip_reader: entry %zu read %zu bytes, declared %llu", i,
                              whole.size(),
                              static_cast<unsigned long long>(zip->entries()[i].uncompressedSize));
    }
    return 0;
}
