// The renderer's batching and recording as scenes use them, and frame captures to PNG.
#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "engine/core/ScreenshotCapture.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

using namespace engine;

namespace {

const Color4B kRed(255, 0, 0, 255);
const Color4B kBlue(0, 0, 255, 255);

class RendererTest : public DrawingTest {
  protected:
    void SetUp() override {
        DrawingTest::SetUp();
        writePng("a.png", Image::blank(4, 4, kRed));
        writePng("b.png", Image::blank(4, 4, kBlue));
    }
    Sprite* addSprite(const std::string& file, const std::string& name, float x, float y) {
        Sprite* sprite = Sprite::create(file);
        sprite->setName(name);
        sprite->setPosition(x, y);
        scene->addChild(sprite);
        return sprite;
    }
};

}  // namespace

TEST_F(RendererTest, ConsecutiveQuadsOfOneTextureShareADrawCall) {
    const struct {
        const char* files;  // one sprite per letter, in drawing order
        int drawCalls;
    } cases[] = {
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1},
        {"aabb", 2},
        {"abab", 4},
        {"aLaa", 3},  // a colour layer between breaks the batch
    };
    for (const auto& c : cases) {
        scene->removeAllChildren();
        std::string files = c.files;
        for (std::size_t i = 0; i < files.size(); ++i) {
            float x = static_cast<float>(i % 16) * 4 + 2;
            if (files[i] == 'L') {
                scene->addChild(LayerColor::create(Color4B(0, 255, 0, 128), 4, 4));
            } else {
                addSprite(std::string(1, files[i]) + ".png", "s" + std::to_string(i), x, 8);
            }
        }
        step();
        EXPECT_EQ(renderer()->getDrawCallCount(), c.drawCalls) << c.files;
        EXPECT_EQ(renderer()->getQuadCount(), static_cast<int>(files.size())) << c.files;
    }
}

TEST_F(RendererTest, RecordsListWhatWasDrawnInOrder) {
    Sprite* back = addSprite("a.png", "back", 10, 10);
    Sprite* front = addSprite("b.png", "front", 20, 10);
    front->setLocalZOrder(1);
    back->setLocalZOrder(2);  // now drawn last
    Sprite* hidden = addSprite("a.png", "hidden", 30, 10);
    hidden->setVisible(false);
    step();

    const std::vector<DrawRecord>& records = renderer()->getRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].nodeName, "front");
    EXPECT_EQ(records[1].nodeName, "back");
    EXPECT_EQ(records[1].node, back);
    EXPECT_EQ(records[1].texture, TextureCache::getInstance()->getTextureForKey("a.png"));
    EXPECT_EQ(records[1].textureKey, resources / "a.png");
    EXPECT_LT(records[0].order, records[1].order);
    // The quad in design units: 4x4 around (10,10), corners from the bottom left.
    EXPECT_EQ(records[1].quad.corners[0].position, Vec2(8, 8));
    EXPECT_EQ(records[1].quad.corners[2].position, Vec2(12, 12));

    // Records are per frame.
    scene->removeAllChildren();
    step();
    EXPECT_TRUE(renderer()->getRecords().empty());
}

TEST_F(RendererTest, ScreenshotOfTheChosenFrameIsWrittenAsPng) {
    Sprite* sprite = addSprite("a.png", "mover", 8, 8);
    sprite->setScale(2);
    LayerColor* band = LayerColor::create(Color4B(0, 0, 255, 255), 64, 8);
    band->setPosition(0, 40);
    scene->addChild(band);
    std::string path = resources / "shot.png";
    int calls = 0;
    bool saved = false;
    ScreenshotCapture::request(path, 3, [&](bool ok) {
        ++calls;
        saved = ok;
    });
    step(2);
    EXPECT_TRUE(ScreenshotCapture::isPending());
    sprite->setPosition(40, 20);  // where the third frame shows it
    step(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(ScreenshotCapture::isPending());

    Image shot = Image::loadPng(path);
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    auto at = [&](int x, int yFromBottom) {
        return rgba(shot.pixelAt(x, kHeight - 1 - yFromBottom));
    };
    EXPECT_EQ(at(40, 20), rgba(kRed));  // the 8x8 sprite around (40,20)
    EXPECT_EQ(at(36, 16), rgba(kRed));
    EXPECT_EQ(at(44, 20), "0,0,0,255");
    EXPECT_EQ(at(8, 8), "0,0,0,255");   // not where it was in frame 2
    EXPECT_EQ(at(5, 44), rgba(kBlue));  // the band along the top
    EXPECT_EQ(at(5, 39), "0,0,0,255");

    // A file that cannot be written is reported, not thrown.
    ::testing::internal::CaptureStderr();
    ScreenshotCapture::request(resources / "no/such/folder/shot.png", 1,
                               [&](bool ok) { saved = ok; });
    step();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no/such/folder"), std::string::npos);
    EXPECT_FALSE(saved);
}
