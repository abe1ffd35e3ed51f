// Images asked for ahead: decoded off the main thread, uploaded and handed to their callbacks on
// the main thread in a later frame, sharing the cache with the synchronous call.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "engine/render/PixelMemory.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"

using engine::Color4B;
using engine::Image;
using engine::Texture2D;
using engine::TextureCache;

namespace {

struct Arrivals {
    std::map<std::string, std::vector<Texture2D*>> byName;
    TextureCache::TextureCallback callbackFor(const std::string& name) {
        return [this, name](Texture2D* texture) { byName[name].push_back(texture); };
    }
};

}  // namespace

TEST_F(DrawingTest, AsyncImagesArriveTheNextFrameOnTheVirtualClock) {
    writePng("a.png", Image::blank(8, 4, Color4B(255, 0, 0, 255)));
    writePng("b.png", Image::blank(2, 2, Color4B(0, 0, 255, 255)));
    resources.write("broken.png", "\x89PNG\r\n\x1a\nnot really");
    TextureCache* cache = TextureCache::getInstance();
    Arrivals arrivals;
    ::testing::internal::CaptureStderr();
    EXPECT_NE(cache->addImageAsync("a.png", arrivals.callbackFor("a")), 0u);
    cache->addImageAsync("./a.png", arrivals.callbackFor("a again"));  // one decode for both
    cache->addImageAsync("b.png", arrivals.callbackFor("b"));
    const auto cancelled = cache->addImageAsync("b.png", arrivals.callbackFor("cancelled"));
    cache->cancelImageAsync(cancelled);
    cache->addImageAsync("broken.png", arrivals.callbackFor("broken"));
    // A missing file needs no worker: its callback runs at once, like a cached texture's.
    EXPECT_EQ(cache->addImageAsync("nowhere.png", arrivals.callbackFor("nowhere")), 0u);
    EXPECT_EQ(arrivals.byName.size(), 1u);
    EXPECT_EQ(cache->getPendingImageCount(), 3u);

    step();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cache->getPendingImageCount(), 0u);
    ASSERT_EQ(arrivals.byName["a"].size(), 1u);
    Texture2D* a = arrivals.byName["a"][0];
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPixelsWide(), 8);
    EXPECT_EQ(arrivals.byName["a again"], std::vector<Texture2D*>{a});
    EXPECT_EQ(cache->addImage("a.png"), a);
    ASSERT_EQ(arrivals.byName["b"].size(), 1u);
    EXPECT_EQ(arrivals.byName.count("cancelled"), 0u);
    EXPECT_EQ(cache->getTextureForKey("b.png"), arrivals.byName["b"][0]);
    EXPECT_EQ(arrivals.byName["broken"], std::vector<Texture2D*>{nullptr});
    EXPECT_EQ(arrivals.byName["nowhere"], std::vector<Texture2D*>{nullptr});
    EXPECT_NE(log.find("broken.png"), std::string::npos) << log;
    EXPECT_NE(log.find("nowhere.png"), std::string::npos) << log;

    // Cached now: the callback runs inside the call.
    EXPECT_EQ(cache->addImageAsync("a.png", arrivals.callbackFor("cached")), 0u);
    EXPECT_EQ(arrivals.byName["cached"], std::vector<Texture2D*>{a});
}

TEST_F(DrawingTest, AsyncImagesNeverStallARealTimeFrameAndMeetSyncLoads) {
    writePng("a.png", Image::blank(4, 4, Color4B(255, 0, 0, 255)));
    writePng("b.png", Image::blank(4, 4, Color4B(0, 255, 0, 255)));
    TextureCache* cache = TextureCache::getInstance();
    cache->setWaitForDecodesEachFrame(false);
    Arrivals arrivals;
    cache->addImageAsync("a.png", arrivals.callbackFor("a"));
    cache->addImageAsync("b.png", arrivals.callbackFor("b"));
    // Loaded synchronously while its decode is under way: the decode's result is dropped and the
    // callback gets the texture already cached.
    Texture2D* syncB = cache->addImage("b.png");
    ASSERT_NE(syncB, nullptr);
    cache->waitForAsyncImages();
    EXPECT_EQ(cache->getPendingImageCount(), 0u);
    ASSERT_EQ(arrivals.byName["a"].size(), 1u);
    EXPECT_NE(arrivals.byName["a"][0], nullptr);
    EXPECT_EQ(arrivals.byName["b"], std::vector<Texture2D*>{syncB});
    EXPECT_EQ(cache->getTextureCount(), 2u);
    step();
    EXPECT_EQ(arrivals.byName["a"].size(), 1u);
}

