// Scene file loading: every node kind with its members, sprite sheets and frame tracks, nested
// files, missing assets, and refused files.
#include <gtest/gtest.h>

#include "DrawingFixture.h"
#include "engine/scene/Label.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/CSLoader.h"
#include "engine/scenefile/ComponentExtensionData.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextBMFont.h"

using namespace engine;

namespace {

// A sheet with two 8x8 frames, "red.png" and "blue.png", side by side.
std::string sheetPlist() {
    // x is the frame's left edge in the sheet: frame("blue.png", 8) gives the rectangle
    // {{8,0},{8,8}}, the right half.
    auto frame = [](const char* name, int x) {
        return std::string("<key>") + name + "</key><dict><key>frame</key><string>{{" +
               std::to_string(x) +
               ",0},{8,8}}</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/"
               ">"
               "<key>sourceSize</key><string>{8,8}</string></dict>";
    };
    // The sheet is named without a folder, yet it is written to "sheets/", so it has to be found
    // next to the property list.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
           "version=\"1.0\"><dict><key>frames</key><dict>" +
           frame("red.png", 0) + frame("blue.png", 8) +
           "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
           "<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>\n";
}

// A one-glyph font: "A" is 5 wide and advances 6.
const char* kFont =
    "info face=\"t\" size=10\n"
    "common lineHeight=10 base=8 scaleW=16 scaleH=16 pages=1\n"
    "page id=0 file=\"font.png\"\n"
    "chars count=1\n"
    "char id=65 x=0 y=0 width=5 height=8 xoffset=0 yoffset=0 xadvance=6 page=0\n";

// Gives each test the same small set of pictures, a sheet and a font. The pictures differ in size
// (16x8, 40x20, 50x6), so a node's content size tells which picture it came from.
class CSLoaderTest : public DrawingTest {
  protected:
    void SetUp() override {
        // The base set-up runs first and its tear-down last, so the frames are dropped while the
        // drawing fixture still stands.
        DrawingTest::SetUp();
        writePng("img/pic.png", Image::blank(16, 8, Color4B(0, 255, 0, 255)));
        writePng("img/btn.png", Image::blank(40, 20, Color4B(255, 0, 0, 255)));
        writePng("img/bar.png", Image::blank(50, 6, Color4B(255, 255, 0, 255)));
        Image sheet = Image::blank(16, 8, Color4B(255, 0, 0, 255));
        // The right half has to be blue to match "blue.png" at x 8 in sheetPlist.
        for (int y = 0; y < 8; ++y)
            for (int x = 8; x < 16; ++x)
                sheet.setPixel(x, y, Color4B(0, 0, 255, 255));
        writePng("sheets/sheet.png", sheet);
        resources.write("sheets/sheet.plist", sheetPlist());
        writePng("fonts/font.png", Image::blank(16, 16, Color4B(255, 255, 255, 255)));
        resources.write("fonts/t.fnt", kFont);
    }
    void TearDown() override {
        // The frame cache is shared by the whole process. Left-over frames would let a later test
        // find "red.png" without loading its sheet.
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        DrawingTest::TearDown();
    }

    // Writes the text as a resource and builds its nodes. The result is nullptr when the file is
    // refused, and it is not yet in the scene: a test that needs it stepped or drawn adds it
    // itself.
    Node* load(const std::string& name, const std::string& text) {
        resources.write(name, text);
        return CSLoader::createNode(name);
    }
};

// Looks among the direct children and records a test failure for a missing child or a wrong type,
// returning nullptr in both cases. A null parent counts as a missing child. The second check
// passes for a null node, so a missing child is reported once.
template <typename T>
T* childOf(Node* parent, const std::string& name) {
    Node* node = parent ? parent->getChildByName(name) : nullptr;
    EXPECT_NE(node, nullptr) << name;
    T* typed = dynamic_cast<T*>(node);
    EXPECT_TRUE(!node || typed) << name << " has the wrong type";
    return typed;
}

}  // namespace

