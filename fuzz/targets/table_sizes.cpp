// Fuzzes the table-size reply as a reply is applied: the usability check, then the sizes, each
// read back against its member.
#include <cstdint>

#include "Common/JsonReader.h"
#include "Common/UpdateVersion.h"
#include "FuzzSupport.h"

// Feeds the bytes to the JSON reader and goes on only if areTableSizesUsable accepts the document,
// since the checks below hold for accepted replies alone. parseServeJson then stores the sizes in
// the UpdateVersion singleton, and the table pairs each stored size with the JSON member it must
// have come from. A size that differs from its member, or that breaks its range, ends in a failure
// naming that member.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    const JsonReader json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!UpdateVersion::areTableSizesUsable(json))
        return 0;
    UpdateVersion::getInstance()->parseServeJson(json);
    const TableSizes& sizes = UpdateVersion::getInstance()->getTableSizes();
    const struct {
        const char* member;
        int read;
        int least;  // what the usability check lets through; -1: anything
    } fields[] = {
        {"versionNo", sizes.versionNo, -1},
        {"adssize", sizes.adssize, 0},
        {"gamenewlevelssize", sizes.gamenewlevelssize, -1},
        {"gameupdatessize", sizes.gameupdatessize, -1},
        {"levelcategorysize", sizes.levelcategorysize, -1},
        {"levelssize", sizes.levelssize, 1},
        {"moreappssize", sizes.moreappssize, 0},
        {"placementssize", sizes.placementssize, 0},
        {"storelinkssize", sizes.storelinkssize, -1},
        {"usersize", sizes.usersize, -1},
        {"versionssize", sizes.versionssize, -1},
        {"placementorderconfig", sizes.placementorderconfig, 0},
        {"placementsettingconfig", sizes.placementsettingconfig, 0},
        {"gameCommonSettings", sizes.gameCommonSettings, -1},
    };
    for (const auto& field : fields) {
        if (field.read != json.getRecordInt(field.member, 1))
            fuzzsupport::fail("table_sizes: %s read as %d", field.member, field.read);
        // A least of 0 or more also brings the upper bound of 1000: levelssize passes from 1 to
        // 1000 and fails at 0 or 1001, while versionNo, at -1, skips the range test.
        if (field.least >= 0 && (field.read < field.least || field.read > 1000))
            fuzzsupport::fail("table_sizes: usable with %s %d", field.member, field.read);
    }
    return 0;
}
