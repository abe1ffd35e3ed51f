// Fuzzes the level catalogue reader with the level table size applied as the game applies it.
// Checks the record cap, the record count, and every record against the shared reader's
// member lookups (the reference reading of a flattened table).
#include <climits>
#include <cstdint>
#include <string>

#include "Common/JsonReader.h"
#include "Common/UpdateVersion.h"
#include "FuzzSupport.h"
#include "Levels/CatalogueReader.h"
#include "Levels/LevelDownloaderModel.h"

namespace {

// A record's version as the reader takes it: read as atoi reads it, except that a number past
// int's range counts as none (0), so that it cannot pin a level above every later version.
int referenceVersion(const JsonReader& json, int record) {
    const std::string text = json.getRecordString("version", record);
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        number = number * 10 + (text[at] - '0');
        if (number > static_cast<long long>(INT_MAX) + 1)
            return 0;
    }
    if (!negative && number > INT_MAX)
        return 0;
    return json.getRecordInt("version", record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::Input input(data, size);
    fuzzsupport::applyTableSizes({{"levelssize", input.takeTableSize()}});
    const int tableSize = UpdateVersion::getInstance()->getTableSizes().levelssize;
    const auto records = CatalogueReader::read(input.rest(), tableSize);
    // A padded text is parsed where it lies, past its end unread: it reads the same.
    std::string padded;
    padded.reserve(input.rest().size() + JsonReader::kPadding);
    padded.assign(input.rest());
    const auto fromPadded = CatalogueReader::read(padded, tableSize, padded.capacity());
    if (records.has_value() != fromPadded.has_value())
        fuzzsupport::fail("catalogue: the padded text refused otherwise");
    const JsonReader json(input.rest());
    const std::size_t expected =
        json.isParsed() ? flattenedRecordCount(json.memberCount(), tableSize) : 0;
    if (!records) {
        if (json.isParsed() && expected <= CatalogueReader::kMaxRecords)
            fuzzsupport::fail("catalogue: %zu records refused under the cap", expected);
        return 0;
    }
    if (!json.isParsed() || records->size() != expected ||
        records->size() > CatalogueReader::kMaxRecords)
        fuzzsupport::fail("catalogue: %zu records read, %zu expected", records->size(), expected);
    for (std::size_t n = 0; n < records->size(); ++n) {
        const LevelDownloaderModel& record = *(*records)[n];
        const int i = static_cast<int>(n) + 1;
        const bool same = record.hdr_zip == json.getRecordString("hdr_zip", i) &&
                          record.hd_zip == json.getRecordString("hd_zip", i) &&
                          record.sd_zip == json.getRecordString("sd_zip", i) &&
                          record.hdr_btn == json.getRecordString("hdr_btn", i) &&
                          record.hd_btn == json.getRecordString("hd_btn", i) &&
                          record.sd_btn == json.getRecordString("sd_btn", i) &&
                          record.orderno == json.getRecordInt("orderno", i) &&
                          record.version == referenceVersion(json, i) &&
                          record.l_num == json.getRecordInt("l_num", i) &&
                          record.status == json.getRecordInt("status", i) &&
                          record.categorynum == json.getRecordInt("categorynum", i);
        if (!same)
            fuzzsupport::fail("catalogue: record %d differs from its members", i);
    }
    if (fromPadded->size() != records->size())
        fuzzsupport::fail("catalogue: the padded text read otherwise");
    for (std::size_t n = 0; n < records->size(); ++n) {
        const LevelDownloaderModel& a = *(*records)[n];
        const LevelDownloaderModel& b = *(*fromPadded)[n];
        if (a.hdr_zip != b.hdr_zip || a.hd_zip != b.hd_zip || a.sd_zip != b.sd_zip ||
            a.hdr_btn != b.hdr_btn || a.hd_btn != b.hd_btn || a.sd_btn != b.sd_btn ||
            a.orderno != b.orderno || a.version != b.version || a.l_num != b.l_num ||
            a.status != b.status || a.categorynum != b.categorynum)
            fuzzsupport::fail("catalogue: record %zu of the padded text differs", n + 1);
    }
    (void)CatalogueReader::isUsable(*records);
    return 0;
}