TEST_F(CSLoaderTest, BuildsEveryKindOfNodeWithItsMembers) {
    // Each node sets only some members, so the checks below cover defaults as well as values.
    // "framed" is the only node that names the property list. "sheetButton" after it uses
    // "red.png" and "blue.png" by name alone, and so depends on the sheet already being in the
    // shared cache.
    Node* root = load("CSB/All.csb", R"({
      "version": 1,
      "root": {"type": "Node", "name": "root", "userData": "style=a", "actionTag": 4, "children": [
        {"type": "Sprite", "name": "pic", "file": "img/pic.png", "position": [10, 20], "flipX": true,
         "zOrder": 3, "rotation": 45, "scale": [2, 3]},
        {"type": "Sprite", "name": "framed", "plist": "sheets/sheet.plist", "frame": "blue.png"},
        {"type": "Button", "name": "ok", "normal": "img/btn.png", "tag": 7, "enabled": false, "size": [60, 30],
         "title": {"text": "AA", "font": "fonts/t.fnt", "color": [1, 2, 3]}},
        {"type": "Button", "name": "sheetButton", "resType": "frame", "normal": "red.png", "pressed": "blue.png",
         "touchEnabled": false},
        {"type": "ImageView", "name": "icon", "file": "img/pic.png", "anchor": [0, 1], "opacity": 128,
         "color": [10, 20, 30], "visible": false},
        {"type": "TextBMFont", "name": "caption", "font": "fonts/t.fnt", "text": "AAA"},
        {"type": "LoadingBar", "name": "bar", "file": "img/bar.png", "direction": "right", "percent": 40},
        {"type": "ScrollView", "name": "scroll", "size": [100, 50], "direction": "horizontal", "innerSize": [300, 10],
         "bounce": true, "scrollBar": false, "children": [
           {"type": "Button", "name": "inner", "normal": "img/btn.png", "position": [250, 25]}]},
        {"type": "PageView", "name": "pages", "size": [80, 40], "children": [
           {"type": "Layout", "name": "p0"}, {"type": "Layout", "name": "p1", "backgroundColor": [1, 2, 3, 4]}]},
        {"type": "Layout", "name": "panel", "size": [30, 30], "clipping": true, "touchEnabled": true}
      ]}
    })");
    // Everything below dereferences the root, so the test has to stop here if the file was
    // refused.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(getCustomProperty(root), "style=a");
    EXPECT_EQ(getActionTag(root), 4);
    // Only the direct children count: the button inside "scroll" and the two pages are not among
    // the ten.
    EXPECT_EQ(root->getChildrenCount(), 10u);

    Sprite* pic = childOf<Sprite>(root, "pic");
    // The file gives no size, so the picture's 16x8 is taken. The scale of [2, 3] does not enter
    // the content size.
    EXPECT_EQ(pic->getContentSize(), Size(16, 8));
    EXPECT_EQ(pic->getPosition(), Vec2(10, 20));
    EXPECT_EQ(pic->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(pic->isFlippedX());
    EXPECT_EQ(pic->getLocalZOrder(), 3);
    EXPECT_FLOAT_EQ(pic->getRotation(), 45);
    EXPECT_FLOAT_EQ(pic->getScaleY(), 3);
    // The file gives this sprite no action tag, and -1 stands for that.
    EXPECT_EQ(getActionTag(pic), -1);
    // Compared by pointer: the sprite has to hold the cached frame itself, not an equal one.
    EXPECT_EQ(childOf<Sprite>(root, "framed")->getSpriteFrame(),
              SpriteFrameCache::getInstance()->getSpriteFrameByName("blue.png"));

    ui::Button* ok = childOf<ui::Button>(root, "ok");
    EXPECT_EQ(ok->getContentSize(), Size(60, 30));  // the file's size wins over the picture's
    EXPECT_EQ(ok->getTag(), 7);
    EXPECT_FALSE(ok->isEnabled());
    // Disabling switches the look even though the file gives only a normal picture.
    EXPECT_EQ(ok->getCurrentLook(), ui::Button::Look::DISABLED);
    // "enabled" and "touchEnabled" are separate members: switching the first off leaves the second
    // at a button's default, on.
    EXPECT_TRUE(ok->isTouchEnabled());
    EXPECT_EQ(ok->getTitleText(), "AA");
    ASSERT_NE(ok->getTitleRenderer(), nullptr);
    EXPECT_EQ(ok->getTitleRenderer()->getColor(), Color3B(1, 2, 3));
    // The title is centred in the size from the file, half of 60x30, and not in the 40x20 picture.
    EXPECT_EQ(ok->getTitleRenderer()->getPosition(), Vec2(30, 15));
    ui::Button* sheetButton = childOf<ui::Button>(root, "sheetButton");
    EXPECT_EQ(sheetButton->getContentSize(), Size(8, 8));
    EXPECT_EQ(sheetButton->getImage(ui::Button::Look::PRESSED).getName(), "blue.png");
    EXPECT_FALSE(sheetButton->isTouchEnabled());

    ui::ImageView* icon = childOf<ui::ImageView>(root, "icon");
    EXPECT_EQ(icon->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(icon->getOpacity(), 128);
    EXPECT_EQ(icon->getColor(), Color3B(10, 20, 30));
    EXPECT_FALSE(icon->isVisible());
    // Image views start with touch off, where buttons start with it on.
    EXPECT_FALSE(icon->isTouchEnabled());

    EXPECT_EQ(childOf<ui::TextBMFont>(root, "caption")->getContentSize().width,
              18);  // 3 advances of 6

    ui::LoadingBar* bar = childOf<ui::LoadingBar>(root, "bar");
    EXPECT_FLOAT_EQ(bar->getPercent(), 40);
    EXPECT_EQ(bar->getDirection(), ui::LoadingBar::Direction::RIGHT);
    // The content size is that of the full picture: at 40 percent the bar is still 50 wide, not
    // 20.
    EXPECT_EQ(bar->getContentSize(), Size(50, 6));

    ui::ScrollView* scroll = childOf<ui::ScrollView>(root, "scroll");
    // Each axis is raised on its own: the file asks for 300x10 in a 100x50 view, so the width
    // stays 300 and the height 10 becomes 50.
    EXPECT_EQ(scroll->getInnerContainerSize(), Size(300, 50));  // never lower than the view
    EXPECT_EQ(scroll->getDirection(), ui::ScrollView::Direction::HORIZONTAL);
    EXPECT_TRUE(scroll->isBounceEnabled());
    EXPECT_FALSE(scroll->isScrollBarEnabled());
    // The file asks for neither clipping nor touch here, so both are defaults of a scroll view.
    EXPECT_TRUE(scroll->isClippingEnabled());
    EXPECT_TRUE(scroll->isTouchEnabled());
    // The button's parent is the inner container, yet the scroll view's own lookup finds it, so
    // callers need not know about the container.
    Node* inner = scroll->getChildByName("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getParent(), scroll->getInnerContainer());
    EXPECT_EQ(root->getChildByName("inner"), nullptr);  // lookups are over direct children

    ui::PageView* pages = childOf<ui::PageView>(root, "pages");
    // The children of a page view become its pages in the order of the file. The next lines index
    // page 1, so the count is asserted first.
    ASSERT_EQ(pages->getPages().size(), 2u);
    EXPECT_EQ(pages->getPage(1)->getName(), "p1");
    // The page has no size in the file and takes that of the page view.
    EXPECT_EQ(pages->getPage(1)->getContentSize(), Size(80, 40));
    EXPECT_EQ(static_cast<ui::Layout*>(pages->getPage(1))->getBackGroundColor(),
              Color4B(1, 2, 3, 4));

    ui::Layout* panel = childOf<ui::Layout>(root, "panel");
    EXPECT_TRUE(panel->isClippingEnabled());
    EXPECT_TRUE(panel->isTouchEnabled());
    // Layouts are anchored at their bottom-left corner by default, unlike the sprite above, which
    // is anchored at its centre.
    EXPECT_EQ(panel->getAnchorPoint(), Vec2(0, 0));
}

TEST_F(CSLoaderTest, MissingAssetsAreLoggedOnceAndLeaveEmptyNodes) {
    testing::internal::CaptureStderr();
    // The file itself is valid and each of its five children names a different missing asset, so
    // one failure cannot hide another.
    Node* root = load("CSB/Lost.csb", R"({
      "version": 1,
      "root": {"type": "Node", "children": [
        {"type": "Sprite", "name": "s", "file": "img/none.png"},
        {"type": "Sprite", "name": "f", "frame": "nothing.png"},
        {"type": "Button", "name": "b", "normal": "img/gone.png"},
        {"type": "Particle", "name": "p", "file": "fx/none.plist", "position": [5, 6]},
        {"type": "SceneFile", "name": "n", "file": "CSB/None.csb"}
      ]}
    })");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childOf<Sprite>(root, "s")->getTexture(), nullptr);
    EXPECT_EQ(childOf<Sprite>(root, "f")->getTexture(), nullptr);
    // With neither a picture nor a size in the file, nothing gives the button an extent.
    EXPECT_EQ(childOf<ui::Button>(root, "b")->getContentSize(), Size(0, 0));
    // Looked up as a plain node, because only its presence and its position matter here. The
    // position from the file has to survive the failed load.
    Node* particle = root->getChildByName("p");
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(particle->getPosition(), Vec2(5, 6));
    // The holder of a missing scene file still exists, so code that looks it up by name gets a
    // node without children.
    EXPECT_EQ(root->getChildByName("n")->getChildrenCount(), 0u);
    for (const char* name :
         {"img/none.png", "nothing.png", "img/gone.png", "fx/none.plist", "CSB/None.csb"})
        EXPECT_NE(log.find(name), std::string::npos) << name << " not named in:\n" << log;
    step(2);  // empty nodes draw nothing and do not crash
}

TEST_F(CSLoaderTest, RefusedFilesYieldNoNodeAndOneLineNamingFileAndMember) {
    struct Case {
        const char* file;
        const char* text;  // nullptr: the file does not exist
        const char* line;
    };
    // The expected text is only the start of a line. The last one ends at "byte", which leaves the
    // offset itself unchecked. The second shows the form of a member path: the "type" of the
    // root's first child.
    const Case cases[] = {
        {"CSB/Missing.csb", nullptr, "CSLoader: CSB/Missing.csb: file not found"},
        {"CSB/Typo.csb",
         R"({"version": 1, "root": {"type": "Node", "children": [{"type": "Sprit"}]}})",
         "CSLoader: CSB/Typo.csb: root.children[0].type: unknown node type \"Sprit\""},
        {"CSB/Cut.csb", R"({"version": 1, "root": {"type": )",
         "CSLoader: CSB/Cut.csb: not valid JSON at byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.text)
            resources.write(c.file, c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(CSLoader::createNode(c.file), nullptr);
        // The timeline is refused along with the nodes: a bad node type fails this call too,
        // though it has nothing to do with animation. Both calls write into the one captured log.
        EXPECT_EQ(CSLoader::createTimeline(c.file), nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }

    // A file without a timeline still gives an empty one.
    resources.write("CSB/Still.csb", R"({"version": 1, "root": {"type": "Node"}})");
    // This differs from a refused file, which gives nullptr: a valid file without animation can be
    // run like any other.
    ActionTimeline* timeline = CSLoader::createTimeline("CSB/Still.csb");
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->getDuration(), 0);
    EXPECT_TRUE(timeline->getAnimationInfos().empty());
}

TEST_F(CSLoaderTest, NestedFilesPlayTheirOwnTimelineAndKeepTheirActionTagsApart) {
    // Both files use action tag 1, here for a rotation and in the outer file for an opacity. If
    // the tags were mixed up, the outer track would fade the wheel.
    resources.write("CSB/Wheel.csb", R"({
      "version": 1,
      "root": {"type": "Node", "name": "wheelRoot", "children": [{"type": "Node", "name": "wheel", "actionTag": 1}]},
      "timeline": {"duration": 10, "animations": [{"name": "Spin", "start": 0, "end": 10}],
        "tracks": [{"actionTag": 1, "property": "rotation", "frames": [{"frame": 0, "value": 0}, {"frame": 10, "value": 100}]}]}
    })");
    const char* outer = R"({
      "version": 1,
      "root": {"type": "Node", "children": [
        {"type": "Node", "name": "own", "actionTag": 1},
        {"type": "SceneFile", "name": "holder", "file": "CSB/Wheel.csb", "play": "Spin", "position": [3, 4]}
      ]},
      "timeline": {"duration": 10,
        "tracks": [{"actionTag": 1, "property": "opacity", "frames": [{"frame": 0, "value": 0}, {"frame": 10, "value": 200}]}]}
    })";
    Node* root = load("CSB/Outer.csb", outer);
    ASSERT_NE(root, nullptr);
    // The nodes have to be in the scene for step() to advance their actions.
    scene->addChild(root);
    Node* holder = root->getChildByName("holder");
    EXPECT_EQ(holder->getPosition(), Vec2(3, 4));
    Node* wheel = holder->getChildByName("wheelRoot")->getChildByName("wheel");
    ASSERT_NE(wheel, nullptr);

    // The outer timeline is created apart from the nodes and bound to them by runAction. The
    // nested one needs no such call: the holder's "play" member starts "Spin" during the load.
    ActionTimeline* timeline = CSLoader::createTimeline("CSB/Outer.csb");
    root->runAction(timeline);
    // Frame 5 of 10 lies halfway between the opacities 0 and 200, so 100. Being paused, the outer
    // timeline stays there through the steps below.
    timeline->gotoFrameAndPause(5);
    step(5);
    EXPECT_EQ(root->getChildByName("own")->getOpacity(), 100);
    EXPECT_EQ(wheel->getOpacity(), 255);  // the outer track stops at the nested file
    // The nested timeline runs on its own clock, untouched by the pause: five steps of ten frames
    // towards 100 degrees make 50.
    EXPECT_FLOAT_EQ(wheel->getRotation(), 50);
    // Eleven steps in all. Frames 0 to 10 are eleven positions, so the step after frame 10 lands
    // on frame 0 again.
    step(6);
    EXPECT_FLOAT_EQ(wheel->getRotation(), 0);  // looping by default

    // A file that includes itself loads once, with the inner reference left empty.
    testing::internal::CaptureStderr();
    // The error is confined to the inner reference: the outer file still yields its nodes, and the
    // log names the member that closes the circle.
    Node* self = load("CSB/Self.csb", R"({"version": 1, "root": {"type": "Node", "children": [
        {"type": "SceneFile", "name": "again", "file": "CSB/Self.csb"}]}})");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->getChildByName("again")->getChildrenCount(), 0u);
    EXPECT_NE(log.find("CSB/Self.csb: root.children[0].file: \"CSB/Self.csb\" includes itself"),
              std::string::npos)
        << log;
}

