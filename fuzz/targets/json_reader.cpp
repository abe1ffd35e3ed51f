// Fuzzes the shared reader of every server reply and cache file: parse, member lookups, record
// reads, the conversion to engine values and the compact form written to caches. Checks that
// the compact form reads back as the same members and values, that numbers read as the C
// library's strtol reads them, clamped to the int range, and that the size cap holds to the
// byte.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/JsonReader.h"
#include "FuzzSupport.h"

namespace {

void checkRoundTrip(const JsonReader& json, std::string_view text) {
    const auto compact = JsonReader::compactObject(text);
    if (json.isParsed() != compact.has_value())
        fuzzsupport::fail("json_reader: parsed %d, compact form %d", json.isParsed(),
                          compact.has_value());
    if (!compact)
        return;
    const JsonReader again(*compact);
    if (!again.isParsed() || again.memberCount() != json.memberCount())
        fuzzsupport::fail("json_reader: the compact form reads back as %zu members, not %zu",
                          again.memberCount(), json.memberCount());
    for (std::size_t i = 0; i < json.memberCount(); ++i) {
        const JsonReader::Member& a = json.members()[i];
        const JsonReader::Member& b = again.members()[i];
        if (a.name != b.name || a.kind != b.kind || a.text != b.text)
            fuzzsupport::fail("json_reader: member %zu differs in the compact form", i);
    }
    if (!(JsonReader::toValue(text) == JsonReader::toValue(*compact)))
        fuzzsupport::fail("json_reader: the compact form converts to other values");
}

void checkReadInt(std::string_view text) {
    const std::string terminated(text);
    const long long reference = std::strtoll(terminated.c_str(), nullptr, 10);
    const long long clamped =
        reference < INT_MIN ? INT_MIN : (reference > INT_MAX ? INT_MAX : reference);
    if (JsonReader::readInt(text) != clamped)
        fuzzsupport::fail("json_reader: readInt %d, strtol %lld", JsonReader::readInt(text),
                          clamped);
}

// A table size of 127 (no table has one) asks for the text padded with leading blanks to the
// reader's size cap: the next byte picks one byte under it, at it or one over it.
// Only the cap is checked there: each such input costs a 16 MiB parse.
void checkCap(fuzzsupport::Input& input) {
    const std::size_t target = JsonReader::kMaxTextBytes - 1 + input.takeByte() % 3;
    const std::string_view text = input.rest();
    if (text.size() >= target)
        return;
    std::string padded(target - text.size(), ' ');
    padded.append(text);
    const bool parsedUnpadded = JsonReader(text).isParsed();
    if (JsonReader(padded).isParsed() != (parsedUnpadded && target <= JsonReader::kMaxTextBytes))
        fuzzsupport::fail("json_reader: a %zu-byte text is read against a cap of %zu", target,
                          JsonReader::kMaxTextBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::Input input(data, size);
    const int tableSize = input.takeTableSize();
    if (tableSize == 127) {
        checkCap(input);
        return 0;
    }
    const std::string_view text = input.rest();
    const JsonReader json(text);
    if (json.isParsed()) {
        for (const JsonReader::Member& member : json.members()) {
            const JsonReader::Member* found = json.find(member.name);
            if (!found || found->name != member.name)
                fuzzsupport::fail("json_reader: a member is not found by its name");
            if (member.kind == JsonReader::Kind::String)
                checkReadInt(member.text);
        }
        const int records = json.recordCount(tableSize);
        for (int i = 1; i <= records && i <= 64; ++i) {
            (void)json.getRecordString("name", i);
            (void)json.getRecordInt("version", i);
        }
        (void)json.recordFieldsAreStrings({"name", "version"}, tableSize);
        (void)json.getInt("size");
    }
    checkRoundTrip(json, text);
    checkReadInt(text.substr(0, 64));
    return 0;
}
