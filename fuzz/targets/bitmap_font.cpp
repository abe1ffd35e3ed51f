// Fuzzes the bitmap-font (.fnt) parser and the lookups labels make in its result.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/scene/BMFontConfiguration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::BMFontConfiguration* font = engine::BMFontConfiguration::parse(text, "fuzz.fnt");
    if (font) {
        for (char32_t ch : {U'A', U'a', U'0', U' ', U'\u00e9'}) {
            (void)font->glyph(ch);
            (void)font->kerning(ch, U'A');
        }
    }
    fuzzsupport::endFrame();
    return 0;
}
