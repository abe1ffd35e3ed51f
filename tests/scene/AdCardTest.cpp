// The desktop's simulated banner on windows of several shapes and after a resize: its strip
// lies on the window's bottom edge inside the window, and its caption fits the strip.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/HeadlessView.h"
#include "platform/desktop/AdCard.h"
#include "tests/support/HeadlessFixture.h"

namespace {

struct AdCardTest : tandorix::test::HeadlessFixture {
    AdCardTest() : HeadlessFixture(640, 360, 2048, 1152) {}

    void SetUp() override {
        HeadlessFixture::SetUp();
        // The packaged font the card writes with (the smallest class, as a 640-wide window).
        setResourceRoot(std::string(TANDORIX_BINARY_DIR) + "/assets");
        engine::FileUtils::getInstance()->setSearchPaths({"SD"});
        scene = runEmptyScene();
    }

    static engine::Rect worldBox(const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        const engine::Vec2 low = node->convertToWorldSpace(engine::Vec2(0, 0));
        const engine::Vec2 high = node->convertToWorldSpace(engine::Vec2(size.width, size.height));
        return engine::Rect(low.x, low.y, high.x - low.x, high.y - low.y);
    }

    static void expectInside(const engine::Rect& inner, const engine::Rect& outer) {
        EXPECT_GE(inner.getMinX(), outer.getMinX() - 0.5f);
        EXPECT_GE(inner.getMinY(), outer.getMinY() - 0.5f);
        EXPECT_LE(inner.getMaxX(), outer.getMaxX() + 0.5f);
        EXPECT_LE(inner.getMaxY(), outer.getMaxY() + 0.5f);
    }

    engine::Scene* scene = nullptr;
};

TEST_F(AdCardTest, BannerStripAndCaptionStayOnScreenInEveryWindowAndAfterAResize) {
    AdCard* banner = AdCard::create(AdCard::Kind::Banner, "a network with a long name", 0,
                                    engine::Size(640, 100), nullptr);
    ASSERT_NE(banner, nullptr);
    scene->addChild(banner);
    const std::pair<int, int> windows[] = {{640, 360}, {1024, 768}, {1080, 1920}, {2560, 1080}};
    for (auto [width, height] : windows) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        const engine::Rect frame = view->getFrameRectInDesign();
        ASSERT_NE(banner->getBannerStrip(), nullptr);
        ASSERT_NE(banner->getBannerCaption(), nullptr);
        const engine::Rect strip = worldBox(banner->getBannerStrip());
        expectInside(strip, frame);
        EXPECT_NEAR(strip.getMinY(), frame.getMinY(), 0.5f);  // on the bottom edge
        // 640 x 100 device pixels, narrower only where the window is.
        EXPECT_NEAR(strip.size.width * view->getScaleX(), std::min(640, width), 1.0f);
        expectInside(worldBox(banner->getBannerCaption()), strip);
    }
}

}  // namespace
