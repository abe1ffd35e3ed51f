// The renderer's batching and recording as scenes use them, and frame captures to PNG.
#include <functional>
#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "engine/core/ScreenshotCapture.h"
#include "engine/render/Texture2D.h"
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
    // The name ends up in the draw records, which is how tests tell sprites apart. The scene holds
    // the returned sprite.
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
    // Only neighbours in drawing order are merged: "aabb" changes texture once and takes 2 calls,
    // while "abab" changes at every sprite and takes 4.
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
            // Sixteen sprites fit side by side, centred at 2, 6 and so on up to 62, then the row
            // starts over at the left. Overlap changes neither count.
            float x = static_cast<float>(i % 16) * 4 + 2;
            if (files[i] == 'L') {
                scene->addChild(LayerColor::create(Color4B(0, 255, 0, 128), 4, 4));
            } else {
                addSprite(std::string(1, files[i]) + ".png", "s" + std::to_string(i), x, 8);
            }
        }
        step();
        EXPECT_EQ(renderer()->getDrawCallCount(), c.drawCalls) << c.files;
        // The colour layer counts as a quad too, so every letter adds one.
        EXPECT_EQ(renderer()->getQuadCount(), static_cast<int>(files.size())) << c.files;
    }
}

TEST_F(RendererTest, RecordsListWhatWasDrawnInOrder) {
    Sprite* back = addSprite("a.png", "back", 10, 10);
    Sprite* front = addSprite("b.png", "front", 20, 10);
    // The z orders are set after adding and go against the order of adding, so the records must
    // follow a fresh sort.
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
    // The callback captures locals by reference, so it has to run before the test ends; the steps
    // below make sure that it does.
    ScreenshotCapture::request(path, 3, [&](bool ok) {
        ++calls;
        saved = ok;
    });
    step(2);
    EXPECT_TRUE(ScreenshotCapture::isPending());
    sprite->setPosition(40, 20);  // where the third frame shows it
    // Only the first of these three frames is the requested one. The other two check that the
    // callback does not run again.
    step(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(ScreenshotCapture::isPending());

    Image shot = Image::loadPng(path);
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    // Image rows count from the top and scene positions from the bottom, so bottom row 0 is image
    // row kHeight - 1.
    auto at = [&](int x, int yFromBottom) {
        return rgba(shot.pixelAt(x, kHeight - 1 - yFromBottom));
    };
    EXPECT_EQ(at(40, 20), rgba(kRed));  // the 8x8 sprite around (40,20)
    // The 4x4 picture scaled by 2 covers x 36 to 44 and y 16 to 24; pixel 36,16 is its bottom-left
    // one and column 44 is already outside.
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
    // The flag was still true from the first shot, so it can only have turned false through the
    // second callback.
    EXPECT_FALSE(saved);
}

TEST_F(RendererTest, OpaquePicturesDrawWithoutBlendingButStillFade) {
    Image holed = Image::blank(4, 4, kRed);
    holed.setPixel(0, 0, Color4B(255, 0, 0, 0));
    writePng("holed.png", holed);
    EXPECT_TRUE(TextureCache::getInstance()->addImage("a.png")->isOpaque());
    // A single see-through texel is enough to make the whole texture count as not opaque.
    EXPECT_FALSE(TextureCache::getInstance()->addImage("holed.png")->isOpaque());

    scene->addChild(LayerColor::create(kBlue, kWidth, kHeight));
    Sprite* sprite = addSprite("a.png", "card", 10, 10);
    step();
    EXPECT_EQ(rgba(pixel(10, 10)), rgba(kRed));
    // Faded, the same picture blends again (and the texture is left blending after).
    sprite->setOpacity(128);
    step();
    // Half faded over blue: 255 * 128 / 255 = 128 of red and 255 * 127 / 255 = 127 of blue.
    EXPECT_EQ(rgba(pixel(10, 10)), "128,0,127,255");
    sprite->setOpacity(255);
    step();
    EXPECT_EQ(rgba(pixel(10, 10)), rgba(kRed));
}

TEST_F(RendererTest, FullScreenArtScaledOnceShowsWhatScalingEachFrameShows) {
    // Every texel its own colour, so a shifted sample shows.
    Image art = Image::blank(kWidth / 2, kHeight / 2);
    for (int y = 0; y < art.height; ++y) {
        for (int x = 0; x < art.width; ++x)
            art.setPixel(x, y,
                         Color4B(static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 9),
                                 static_cast<uint8_t>(x * y), 255));
    }
    writePng("art.png", art);
    // The twin with one see-through texel is scaled by SDL every frame.
    Image twin = art;
    twin.setPixel(0, 0, Color4B(0, 0, 0, 0));
    writePng("twin.png", twin);
    Sprite* sprite = addSprite("twin.png", "background", kWidth / 2.0f, kHeight / 2.0f);
    sprite->setScale(2);
    step();
    // The twin's screen is the reference, stored row by row so that pixel x, y is at y * kWidth +
    // x.
    std::vector<std::string> scaledEachFrame;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            scaledEachFrame.push_back(rgba(view->readPixel(x, y)));
    }
    sprite->setTexture("art.png");
    for (int frame = 0; frame < 2; ++frame) {  // the copy is made, then reused
        step();
        // Differences are added up and checked once, so a bad frame gives one failure instead of
        // one per pixel.
        int differing = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The twin's clear texel at the image's top left covers 2x2 screen pixels. The
                // reference shows the background there, so they are left out.
                const bool inHole = x < 2 && y < 2;
                differing +=
                    !inHole && rgba(view->readPixel(x, y)) !=
                                   scaledEachFrame[static_cast<std::size_t>(y * kWidth + x)];
            }
        }
        EXPECT_EQ(differing, 0) << "frame " << frame;
    }
    // Another picture in its place shows, not the kept copy.
    writePng("plain.png", Image::blank(kWidth / 2, kHeight / 2, kBlue));
    // Size, position and scale are the same as before, so only the change of texture can show that
    // the kept copy no longer fits.
    sprite->setTexture("plain.png");
    step();
    EXPECT_EQ(rgba(pixel(5, 5)), rgba(kBlue));
}

