/*
 * Turns the text of a .fnt file into glyph, kerning and line tables, and keeps one configuration
 * per resolved path. A load resolves the path, looks in the map, parses line by line, then finds
 * the page image and fetches its texture through the texture cache. Only a font that passed all of
 * these steps enters the map, so a failed load is tried again on the next request. The map and
 * each configuration hold references of their own, on the font and on its texture.
 */
#include "engine/scene/BMFontConfiguration.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <sstream>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/storage/AssetKey.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

// Each pointer stored here carries one reference, taken in getOrLoad and given back in purgeCache.
std::map<std::string, BMFontConfiguration*>& cache() {
    static std::map<std::string, BMFontConfiguration*> fonts;
    return fonts;
}

constexpr int kMaxCodePoint = 0x10FFFF;
constexpr int kMaxMetric = 1 << 16;  // a sane bound for any pixel value in a font file

// One line of a .fnt file: its tag and key=value pairs (values may be quoted).
struct FntLine {
    std::string tag;
    std::map<std::string, std::string> fields;

    // Succeeds only when the whole value is one decimal integer within min and max, both
    // inclusive: "12" passes, while "12px", "1.5" and an empty value fail. On failure `out` keeps
    // what it had, so callers can preset a default for an optional field.
    bool integer(const char* key, int& out, int min = -kMaxMetric, int max = kMaxMetric) const {
        auto found = fields.find(key);
        if (found == fields.end())
            return false;
        const std::string& text = found->second;
        int value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || value < min ||
            value > max) {
            return false;
        }
        out = value;
        return true;
    }
};

// Splits in one pass with a shared index. For example, page id=0 file="my font.png" gives the tag
// "page" and the fields id and file, the latter keeping its space because quotes suspend the
// splitting. A blank line gives an empty tag, which parse ignores.
FntLine splitLine(const std::string& line) {
    FntLine result;
    std::size_t i = 0;
    auto skipSpaces = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
    };
    skipSpaces();
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        result.tag += line[i++];
    }
    while (true) {
        skipSpaces();
        if (i >= line.size())
            break;
        std::string key;
        while (i < line.size() && line[i] != '=' && line[i] != ' ' && line[i] != '\t')
            key += line[i++];
        std::string value;
        if (i < line.size() && line[i] == '=') {
            ++i;
            if (i < line.size() && line[i] == '"') {
                ++i;
                while (i < line.size() && line[i] != '"')
                    value += line[i++];
                // Steps over the closing quote; an unclosed value has already run to the end of
                // the line.
                if (i < line.size())
                    ++i;
            } else {
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                    value += line[i++];
                }
            }
        }
        // A key without '=' is stored with an empty value, and a repeated key keeps its last
        // value.
        result.fields[key] = value;
    }
    return result;
}

// Both code points fit in 32 bits, so no two pairs share a key and the order matters: (65, 86)
// becomes 65 * 2^32 + 86 = 279172874326, while (86, 65) gives another number.
uint64_t kerningKey(char32_t first, char32_t second) {
    return (static_cast<uint64_t>(first) << 32) | static_cast<uint64_t>(second);
}

}  // namespace

