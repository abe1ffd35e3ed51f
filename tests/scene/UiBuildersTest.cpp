/*
 * Checks the helpers that load scene files, fit captions into boxes, find buttons and scale
 * pressed nodes, using files written into a resource folder of the test's own. Setup writes a font
 * of fixed glyph width and a panel, so the expected scales can be worked out by hand. Tests that
 * need a scene file load it and look up its nodes by name. The shared file utilities point at that
 * folder from setup until teardown, so loading has to happen between the two.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "../game/StartupFixture.h"
#include "Common/Assets.h"
#include "Common/CommonUtility.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextBMFont.h"

namespace {

// A 1x1 PNG: the font's page image.
const unsigned char kPixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x04, 0x00, 0x00,
    0x00, 0xb5, 0x1c, 0x0c, 0x02, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xda, 0x63, 0x64, 0x60, 0x00, 0x00, 0x00, 0x06, 0x00, 0x02, 0x30, 0x81, 0xd0, 0x2f,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

class UiBuildersTest : public StartupFixture {
  protected:
    void SetUp() override {
        // The base setup runs first, because `writable` is used right after it.
        StartupFixture::SetUp();
        resources = writable + "resources/";
        // An output stream creates no folders, so fonts/ has to exist before files are written
        // into it.
        std::filesystem::create_directories(resources + "fonts");
        engine::FileUtils::getInstance()->setResourceRoot(resources);
        engine::FileUtils::getInstance()->setSearchPaths({});
        // Binary mode keeps the newline bytes inside the image unchanged. The stream is a
        // temporary, so the file is closed by the end of the statement.
        std::ofstream(resources + "fonts/ten.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(kPixelPng), sizeof kPixelPng);
        // Every glyph of this font is 10 units wide.
        std::ofstream(resources + "fonts/ten.fnt")
            << "info face=\"ten\" size=20\n"
               "common lineHeight=20 base=16 scaleW=64 scaleH=64 pages=1\n"
               "page id=0 file=\"ten.png\"\nchars count=1\n"
               "char id=65 x=0 y=0 width=10 height=20 xoffset=0 yoffset=0 xadvance=10 page=0\n";
        // A caption box 20 wide beside its text, and a button with a label.
        write("Panel.csb", R"({"version": 1, "root": {"type": "Node", "children": [
            {"type": "TextBMFont", "name": "title", "font": "fonts/ten.fnt", "text": "A"},
            {"type": "Node", "name": "titleBounds", "size": [20, 10]},
            {"type": "Node", "name": "group", "children": [
              {"type": "Button", "name": "nested", "normal": "none.png", "size": [5, 5]}]},
            {"type": "Button", "name": "play", "normal": "none.png", "size": [40, 20],
             "children": [
              {"type": "TextBMFont", "name": "label", "font": "fonts/ten.fnt", "text": "A"},
              {"type": "Node", "name": "labelBounds", "size": [30, 10]}]}]}})");
    }
    void TearDown() override {
        // The file utilities are one shared instance that is not tied to this fixture, so the root
        // set in setup is replaced before the base teardown runs.
        engine::FileUtils::getInstance()->setResourceRoot("");
        StartupFixture::TearDown();
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(resources + name) << text;
    }
    // Ends in a slash, because file names are appended to it directly.
    std::string resources;
};

TEST_F(UiBuildersTest, CaptionsShrinkToTheirBoundsAndNeverGrow) {
    engine::Scene* scene = engine::Scene::create();
    engine::Node* root = Assets::Loadcsb(scene, "Panel.csb");
    ASSERT_NE(root, nullptr);
    auto* title = root->getChildByName<engine::ui::TextBMFont*>("title");
    ASSERT_NE(title, nullptr);
    // The box is matched by name: `title` goes with the node `titleBounds`, which is 20 wide.
    EXPECT_FLOAT_EQ(CommonUtility::getTextBounds(title).width, 20);

    // Captions are made of A because the font defines just that glyph. The box is 10 high and the
    // glyph 20, yet the scale stays 1, so the width decides.
    CommonUtility::setCaptionAndFitBounds(title, "A", false);
    EXPECT_FLOAT_EQ(title->getScaleX(), 1);  // 10 wide fits into 20
    CommonUtility::setCaptionAndFitBounds(title, "AAAA", false);
    EXPECT_FLOAT_EQ(title->getScaleX(), 0.5f);  // 40 wide: scaled by 20 / 40
    // At full size 10 units would fit, but the scale left by the longer text stays: fitting does
    // not undo an earlier shrink.
    CommonUtility::setCaptionAndFitBounds(title, "A", false);
    EXPECT_FLOAT_EQ(title->getScaleX(), 0.5f);

    auto* play = root->getChildByName<engine::ui::Button*>("play");
    // The label is fitted to `labelBounds`, its own box inside the button, not to the button's
    // width of 40.
    CommonUtility::setButtonLabel(play, "AAAAAA");
    auto* label = play->getChildByName<engine::ui::TextBMFont*>("label");
    EXPECT_EQ(label->getString(), "AAAAAA");
    EXPECT_FLOAT_EQ(label->getScaleX(), 0.5f);  // 60 wide into 30
}

TEST_F(UiBuildersTest, PressFeedbackScalesAndRestores) {
    engine::Node* node = engine::Node::create();
    // Starting away from 1 shows that a release restores the earlier scale and does not simply set
    // 1.
    node->setScale(1.5f);
    using Touch = engine::ui::Widget::TouchEventType;
    CommonUtility::applyTouchEventScale(node, Touch::BEGAN, 0.9f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.35f);
    // A move during the press must not shrink the node again; 1.35 * 0.9 would give 1.215.
    CommonUtility::applyTouchEventScale(node, Touch::MOVED, 0.9f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.35f);
    CommonUtility::applyTouchEventScale(node, Touch::ENDED, 0.9f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.5f);
    CommonUtility::applyTouchEventScale(node, Touch::BEGAN, 0.9f);
    // A cancelled press has to restore the scale just as a finished one does.
    CommonUtility::applyTouchEventScale(node, Touch::CANCELED, 0.9f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 1.5f);
}

TEST_F(UiBuildersTest, CsbButtonLooksAtDirectChildrenOnly) {
    engine::Scene* scene = engine::Scene::create();
    engine::Node* root = Assets::Loadcsb(scene, "Panel.csb");
    ASSERT_NE(root, nullptr);
    int pressed = 0;
    auto count = [&pressed](engine::Ref*, engine::ui::Widget::TouchEventType) { ++pressed; };
    // `nested` does exist in the panel, but below `group`, so a search through the whole tree
    // would find it.
    EXPECT_EQ(Assets::csbButton("nested", count, 3, root), nullptr);
    engine::ui::Button* play = Assets::csbButton("play", count, 57, root);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->getTag(), 57);
}

TEST_F(UiBuildersTest, LoadcsbwitactionLoopsFromFrameZero) {
    // Action tag 1 ties the track to the wheel, which turns from 0 to 100 over 10 timeline frames.
    write("Spin.csb", R"({"version": 1, "root": {"type": "Node", "children": [
        {"type": "Node", "name": "wheel", "actionTag": 1}]},
      "timeline": {"duration": 10, "tracks": [{"actionTag": 1, "property": "rotation",
        "frames": [{"frame": 0, "value": 0}, {"frame": 10, "value": 100}]}]}})");
    engine::Scene* scene = engine::Scene::create();
    // The scene has to be running for the stepped frames to advance the animation.
    director->runWithScene(scene);
    engine::Node* root = Assets::Loadcsbwitaction(scene, "Spin.csb");
    ASSERT_NE(root, nullptr);
    engine::Node* wheel = root->getChildByName("wheel");
    float highest = 0;
    bool wrapped = false;
    float previous = 0;
    for (int i = 0; i < 40; ++i) {
        stepFrames(1);
        const float r = wheel->getRotation();
        highest = std::max(highest, r);
        // Within one pass the rotation rises, so a value below the previous one means the timeline
        // began again. Played once, it would never fall.
        wrapped = wrapped || r < previous;
        previous = r;
    }
    EXPECT_GT(highest, 50);
    EXPECT_TRUE(wrapped);
}

}  // namespace
