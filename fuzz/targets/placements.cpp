// Fuzzes one of the three placement configurations (placements, the global order, the
// settings) beside the served copies of the other two, as the placement engine reads them, then
// runs every placement's chain for a few frames. The table sizes are applied as the game applies
// a reply.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "Common/JsonReader.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "FuzzSupport.h"
#include "engine/core/Director.h"

namespace {

// Returns the whole file as bytes; a file that cannot be opened gives an empty string.
std::string fixture(const char* name) {
    std::ifstream in(std::string(TANDORIX_FUZZ_FIXTURES "/") + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    static const std::string served[] = {fixture("Placements.json"),
                                         fixture("PlacementOrderConfig.json"),
                                         fixture("PlacementSettingsConfig.json")};
    fuzzsupport::Input input(data, size);
    const uint8_t fuzzed = input.takeByte() % 3;
    const int tableSize = input.takeTableSize();
    const int servedSizes[] = {18, 2, 1};  // the served table sizes
    JsonReader tables[3];
    for (int i = 0; i < 3; ++i)
        tables[i].parse(i == fuzzed ? input.rest() : std::string_view(served[i]));
    fuzzsupport::applyTableSizes(
        {{"placementssize", fuzzed == 0 ? tableSize : servedSizes[0]},
         {"placementorderconfig", fuzzed == 1 ? tableSize : servedSizes[1]},
         {"placementsettingconfig", fuzzed == 2 ? tableSize : servedSizes[2]}});
    const TableSizes& applied = UpdateVersion::getInstance()->getTableSizes();
    const int sizes[] = {applied.placementssize, applied.placementorderconfig,
                         applied.placementsettingconfig};

    PlacementHandler* placements = PlacementHandler::getInstance();
    placements->init();
    placements->parseServeJsonPlacementConfig(&tables[0], sizes[0]);
    placements->parseServeJsonPlacementOrderConfig(&tables[1], sizes[1]);
    placements->parseServeJsonPlacementSettingsConfig(&tables[2], sizes[2]);
    placements->sortPlacementOrderConfigs();
    Utility::isAppInForeGround = true;
    for (const char* name : {"MainMenu", "OnLevels", "GameScene", "OnLoad", "OnExit"}) {
        PlacementHandler::showPlacementAt(name, nullptr, [] {});
        for (int frame = 0; frame < 3; ++frame)
            engine::Director::getInstance()->mainLoop(1.0f / 60);
    }
    PlacementHandler::destroyInstance();
    fuzzsupport::endFrame();
    return 0;
}