BMFontConfiguration* BMFontConfiguration::parse(const std::string& text,
                                                const std::string& sourceName) {
    auto* font = new BMFontConfiguration();
    bool sawCommon = false;
    std::istringstream lines(text);
    std::string raw;
    int lineNumber = 0;
    // Deletes the half-built font directly, which is sound only while nobody else holds it;
    // autorelease must therefore stay after the last check.
    auto fail = [&](const char* what) -> BMFontConfiguration* {
        logError("BMFont: '%s' line %d: %s", sourceName.c_str(), lineNumber, what);
        delete font;
        return nullptr;
    };
    while (std::getline(lines, raw)) {
        ++lineNumber;
        FntLine line = splitLine(raw);
        if (line.tag == "info") {
            int size = 0;
            // The size may be negative in the file and only its magnitude is kept: -32 is stored
            // as 32.
            if (line.integer("size", size))
                font->_fontSize = size < 0 ? -size : size;
        } else if (line.tag == "common") {
            if (!line.integer("lineHeight", font->_lineHeight, 0) ||
                !line.integer("base", font->_base)) {
                return fail("'common' needs lineHeight and base");
            }
            sawCommon = true;
        } else if (line.tag == "page") {
            int id = 0;
            // A missing file name stores an empty string here, which the check after the loop
            // rejects.
            if (line.integer("id", id) && id == 0)
                font->_pageFile = line.fields["file"];
        } else if (line.tag == "char") {
            int id = 0;
            int x = 0, y = 0, w = 0, h = 0, page = 0;
            BMFontGlyph glyph;
            if (!line.integer("id", id, 0, kMaxCodePoint) || !line.integer("x", x, 0) ||
                !line.integer("y", y, 0) || !line.integer("width", w, 0) ||
                !line.integer("height", h, 0) || !line.integer("xoffset", glyph.xOffset) ||
                !line.integer("yoffset", glyph.yOffset) ||
                !line.integer("xadvance", glyph.xAdvance)) {
                return fail(
                    "a 'char' entry lacks id, x, y, width, height, xoffset, yoffset or xadvance");
            }
            // A missing or unreadable page number counts as page 0. This test comes after the
            // required fields, so a malformed entry fails the whole font even when it belongs to
            // another page.
            if (line.integer("page", page) && page != 0)
                continue;  // one page fonts only
            glyph.rect = Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                              static_cast<float>(h));
            // A later entry for the same code point replaces the earlier one.
            font->_glyphs[static_cast<char32_t>(id)] = glyph;
        } else if (line.tag == "kerning") {
            int first = 0, second = 0, amount = 0;
            if (!line.integer("first", first, 0, kMaxCodePoint) ||
                !line.integer("second", second, 0, kMaxCodePoint) ||
                !line.integer("amount", amount)) {
                return fail("a 'kerning' entry lacks first, second or amount");
            }
            font->_kerning[kerningKey(static_cast<char32_t>(first),
                                      static_cast<char32_t>(second))] = amount;
        }
    }
    lineNumber = 0;
    if (!sawCommon)
        return fail("no 'common' line (is this a text-format .fnt file?)");
    if (font->_pageFile.empty())
        return fail("no 'page id=0' with a file");
    if (font->_glyphs.empty())
        return fail("no 'char' entries");
    // Without a usable info size the line height stands in, so labels that scale by this size
    // don't divide by zero unless the line height is 0 too.
    if (font->_fontSize == 0)
        font->_fontSize = font->_lineHeight;
    font->autorelease();
    return font;
}

BMFontConfiguration* BMFontConfiguration::getOrLoad(const std::string& fntFile) {
    FileUtils* files = FileUtils::getInstance();
    std::string fullPath = assetKeyFor(fntFile);
    if (fullPath.empty()) {
        logError("BMFont: font file '%s' not found", fntFile.c_str());
        return nullptr;
    }
    // A hit returns the map's pointer without adding a reference; a caller that keeps the font
    // beyond a purge must retain it.
    auto cached = cache().find(fullPath);
    if (cached != cache().end())
        return cached->second;

    BMFontConfiguration* font = parse(files->getStringFromFile(fullPath), fullPath);
    if (!font)
        return nullptr;
    std::string page = font->_pageFile;
    // A relative page name is tried beside the .fnt file first: fonts/title.fnt naming title.png
    // gives fonts/title.png. If no such file exists, the bare name goes to the texture cache,
    // which resolves it by its own lookup.
    if (!files->isAbsolutePath(page)) {
        std::string beside = (std::filesystem::path(fullPath).parent_path() / page).string();
        if (files->isFileExist(beside))
            page = beside;
    }
    font->_texture = TextureCache::getInstance()->addImage(page);
    if (!font->_texture) {
        logError("BMFont: '%s': page image '%s' cannot be loaded", fullPath.c_str(),
                 font->_pageFile.c_str());
        // parse() autoreleased it; the pool takes it back.
        return nullptr;
    }
    // With this reference the texture's count stays above one, so removeUnusedTextures leaves it
    // alone while the font lives.
    font->_texture->retain();
    font->retain();  // the cache's own reference
    cache().emplace(fullPath, font);
    return font;
}

void BMFontConfiguration::purgeCache() {
    // Fonts retained elsewhere outlive the purge, but the next getOrLoad parses the file again
    // into a separate object.
    for (auto& [path, font] : cache())
        font->release();
    cache().clear();
}

// The texture is still null for a font that came from parse alone or whose page failed to load.
BMFontConfiguration::~BMFontConfiguration() {
    if (_texture)
        _texture->release();
}

const BMFontGlyph* BMFontConfiguration::glyph(char32_t ch) const {
    auto found = _glyphs.find(ch);
    return found == _glyphs.end() ? nullptr : &found->second;
}

// A pair not listed in the file needs no adjustment, so it yields 0.
int BMFontConfiguration::kerning(char32_t first, char32_t second) const {
    auto found = _kerning.find(kerningKey(first, second));
    return found == _kerning.end() ? 0 : found->second;
}

}  // namespace engine
