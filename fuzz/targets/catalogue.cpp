// Fuzzes the level catalogue reader with the level table size applied as the game applies it.
// Checks the record cap, the record count, and every record against the shared reader's
// member lookups (the reference reading of a flattened table).
#include <cstdint>
#include <string>

#include "Common/JsonReader.h"
#include "Common/UpdateVersion.h"
#include "FuzzSupport.h"
#include "Levels/CatalogueReader.h"
#include "Levels/LevelDownloaderModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::Input input(data, size);
    fuzzsupport::applyTableSizes({{"levelssize", input.takeTableSize()}});
    const int tableSize = UpdateVersion::getInstance()->getTableSizes().levelssize;
    const auto records = CatalogueReader::read(input.rest(), tableSize);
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
                          record.version == json.getRecordInt("version", i) &&
                          record.l_num == json.getRecordInt("l_num", i) &&
                          record.status == json.getRecordInt("status", i) &&
                          record.categorynum == json.getRecordInt("categorynum", i);
        if (!same)
            fuzzsupport::fail("catalogue: record %d differs from its members", i);
    }
    (void)CatalogueReader::isUsable(*records);
    return 0;
}
