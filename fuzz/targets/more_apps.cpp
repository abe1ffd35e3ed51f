// Fuzzes the more-apps list as the promotion applies it (without fetching the packages).
#include <cstdint>

#include "Common/JsonReader.h"
#include "CommonModule/MoreApps/MoreAppsHandler.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    fuzzsupport::Input input(data, size);
    // Must be taken before rest(), which starts at whatever byte the input has reached.
    const int tableSize = input.takeTableSize();
    JsonReader json(input.rest());
    MoreAppsHandler* apps = MoreAppsHandler::getInstance();
    apps->applyList(json, tableSize);
    for (const auto& app : apps->getList())
        (void)MoreAppsHandler::packageFolder(app->index);
    // The handler is dropped for each input, so the list applied here is not carried over through
    // the singleton.
    MoreAppsHandler::destroyInstance();
    fuzzsupport::endFrame();
    return 0;
}