TEST_F(RendererTest, KeptTransformsFollowEveryChange) {
    Node* parent = Node::create();
    parent->setPosition(10, 10);
    scene->addChild(parent);
    Sprite* sprite = Sprite::create("a.png");  // 4x4, anchored at its middle
    sprite->setPosition(5, 5);
    parent->addChild(sprite);
    // Also checks that the batch drew the square the record names: the picture just inside
    // each corner, and not just outside it.
    auto drawnAt = [&](const char* change) {
        step();
        const DrawRecord& record = renderer()->getRecords().at(0);
        Vec2 centre;
        for (const QuadVertex& corner : record.quad.corners)
            centre += corner.position * 0.25f;
        for (const QuadVertex& corner : record.quad.corners) {
            // Half a pixel toward the centre on each axis. For a corner at 13,13 with the centre
            // at 15,15, inside falls in pixel 13,13 and outside in pixel 12,12.
            const Vec2 in(corner.position.x < centre.x ? 0.5f : -0.5f,
                          corner.position.y < centre.y ? 0.5f : -0.5f);
            const Vec2 inside = corner.position + in, outside = corner.position - in;
            EXPECT_EQ(rgba(pixel(static_cast<int>(inside.x), static_cast<int>(inside.y))),
                      rgba(kRed))
                << change;
            EXPECT_NE(rgba(pixel(static_cast<int>(outside.x), static_cast<int>(outside.y))),
                      rgba(kRed))
                << change;
        }
        // Corner 0 belongs to the picture, not the screen: after the half turn it is the one at
        // the top right, 34,24.
        return record.quad.corners[0].position;  // the picture's bottom-left corner
    };
    // The steps build on each other. First 10 + 5 - 2 = 13. With the parent at 20,10 and scaled by
    // 2, the sprite's middle is at x 20 + 5 * 2 = 30 and its corner at 30 - 4 = 26. Once the
    // anchor is the corner itself, it sits at 30,20, and scaling the sprite no longer moves it.
    const struct {
        const char* change;
        std::function<void()> apply;
        Vec2 corner;
    } steps[] = {
        {"as placed", [] {}, Vec2(13, 13)},
        {"parent moved", [&] { parent->setPosition(20, 10); }, Vec2(23, 13)},
        {"parent scaled", [&] { parent->setScale(2); }, Vec2(26, 16)},
        {"turned half", [&] { sprite->setRotation(180); }, Vec2(34, 24)},
        {"turned back", [&] { sprite->setRotation(0); }, Vec2(26, 16)},
        {"anchor moved", [&] { sprite->setAnchorPoint(Vec2(0, 0)); }, Vec2(30, 20)},
        {"moved", [&] { sprite->setPosition(8, 6); }, Vec2(36, 22)},
        {"scaled", [&] { sprite->setScale(0.5f); }, Vec2(36, 22)},
        {"moved again", [&] { sprite->setPosition(9, 6); }, Vec2(38, 22)},
        {"parent moved again", [&] { parent->setPosition(10, 10); }, Vec2(28, 22)},
        {"moved to the scene",
         [&] {
             // The parent holds the sprite, so taking it out could destroy it; the retain carries
             // it over to the new parent, and the release gives that reference back.
             sprite->retain();
             sprite->removeFromParent();
             scene->addChild(sprite);
             sprite->release();
         },
         Vec2(9, 6)},
    };
    for (const auto& s : steps) {
        s.apply();
        const Vec2 corner = drawnAt(s.change);
        EXPECT_NEAR(corner.x, s.corner.x, 1e-4) << s.change;
        EXPECT_NEAR(corner.y, s.corner.y, 1e-4) << s.change;
    }
}

