// Fuzzes a language file: written to the scratch folder and merged into the text table the way
// the game loads it, then looked up with placeholders. Checks that every text reads back by its
// key.
#include <cstdint>

#include "Common/JsonReader.h"

#include "CommonModule/Localization/LocalizationHandler.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    fuzzsupport::Input input(data, size);
    const std::string folder = fuzzsupport::scratchFolder();
    if (!fuzzsupport::writeFile(folder + "GameText_en.json", input.rest()))
        return 0;
    LocalizationHandler::reset();
    LocalizationHandler::loadLanguageFile(folder, "GameText", "en");
    // Every text of the file reads back by its key.
    const engine::Value entries = JsonReader::toValue(input.rest());
    for (const auto& [key, value] : entries.asValueMap()) {
        if (LocalizationHandler::_getLocalizedValue(key) != value.asString())
            fuzzsupport::fail("language: the text of '%s' does not read back", key.c_str());
    }
    (void)LocalizationHandler::getLocalizedValue("LevelTitle", 2, "1", "2");
    (void)LocalizationHandler::textOr("Play", "Play");
    return 0;
}
