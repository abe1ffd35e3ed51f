/*
 * Turns a UTF-8 string into placed glyph rectangles and draws them as textured quads. Setters
 * store their value and run updateLayout(), which decodes the text, breaks it into lines, measures
 * them in whole font pixels and keeps one Letter per visible glyph in design units. draw() only
 * turns those kept letters into quads, so a frame costs no layout work. The label holds one
 * reference to its font; without a font there are no letters and the content size is the fixed
 * box.
 */
#include "engine/scene/Label.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/BMFontConfiguration.h"

namespace engine {

namespace {

// Decodes UTF-8; malformed bytes become U+FFFD so a bad text never stops the layout.
std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t cp = byte;
        if (byte >= 0x80) {
            if ((byte >> 5) == 0x6) {
                extra = 1;
                cp = byte & 0x1F;
            } else if ((byte >> 4) == 0xE) {
                extra = 2;
                cp = byte & 0x0F;
            } else if ((byte >> 3) == 0x1E) {
                extra = 3;
                cp = byte & 0x07;
            } else {
                out.push_back(0xFFFD);
                ++i;
                continue;
            }
        }
        // All continuation bytes must lie inside the text before any is read. Each adds six bits:
        // C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = U+00E9.
        bool ok = i + extra < text.size();
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Only the lead byte is skipped, so a valid character after a broken sequence survives: E2
        // 82 41 gives U+FFFD, U+FFFD, 'A'.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

}  // namespace

Label* Label::create() {
    auto* label = new Label();
    if (!label->init()) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text,
                               TextHAlignment hAlignment, int maxLineWidth) {
    Label* label = create();
    if (!label)
        return nullptr;
    // These two are set as plain fields because the setters below redo the layout anyway. A font
    // that fails to load does not stop the creation.
    label->_hAlignment = hAlignment;
    label->_maxLineWidth = static_cast<float>(std::max(0, maxLineWidth));
    label->setBMFontFilePath(fntFile);
    label->setString(text);
    return label;
}

bool Label::init() {
    if (!Node::init())
        return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

Label::~Label() {
    if (_font)
        _font->release();
}

bool Label::setBMFontFilePath(const std::string& fntFile) {
    _fontFile = fntFile;
    BMFontConfiguration* font = BMFontConfiguration::getOrLoad(fntFile);
    // The new font is retained before the old one is released: they may be the same object, and
    // releasing first could destroy it. A failed load still drops the old font and empties the
    // layout.
    if (font)
        font->retain();
    if (_font)
        _font->release();
    _font = font;
    updateLayout();
    return font != nullptr;
}

void Label::setString(const std::string& text) {
    // Equal text is skipped only while letters exist; an empty layout is worked out again.
    if (text == _text && !_letters.empty())
        return;
    _text = text;
    updateLayout();
}

void Label::setBMFontSize(float size) {
    _fontSize = std::max(0.0f, size);
    updateLayout();
}

float Label::getBMFontSize() const {
    if (_fontSize > 0)
        return _fontSize;
    return _font ? static_cast<float>(_font->getFontSize()) : 0;
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    _hAlignment = h;
    _vAlignment = v;
    updateLayout();
}

void Label::setHorizontalAlignment(TextHAlignment h) {
    _hAlignment = h;
    updateLayout();
}

void Label::setVerticalAlignment(TextVAlignment v) {
    _vAlignment = v;
    updateLayout();
}

void Label::setMaxLineWidth(float width) {
    _maxLineWidth = std::max(0.0f, width);
    updateLayout();
}

void Label::setDimensions(float width, float height) {
    _dimensions = Size(std::max(0.0f, width), std::max(0.0f, height));
    updateLayout();
}

void Label::updateLayout() {
    _letters.clear();
    _lineCount = 0;
    if (!_font) {
        setContentSize(_dimensions);
        return;
    }
    // Example: size 48 with a native size of 32 and a content scale of 2 gives 48 / 32 / 2 = 0.75
    // design units per font pixel.
    float contentScale = Director::getInstance()->getContentScaleFactor();
    if (contentScale <= 0)
        contentScale = 1;
    float native = static_cast<float>(std::max(1, _font->getFontSize()));
    // Font pixels to design units.
    float scale = (_fontSize > 0 ? _fontSize / native : 1.0f) / contentScale;

    auto advanceOf = [&](char32_t ch) {
        const BMFontGlyph* g = _font->glyph(ch);
        return g ? g->xAdvance : 0;
    };
    // Kerning applies between neighbours only, so the first character of a run has none. A
    // character without a glyph adds no advance.
    auto widthOf = [&](const std::u32string& run) {
        int width = 0;
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (i > 0)
                width += _font->kerning(run[i - 1], run[i]);
            width += advanceOf(run[i]);
        }
        return width;
    };

    // Break into lines: explicit newlines, then greedy wrapping at spaces.
    float wrapWidth = _maxLineWidth > 0 ? _maxLineWidth : _dimensions.width;
    std::vector<std::u32string> lines;
    std::u32string all = decodeUtf8(_text);
    std::size_t start = 0;
    // The <= lets the end of the text open a last, empty line: "a\n" makes two lines and an empty
    // text makes one.
    while (start <= all.size()) {
        std::size_t end = all.find(U'\n', start);
        if (end == std::u32string::npos)
            end = all.size();
        std::u32string paragraph = all.substr(start, end - start);
        if (wrapWidth <= 0) {
            lines.push_back(paragraph);
        } else {
            // The limit is taken back to font pixels to compare with widthOf(): 300 units at scale
            // 0.75 allow 400 pixels.
            float limit = wrapWidth / scale;
            std::u32string current;
            std::size_t pos = 0;
            while (pos <= paragraph.size()) {
                std::size_t space = paragraph.find(U' ', pos);
                if (space == std::u32string::npos)
                    space = paragraph.size();
                std::u32string word = paragraph.substr(pos, space - pos);
                std::u32string candidate = current.empty() ? word : current + U' ' + word;
                // With a limit of 100, words of 40 and a space of 10, two words take 90 and fit,
                // while a third would take 140 and starts a new line. A word wider than the limit
                // is not split; it gets a line of its own.
                if (!current.empty() && static_cast<float>(widthOf(candidate)) > limit) {
                    lines.push_back(current);
                    current = word;
                } else {
                    current = candidate;
                }
                pos = space + 1;
            }
            lines.push_back(current);
        }
        start = end + 1;
    }

    int textWidth = 0;
    std::vector<int> lineWidths;
    for (const auto& line : lines) {
        lineWidths.push_back(widthOf(line));
        textWidth = std::max(textWidth, lineWidths.back());
    }
    _lineCount = static_cast<int>(lines.size());
    float lineHeight = static_cast<float>(_font->getLineHeight()) * scale;
    float textHeight = lineHeight * static_cast<float>(_lineCount);
    Size size(_dimensions.width > 0 ? _dimensions.width : static_cast<float>(textWidth) * scale,
              _dimensions.height > 0 ? _dimensions.height : textHeight);
    // The first line hangs from `top`, with y up. For a box of 100 and text of 40, TOP gives 100,
    // CENTER gives 70 (the text spans 70 to 30) and BOTTOM gives 40.
    float top = size.height;
    if (_vAlignment == TextVAlignment::CENTER)
        top = (size.height + textHeight) / 2;
    if (_vAlignment == TextVAlignment::BOTTOM)
        top = textHeight;

    for (std::size_t li = 0; li < lines.size(); ++li) {
        const std::u32string& line = lines[li];
        float lineW = static_cast<float>(lineWidths[li]) * scale;
        float left = 0;
        if (_hAlignment == TextHAlignment::CENTER)
            left = (size.width - lineW) / 2;
        if (_hAlignment == TextHAlignment::RIGHT)
            left = size.width - lineW;
        float lineTop = top - lineHeight * static_cast<float>(li);
        // The pen must advance just as widthOf() counts, or centred and right-aligned lines would
        // be off.
        int pen = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0)
                pen += _font->kerning(line[i - 1], line[i]);
            const BMFontGlyph* g = _font->glyph(line[i]);
            if (!g)
                continue;
            // A glyph with an empty picture, such as a space, makes no letter but still moves the
            // pen.
            if (g->rect.size.width > 0 && g->rect.size.height > 0) {
                Letter letter;
                letter.ch = line[i];
                letter.source = g->rect;
                float x = left + static_cast<float>(pen + g->xOffset) * scale;
                // The glyph's offset runs down from the line top, so it is subtracted. With line
                // top 100, offset 4, height 20 and scale 0.5, yTop is 98 and the rectangle starts
                // at y 88.
                float yTop = lineTop - static_cast<float>(g->yOffset) * scale;
                float h = g->rect.size.height * scale;
                letter.rect = Rect(x, yTop - h, g->rect.size.width * scale, h);
                _letters.push_back(letter);
            }
            pen += g->xAdvance;
        }
    }
    setContentSize(size);
}

void Label::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    if (!_font || !renderer || _letters.empty())
        return;
    Texture2D* texture = _font->getTexture();
    // Source rectangles are in pixels; dividing by the page size gives texture coordinates, and
    // the minimum of 1 prevents a division by zero.
    auto texW = static_cast<float>(std::max(1, texture->getPixelsWide()));
    auto texH = static_cast<float>(std::max(1, texture->getPixelsHigh()));
    Color4B color(getDisplayedColor(), getDisplayedOpacity());
    for (const Letter& letter : _letters) {
        Rect uv(letter.source.origin.x / texW, letter.source.origin.y / texH,
                letter.source.size.width / texW, letter.source.size.height / texH);
        renderer->addQuad(this, texture, Renderer::makeQuad(nodeToWorld, letter.rect, color, uv));
    }
}

}  // namespace engine