namespace {

// Keeps a copy of every batch's indices.
class IndexCapture : public RenderBackend {
  public:
    void beginFrame(const Color4B&) override {}
    void endFrame() override {}
    void draw(const DrawBatch& batch) override {
        // The indices are copied because the renderer's pattern is reused for later batches.
        batches.emplace_back(batch.indices, batch.indices + batch.indexCount);
    }
    void setClip(const PixelRect*) override {}
    bool beginRenderTarget(Texture2D*, const Color4B&) override { return false; }
    void endRenderTarget() override {}
    std::vector<std::vector<int>> batches;
};

}  // namespace

// Quads reuse one kept index pattern; triangles in a batch shift every quad after them, and
// the pattern must be whole again for the next batch, however large.
TEST_F(RendererTest, EveryBatchNamesItsOwnVertices) {
    Renderer renderer;
    IndexCapture backend;
    const Quad quad{};
    const std::vector<QuadVertex> triangle(3);
    // These are not in rising order, so indices that were renumbered instead of shifted would
    // show.
    const std::vector<int> triangleIndices = {2, 0, 1};
    // One renderer draws all the frames, so damage the triangle in the first does to the kept
    // pattern would show in the second.
    struct Frame {
        const char* shapes;  // q: a quad, t: a triangle, |: a solid colour's batch between
    } frames[] = {{"qqtqq"}, {"qqqqqqqqqq"}, {"tqqq|qqtq"}, {"qqqqqqqqqqqqqqqqqqqqqqqqq"}};
    Texture2D* const sheet = TextureCache::getInstance()->addImage("a.png");
    for (const Frame& frame : frames) {
        backend.batches.clear();
        renderer.beginFrame(&backend, PixelMapping{});
        // There is one list per expected draw, and the last one is the batch still being filled.
        std::vector<std::vector<int>> expected(1);
        int vertices = 0;
        for (const char* c = frame.shapes; *c; ++c) {
            if (*c == '|') {
                renderer.addQuad(nullptr, nullptr, quad);  // another texture ends the batch
                // The solid quad is a batch of its own, numbered from 0, and the shapes after it
                // start a new batch from 0 again.
                expected.push_back({0, 1, 2, 0, 2, 3});
                expected.emplace_back();
                vertices = 0;
            } else if (*c == 't') {
                renderer.addTriangles(nullptr, sheet, triangle, triangleIndices);
                // In "qqtqq" two quads use vertices 0 to 7, so the triangle's 2, 0, 1 become 10,
                // 8, 9 and the next quad starts at 11.
                for (int index : triangleIndices)
                    expected.back().push_back(vertices + index);
                vertices += 3;
            } else {
                renderer.addQuad(nullptr, sheet, quad);
                for (int index : {0, 1, 2, 0, 2, 3})
                    expected.back().push_back(vertices + index);
                vertices += 4;
            }
        }
        renderer.endFrame();
        // Compared after endFrame, since the last batch is still open until then.
        EXPECT_EQ(backend.batches, expected) << frame.shapes;
    }
}
