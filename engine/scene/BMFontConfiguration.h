// BMFontConfiguration: a parsed AngelCode bitmap font (.fnt, text format): line metrics,
// glyph rectangles and advances, kerning pairs and the page image. Parsed fonts are cached by
// full path, since labels share them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Texture2D;

struct BMFontGlyph {
    Rect rect;  // in the page image, pixels, y down
    int xOffset = 0;
    int yOffset = 0;  // from the line's top to the glyph's top, pixels
    int xAdvance = 0;
};

class BMFontConfiguration : public Ref {
  public:
    // The cached configuration of `fntFile`, parsing it on first use. nullptr and one log line
    // naming the file when it is missing or malformed, or its page image cannot be loaded.
    static BMFontConfiguration* getOrLoad(const std::string& fntFile);
    // Parses the text of a .fnt file into an autoreleased configuration without its page
    // texture; nullptr (with a log line naming `sourceName`) when malformed.
    static BMFontConfiguration* parse(const std::string& text, const std::string& sourceName);
    static void purgeCache();

    int getLineHeight() const { return _lineHeight; }
    int getBase() const { return _base; }
    // The size the font was generated at ("info size"); labels scale relative to it.
    int getFontSize() const { return _fontSize; }
    const std::string& getPageFile() const { return _pageFile; }  // as written in the file
    const BMFontGlyph* glyph(char32_t ch) const;
    int kerning(char32_t first, char32_t second) const;
    std::size_t glyphCount() const { return _glyphs.size(); }

    Texture2D* getTexture() const { return _texture; }
    ~BMFontConfiguration() override;

  private:
    BMFontConfiguration() = default;

    int _lineHeight = 0;
    int _base = 0;
    int _fontSize = 0;
    std::string _pageFile;
    std::unordered_map<char32_t, BMFontGlyph> _glyphs;
    std::map<uint64_t, int> _kerning;  // (first << 32 | second) -> amount
    Texture2D* _texture = nullptr;
};

}  // namespace engine