TEST_F(CSLoaderTest, SpriteFrameTracksSwapTheFrameOfSpritesAndImageViews) {
    // The image view gives no property list and relies on the sheet named by the sprite before it.
    // Its track has a single key, at frame 1, while the sprite's has keys at 0 and 2.
    Node* root = load("CSB/Blink.csb", R"({
      "version": 1,
      "root": {"type": "Node", "children": [
        {"type": "Sprite", "name": "s", "actionTag": 1, "plist": "sheets/sheet.plist", "frame": "red.png"},
        {"type": "ImageView", "name": "i", "actionTag": 2, "frame": "red.png"}
      ]},
      "timeline": {"duration": 4, "tracks": [
        {"actionTag": 1, "property": "spriteFrame", "frames": [{"frame": 0, "value": "red.png"}, {"frame": 2, "value": "blue.png"}]},
        {"actionTag": 2, "property": "spriteFrame", "frames": [{"frame": 1, "value": "blue.png"}]}
      ]}
    })");
    ASSERT_NE(root, nullptr);
    scene->addChild(root);
    ActionTimeline* timeline = CSLoader::createTimeline("CSB/Blink.csb");
    root->runAction(timeline);
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    auto* sprite = static_cast<Sprite*>(root->getChildByName("s"));
    auto* image = static_cast<ui::ImageView*>(root->getChildByName("i"));

    // The jump sets the frames at once, with no step in between, so the checks below can follow
    // directly.
    timeline->gotoFrameAndPlay(0, false);
    EXPECT_EQ(sprite->getSpriteFrame(), frames->getSpriteFrameByName("red.png"));
    EXPECT_EQ(image->getImage().getName(), "blue.png");  // held from its only key
    // Frame 1 lies between the keys 0 and 2. Frames cannot be blended, so the earlier key holds
    // until the next is reached.
    step(1);
    EXPECT_EQ(sprite->getSpriteFrame(), frames->getSpriteFrameByName("red.png"));
    step(1);
    EXPECT_EQ(sprite->getSpriteFrame(), frames->getSpriteFrameByName("blue.png"));
    // Going back works too: the value follows from the frame jumped to, not from the keys passed
    // on the way.
    timeline->gotoFrameAndPause(1);
    EXPECT_EQ(sprite->getSpriteFrame(), frames->getSpriteFrameByName("red.png"));
}

