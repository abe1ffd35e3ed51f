// Bitmap-font labels: .fnt parsing with kerning, line layout, alignment, wrapping, font size,
// tint, and fonts that are missing or malformed.
#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "engine/scene/BMFontConfiguration.h"
#include "engine/scene/Label.h"

using namespace engine;

namespace {

// 'A' and 'V' are 4x6 glyphs advancing 5 with a 1-pixel top margin; space advances 3; "AV"
// and "VA" kern by -1. Lines are 8 high.
const char* kFont =
    "info face=\"Test\" size=8 bold=0 italic=0 charset=\"\" unicode=1\n"
    "common lineHeight=8 base=7 scaleW=16 scaleH=8 pages=1 packed=0\n"
    "page id=0 file=\"test.png\"\n"
    "chars count=3\n"
    "char id=65 x=0 y=0 width=4 height=6 xoffset=0 yoffset=1 xadvance=5 page=0 chnl=15\n"
    "char id=86 x=4 y=0 width=4 height=6 xoffset=0 yoffset=1 xadvance=5 page=0 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=3 page=0 chnl=15\n"
    "kernings count=2\n"
    "kerning first=65 second=86 amount=-1\n"
    "kerning first=86 second=65 amount=-1\n";

class LabelTest : public DrawingTest {
  protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // The page line says only "test.png", so the picture has to sit in the same folder as the
        // .fnt. Its 16x8 size matches scaleW and scaleH.
        writePng("fonts/test.png", Image::blank(16, 8, Color4B(255, 255, 255, 255)));
        resources.write("fonts/test.fnt", kFont);
    }

    // Gives the left edges in string order. Spaces and characters the font lacks have no letter,
    // so the result can be shorter than the string.
    static std::vector<float> letterLefts(const Label* label) {
        std::vector<float> lefts;
        for (const Label::Letter& letter : label->getLetters())
            lefts.push_back(letter.rect.getMinX());
        return lefts;
    }
};

}  // namespace

