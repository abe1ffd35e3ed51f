#include "DrawingFixture.h"
#include "engine/scene/Sprite.h"

using namespace engine;

TEST_F(DrawingTest, SpriteFromFileDrawsItsImageCentredOnItsPosition) {
    writePng("red.png", Image::blank(8, 8, Color4B(255, 0, 0, 255)));
    Sprite* sprite = Sprite::create("red.png");
    sprite->setPosition(10, 10);
    scene->addChild(sprite);
    step();
    EXPECT_EQ(rgba(pixel(10, 10)), "255,0,0,255");
    EXPECT_EQ(rgba(pixel(30, 30)), "0,0,0,255");
}
