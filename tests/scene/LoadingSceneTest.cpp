/*
 * Checks the loading scene's progress display, connection message, close button and release of its
 * art, and the logo node that goes with it. loadingLayout() produces a layout with the nodes of
 * both bar styles, and makeScene() writes it to the resource folder from which
 * LoadingScene::create() reads it. The style in the root's custom property decides which nodes
 * setProgress() moves. Most geometry follows from two values of the scene, left and step: a
 * position is left plus step times the percentage. The waiting counter in Utility is static, so
 * the test that needs it sets it explicitly.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../game/StartupFixture.h"
#include "Scenes/GameLogoNode.h"
#include "Scenes/LoadingScene.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/render/Image.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/TextBMFont.h"

namespace {

// A loading layout with both bar styles' nodes; `style` becomes the root's custom property
// (none when empty). The bar background is 200 wide drawn at scale 2, so 400 wide in its
// parent, at x = 500; the move bar stands at x = 700.
std::string loadingLayout(const std::string& style) {
    // An empty style leaves the property out altogether instead of writing an empty one, so a
    // missing style can be tested too.
    const std::string userData = style.empty() ? "" : R"("userData": ")" + style + R"(",)";
    return R"({"version": 1, "root": {"type": "Node", "name": "root", )" + userData + R"(
      "children": [
        {"type": "Sprite", "name": "background", "file": "none.png", "size": [1000, 500]},
        {"type": "Button", "name": "btnClose", "normal": "none.png", "size": [50, 50],
         "position": [100, 100]},
        {"type": "Node", "name": "centerContainer", "children": [
          {"type": "Node", "name": "levelButtonNode"},
          {"type": "Node", "name": "loadingNode", "children": [
            {"type": "Sprite", "name": "progressBarBg", "file": "none.png", "size": [200, 40],
             "scale": 2, "position": [500, 0], "children": [
              {"type": "Sprite", "name": "progressMarker", "file": "none.png", "size": [10, 10]}]},
            {"type": "LoadingBar", "name": "progressFillBar", "file": "none.png",
             "size": [400, 40], "position": [500, 0]},
            {"type": "Sprite", "name": "progressMoveBar", "file": "none.png", "size": [400, 40],
             "position": [700, 0]},
            {"type": "TextBMFont", "name": "txtLoadingProgress", "font": "fonts/none.fnt"}]}]}]}})";
}

// The nodes under `node` in the order they are drawn: a parent first, then its children by
// local z-order, equal ones in the order they were added.
void collectInDrawOrder(engine::Node* node, std::vector<engine::Node*>& order) {
    order.push_back(node);
    // Sorts a copy, so the node's own child list keeps its order. The sort has to be stable,
    // because children with equal z-order are drawn in the order they were added.
    std::vector<engine::Node*> children(node->getChildren().begin(), node->getChildren().end());
    std::stable_sort(children.begin(), children.end(), [](engine::Node* a, engine::Node* b) {
        return a->getLocalZOrder() < b->getLocalZOrder();
    });
    for (engine::Node* child : children)
        collectInDrawOrder(child, order);
}

std::size_t drawIndex(const std::vector<engine::Node*>& order, const engine::Node* node) {
    // A node that is not in the list gets the list's size, an index past each real one.
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), node) - order.begin());
}

class LoadingSceneTest : public StartupFixture {
  protected:
    void SetUp() override {
        // The base goes first because the resource folder is made inside its writable folder.
        // Clearing the search paths leaves the resource root as the place where the test's files
        // are found.
        StartupFixture::SetUp();
        resources = writable + "resources/";
        std::filesystem::create_directories(resources);
        engine::FileUtils::getInstance()->setResourceRoot(resources);
        engine::FileUtils::getInstance()->setSearchPaths({});
    }
    void TearDown() override {
        // FileUtils is a shared instance, so its root is reset here; otherwise the next test would
        // start out pointing at this test's folder.
        engine::FileUtils::getInstance()->setResourceRoot("");
        StartupFixture::TearDown();
    }
    LoadingScene* makeScene(const std::string& style,
                            const LoadingScene::CloseCallback& close = nullptr) {
        // The temporary stream is closed at the end of this statement, so the layout is completely
        // on disk before create() reads it. A later call overwrites the file, which lets one test
        // try several styles.
        std::ofstream(resources + LoadingScene::kLayoutFile) << loadingLayout(style);
        return LoadingScene::create(nullptr, close);
    }
    std::string progressText(LoadingScene* scene) { return scene->getProgressText()->getString(); }
    std::string resources;
};

TEST_F(LoadingSceneTest, MoveBarSlidesFromTheBackgroundsLeftEdge) {
    LoadingScene* scene = makeScene("bar_move");
    ASSERT_NE(scene, nullptr);
    // The background is centred on 500 and 400 wide, so its left edge is 500 - 200 = 300, and one
    // percent is 400 / 100 = 4 units. At 50 percent the bar stands at 300 + 50 * 4 = 500.
    EXPECT_FLOAT_EQ(scene->getLeft(), 300);
    EXPECT_FLOAT_EQ(scene->getStep(), 4);
    ASSERT_NE(scene->getMoveBar(), nullptr);
    EXPECT_EQ(scene->getMarker(), nullptr);
    const std::pair<float, float> positions[] = {{0, 300}, {50, 500}, {100, 700}};
    for (auto [percent, x] : positions) {
        scene->setProgress(percent, "Loading...");
        EXPECT_FLOAT_EQ(scene->getMoveBar()->getPositionX(), x) << percent;
    }
    // A hidden bar is left where it was: 25 percent would put it at 400, but it stays at the 700
    // of the last visible step.
    scene->getMoveBar()->setVisible(false);
    scene->setProgress(25, "Loading...");
    EXPECT_FLOAT_EQ(scene->getMoveBar()->getPositionX(), 700);
}

TEST_F(LoadingSceneTest, FillBarAndMarkerInEitherCase) {
    for (const char* style : {"bar_fill", "BAR_FILL"}) {
        SCOPED_TRACE(style);
        LoadingScene* scene = makeScene(style);
        ASSERT_NE(scene, nullptr);
        // The marker's position is counted from the background's own left edge, so it starts at 0,
        // and 25 percent gives 25 * 4 = 100.
        EXPECT_FLOAT_EQ(scene->getLeft(), 0);
        EXPECT_FLOAT_EQ(scene->getStep(), 4);
        scene->setProgress(25, "Loading...");
        EXPECT_FLOAT_EQ(scene->getMarker()->getPositionX(), 100);
        EXPECT_FLOAT_EQ(scene->getFillBar()->getPercent(), 25);
        // Drawn over the fill, where a child of the bar background at x = 100 stands.
        std::vector<engine::Node*> order;
        // In the layout the marker is a child of progressBarBg, which is listed before
        // progressFillBar. Left there with equal z-orders, it would be drawn before the fill and
        // be covered by it, so its place in the drawing order is checked.
        collectInDrawOrder(scene, order);
        EXPECT_GT(drawIndex(order, scene->getMarker()), drawIndex(order, scene->getFillBar()));
        engine::Node* barBackground =
            scene->getFillBar()->getParent()->getChildByName("progressBarBg");
        ASSERT_NE(barBackground, nullptr);
        // Both points are converted to world space, so the comparison holds whichever node is the
        // marker's parent.
        const engine::Vec2 expected = barBackground->convertToWorldSpace(engine::Vec2(100, 0));
        const engine::Vec2 drawnAt =
            scene->getMarker()->getParent()->convertToWorldSpace(scene->getMarker()->getPosition());
        EXPECT_NEAR(drawnAt.x, expected.x, 0.01);
        EXPECT_NEAR(drawnAt.y, expected.y, 0.01);

        // As with the move bar, hidden parts ignore progress: 75 percent would put the marker at
        // 300 and the fill at 75.
        scene->getMarker()->setVisible(false);
        scene->getFillBar()->setVisible(false);
        scene->setProgress(75, "Loading...");
        EXPECT_FLOAT_EQ(scene->getMarker()->getPositionX(), 100);
        EXPECT_FLOAT_EQ(scene->getFillBar()->getPercent(), 25);
    }
}

TEST_F(LoadingSceneTest, UnknownOrMissingStyleFails) {
    // Without a known style there is no bar to drive, so create() returns null instead of a
    // half-working scene.
    EXPECT_EQ(makeScene(""), nullptr);
    EXPECT_EQ(makeScene("bar_slide"), nullptr);
}

TEST_F(LoadingSceneTest, ProgressTextShowsTheWholePercent) {
    LoadingScene* scene = makeScene("bar_fill");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(progressText(scene), "Loading... 0%");
    // The percentage is cut off, not rounded: 99.99 shows 99, so the text reads 100 only once the
    // value gets there.
    const std::pair<float, const char*> cases[] = {
        {8.33f, "Loading... 8%"}, {99.99f, "Loading... 99%"}, {100, "Loading... 100%"}};
    for (auto [percent, text] : cases) {
        scene->setProgress(percent, "Loading...");
        EXPECT_EQ(progressText(scene), text);
    }
    scene->setProgress(50, "Updating");
    EXPECT_EQ(progressText(scene), "Updating 50%");
    // The message passed to setProgress() goes into the progress text; the status label is
    // separate and keeps its wording.
    EXPECT_EQ(scene->getStatusLabel()->getTag(), LoadingScene::kStatusLabelTag);
    EXPECT_EQ(scene->getStatusLabel()->getString(), "Loading...");
}

TEST_F(LoadingSceneTest, ConnectionMessageAfterTwentyCatalogueWaits) {
    LoadingScene* scene = makeScene("bar_fill");
    ASSERT_NE(scene, nullptr);
    // One below the limit changes neither the label nor the counter. At 20 the message appears and
    // the counter goes back to 0, so a further message needs a full new round of waits.
    Utility::callCount = 19;
    scene->setProgress(100, "Loading...");
    EXPECT_EQ(scene->getStatusLabel()->getString(), "Loading...");
    EXPECT_EQ(Utility::callCount, 19);
    Utility::callCount = 20;
    scene->setProgress(100, "Loading...");
    EXPECT_EQ(scene->getStatusLabel()->getString(), LoadingScene::kConnectionMessage);
    EXPECT_EQ(Utility::callCount, 0);
}

TEST_F(LoadingSceneTest, CloseButtonOnlyWithACallbackAndAfterTenSeconds) {
    LoadingScene* without = makeScene("bar_fill");
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->getCloseButton(), nullptr);

    int closed = 0;
    LoadingScene* scene = makeScene("bar_fill", [&closed] { ++closed; });
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    engine::ui::Button* button = scene->getCloseButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    // Ten seconds at sixty frames a second are 600 frames, so the button is checked one frame
    // before and one frame after that point.
    stepFrames(599);
    EXPECT_FALSE(button->isVisible());
    stepFrames(2);
    EXPECT_TRUE(button->isVisible());

    // Only the release counts as a press, and the second release does nothing, so the callback
    // runs once however often the button is hit.
    scene->closeButtonPressed(button, engine::ui::Widget::TouchEventType::BEGAN);
    EXPECT_EQ(closed, 0);
    scene->closeButtonPressed(button, engine::ui::Widget::TouchEventType::ENDED);
    scene->closeButtonPressed(button, engine::ui::Widget::TouchEventType::ENDED);
    EXPECT_EQ(closed, 1);
}

TEST_F(LoadingSceneTest, LogoKeepsTheFilesFirstPose) {
    // The timeline would take the star from 10 to 90 in 30 frames. Had it been playing, 20 frames
    // would have brought it to about 63; it is loaded, but the star stays at 10.
    std::ofstream(resources + "GameLogoNode.csb") << R"({"version": 1,
      "root": {"type": "Node", "name": "logo", "children": [
        {"type": "Node", "name": "star", "actionTag": 5, "position": [10, 0]}]},
      "timeline": {"duration": 30, "tracks": [{"actionTag": 5, "property": "position",
        "frames": [{"frame": 0, "value": [10, 0]}, {"frame": 30, "value": [90, 0]}]}]}})";
    GameLogoNode* logo = GameLogoNode::create();
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(logo->getLogo(), nullptr);
    ASSERT_NE(logo->getTimeline(), nullptr);
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(logo);
    director->runWithScene(scene);
    stepFrames(20);
    EXPECT_FLOAT_EQ(logo->getLogo()->getChildByName("star")->getPositionX(), 10);
}

}  // namespace

namespace {

// The art of the loading scene goes before the next scene is built: the full-screen background,
// with the pre-scaled copy the software drawing keeps of it, is freed at once.
TEST_F(LoadingSceneTest, ReleasedArtLeavesNothingHoldingTheBackground) {
    // Full alpha makes the texture opaque, which the test asserts before it counts the references.
    engine::Image::blank(64, 36, engine::Color4B(40, 90, 160, 255)).savePng(resources + "bg.png");
    std::string layout = loadingLayout("bar_fill");
    const std::string sized = R"("file": "none.png", "size": [1000, 500])";
    // Swaps the background's file and drops its fixed size. The text searched for has to match
    // loadingLayout() exactly, since replace() throws when find() comes back empty-handed.
    layout.replace(layout.find(sized), sized.size(), R"("file": "bg.png")");
    std::ofstream(resources + LoadingScene::kLayoutFile) << layout;
    LoadingScene* scene = LoadingScene::create(nullptr, nullptr);
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    // The scene has to be drawn before the drawing holds its copy, which is the third reference
    // counted below.
    stepFrames(2);
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    // A plain pointer that adds no reference of its own, so it does not distort the count. It must
    // not be used after releaseArt(), which frees the texture.
    engine::Texture2D* background = textures->getTextureForKey("bg.png");
    ASSERT_NE(background, nullptr);
    ASSERT_TRUE(background->isOpaque());
    // The cache, the sprite and the drawing's screen-sized copy.
    EXPECT_EQ(background->getReferenceCount(), 3u);

    // With the copy let go too, the cache was the last holder and dropped it.
    scene->releaseArt();
    EXPECT_EQ(textures->getTextureForKey("bg.png"), nullptr);
    scene->setProgress(50, "Loading...");  // a late progress report finds nothing to move
    EXPECT_EQ(scene->getProgressText(), nullptr);
}

}  // namespace