// A large picture's texture memory is made resident by the worker and taken by the upload; a
// block whose picture needed none (loaded synchronously meanwhile) is not kept.
TEST_F(DrawingTest, LargeAsyncUploadsTakeTheMemoryTheWorkerPrepared) {
    Image big = Image::blank(640, 640, Color4B(20, 40, 200, 255));
    big.setPixel(0, 0, Color4B(250, 10, 10, 255));
    writePng("big.png", big);
    writePng("other.png", Image::blank(640, 600, Color4B(0, 200, 0, 255)));
    TextureCache* cache = TextureCache::getInstance();
    const std::size_t served = engine::PixelMemory::servedCount();
    Arrivals arrivals;
    cache->addImageAsync("big.png", arrivals.callbackFor("big"));
    step();
    ASSERT_EQ(arrivals.byName["big"].size(), 1u);
    Texture2D* texture = arrivals.byName["big"][0];
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(engine::PixelMemory::servedCount(), served + 1);
    EXPECT_EQ(engine::PixelMemory::preparedCount(), 0u);
    // The pixels landed whole in that memory: drawn 1:1, the frame shows the picture's corner.
    auto* sprite = engine::Sprite::createWithTexture(texture);
    sprite->setAnchorPoint(engine::Vec2(0, 1));
    sprite->setPosition(0, kHeight);
    scene->addChild(sprite);
    step();
    EXPECT_EQ(rgba(pixel(0, kHeight - 1)), "250,10,10,255");
    EXPECT_EQ(rgba(pixel(5, kHeight - 5)), "20,40,200,255");

    cache->setWaitForDecodesEachFrame(false);
    cache->addImageAsync("other.png", arrivals.callbackFor("other"));
    ASSERT_NE(cache->addImage("other.png"), nullptr);
    cache->waitForAsyncImages();
    EXPECT_EQ(arrivals.byName["other"].size(), 1u);
    EXPECT_EQ(engine::PixelMemory::preparedCount(), 0u);
}

TEST_F(DrawingTest, AThumbnailIsKeptAtItsDrawnSizeWithThePixelsTheScaledCopyShows) {
    // Every pixel different, a few see-through, so a texel picked wrongly shows.
    Image picture = Image::blank(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, Color4B(x * 6, y * 8, (x * y) % 256, x % 7 == 0 ? 90 : 255));
    writePng("pattern.png", picture);
    TextureCache* cache = TextureCache::getInstance();
    auto show = [this](Texture2D* texture, float scale) {
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
        sprite->setAnchorPoint(engine::Vec2(0, 1));
        sprite->setPosition(10, 38);
        sprite->setScale(scale);
        scene->addChild(sprite);
        step();
        std::vector<std::string> shown;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                shown.push_back(rgba(pixel(x, y)));
        scene->removeChild(sprite);
        return shown;
    };
    // The full picture drawn at 0.45 (18 x 13.5 pixels, 18 x 13 on the frame).
    Texture2D* full = cache->addImage("pattern.png");
    ASSERT_NE(full, nullptr);
    const std::vector<std::string> scaledOnTheFrame = show(full, 0.45f);
    cache->removeTexture(full);

    std::vector<std::pair<int, int>> asked;
    Texture2D* thumbnail = nullptr;
    cache->addScaledImageAsync(
        "pattern.png", "shown",
        [&asked](int wide, int high) {
            asked.emplace_back(wide, high);
            return std::pair<int, int>(18, 13);
        },
        [&thumbnail](Texture2D* texture) { thumbnail = texture; });
    step();
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{40, 30}}));
    EXPECT_EQ(thumbnail->getPixelsWide(), 18);
    EXPECT_EQ(thumbnail->getPixelsHigh(), 13);
    int sourceWide = 0, sourceHigh = 0;
    EXPECT_TRUE(cache->getScaledFromSize(thumbnail, sourceWide, sourceHigh));
    EXPECT_EQ(sourceWide, 40);
    EXPECT_EQ(sourceHigh, 30);
    // Only the scaled pixels are kept: the full picture is not in the cache.
    EXPECT_EQ(cache->getTextureForKey("pattern.png"), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 1u);
    EXPECT_EQ(show(thumbnail, 1), scaledOnTheFrame);

    // Asked again, it is the cached thumbnail; after a lost device it is made again at its size.
    Texture2D* again = nullptr;
    cache->addScaledImageAsync(
        "pattern.png", "shown", [](int, int) { return std::pair<int, int>(1, 1); },
        [&again](Texture2D* texture) { again = texture; });
    EXPECT_EQ(again, thumbnail);
    EXPECT_EQ(cache->reloadAll(true), 1u);
    EXPECT_EQ(thumbnail->getPixelsWide(), 18);
    EXPECT_EQ(show(thumbnail, 1), scaledOnTheFrame);
}
