// Fuzzes the level catalogue reader with the table size it is read with at start-up.
#include <cstdint>

#include "FuzzSupport.h"
#include "Levels/CatalogueReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::Input input(data, size);
    const int tableSize = input.takeTableSize();
    auto records = CatalogueReader::read(input.rest(), tableSize);
    if (records)
        (void)CatalogueReader::isUsable(*records);
    return 0;
}