TEST_F(CSLoaderTest, LoadedSceneDrawsWhereTheFileSays) {
    // A grey panel filling the frame's left half; on it a red button centred at (16, 24) and a
    // yellow bar half full from the right, its bottom-left corner at (34, 2).
    Node* root = load("CSB/Draw.csb", R"({
      "version": 1,
      "root": {"type": "Layout", "size": [32, 48], "backgroundColor": [128, 128, 128], "children": [
        {"type": "Button", "normal": "img/btn.png", "position": [16, 24], "size": [20, 10]},
        {"type": "LoadingBar", "file": "img/bar.png", "anchor": [0, 0], "position": [34, 2], "percent": 50,
         "direction": "right"}
      ]}
    })");
    ASSERT_NE(root, nullptr);
    // The root has no position in the file, so the scene's origin is the panel's bottom-left
    // corner and the file's coordinates can be read as pixels.
    scene->addChild(root);
    step();
    // This point lies on the panel but outside the button's picture, which starts at y 14.
    EXPECT_EQ(rgba(pixel(2, 2)), "128,128,128,255");
    EXPECT_EQ(rgba(pixel(16, 24)), "255,0,0,255");
    // The button's picture (40x20) is drawn whole, centred in its 20x10 box.
    EXPECT_EQ(rgba(pixel(0, 24)), "255,0,0,255");
    // Centred at y 24, the 20 high picture covers y 14 to 34, so at 36 the panel shows again.
    EXPECT_EQ(rgba(pixel(16, 36)), "128,128,128,255");
    // The bar spans x 34 to 84 and y 2 to 8. Half full from the right, it is drawn from x 59 on,
    // so 62 is yellow and 50 is still background. The part beyond the frame's right edge at 64 is
    // not seen.
    EXPECT_EQ(rgba(pixel(62, 4)), "255,255,0,255");
    EXPECT_EQ(rgba(pixel(50, 4)), "0,0,0,255");
}
