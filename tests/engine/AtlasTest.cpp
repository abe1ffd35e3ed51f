// Texture atlases: frames parsed from property lists, rotated and trimmed frames drawn upright
// in their untrimmed place, and bad atlases refused without a crash.
#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

using namespace engine;

namespace {

const Color4B kRed(255, 0, 0, 255);
const Color4B kBlue(0, 0, 255, 255);
const Color4B kGreen(0, 255, 0, 255);
const Color4B kBackground(0, 0, 0, 255);

// A 16x8 sheet: "plain" is a green 4x4 square at (0,0); "turned" is a 4x2 picture (left half
// red, right half blue) stored turned clockwise as a 2x4 block at (8,0), red on top.
Image sheetImage() {
    Image sheet = Image::blank(16, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            sheet.setPixel(x, y, kGreen);
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 10; ++x)
            sheet.setPixel(x, y, y < 2 ? kRed : kBlue);
    return sheet;
}

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
           "</dict></plist>\n";
}

// The same two frames in the key sets of format 2 and format 3. "turned" is trimmed out of a
// 6x4 source, its centre one pixel right of and one pixel below the source's centre.
std::string atlasFormat2() {
    return plist(
        "<key>frames</key><dict>"
        "<key>plain.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string>"
        "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
        "<key>sourceSize</key><string>{4,4}</string></dict>"
        "<key>turned.png</key><dict><key>frame</key><string>{{8,0},{4,2}}</string>"
        "<key>offset</key><string>{1,-1}</string><key>rotated</key><true/>"
        "<key>sourceSize</key><string>{6,4}</string></dict>"
        "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
        "<key>textureFileName</key><string>sheet.png</string></dict>");
}

std::string atlasFormat3() {
    return plist(
        "<key>frames</key><dict>"
        "<key>plain.png</key><dict><key>textureRect</key><string>{{0,0},{4,4}}</string>"
        "<key>spriteOffset</key><string>{0,0}</string><key>textureRotated</key><false/>"
        "<key>spriteSourceSize</key><string>{4,4}</string></dict>"
        "<key>turned.png</key><dict><key>textureRect</key><string>{{8,0},{4,2}}</string>"
        "<key>spriteOffset</key><string>{1,-1}</string><key>textureRotated</key><true/>"
        "<key>spriteSourceSize</key><string>{6,4}</string></dict>"
        "</dict><key>metadata</key><dict><key>format</key><integer>3</integer>"
        "<key>textureFileName</key><string>sheet.png</string></dict>");
}

class AtlasTest : public DrawingTest, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(AtlasTest, RotatedTrimmedFrameDrawsUprightInItsSourcePlace) {
    writePng("atlas/sheet.png", sheetImage());
    resources.write("atlas/sheet.plist", GetParam() == 2 ? atlasFormat2() : atlasFormat3());
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    ASSERT_TRUE(frames->addSpriteFramesWithFile("atlas/sheet.plist"));

    SpriteFrame* turned = frames->getSpriteFrameByName("turned.png");
    ASSERT_NE(turned, nullptr);
    EXPECT_TRUE(turned->isRotated());
    EXPECT_EQ(turned->getRectInPixels(), Rect(8, 0, 4, 2));
    EXPECT_EQ(turned->getOffsetInPixels(), Vec2(1, -1));
    EXPECT_EQ(turned->getOriginalSizeInPixels(), Size(6, 4));
    EXPECT_EQ(turned->getTexture(),
              TextureCache::getInstance()->getTextureForKey("atlas/sheet.png"));

