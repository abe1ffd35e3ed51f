// Fuzzes the shared reader of every server reply and cache file: parse, member lookups, record
// reads, the conversion to engine values and the compact form written to caches.
#include <cstdint>
#include <string>

#include "Common/JsonReader.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::Input input(data, size);
    const int tableSize = input.takeTableSize();
    const std::string_view text = input.rest();
    JsonReader json(text);
    if (json.isParsed()) {
        for (const JsonReader::Member& member : json.members())
            (void)json.find(member.name);
        const int records = json.recordCount(tableSize);
        for (int i = 1; i <= records && i <= 64; ++i) {
            (void)json.getRecordString("name", i);
            (void)json.getRecordInt("version", i);
        }
        (void)json.recordFieldsAreStrings({"name", "version"}, tableSize);
        (void)json.getInt("size");
    }
    (void)JsonReader::toValue(text);
    (void)JsonReader::compactObject(text);
    (void)JsonReader::readInt(text);
    return 0;
}
