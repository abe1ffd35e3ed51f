// fontgen --font FILE.otf --size PX --design-size N [--outline PX] [--color RRGGBB]
//         [--outline-color RRGGBB] [--chars TEXT] --out NAME.fnt
//
// Renders every character of TEXT (UTF-8; default: printable ASCII) with SDL2_ttf (default:
// white with a dark outline), packs the glyphs into NAME.png and writes the AngelCode text
// format. White glyphs let labels tint them; a coloured font suits labels the game never
// tints. "info size" is the design size, the same for every
// resolution class, while the glyph pixels are rendered at --size: a label then has the same
// design size whatever class's font it loads.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Image.h"
#include "SheetPacker.h"

namespace fs = std::filesystem;
using namespace levelbuilder;

namespace {

// Returns the exit code, so main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "fontgen: %s\n", message.c_str());
    return 1;
}

// The lead byte's top bits give the sequence length. A byte that cannot lead, or a sequence cut
// off by the end of the string, is skipped one byte at a time. Example: C3 A9 has length 2; C3 &
// 1F is 3, and (3 << 6) | 29 gives U+00E9.
std::vector<char32_t> decodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The inverse of decodeUtf8, needed because the renderer takes text and not a code point. U+20AC
// falls in the three-byte range and becomes E2 82 AC.
std::string encodeUtf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Copies an SDL surface (any format) into an RGBA image.
Image toImage(SDL_Surface* surface) {
    // On a little-endian machine this format lies in memory as R, G, B, A, the byte order Image
    // uses. The caller keeps ownership of the surface passed in; the converted copy is freed here.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
    Image img(rgba->w, rgba->h);
    for (int y = 0; y < rgba->h; ++y) {
        // Rows are copied singly because pitch may include padding beyond width * 4.
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
        std::copy(row, row + rgba->w * 4, img.at(0, y));
    }
    SDL_FreeSurface(rgba);
    return img;
}

// Source-over of `top` (straight alpha) onto `base` at (dx, dy).
void blendOver(Image& base, const Image& top, int dx, int dy) {
    for (int y = 0; y < top.height; ++y)
        for (int x = 0; x < top.width; ++x) {
            int bx = x + dx, by = y + dy;
            // Pixels of top that fall outside base are dropped, so the offset may be negative or
            // push top past an edge.
            if (bx < 0 || by < 0 || bx >= base.width || by >= base.height)
                continue;
            const std::uint8_t* s = top.at(x, y);
            std::uint8_t* d = base.at(bx, by);
            float sa = s[3] / 255.0f, da = d[3] / 255.0f;
            // Colours are weighted by alpha and then divided by the combined alpha, which returns
            // them to straight alpha. Half-opaque over opaque gives 0.5 + 1 * 0.5 = 1. Where both
            // are fully transparent the division is skipped and the colour becomes 0.
            float oa = sa + da * (1 - sa);
            for (int k = 0; k < 3; ++k)
                d[k] =
                    oa > 0 ? static_cast<std::uint8_t>((s[k] * sa + d[k] * da * (1 - sa)) / oa) : 0;
            d[3] = static_cast<std::uint8_t>(oa * 255.0f + 0.5f);
        }
}

