#include "DrawingFixture.h"
#include "engine/scene/Sprite.h"

using namespace engine;

TEST_F(DrawingTest, SmokeSprite) {
    writePng("red.png", Image::blank(8, 8, Color4B(255, 0, 0, 255)));
    Sprite* sprite = Sprite::create("red.png");
    sprite->setPosition(10, 10);
    scene->addChild(sprite);
    step();
    EXPECT_EQ(rgba(pixel(10, 10)), "255,0,0,255");
    EXPECT_EQ(rgba(pixel(30, 30)), "0,0,0,255");
}
TEST_F(DrawingTest, SmokeDebug) {
    writePng("red.png", Image::blank(8, 8, Color4B(255, 0, 0, 255)));
    Sprite* sprite = Sprite::create("red.png");
    printf("tex %p\n", (void*)sprite->getTexture());
    sprite->setPosition(10, 10);
    scene->addChild(sprite);
    step();
    printf("records %zu calls %d quads %d running %p\n", renderer()->getRecords().size(), renderer()->getDrawCallCount(), renderer()->getQuadCount(), (void*)director()->getRunningScene());
    for (auto& r : renderer()->getRecords()) for (auto& c : r.quad.corners) printf("%g %g %g %g\n", c.position.x, c.position.y, c.u, c.v);
    auto img = Image::loadPng(writePng("x.png", Image::blank(1,1)));
    view->saveScreenshot(resources / "shot.png");
    auto shot = Image::loadPng(resources / "shot.png");
    printf("%s\n", rgba(shot.pixelAt(10, 37)).c_str());
}
