// Fuzzes the table-size reply: the usability check start-up applies, then the sizes read from it.
#include <cstdint>

#include "Common/JsonReader.h"
#include "Common/UpdateVersion.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    fuzzsupport::Input input(data, size);
    JsonReader json(input.rest());
    (void)UpdateVersion::areTableSizesUsable(json);
    UpdateVersion::getInstance()->parseServeJson(json);
    (void)UpdateVersion::getInstance()->getTableSizes();
    return 0;
}