// The length and digit test comes first, so stoul cannot throw or overflow. For "3a4a9f" the
// shifts and the narrowing to eight bits leave 3A, 4A and 9F. The colour is opaque, and out is
// unchanged on failure.
bool parseColor(const std::string& hex, SDL_Color& out) {
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long v = std::stoul(hex, nullptr, 16);
    out = SDL_Color{static_cast<Uint8>(v >> 16), static_cast<Uint8>(v >> 8), static_cast<Uint8>(v),
                    255};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fontFile, out, chars, fillHex = "ffffff", rimHex = "281e46";
    int size = 0, designSize = 0, outline = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i past the value it returns. A missing value yields an empty string, which atoi
        // turns into 0.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--font")
            fontFile = next();
        else if (a == "--size")
            size = std::atoi(next().c_str());
        else if (a == "--design-size")
            designSize = std::atoi(next().c_str());
        else if (a == "--outline")
            outline = std::atoi(next().c_str());
        else if (a == "--chars")
            chars = next();
        else if (a == "--color")
            fillHex = next();
        else if (a == "--outline-color")
            rimHex = next();
        else if (a == "--out")
            out = next();
        else
            return fail("unknown option '" + a + "'");
    }
    // atoi gives 0 for text that is not a number, so the lower bounds also catch malformed sizes.
    if (fontFile.empty() || out.empty() || size < 4 || size > 512 || designSize < 1)
        return fail(
            "usage: fontgen --font FILE --size PX --design-size N [--outline PX] "
            "[--color RRGGBB] [--outline-color RRGGBB] [--chars TEXT] --out NAME.fnt");
    if (chars.empty())
        for (char c = 32; c < 127; ++c)
            chars += c;
    std::vector<char32_t> codepoints = decodeUtf8(chars);

    if (TTF_Init() != 0)
        return fail(std::string("cannot start SDL2_ttf: ") + TTF_GetError());
    TTF_Font* fill = TTF_OpenFont(fontFile.c_str(), size);
    // The outline width belongs to the font handle, so the same file is opened twice: one handle
    // draws the plain fill, the other the rim.
    TTF_Font* rim = TTF_OpenFont(fontFile.c_str(), size);
    if (!fill || !rim)
        return fail("cannot open font '" + fontFile + "': " + TTF_GetError());
    TTF_SetFontOutline(rim, outline);

    SDL_Color fillColor{}, rimColor{};
    if (!parseColor(fillHex, fillColor) || !parseColor(rimHex, rimColor))
        return fail("colours are six hex digits, e.g. --color 3a4a9f");
    std::vector<Image> glyphs;
    std::vector<std::string> names;
    std::vector<int> advances;
    std::vector<char32_t> kept;
    for (char32_t cp : codepoints) {
        // A character the font lacks is skipped with a warning instead of ending the run. Space is
        // exempt from the test. Skipping happens before any of the four vectors grows, so glyphs,
        // names, advances and kept share one index.
        if (cp != U' ' && !TTF_GlyphIsProvided32(fill, cp)) {
            std::fprintf(stderr, "fontgen: warning: '%s' has no glyph U+%04X; skipped\n",
                         fontFile.c_str(), static_cast<unsigned>(cp));
            continue;
        }
        const std::string text = encodeUtf8(cp);
        SDL_Surface* f = TTF_RenderUTF8_Blended(fill, text.c_str(), fillColor);
        if (!f)
            return fail("cannot render U+" + std::to_string(cp) + ": " + TTF_GetError());
        Image fillImg = toImage(f);
        Image glyph;
        if (outline > 0) {
            SDL_Surface* r = TTF_RenderUTF8_Blended(rim, text.c_str(), rimColor);
            glyph = toImage(r);
            SDL_FreeSurface(r);
            // An outlined rendering is larger by the outline width on each side, so the fill is
            // shifted by that width in both directions to sit centred on its rim.
            blendOver(glyph, fillImg, outline, outline);
        } else {
            glyph = fillImg;
        }
        // The advance is taken from the fill surface, without the rim. With a fill 20 wide and an
        // outline of 3, the glyph image is 26 wide but the pen moves 20, so neighbouring rims
        // overlap instead of spreading the text.
        advances.push_back(f->w);
        SDL_FreeSurface(f);
        glyphs.push_back(std::move(glyph));
        names.push_back(std::to_string(static_cast<unsigned>(cp)));
        kept.push_back(cp);
    }
    // Pointers are collected after the last push_back, since growth of glyphs would move the
    // images and leave earlier pointers dangling.
    std::vector<const Image*> pointers;
    for (const Image& g : glyphs)
        pointers.push_back(&g);
    const Sheet sheet = packSheet(names, pointers);

    // The page sits beside the .fnt under the same stem: "ui.fnt" gives "ui.png". The page line
    // below stores just the file name, so the two files must stay in one folder.
    const fs::path page = fs::path(out).replace_extension(".png");
    std::string error;
    IMG_Init(IMG_INIT_PNG);
    if (!savePng(sheet.texture, page.string(), error))
        return fail(error);

    std::ofstream fnt(out, std::ios::trunc);
    const std::string face = TTF_FontFaceFamilyName(fill) ? TTF_FontFaceFamilyName(fill) : "font";
    fnt << "info face=\"" << face << "\" size=" << designSize
        << " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 "
           "spacing=2,2 outline="
        << outline << "\n";
    // The base moves down by the outline because the glyph images begin that many pixels above the
    // fill. An ascent of 30 with an outline of 3 gives 33.
    fnt << "common lineHeight=" << TTF_FontLineSkip(fill) + outline
        << " base=" << TTF_FontAscent(fill) + outline << " scaleW=" << sheet.texture.width
        << " scaleH=" << sheet.texture.height << " pages=1 packed=0\n";
    fnt << "page id=0 file=\"" << page.filename().string() << "\"\n";
    fnt << "chars count=" << kept.size() << "\n";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Pairs the packed frame with its code point and advance by index, which relies on
        // packSheet returning frames in the order the images were passed.
        const SheetFrame& g = sheet.frames[i];
        fnt << "char id=" << static_cast<unsigned>(kept[i]) << " x=" << g.x << " y=" << g.y
            << " width=" << g.w << " height=" << g.h
            << " xoffset=0 yoffset=0 xadvance=" << advances[i] << " page=0 chnl=15\n";
    }
    // Stream errors stick, so one test here covers a failed open and the writes that have already
    // reported failure.
    if (!fnt)
        return fail("cannot write '" + out + "'");
    TTF_CloseFont(fill);
    TTF_CloseFont(rim);
    TTF_Quit();
    IMG_Quit();
    return 0;
}
