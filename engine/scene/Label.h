// Label: a text drawn with a bitmap font (AngelCode .fnt), with kerning, line breaks, a
// maximum line width that wraps at spaces, left/centre/right alignment, a font size relative
// to the font's own, and tint through the node colour.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/scene/Node.h"

namespace engine {

class BMFontConfiguration;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

class Label : public Node {
  public:
    // A missing or malformed font still yields a label (it draws nothing) after one log line
    // naming the font. `maxLineWidth` 0 means no wrapping.
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment hAlignment = TextHAlignment::LEFT,
                                   int maxLineWidth = 0);
    static Label* create();

    bool init() override;
    bool setBMFontFilePath(const std::string& fntFile);
    const std::string& getBMFontFilePath() const { return _fontFile; }

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    // Glyphs scale by size / the font's native size; 0 restores the native size.
    void setBMFontSize(float size);
    float getBMFontSize() const;
    void setAlignment(TextHAlignment h) { setHorizontalAlignment(h); }
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h);
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    void setVerticalAlignment(TextVAlignment v);
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return _maxLineWidth; }
    // A fixed box for the text (0 keeps the text's own extent in that direction).
    void setDimensions(float width, float height);
    int getStringNumLines() const { return _lineCount; }

    // One placed glyph: its rectangle in the label's space (design units, y up) and its
    // source rectangle in the page image (pixels, y down).
    struct Letter {
        char32_t ch = 0;
        Rect rect;
        Rect source;
    };
    // Layout of the current text; it is redone at every change, so the content size always
    // matches the text.
    const std::vector<Letter>& getLetters() const { return _letters; }

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;
    ~Label() override;

  protected:
    Label() = default;
    void updateLayout();

    std::string _fontFile;
    BMFontConfiguration* _font = nullptr;
    std::string _text;
    float _fontSize = 0;  // 0: native
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    float _maxLineWidth = 0;
    Size _dimensions;
    std::vector<Letter> _letters;
    int _lineCount = 0;
};

}  // namespace engine
