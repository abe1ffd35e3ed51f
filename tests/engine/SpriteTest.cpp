// Sprites on the headless software renderer: placement, tint and opacity, texel-exact
// sampling through scale, rotation and flips, and large pictures that must not overflow.
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

const Color4B kRed(255, 0, 0, 255);
const Color4B kGreen(0, 255, 0, 255);
const Color4B kBlue(0, 0, 255, 255);
const Color4B kWhite(255, 255, 255, 255);
const Color4B kBackground(0, 0, 0, 255);

// Four one-texel columns: red, green, blue, white from the left.
Image stripes() {
    const Color4B columns[4] = {kRed, kGreen, kBlue, kWhite};
    Image image = Image::blank(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, columns[x]);
    return image;
}

}  // namespace

TEST_F(DrawingTest, SpriteFromFileDrawsItsImageCentredOnItsPosition) {
    writePng("white.png", Image::blank(8, 8, kWhite));
    Sprite* sprite = Sprite::create("white.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(8, 8));
    sprite->setPosition(10, 10);
    scene->addChild(sprite);
    step();
    EXPECT_EQ(rgba(pixel(6, 6)), rgba(kWhite));
    EXPECT_EQ(rgba(pixel(13, 13)), rgba(kWhite));
    EXPECT_EQ(rgba(pixel(14, 10)), rgba(kBackground));
    EXPECT_EQ(rgba(pixel(10, 5)), rgba(kBackground));

    // Tint multiplies the picture; opacity blends it over what is below.
    sprite->setColor(Color3B(255, 128, 0));
    sprite->setOpacity(128);
    step();
    Color4B tinted = pixel(10, 10);
    EXPECT_NEAR(tinted.r, 128, 2);
    EXPECT_NEAR(tinted.g, 64, 2);
    EXPECT_EQ(tinted.b, 0);
}

TEST_F(DrawingTest, ScaledSpritesSampleEveryTexelEvenly) {
    writePng("stripes.png", stripes());
    // Scale 8 around (32,24): the 32x32 picture covers x 16..48 and y 8..40. Each case names
    // the colour of the four 8-pixel bands from left to right (or bottom to top when the
    // columns end up horizontal).
    const struct {
        const char* name;
        float rotation;
        bool flipX;
        bool horizontalBands;
        Color4B bands[4];
    } cases[] = {
        {"upright", 0, false, false, {kRed, kGreen, kBlue, kWhite}},
        {"flipped", 0, true, false, {kWhite, kBlue, kGreen, kRed}},
        {"half turn", 180, false, false, {kWhite, kBlue, kGreen, kRed}},
        {"quarter turn", 90, false, true, {kWhite, kBlue, kGreen, kRed}},
        {"three quarters", 270, false, true, {kRed, kGreen, kBlue, kWhite}},
    };
    for (const auto& c : cases) {
        scene->removeAllChildren();
        Sprite* sprite = Sprite::create("stripes.png");
        sprite->setScale(8);
        sprite->setRotation(c.rotation);
        sprite->setFlippedX(c.flipX);
        sprite->setPosition(32, 24);
        scene->addChild(sprite);
        step();
        for (int band = 0; band < 4; ++band) {
            // First and last pixel of the band, on a line through the middle.
            for (int offset : {0, 7}) {
                int along = band * 8 + offset;
                int x = c.horizontalBands ? 20 : 16 + along;
                int y = c.horizontalBands ? 8 + along : 30;
                EXPECT_EQ(rgba(pixel(x, y)), rgba(c.bands[band]))
                    << c.name << ", band " << band << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(rgba(pixel(15, 24)), rgba(kBackground)) << c.name;
        EXPECT_EQ(rgba(pixel(48, 24)), rgba(kBackground)) << c.name;
    }
}

TEST_F(DrawingTest, LargeTurnedSpriteOfALargeTextureDrawsWhole) {
    // Big triangles of a big texture overflow SDL's software rasteriser unless cut up.
    Image halves = Image::blank(1024, 1024);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            halves.setPixel(x, y, x < 512 ? kRed : kBlue);
    writePng("halves.png", halves);
    Sprite* sprite = Sprite::create("halves.png");
    sprite->setPosition(32, 24);
    sprite->setRotation(30);
    sprite->setScale(3);
    scene->addChild(sprite);
    step();
    std::set<std::string> seen;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            seen.insert(rgba(pixel(x, y)));
    EXPECT_EQ(seen, (std::set<std::string>{rgba(kRed), rgba(kBlue)}));
    // Turned clockwise, the red half lies up and to the left of the centre.
    EXPECT_EQ(rgba(pixel(22, 34)), rgba(kRed));
    EXPECT_EQ(rgba(pixel(42, 14)), rgba(kBlue));
}

TEST_F(DrawingTest, BrokenTransformsDrawNothingInsteadOfCrashing) {
    writePng("red.png", Image::blank(4, 4, kRed));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, 1e30f}) {
        for (bool turned : {false, true}) {
            scene->removeAllChildren();
            Sprite* sprite = Sprite::create("red.png");
            sprite->setPosition(32, 24);
            sprite->setScale(bad);
            if (turned)
                sprite->setRotation(30);
            scene->addChild(sprite);
            step();
        }
    }
    scene->removeAllChildren();
    step();
    EXPECT_EQ(rgba(pixel(32, 24)), rgba(kBackground));
}

TEST_F(DrawingTest, MissingOrNonPngImagesGiveAnEmptySpriteAndOneLine) {
    resources.write("fake.png", "GIF89a not really a picture");
    writePng("real.png", Image::blank(2, 2, kRed));
    for (const char* file : {"nowhere.png", "fake.png"}) {
        ::testing::internal::CaptureStderr();
        Sprite* sprite = Sprite::create(file);
        std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(sprite, nullptr) << file;
        EXPECT_EQ(sprite->getTexture(), nullptr) << file;
        EXPECT_NE(log.find(file), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        scene->addChild(sprite);
    }
    step();
    EXPECT_TRUE(renderer()->getRecords().empty());

    // Downloaded bytes are decoded as PNG or not at all, though SDL_image reads BMP too.
    std::string bmp = "BM";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bmp.push_back(static_cast<char>(v));
        bmp.push_back(static_cast<char>(v >> 8));
    };
    u32(58);
    u32(0);
    u32(54);  // file size, reserved, pixel offset
    u32(40);
    u32(1);
    u32(1);
    u16(1);
    u16(24);  // 1x1, 24 bits
    u32(0);
    u32(4);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    bmp += std::string("\x00\x00\xff\x00", 4);  // one red pixel, row padded to 4 bytes
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(TextureCache::getInstance()->addImageFromPngData(
                  std::vector<uint8_t>(bmp.begin(), bmp.end()), "download.png"),
              nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("download.png"), std::string::npos);

    // The cache keys by full path: another spelling of the same file shares the texture.
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* texture = cache->addImage("real.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache->addImage(resources / "real.png"), texture);
    EXPECT_EQ(cache->addImage("./real.png"), texture);
    EXPECT_EQ(cache->getTextureCount(), 1u);
}

TEST_F(DrawingTest, ASpriteCoversOnlyWhereItsPictureIsDrawn) {
    // 16 x 8: the left half transparent, the right half opaque.
    Image half = Image::blank(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x)
            half.setPixel(x, y, kWhite);
    writePng("half.png", half);
    Texture2D* texture = TextureCache::getInstance()->addImage("half.png");
    ASSERT_NE(texture, nullptr);
    struct Case {
        const char* what;
        Sprite* sprite;
        Vec2 drawn, empty;
    };
    Sprite* flipped = Sprite::createWithTexture(texture);
    flipped->setFlippedX(true);
    // The same picture stored turned: an 8 x 16 region whose top rows hold the right half.
    Image turned = Image::blank(8, 16);
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            turned.setPixel(x, y, kWhite);
    writePng("turned.png", turned);
    Texture2D* turnedTexture = TextureCache::getInstance()->addImage("turned.png");
    ASSERT_NE(turnedTexture, nullptr);
    const Case cases[] = {
        {"plain", Sprite::createWithTexture(texture), Vec2(12, 4), Vec2(4, 4)},
        {"flipped", flipped, Vec2(4, 4), Vec2(12, 4)},
        {"rotated", Sprite::createWithTexture(turnedTexture, Rect(0, 0, 16, 8), true), Vec2(12, 4),
         Vec2(4, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.sprite, nullptr);
        EXPECT_EQ(c.sprite->getContentSize(), Size(16, 8));
        EXPECT_TRUE(c.sprite->coversPoint(c.drawn));
        EXPECT_FALSE(c.sprite->coversPoint(c.empty));
        EXPECT_FALSE(c.sprite->coversPoint(Vec2(20, 4))) << "outside";
    }
}
