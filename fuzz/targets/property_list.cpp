// Fuzzes the XML property-list reader behind sprite sheets, particle files and level positions.
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/storage/PropertyListReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    (void)engine::readPropertyList(reinterpret_cast<const char*>(data), size, "fuzz.plist");
    return 0;
}