    // Source 6x4 scaled by 4 around (32,24): x 20..44, y 16..32. The 4x2 picture sits at local
    // x 2..6, y 0..2, so red covers x 28..36 and blue x 36..44, both at y 16..24.
    Sprite* sprite = Sprite::createWithSpriteFrameName("turned.png");
    EXPECT_EQ(sprite->getContentSize(), Size(6, 4));
    sprite->setScale(4);
    sprite->setPosition(32, 24);
    scene->addChild(sprite);
    step();
    EXPECT_EQ(rgba(pixel(30, 18)), rgba(kRed));
    EXPECT_EQ(rgba(pixel(34, 22)), rgba(kRed));
    EXPECT_EQ(rgba(pixel(38, 18)), rgba(kBlue));
    EXPECT_EQ(rgba(pixel(42, 22)), rgba(kBlue));
    EXPECT_EQ(rgba(pixel(24, 20)), rgba(kBackground));  // trimmed margin on the left
    EXPECT_EQ(rgba(pixel(32, 28)), rgba(kBackground));  // and on top

    // Flipping mirrors the picture and its trim offset inside the same source box.
    sprite->setFlippedX(true);
    step();
    EXPECT_EQ(rgba(pixel(22, 20)), rgba(kBlue));
    EXPECT_EQ(rgba(pixel(34, 20)), rgba(kRed));
    EXPECT_EQ(rgba(pixel(38, 20)), rgba(kBackground));

    sprite->setSpriteFrame("plain.png");
    sprite->setFlippedX(false);
    EXPECT_EQ(sprite->getContentSize(), Size(4, 4));
    step();
    EXPECT_EQ(rgba(pixel(25, 17)), rgba(kGreen));  // 16x16 around (32,24)
    EXPECT_EQ(rgba(pixel(39, 31)), rgba(kGreen));
    EXPECT_EQ(rgba(pixel(41, 24)), rgba(kBackground));
}

INSTANTIATE_TEST_SUITE_P(Formats, AtlasTest, ::testing::Values(2, 3));

TEST_F(DrawingTest, AtlasFramesAreRemovedByFileWhileSpritesKeepTheirs) {
    writePng("sheet.png", sheetImage());
    resources.write("sheet.plist", atlasFormat2());
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    ASSERT_TRUE(frames->addSpriteFramesWithFile("sheet.plist"));
    EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded("sheet.plist"));
    Sprite* sprite = Sprite::createWithSpriteFrameName("plain.png");
    sprite->setPosition(10, 10);
    scene->addChild(sprite);

    frames->removeSpriteFramesFromFile("sheet.plist");
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded("sheet.plist"));
    EXPECT_EQ(frames->getSpriteFrameByName("plain.png"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("turned.png"), nullptr);
    step();
    EXPECT_EQ(rgba(pixel(10, 10)), rgba(kGreen));

    // The sheet stays while the sprite uses it, and goes once nothing does.
    TextureCache* textures = TextureCache::getInstance();
    textures->removeUnusedTextures();
    EXPECT_NE(textures->getTextureForKey("sheet.png"), nullptr);
    sprite->removeFromParent();
    textures->removeUnusedTextures();
    EXPECT_EQ(textures->getTextureForKey("sheet.png"), nullptr);
}

