// Clipping nodes show their children inside (or, inverted, outside) the stencil's box, or
// exactly where a sprite stencil's alpha passes the threshold.
#include "DrawingFixture.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Sprite.h"

using namespace engine;

TEST_F(DrawingTest, ClippingShowsChildrenOnlyWithinTheStencilBox) {
    const std::string kRed = "255,0,0,255", kBackground = "0,0,0,255";
    for (bool inverted : {false, true}) {
        scene->removeAllChildren();
        // The stencil is a 16x8 box at (8,8) in the clipping node's space, which sits at (4,4).
        LayerColor* stencil = LayerColor::create(Color4B(0, 0, 255, 255), 16, 8);
        stencil->setPosition(8, 8);
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setInverted(inverted);
        clip->setPosition(4, 4);
        clip->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 60, 40));
        scene->addChild(clip);
        step();
        const std::string inside = inverted ? kBackground : kRed;
        const std::string outside = inverted ? kRed : kBackground;
        EXPECT_EQ(rgba(pixel(12, 12)), inside) << inverted;  // world box: x 12..28, y 12..20
        EXPECT_EQ(rgba(pixel(27, 19)), inside) << inverted;
        EXPECT_EQ(rgba(pixel(29, 15)), outside) << inverted;
        EXPECT_EQ(rgba(pixel(20, 21)), outside) << inverted;
        EXPECT_EQ(rgba(pixel(11, 15)), outside) << inverted;
        EXPECT_EQ(rgba(pixel(20, 11)), outside) << inverted;
        // The stencil itself is never drawn.
        for (const DrawRecord& record : renderer()->getRecords())
            EXPECT_NE(record.node, stencil);
    }
}

TEST_F(DrawingTest, ClippingFollowsTheStencilThroughTransformsAndNesting) {
    LayerColor* outerStencil = LayerColor::create(Color4B::WHITE, 25, 40);
    ClippingNode* outer = ClippingNode::create(outerStencil);
    outer->setPosition(0, 0);
    // The inner stencil is scaled by 2 inside a node scaled by 0.5: a 10x10 box at (20,20),
    // cut at x 25 by the outer one.
    Node* scaled = Node::create();
    scaled->setScale(0.5f);
    LayerColor* innerStencil = LayerColor::create(Color4B::WHITE, 10, 10);
    innerStencil->setScale(2);
    innerStencil->setIgnoreAnchorPointForPosition(false);
    innerStencil->setAnchorPoint(Vec2::ZERO);
    innerStencil->setPosition(40, 40);
    ClippingNode* inner = ClippingNode::create(innerStencil);
    inner->addChild(LayerColor::create(Color4B(0, 255, 0, 255), 200, 200));
    scaled->addChild(inner);
    outer->addChild(scaled);
    scene->addChild(outer);
    step();
    EXPECT_EQ(rgba(pixel(21, 21)), "0,255,0,255");  // inside both boxes
    EXPECT_EQ(rgba(pixel(24, 29)), "0,255,0,255");
    EXPECT_EQ(rgba(pixel(26, 25)), "0,0,0,255");  // inside the inner box, outside the outer
    EXPECT_EQ(rgba(pixel(19, 25)), "0,0,0,255");  // outside the inner box
    EXPECT_EQ(rgba(pixel(22, 31)), "0,0,0,255");
}

TEST_F(DrawingTest, SpriteStencilMasksByItsAlpha) {
    // An 8x8 stencil: the left half opaque, the top right faint (alpha 40), the bottom right
    // clear. Scaled by 4 around (32,24) it covers x 16..48, y 8..40.
    Image picture = Image::blank(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            picture.setPixel(x, y, Color4B(255, 255, 255, x < 4 ? 255 : y < 4 ? 40 : 0));
    writePng("mask.png", picture);
    const std::string kRed = "255,0,0,255", kBackground = "0,0,0,255";
    const struct {
        float threshold;
        bool faintShows;
        bool clearShows;
    } cases[] = {{0.1f, true, false}, {0.5f, false, false}, {1.0f, true, true}};
    for (const auto& c : cases) {
        scene->removeAllChildren();
        Sprite* stencil = Sprite::create("mask.png");
        stencil->setScale(4);
        stencil->setPosition(32, 24);
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAlphaThreshold(c.threshold);
        clip->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 64, 48));
        scene->addChild(clip);
        step();
        EXPECT_EQ(rgba(pixel(17, 9)), kRed) << c.threshold;  // opaque half, both corners
        EXPECT_EQ(rgba(pixel(31, 39)), kRed) << c.threshold;
        EXPECT_EQ(rgba(pixel(33, 25)), c.faintShows ? kRed : kBackground) << c.threshold;
        EXPECT_EQ(rgba(pixel(47, 39)), c.faintShows ? kRed : kBackground) << c.threshold;
        EXPECT_EQ(rgba(pixel(33, 23)), c.clearShows ? kRed : kBackground) << c.threshold;
        EXPECT_EQ(rgba(pixel(47, 9)), c.clearShows ? kRed : kBackground) << c.threshold;
        EXPECT_EQ(rgba(pixel(15, 24)), kBackground) << c.threshold;
        EXPECT_EQ(rgba(pixel(32, 41)), kBackground) << c.threshold;
    }
}
