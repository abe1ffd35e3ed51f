// Fuzzes a bitmap font (.fnt) as a label loads it: the file and its page image found beside it,
// the parse, then a label laid out with it and the lookups labels make. Checks that the laid
// out label has a finite, non-negative size.
#include <cmath>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/render/Image.h"
#include "engine/scene/BMFontConfiguration.h"
#include "engine/scene/Label.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    const std::string folder = fuzzsupport::scratchFolder();
    // The page the seed names, so that accepted fonts get as far as a label.
    static const bool page = engine::Image::blank(64, 64, engine::Color4B(255, 255, 255, 255))
                                 .savePng(folder + "Font-export.png");
    if (!page)
        fuzzsupport::fail("bitmap_font: cannot write the page image");
    const std::string path = folder + "fuzz.fnt";
    if (!fuzzsupport::writeFile(path, {reinterpret_cast<const char*>(data), size}))
        return 0;
    engine::BMFontConfiguration::purgeCache();
    if (engine::BMFontConfiguration* font = engine::BMFontConfiguration::getOrLoad(path)) {
        for (char32_t ch : {U'A', U'a', U'0', U' ', U'\u00e9'}) {
            (void)font->glyph(ch);
            (void)font->kerning(ch, U'A');
        }
    }
    engine::Label* label = engine::Label::createWithBMFont(path, "Level 12\nAb\u00e9 0",
                                                           engine::TextHAlignment::CENTER);
    if (label) {
        const engine::Size laidOut = label->getContentSize();
        if (!std::isfinite(laidOut.width) || !std::isfinite(laidOut.height) || laidOut.width < 0 ||
            laidOut.height < 0)
            fuzzsupport::fail("bitmap_font: a label laid out as %gx%g", laidOut.width,
                              laidOut.height);
    }
    fuzzsupport::endFrame();
    engine::BMFontConfiguration::purgeCache();
    return 0;
}
