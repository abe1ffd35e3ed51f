/*
 * Draws small scenes in a 100 x 80 headless frame and checks the resulting pixels, draw statistics
 * and coordinate conversions. Tests build nodes, step one frame so that the renderer runs, and
 * then read pixels back through the view or records from the renderer. Reading before a frame has
 * been stepped would not show the new nodes. The last test draws nothing and checks only the
 * mapping between frame and design.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/HeadlessFixture.h"

using namespace engine;

namespace {

class RenderTest : public tandorix::test::HeadlessFixture {
  protected:
    // One design unit equals one pixel here, so expected positions can be read directly off the
    // layer sizes.
    RenderTest() : HeadlessFixture(100, 80) {}

    // Frame pixels are y down; design points are y up.
    Color4B pixelAtDesign(float x, float y) const {
        const Vec2 frame = view->designToFrame(Vec2(x, y));
        // The cast drops the fraction, so sample points are best kept away from edges.
        return view->readPixel(static_cast<int>(frame.x), static_cast<int>(frame.y));
    }
};

// Allows 2 steps per channel for rounding in blending. Alpha is not compared.
void expectColour(const Color4B& got, const Color4B& want, const char* where) {
    const int tolerance = 2;
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

TEST_F(RenderTest, ScreenshotShowsLayersWhereTheirTransformsPutThem) {
    Scene* scene = runEmptyScene();
    scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255)));
    LayerColor* square = LayerColor::create(Color4B(0, 0, 255, 255), 20, 20);
    square->setPosition(10, 10);
    scene->addChild(square);
    // Half-transparent green, turned a quarter about its middle: it covers 60..80 x 30..70.
    LayerColor* bar = LayerColor::create(Color4B(0, 255, 0, 128), 40, 20);
    bar->setPosition(50, 40);
    // Unturned, the bar covers 50..90 x 40..60 with its middle at (70, 50); the quarter turn swaps
    // its width and height around that point.
    bar->setRotation(90);
    scene->addChild(bar);
    stepFrames(1);

    expectColour(pixelAtDesign(15, 15), Color4B(0, 0, 255, 255), "inside the blue square");
    expectColour(pixelAtDesign(35, 15), Color4B(255, 0, 0, 255), "right of the square");
    // Alpha 128 of 255 is about half: red keeps 255 x 127 / 255 = 127 and green adds 128.
    expectColour(pixelAtDesign(70, 60), Color4B(127, 128, 0, 255), "green over red");
    expectColour(pixelAtDesign(50, 60), Color4B(255, 0, 0, 255), "beside the turned bar");
    // y up: the square is at the bottom of the image.
    expectColour(view->readPixel(15, 80 - 15), Color4B(0, 0, 255, 255),
                 "frame pixel of the square");

    const std::string path = (writableDir / "shot.png").string();
    ASSERT_TRUE(screenshot(path));
    std::ifstream file(path, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // The directory does not exist, and screenshot() must report that instead of claiming success.
    EXPECT_FALSE(screenshot((writableDir / "missing" / "shot.png").string()));
}

TEST_F(RenderTest, ConsecutiveSolidQuadsShareOneDrawCallAndRecordsKeepDrawOrder) {
    Scene* scene = runEmptyScene();
    for (int i = 0; i < 3; ++i) {
        LayerColor* layer = LayerColor::create(Color4B(10, 20, 30, 255), 5, 5);
        layer->setName("layer" + std::to_string(i));
        // Local order runs against insertion order: layer0 gets 2, layer1 gets 1 and layer2 gets
        // 0, so layer2 is drawn first. Equal orders would not show whether sorting happens.
        scene->addChild(layer, 2 - i);
    }
    Renderer* renderer = director->getRenderer();
    // Switched on before the frame, so that the frame's quads are recorded.
    renderer->setRecording(true);
    stepFrames(1);
    EXPECT_EQ(renderer->getDrawCallCount(), 1);
    EXPECT_EQ(renderer->getQuadCount(), 3);
    ASSERT_EQ(renderer->getRecords().size(), 3u);
    EXPECT_EQ(renderer->getRecords()[0].nodeName, "layer2");
    EXPECT_EQ(renderer->getRecords()[2].nodeName, "layer0");
    EXPECT_LT(renderer->getRecords()[0].order, renderer->getRecords()[2].order);
    EXPECT_EQ(renderer->getRecords()[0].texture, nullptr);
}

// Clips its children to its content rectangle.
class ClipNode : public Node {
  public:
    ENGINE_CREATE_FUNC(ClipNode)
    void visit(Renderer* renderer, const AffineTransform& parentToWorld) override {
        // Takes the content box through the node's own transform and then its parent's, giving the
        // clip in world coordinates.
        const Rect world = parentToWorld.concat(getNodeToParentTransform())
                               .applyToRect(Rect(Vec2::ZERO, _contentSize));
        renderer->pushClipRect(world);
        // Passes on the parent's transform unchanged, since the base visit applies this node's
        // own. The push before it and the pop after it must stay paired, or the clip would leak to
        // later siblings.
        Node::visit(renderer, parentToWorld);
        renderer->popClipRect();
    }
};

TEST_F(RenderTest, ClipRectanglesLimitDrawingAndNest) {
    Scene* scene = runEmptyScene();
    ClipNode* outer = ClipNode::create();
    outer->setContentSize(Size(50, 80));
    scene->addChild(outer);
    ClipNode* inner = ClipNode::create();
    inner->setPosition(25, 0);
    inner->setContentSize(Size(75, 40));
    outer->addChild(inner);
    // Larger than both clips, so the clips alone decide where white appears: outer 0..50 x 0..80
    // and inner 25..100 x 0..40 meet in 25..50 x 0..40.
    inner->addChild(LayerColor::create(Color4B(255, 255, 255, 255), 200, 200));
    stepFrames(1);
    expectColour(pixelAtDesign(30, 20), Color4B(255, 255, 255, 255), "inside both clips");
    expectColour(pixelAtDesign(60, 20), Color4B(0, 0, 0, 255), "outside the outer clip");
    expectColour(pixelAtDesign(30, 60), Color4B(0, 0, 0, 255), "outside the inner clip");
    expectColour(pixelAtDesign(10, 20), Color4B(0, 0, 0, 255), "left of the inner clip");
}

TEST_F(RenderTest, DesignResolutionWithFixedHeightWidensToTheFrame) {
    // The height sets the scale, 80 / 20 = 4, and the width follows from the frame: 100 / 4 = 25
    // units, not the 50 asked for.
    view->setDesignResolutionSize(50, 20, ResolutionPolicy::FIXED_HEIGHT);
    EXPECT_FLOAT_EQ(view->getScaleY(), 4);
    EXPECT_EQ(director->getWinSize(), Size(25, 20));
    EXPECT_EQ(director->getVisibleSize(), Size(25, 20));
    EXPECT_TRUE(view->frameToDesign({0, 80}).fuzzyEquals({0, 0}, 1e-4f));
    EXPECT_TRUE(view->frameToDesign({100, 0}).fuzzyEquals({25, 20}, 1e-4f));
    EXPECT_TRUE(view->designToFrame({12.5f, 10}).fuzzyEquals({50, 40}, 1e-4f));

    // The smaller of 100 / 50 = 2 and 80 / 50 = 1.6 wins. The design is then 80 pixels wide,
    // leaving 10 on each side, so its origin falls on frame pixel (10, 80).
    view->setDesignResolutionSize(50, 50, ResolutionPolicy::SHOW_ALL);
    EXPECT_FLOAT_EQ(view->getScaleX(), 1.6f);
    EXPECT_TRUE(view->designToFrame({0, 0}).fuzzyEquals({10, 80}, 1e-4f));
    EXPECT_TRUE(view->frameToDesign(view->designToFrame({7, 9})).fuzzyEquals({7, 9}, 1e-4f));
}

}  // namespace
