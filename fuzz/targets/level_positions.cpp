// Fuzzes a level's scatter-position file: the level check that refuses a broken level, then the
// position reads of the puzzle, against a small valid layout.
#include <cstdint>

#include "Common/Utility.h"
#include "FuzzSupport.h"
#include "Puzzle/LevelContent.h"
#include "Puzzle/SplitObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    fuzzsupport::Input input(data, size);
    const std::string positionsPath = fuzzsupport::scratchFolder() + "LevelPos.plist";
    if (!fuzzsupport::writeFile(positionsPath, input.rest()))
        return 0;
    const std::string problem =
        LevelContent::findProblem(0, TANDORIX_FUZZ_FIXTURES "/Level.csb", positionsPath);
    if (problem.empty()) {
        const engine::ValueVector positions = Utility::getLevelData(positionsPath);
        for (int i = 0; i < static_cast<int>(positions.size()) && i < 64; ++i) {
            (void)SplitObjects::getObjPostions(positions, i, "x");
            (void)SplitObjects::getObjPostions(positions, i, "y");
        }
    }
    return 0;
}
