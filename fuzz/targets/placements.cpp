// Fuzzes the three placement configurations (placements, the global order, the settings) as
// the placement engine reads them, then its checks that consult them.
#include <cstdint>

#include "Common/JsonReader.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    fuzzsupport::Input input(data, size);
    const uint8_t which = input.takeByte() % 3;
    const int tableSize = input.takeTableSize();
    JsonReader json(input.rest());
    PlacementHandler* placements = PlacementHandler::getInstance();
    placements->init();
    if (which == 0)
        placements->parseServeJsonPlacementConfig(&json, tableSize);
    else if (which == 1)
        placements->parseServeJsonPlacementOrderConfig(&json, tableSize);
    else
        placements->parseServeJsonPlacementSettingsConfig(&json, tableSize);
    placements->sortPlacementOrderConfigs();
    for (const char* name : {"mainmenu", "levelcomplete", "gamescene"}) {
        (void)placements->findPlacement(name);
        (void)placements->canShowPopupAtPlacement(name, "rate");
    }
    PlacementHandler::destroyInstance();
    fuzzsupport::endFrame();
    return 0;
}