TEST_F(LabelTest, FontFileIsParsedWithGlyphsAndKerning) {
    BMFontConfiguration* font = BMFontConfiguration::getOrLoad("fonts/test.fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getLineHeight(), 8);
    EXPECT_EQ(font->getBase(), 7);
    EXPECT_EQ(font->getFontSize(), 8);
    EXPECT_EQ(font->glyphCount(), 3u);
    ASSERT_NE(font->glyph(U'V'), nullptr);
    EXPECT_EQ(font->glyph(U'V')->rect, Rect(4, 0, 4, 6));
    EXPECT_EQ(font->glyph(U'V')->xAdvance, 5);
    EXPECT_EQ(font->kerning(U'A', U'V'), -1);
    EXPECT_EQ(font->kerning(U'V', U'V'), 0);
    EXPECT_EQ(font->glyph(U'Z'), nullptr);
    EXPECT_NE(font->getTexture(), nullptr);
    // A differently spelled path to the same file must give back the very object loaded before, so
    // the pointers are compared, not the contents.
    EXPECT_EQ(BMFontConfiguration::getOrLoad("fonts/./test.fnt"), font);
}

TEST_F(LabelTest, KnownStringIsLaidOutWithKerning) {
    Label* label = Label::createWithBMFont("fonts/test.fnt", "AVA");
    // A at 0, then V pulled in by the kerning to 5 - 1, then A at 9 - 1.
    EXPECT_EQ(letterLefts(label), (std::vector<float>{0, 4, 8}));
    // The width ends at the last letter's advance, not at its picture: 8 + 5 = 13, where the glyph
    // itself stops at 12.
    EXPECT_EQ(label->getContentSize(), Size(13, 8));
    // Glyph tops sit one pixel under the line's top.
    EXPECT_EQ(label->getLetters()[1].rect, Rect(4, 1, 4, 6));
    // The source stays in the page picture's pixels, so it equals the glyph's rect from the font
    // file.
    EXPECT_EQ(label->getLetters()[1].source, Rect(4, 0, 4, 6));
    EXPECT_EQ(label->getStringNumLines(), 1);

    // Twice the font's size doubles everything.
    label->setBMFontSize(16);
    // The scale is the asked size over the font's own, 16 / 8 = 2.
    EXPECT_EQ(letterLefts(label), (std::vector<float>{0, 8, 16}));
    EXPECT_EQ(label->getContentSize(), Size(26, 16));

    // Characters the font lacks take no room; spaces advance without a quad.
    label->setBMFontSize(0);
    label->setString("A\xE2\x98\x83 A");  // a snowman the font does not have
    // A size of 0 means the font's own size again. The first A advances 5, the snowman 0 and the
    // space 3, which puts the second A at 8.
    EXPECT_EQ(letterLefts(label), (std::vector<float>{0, 8}));
}

TEST_F(LabelTest, LinesAlignAndWrap) {
    // The second line's A advances 5 in a block 13 wide, leaving 8 over: LEFT puts none of it
    // before the letter, CENTER half, RIGHT all.
    const struct {
        TextHAlignment alignment;
        float secondLineLeft;  // "A" under "AVA" (13 wide)
    } cases[] = {
        {TextHAlignment::LEFT, 0},
        {TextHAlignment::CENTER, 4},
        {TextHAlignment::RIGHT, 8},
    };
    for (const auto& c : cases) {
        Label* label = Label::createWithBMFont("fonts/test.fnt", "AVA\nA", c.alignment);
        ASSERT_EQ(label->getLetters().size(), 4u);
        EXPECT_EQ(label->getStringNumLines(), 2);
        EXPECT_EQ(label->getContentSize(), Size(13, 16));
        // Rectangles count up from the label's bottom. The first line fills 8 to 16, and its glyph
        // starts at 16 - 1 - 6 = 9; the second line's starts at 8 - 1 - 6 = 1.
        EXPECT_EQ(label->getLetters()[0].rect.getMinY(), 9);  // first line on top
        EXPECT_EQ(label->getLetters()[3].rect.getMinY(), 1);
        EXPECT_EQ(label->getLetters()[3].rect.getMinX(), c.secondLineLeft);
    }

    // Wrapping breaks at spaces once a line would pass the width.
    Label* wrapped =
        Label::createWithBMFont("fonts/test.fnt", "AV AV AVA", TextHAlignment::LEFT, 12);
    // One "AV" takes 4 + 5 = 9, and a second after a space would end at 21, past 12. The last word
    // is 13 wide by itself and still is not split.
    EXPECT_EQ(wrapped->getStringNumLines(), 3);
    EXPECT_EQ(letterLefts(wrapped), (std::vector<float>{0, 4, 0, 4, 0, 4, 8}));
    // A word longer than the width stays whole on its own line.
    wrapped->setMaxLineWidth(6);
    wrapped->setString("AVAVA");
    // The word is 4 * 4 + 5 = 21 wide against a limit of 6, with no space to break at.
    EXPECT_EQ(wrapped->getStringNumLines(), 1);
}

TEST_F(LabelTest, LabelDrawsItsLettersInOneBatchWithItsTint) {
    Label* label = Label::createWithBMFont("fonts/test.fnt", "AVAVA");
    label->setColor(Color3B(255, 0, 0));
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(10, 10);
    label->setScale(2);
    scene->addChild(label);
    step();
    EXPECT_EQ(renderer()->getQuadCount(), 5);
    EXPECT_EQ(renderer()->getDrawCallCount(), 1);
    // The label's bottom left is at (10,10) and everything doubles, so the glyph's 1 to 7 in
    // height becomes 12 to 24 on screen.
    EXPECT_EQ(rgba(pixel(11, 13)), "255,0,0,255");  // inside the first A (y 12..24)
    EXPECT_EQ(rgba(pixel(11, 11)), "0,0,0,255");    // below its glyph
}

TEST_F(LabelTest, BadFontsAreRefusedAndTheirLabelsDrawNothing) {
    const struct {
        const char* file;
        std::string content;
        const char* logged;
    } cases[] = {
        {"missing.fnt", "", "missing.fnt"},
        {"binary.fnt", std::string("BMF\x03\x01\x00\xff\xfe", 9), "binary.fnt"},
        {"nocommon.fnt",
         "page id=0 file=\"test.png\"\nchar id=65 x=0 y=0 width=4 height=6 "
         "xoffset=0 yoffset=1 xadvance=5\n",
         "common"},
        {"badchar.fnt",
         "common lineHeight=8 base=7\npage id=0 file=\"test.png\"\n"
         "char id=65 x=zero y=0 width=4 height=6 xoffset=0 yoffset=1 xadvance=5\n",
         "char"},
        {"nopage.fnt",
         "common lineHeight=8 base=7\npage id=0 file=\"gone.png\"\n"
         "char id=65 x=0 y=0 width=4 height=6 xoffset=0 yoffset=1 xadvance=5\n",
         "gone.png"},
    };
    for (const auto& bad : cases) {
        // Empty content means the file is never written, which is the missing-font case.
        if (!bad.content.empty())
            resources.write(std::string("fonts/") + bad.file, bad.content);
        ::testing::internal::CaptureStderr();
        Label* label = Label::createWithBMFont(std::string("fonts/") + bad.file, "AVA");
        std::string log = ::testing::internal::GetCapturedStderr();
        // A refused font still gives a label, only one without letters, so the caller gets no null
        // here.
        ASSERT_NE(label, nullptr) << bad.file;
        EXPECT_NE(log.find(bad.logged), std::string::npos) << bad.file << ": " << log;
        EXPECT_TRUE(label->getLetters().empty()) << bad.file;
        scene->addChild(label);
    }
    step();
    EXPECT_TRUE(renderer()->getRecords().empty());
}

TEST_F(LabelTest, EveryTruncationOfAFontLoadsOrIsRefusedCleanly) {
    const std::string text = kFont;
    int refused = 0;
    ::testing::internal::CaptureStderr();
    // The bound is inclusive, so the uncut text is parsed as well as the empty one.
    for (std::size_t length = 0; length <= text.size(); ++length) {
        RefPtr<BMFontConfiguration> font(
            BMFontConfiguration::parse(text.substr(0, length), "cut.fnt"));
        if (!font) {
            ++refused;
            continue;
        }
        for (char32_t ch : {U'A', U'V', U' '}) {
            const BMFontGlyph* glyph = font->glyph(ch);
            // A cut before a char line leaves that glyph out of an otherwise accepted font, so
            // null is a valid answer here.
            if (glyph) {
                EXPECT_GE(glyph->rect.size.width, 0);
            }
        }
    }
    ::testing::internal::GetCapturedStderr();
    // Without this the test would also pass for a parser that accepted every cut.
    EXPECT_GT(refused, 0);
}
