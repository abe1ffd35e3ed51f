/*
 * Runs the demo scene in a headless view and checks it from outside: by the names and textures of
 * the draw records, by pixels read back, and by taps and drags on its nodes. The fixture starts
 * each test with an empty sprite frame cache, and runDemo then points the engine at a resource
 * root and makes the scene the running one. Tests step frames or seconds before they look, since
 * drawing and the bar's progress depend on elapsed frames. One test swaps the packaged root for an
 * empty folder to show what works without pictures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "DemoScene.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ScrollView.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/HeadlessFixture.h"

using namespace engine;

namespace {

// The demo as the desktop program shows it: 1024 x 576 pixels for the 2048 x 1152 design.
class DemoSceneTest : public tandorix::test::HeadlessFixture {
  protected:
    DemoSceneTest() : HeadlessFixture(1024, 576, 2048, 1152, ResolutionPolicy::FIXED_HEIGHT) {}

    void SetUp() override {
        HeadlessFixture::SetUp();
        SpriteFrameCache::getInstance()
            ->removeSpriteFrames();  // sheets of an earlier test must not help
    }
    // The cache is a singleton that outlives the test, so it is emptied again for whatever runs
    // next, and before the base fixture is torn down.
    void TearDown() override {
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        HeadlessFixture::TearDown();
    }

    // The root and the picture size are set before create(), so that the scene is built with them
    // in force. Recording starts last, so drawnNames() has something to report only once the test
    // steps frames.
    DemoScene* runDemo(const std::filesystem::path& root) {
        setResourceRoot(root);
        DemoScene::useFullSizePictures();
        DemoScene* scene = DemoScene::create();
        director->runWithScene(scene);
        director->getRenderer()->setRecording(true);
        return scene;
    }

    static std::filesystem::path assets() {
        return std::filesystem::path(TANDORIX_BINARY_DIR) / "assets";
    }

    // Nodes that share a name collapse into one entry, so this tells whether a name was drawn, not
    // how often.
    std::set<std::string> drawnNames() const {
        std::set<std::string> names;
        for (const DrawRecord& record : director->getRenderer()->getRecords())
            names.insert(record.nodeName);
        return names;
    }

    // Takes design units and reads one frame pixel, dropping fractions. At this fixture's half
    // scale the design's centre, 1024,576, is read at pixel 512,288.
    Color4B pixelAtDesign(const Vec2& point) const {
        const Vec2 frame = view->designToFrame(point);
        return view->readPixel(static_cast<int>(frame.x), static_cast<int>(frame.y));
    }

    ui::ScrollView* cards(DemoScene* scene) const {
        return scene->getChildByName<ui::ScrollView*>("cards");
    }
};

TEST_F(DemoSceneTest, DrawsShapesSpritesLabelsCardsAClippedBarAndParticles) {
    ASSERT_TRUE(std::filesystem::exists(assets() / DemoScene::kPictureClass / DemoScene::kLogo))
        << "the packaged resource root is built with the assets target";
    DemoScene* scene = runDemo(assets());
    stepFrames(30);

    const std::set<std::string> drawn = drawnNames();
    for (const char* name : {"slider", "pulse", "square0", "logo", "balloon0", "title", "status",
                             "percent", "barFill", "barStripes", "barMarker", "barSparks",
                             "preview", "icon", "cardAnimals", "cardTools", "burst"}) {
        EXPECT_TRUE(drawn.count(name)) << name << " was not drawn";
    }
    // Pictures come from the full-size class of the resource root.
    std::map<std::string, std::string> textureOf;
    // A later record overwrites an earlier one of the same name, so each name ends up with the
    // texture it was last drawn with.
    for (const DrawRecord& record : director->getRenderer()->getRecords())
        textureOf[record.nodeName] = record.textureKey;
    // Only part of the key is matched, so the folder in front of it does not matter. A name that
    // was never drawn gets an empty key here and fails too.
    for (const auto& [name, file] :
         std::map<std::string, std::string>{{"logo", "HDR/LoadingResources/Logo.png"},
                                            {"title", "HDR/fonts/Font-export.png"},
                                            {"cardFood", "HDR/MainMenuBG/Food.png"},
                                            {"barFill", "HDR/LoadingResources/Loading.png"},
                                            {"burst", "HDR/Particles/particle_star.png"}}) {
        EXPECT_NE(textureOf[name].find(file), std::string::npos)
            << name << " drew " << textureOf[name];
    }

    // The bar shows the warm fill up to its progress and the empty bar after it.
    const Node* bar = scene->getChildByName("loadingBar");
    ASSERT_NE(bar, nullptr);
    const float progress = scene->getBarProgress();
    // These bounds leave both a filled and an empty stretch wide enough to sample away from the
    // boundary between them.
    ASSERT_GT(progress, 0.2f);
    ASSERT_LT(progress, 0.8f);
    const Vec2 centre = bar->convertToWorldSpace(Vec2::ZERO);
    // The bar is taken as 900 units wide and centred on its node's origin. The samples sit 30%
    // into the filled part and midway along the empty part: at progress 0.5 that is 135 and 675
    // units from the left end, with the boundary at 450.
    const float left = centre.x - 450;
    const Color4B filled = pixelAtDesign(Vec2(left + 900 * progress * 0.3f, centre.y));
    const Color4B empty = pixelAtDesign(Vec2(left + 900 * (progress + 1) / 2, centre.y));
    EXPECT_GT(filled.r, filled.b + 60) << "inside the fill";
    EXPECT_GT(empty.b, empty.r + 30) << "past the fill";
}

TEST_F(DemoSceneTest, TheBarFillsRestsAndStartsOver) {
    DemoScene* scene = runDemo(assets());
    const float start = scene->getBarProgress();
    stepSeconds(1);
    EXPECT_NEAR(scene->getBarProgress(), start + 0.25f, 0.02f);
    stepSeconds(2);
    // At a quarter per second, three seconds add 0.75, so a full bar here also relies on a start
    // of at least 0.25. The exact 1 shows that progress stops at full instead of running past it.
    EXPECT_FLOAT_EQ(scene->getBarProgress(), 1.0f);
    EXPECT_EQ(scene->getChildByName("loadingBar")->getChildByName<Label*>("percent")->getString(),
              "100 %");
    stepSeconds(0.6);
    EXPECT_LT(scene->getBarProgress(), 0.1f);
}

TEST_F(DemoSceneTest, TappingACardShowsItWhileDraggingTheRowOnlyScrolls) {
    DemoScene* scene = runDemo(assets());
    stepFrames(2);
    ui::ScrollView* row = cards(scene);
    ASSERT_NE(row, nullptr);
    // Counts direct children only. The tap is judged by the difference, because the scene can show
    // bursts without any tap.
    auto bursts = [scene]() {
        int count = 0;
        for (const Node* child : scene->getChildren())
            count += child->getName() == "burst";
        return count;
    };
    const int burstsBefore = bursts();

    tap(row->getChildByName("cardFood"));
    EXPECT_EQ(scene->getPickedCard(), "Food");
    EXPECT_EQ(scene->getChildByName<Label*>("status")->getString(), "Food!");
    const auto* preview = scene->getChildByName<Sprite*>("preview");
    EXPECT_EQ(preview->getSpriteFrame(),
              SpriteFrameCache::getInstance()->getSpriteFrameByName("Food_card.png"));
    EXPECT_EQ(bursts(), burstsBefore + 2) << "one over the card, one over the preview";

    const float innerBefore = row->getInnerContainerPosition().x;
    const Vec2 from = centreOf(row->getChildByName("cardVehicles"));
    // The drag starts on the Vehicles card, so a drag mistaken for a tap would change the pick
    // from Food. Scrolling need only exceed 100 of the 400 units dragged.
    dragFromTo(from, from - Vec2(400, 0), 6);
    EXPECT_EQ(scene->getPickedCard(), "Food") << "a drag is no tap";
    EXPECT_LT(row->getInnerContainerPosition().x, innerBefore - 100);
}

TEST_F(DemoSceneTest, SquaresFollowTheFingerThatDragsThem) {
    DemoScene* scene = runDemo(assets());
    stepFrames(1);
    Node* top = scene->getChildByName("square2");
    const Vec2 before = top->getPosition();
    // The target is offset from the square's centre, and the checks compare displacement, so where
    // the node's position lies within the square does not matter.
    drag(top, centreOf(top) + Vec2(150, -60));
    EXPECT_NEAR(top->getPosition().x, before.x + 150, 0.5f);
    EXPECT_NEAR(top->getPosition().y, before.y - 60, 0.5f);
}

TEST_F(DemoSceneTest, WithoutItsPicturesTheDemoStillRunsAndTakesTaps) {
    const std::filesystem::path bare = writableDir / "no-assets";
    std::filesystem::create_directories(bare);
    DemoScene* scene = runDemo(bare);
    stepFrames(30);
    const std::set<std::string> drawn = drawnNames();
    for (const char* name : {"slider", "pulse", "square0", "barFill"})
        EXPECT_TRUE(drawn.count(name)) << name << " was not drawn";
    EXPECT_FALSE(drawn.count("logo"));

    // The card must still be found in the row and accept a touch when it has no picture to show.
    tap(cards(scene)->getChildByName("cardFood"));
    EXPECT_EQ(scene->getPickedCard(), "Food");
}

}  // namespace