TEST_F(DrawingTest, BadAtlasesAreRefusedWithALineNamingThem) {
    writePng("sheet.png", sheetImage());
    const struct {
        const char* file;
        std::string content;  // empty: the file is not written
        const char* logged;
    } cases[] = {
        {"missing.plist", "", "missing.plist"},
        {"broken.plist", "<plist><dict><key>frames</key><dict>", "broken.plist"},
        {"noframes.plist", plist("<key>frames</key><string>x</string>"), "'frames'"},
        {"nosheet.plist",
         plist("<key>frames</key><dict/><key>metadata</key><dict><key>textureFileName</key>"
               "<string>gone.png</string></dict>"),
         "gone.png"},
    };
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    for (const auto& bad : cases) {
        if (!bad.content.empty())
            resources.write(bad.file, bad.content);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(frames->addSpriteFramesWithFile(bad.file)) << bad.file;
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(bad.logged), std::string::npos) << bad.file << ": " << log;
    }

    // A frame whose rectangle is unreadable is skipped; the rest of the atlas loads.
    resources.write("partial.plist",
                    plist("<key>frames</key><dict>"
                          "<key>bad.png</key><dict><key>frame</key><string>{{0,0}}</string></dict>"
                          "<key>good.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string>"
                          "</dict></dict><key>metadata</key><dict><key>textureFileName</key>"
                          "<string>sheet.png</string></dict>"));
    EXPECT_TRUE(frames->addSpriteFramesWithFile("partial.plist"));
    EXPECT_EQ(frames->getSpriteFrameByName("bad.png"), nullptr);
    EXPECT_NE(frames->getSpriteFrameByName("good.png"), nullptr);

    // Rectangles that are not four finite numbers, or have negative sizes, are skipped too;
    // rectangles beyond the sheet draw what lies inside it.
    std::string entries;
    const char* rects[] = {"",
                           "{",
                           "{{1,2},{3,4}",
                           "{{nan,0},{4,4}}",
                           "{{0,0},{-4,4}}",
                           "{{a,b},{c,d}}",
                           "{{0,0},{4,4}}}}}",
                           "{{0,0},{1e39,4}}"};
    for (std::size_t i = 0; i < std::size(rects); ++i) {
        entries += "<key>odd" + std::to_string(i) + "</key><dict><key>frame</key><string>" +
                   rects[i] + "</string></dict>";
    }
    entries +=
        "<key>huge</key><dict><key>frame</key><string>{{-100,-100},{100000,100000}}"
        "</string></dict>";
    resources.write("odd.plist", plist("<key>frames</key><dict>" + entries +
                                       "</dict><key>metadata</key><dict><key>textureFileName"
                                       "</key><string>sheet.png</string></dict>"));
    EXPECT_TRUE(frames->addSpriteFramesWithFile("odd.plist"));
    for (std::size_t i = 0; i < std::size(rects); ++i) {
        SpriteFrame* frame = frames->getSpriteFrameByName("odd" + std::to_string(i));
        // Braces only group: four finite numbers make a rectangle, balanced or not.
        const std::string rect = rects[i];
        const bool readable = rect == "{{1,2},{3,4}" || rect == "{{0,0},{4,4}}}}}";
        EXPECT_EQ(frame != nullptr, readable) << rect;
    }
    Sprite* huge = Sprite::createWithSpriteFrameName("huge");
    huge->setScale(0.001f);
    huge->setPosition(32, 24);
    scene->addChild(huge);
    step();
    huge->removeFromParent();

    // A sprite of an unknown frame exists, logs the name and draws nothing.
    ::testing::internal::CaptureStderr();
    Sprite* sprite = Sprite::createWithSpriteFrameName("nowhere.png");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("nowhere.png"), std::string::npos);
    ASSERT_NE(sprite, nullptr);
    scene->addChild(sprite);
    step();
    EXPECT_TRUE(renderer()->getRecords().empty());
}

TEST_F(DrawingTest, AtlasesLoadAheadOffTheMainThread) {
    writePng("sheet.png", sheetImage());
    resources.write("sheet.plist", atlasFormat2());
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    std::vector<bool> done;
    frames->addSpriteFramesWithFileAsync("sheet.plist", [&done](bool ok) { done.push_back(ok); });
    // The atlas is read at once, its frames arrive with the sheet a frame later.
    EXPECT_TRUE(done.empty());
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded("sheet.plist"));
    step();
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_NE(frames->getSpriteFrameByName("plain.png"), nullptr);
    // Loaded already, or not there at all: answered inside the call.
    ::testing::internal::CaptureStderr();
    frames->addSpriteFramesWithFileAsync("sheet.plist", [&done](bool ok) { done.push_back(ok); });
    frames->addSpriteFramesWithFileAsync("missing.plist", [&done](bool ok) { done.push_back(ok); });
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("missing.plist"), std::string::npos);
    EXPECT_EQ(done, (std::vector<bool>{true, true, false}));

    // A prefetched sheet is a cached texture by the next frame, without frames of its own.
    frames->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
    frames->prefetchSheetImage("sheet.plist");
    step();
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded("sheet.plist"));
    EXPECT_NE(engine::TextureCache::getInstance()->getTextureForKey("sheet.png"), nullptr);
}
