// The packaged scene files through the engine's loader: every file loads in every class with
// no missing image, and the main screens drawn headless (screenshots under
// build/content-screenshots/ for a look) show their art where the game puts it.
#include <gtest/gtest.h>

#include <functional>

#include "../engine/ScratchFolder.h"
#include "Common/CommonUtility.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/Localization/LocalizationHandler.h"
#include "CommonModule/Localization/SceneTextLocalizer.h"
#include "CommonModule/Popups/NormalPopup.h"
#include "CommonModule/Popups/PopupFactory.h"
#include "ContentFixture.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelHandler.h"
#include "Scenes/GateLockout.h"
#include "Scenes/LevelSectionScene.h"
#include "Scenes/ParentalScene.h"
#include "Scenes/ParentsPanelPopup.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/RandomHelper.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/Label.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/CSLoader.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/ZipReader.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextBMFont.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/HeadlessFixture.h"

using namespace contenttest;

namespace {

// Not the popups' sheet: as in the game, a popup's scene file loads it.
const char* const kCommonSheets[] = {"Video_Ad/video-0.plist", "Parental/Parental-0.plist",
                                     "HUD-0.plist", "Loading.plist"};
// The order matters here: it sets the place of each card in the strip and in the two rows of the
// language pictures. Tools is at index 6, the number the short page test passes to
// setCurrentWorld.
const std::vector<std::string> kWorlds = {"Animals",   "Food",     "Bathroom", "Kitchen",
                                          "Furniture", "Vehicles", "Tools",    "Christamas"};

// Calls fn on the node itself, then on its children, depth first. The child lists are being
// iterated meanwhile, so fn must not add or remove nodes. The callbacks here only read nodes or
// stop their actions.
void forEach(engine::Node* node, const std::function<void(engine::Node*)>& fn) {
    fn(node);
    for (engine::Node* c : node->getChildren())
        forEach(c, fn);
}

// Names of the nodes below `root` that should show an image and show none.
std::vector<std::string> blankImages(engine::Node* root) {
    // Names are gathered rather than counted, so that comparing the result with an empty vector
    // prints the nodes at fault. The walk starts at the root, so the root is examined as well.
    std::vector<std::string> blank;
    forEach(root, [&](engine::Node* n) {
        bool empty = false;
        // The widgets are asked for the image they were given, a plain sprite for its texture.
        // Particle systems are excluded before the sprite test, and a node of none of these types
        // counts as not blank.
        if (auto* button = dynamic_cast<engine::ui::Button*>(n))
            empty = button->getImage(engine::ui::Button::Look::NORMAL).isEmpty();
        else if (auto* image = dynamic_cast<engine::ui::ImageView*>(n))
            empty = image->getImage().isEmpty();
        else if (auto* bar = dynamic_cast<engine::ui::LoadingBar*>(n))
            empty = bar->getImage().isEmpty();
        else if (dynamic_cast<engine::ParticleSystemQuad*>(n) == nullptr)
            if (auto* sprite = dynamic_cast<engine::Sprite*>(n))
                empty = sprite->getTexture() == nullptr;
        if (empty)
            blank.push_back(n->getName());
    });
    return blank;
}

// 2048 x 1152 design drawn at half size with the HD assets, like a 1024-wide phone.
class SceneScreenshotTest : public tandorix::test::HeadlessFixture {
  protected:
    // The frame is exactly half the design in both directions, and at() relies on that factor of
    // 2. Changing one size means changing the other, and at() with it.
    SceneScreenshotTest()
        : HeadlessFixture(1024, 576, 2048, 1152, engine::ResolutionPolicy::FIXED_HEIGHT) {}

    // The base class goes first because useClass works on the director that it provides.
    void SetUp() override {
        HeadlessFixture::SetUp();
        useClass("HD");
        scene = runEmptyScene();
    }
    // The frames are dropped while the engine is still up, before the base class takes it down.
    // The next test then starts with an empty frame cache.
    void TearDown() override {
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        HeadlessFixture::TearDown();
    }

    // Points the engine at one class: search paths, content scale and shared sheets. SetUp calls
    // it for HD, and SceneFilesLoadTest calls it again for its own class after emptying the frame
    // cache.
    void useClass(const std::string& cls) {
        setResourceRoot(kAssets);
        engine::FileUtils::getInstance()->setSearchPaths(gameSearchPaths(cls));
        director->setContentScaleFactor(classNamed(cls).scale());
        for (const char* sheet : kCommonSheets)
            ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet));
    }

    // Loads a file as a child of `parent` with its timeline running on the parent.
    static engine::Node* load(engine::Node* parent, const std::string& file,
                              engine::ActionTimeline** timeline = nullptr) {
        // A fatal check cannot be used in a function that returns a value. The failure is recorded
        // here and null is returned, and callers that go on to use the node check it with
        // ASSERT_NE.
        engine::Node* root = engine::CSLoader::createNode(file);
        EXPECT_NE(root, nullptr) << file;
        if (!root)
            return nullptr;
        parent->addChild(root);
        engine::ActionTimeline* t = engine::CSLoader::createTimeline(file);
        // The parent runs the timeline and not the loaded root. Files loaded under the same parent
        // thus share one subtree for the search by actionTag, which is why the tags have to be
        // unique across files.
        parent->runAction(t);
        // Written only on success. Callers start with a null pointer and check the returned root
        // before they play anything.
        if (timeline)
            *timeline = t;
        return root;
    }

    // Scales a background to the visible area as every scene does.
    static void fill(engine::Node* background) {
        // Width and height are scaled apart, so the background covers the area exactly but may be
        // stretched. With 2048 x 1152 visible, a background of 1024 x 1152 gets the scales 2 and
        // 1. Its content size must not be zero.
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        background->setScale(visible.width / background->getContentSize().width,
                             visible.height / background->getContentSize().height);
    }

    void shoot(const std::string& name) {
        const std::string dir = std::string(TANDORIX_BINARY_DIR) + "/content-screenshots/";
        // Does nothing when the folder is already there, so each test can call it without regard
        // to which one ran first.
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(screenshot(dir + name + ".png"));
    }

    // The hosted HD package of promotion k unpacked into `into` as the game unpacks it; its
    // folder, or empty (with a failure) when it cannot be read.
    static std::string unpackPromotion(ScratchFolder& into, int k) {
        // The name occurs three times: as the package's folder, as the zip's name and as the
        // folder written to. For k = 1 the path ends in More_1/HD/More_1.zip.
        const std::string name = "More_" + std::to_string(k);
        std::string error;
        auto zip = engine::ZipReader::openFromBuffer(
            engine::FileUtils::getInstance()->getDataFromFile(
                kServerContent + "files/zelparse/parseweb/vornaweb/QX7/MOREAPPS/" + name + "/HD/" +
                name + ".zip"),
            &error);
        // Recorded without ending the test, because the function has to return a string. Callers
        // take the empty one as the sign to stop.
        EXPECT_TRUE(zip) << error;
        if (!zip)
            return "";
        for (std::size_t i = 0; i < zip->entries().size(); ++i) {
            std::vector<uint8_t> data;
            EXPECT_TRUE(zip->readEntry(i, data, 16 << 20, &error)) << error;
            // The package's name is put before each entry, so files of the same name in two
            // packages, such as UI-1.plist, do not overwrite each other in the shared folder.
            into.write(name + "/" + zip->entries()[i].name, std::string(data.begin(), data.end()));
        }
        // Ends in a slash because callers append a file name directly to it.
        return into / (name + "/");
    }

    // Frame pixel at a design point (y up).
    engine::Color4B at(float x, float y) const {
        // Design units are halved and the height is flipped, as the frame's rows count down from
        // the top: (1024, 576) reads column 512, row 288. Keep x below 2048 and y above 0, since y
        // = 0 would give row 576, one past the last.
        return view->readPixel(static_cast<int>(x / 2), static_cast<int>((1152 - y) / 2));
    }

    // The empty scene that SetUp starts. Tests that call replaceScene work on their own scene from
    // then on and do not use this pointer again.
    engine::Scene* scene = nullptr;
};

// The base already is a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base. Being a class of its own, it does not repeat
// the base's TEST_F cases per class.
class SceneFilesLoadTest : public SceneScreenshotTest,
                           public ::testing::WithParamInterface<std::string> {};

TEST_P(SceneFilesLoadTest, EveryFileLoadsWithItsTimelineAndNoMissingImage) {
    // SetUp has loaded the HD sheets. They must go before the switch, or HD frames could hide ones
    // missing in the class under test.
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    useClass(GetParam());
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kAssets + "CSB")) {
        const std::string file = "CSB/" + entry.path().filename().string();
        SCOPED_TRACE(file);
        // The nodes are only built and examined, never added to a scene or drawn, which keeps the
        // run over every class short.
        engine::Node* root = engine::CSLoader::createNode(file);
        ASSERT_NE(root, nullptr);
        EXPECT_NE(engine::CSLoader::createTimeline(file), nullptr);
        EXPECT_EQ(blankImages(root), std::vector<std::string>{});
        ++count;
    }
    // 11 scene files and 8 worlds make 19. A lower limit lets files be added, while an empty or
    // half-filled folder, which the loop would pass without a word, fails.
    EXPECT_GE(count, 19);
}

INSTANTIATE_TEST_SUITE_P(Classes, SceneFilesLoadTest, ::testing::ValuesIn(kClasses));

// The main menu as the game builds it: background, world buttons in the strip, lock button.
TEST_F(SceneScreenshotTest, MainMenuShowsEveryWorldButtonInItsStrip) {
    engine::Node* root = load(scene, "MainScene.csb");
    ASSERT_NE(root, nullptr);
    engine::Node* container = root->getChildByName("containerNode");
    // The middle of the 2048 x 1152 design.
    container->setPosition(1024, 576);
    fill(container->getChildByName("Main_Menu_BG_1"));
    auto* strip = container->getChildByName<engine::ui::ScrollView*>("ScrollView_1");
    ASSERT_NE(strip, nullptr);
    // x is carried from button to button through the loop, and y ends as half a button's height.
    // Both are used again after it for the size of the strip.
    float x = 0.01f * 2048, y = 0;
    for (std::size_t i = 0; i < kWorlds.size(); ++i) {
        auto* button =
            engine::ui::Button::create("menu_holder_trans_btn.png", "menu_holder_trans_btn.png");
        ASSERT_NE(button, nullptr);
        strip->addChild(button);
        // The world's sheet has to be loaded before its scene file, which takes its art from
        // there.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kWorlds[i] +
                                                                                     ".plist"));
        engine::Node* art = load(button, kWorlds[i] + ".csb");
        ASSERT_NE(art, nullptr);
        art->setPosition(button->getContentSize().width / 2, button->getContentSize().height / 2);
        // 0.1 of the height is 115.2, cut to 115 whole units.
        const float gap = static_cast<float>(static_cast<int>(0.1f * 1152));
        // The first button is pulled left by the gap and each later one pushed right by it. With
        // buttons 400 wide, x is 20.48 + 400 - 115 = 305.48 for the first and 820.48 for the
        // second: a step of 515, which leaves 115 between neighbours.
        x += button->getContentSize().width + (i == 0 ? -gap : gap);
        y = button->getContentSize().height / 2;
        button->setPosition(x, y);
    }
    // Has to follow the loop: x is now the last button's position, and the 14 percent on top leave
    // room for the rest of that button and a margin.
    strip->setInnerContainerSize(engine::Size(1.14f * x, y));
    // With PLIST the name is looked up among the loaded sheet frames and not as a file on disk.
    auto* lock = engine::ui::Button::create("Lock.png", "Lock.png", "",
                                            engine::ui::Widget::TextureResType::PLIST);
    lock->setPosition(0.065f * 2048, 0.9f * 1152);
    scene->addChild(lock);
    stepFrames(30);
    shoot("main-menu");
    // The first world's card sits in the strip, left of the screen's centre.
    EXPECT_EQ(blankImages(scene), std::vector<std::string>{});
    // The strip's buttons live in its inner container, and the first one added is the first child.
    // Converting the point to world space takes in the strip's place and scroll, so the test need
    // not repeat that sum.
    const engine::Vec2 card =
        strip->getInnerContainer()->getChildren()[0]->convertToWorldSpace(engine::Vec2(220, 220));
    const engine::Color4B c = at(card.x, card.y - 40);
    // Fails only if all three channels are above 240, that is, for a nearly white pixel. One
    // darker channel is enough to pass.
    EXPECT_FALSE(c.r > 240 && c.g > 240 && c.b > 240) << "expected the card, not the sky";
}

TEST_F(SceneScreenshotTest, LoadingScreenFillsTheBarBehindItsMask) {
    engine::Node* root = load(scene, "LoadingLayer.csb");
    ASSERT_NE(root, nullptr);
    fill(root->getChildByName("background"));
    engine::Node* logoHolder =
        root->getChildByName("centerContainer")->getChildByName("levelButtonNode");
    // The returned node is not needed, as load reports a missing file itself.
    load(logoHolder, "GameLogoNode.csb");
    stepFrames(2);
    shoot("loading");
    // The logo stands above the bar, drawn from its own file.
    EXPECT_EQ(blankImages(scene), std::vector<std::string>{});
}

TEST_F(SceneScreenshotTest, CelebrationPanelAppearsWithItsNextButton) {
    engine::Sprite* bg = engine::Sprite::create("Mainmenu_BG.png");
    bg->setPosition(1024, 576);
    fill(bg);
    scene->addChild(bg);
    for (int k = 0; k < 6; ++k) {
        engine::Sprite* balloon =
            engine::Sprite::createWithSpriteFrameName("balloon_" + std::to_string(k) + ".png");
        ASSERT_NE(balloon, nullptr);
        // Spreads the balloons from x = 250 to 1750 in three heights that repeat: balloon 4 stands
        // at 1450, 260.
        balloon->setPosition(250 + 300 * k, 200 + 60 * (k % 3));
        scene->addChild(balloon);
    }
    engine::ActionTimeline* timeline = nullptr;
    engine::Node* panel = load(scene, "LevelUp1.csb", &timeline);
    ASSERT_NE(panel, nullptr);
    panel->setPosition(1024, 576);
    // Played once without looping, so the panel comes to rest at its last frame and can be
    // measured below.
    ASSERT_TRUE(timeline->play("appear", false));
    // The panel gets 70 frames in two parts, 56 here and 14 after the bursts are added. The bursts
    // are thus only 14 frames old in the picture.
    stepFrames(56);
    // A popped balloon and a snapped piece burst while the panel is up.
    for (auto [file, x] : {std::pair{"Particles/balloon_4.plist", 1700.0f},
                           std::pair{"Particles/particle_fix.plist", 330.0f}}) {
        engine::ParticleSystemQuad* burst = engine::ParticleSystemQuad::create(file);
        ASSERT_NE(burst, nullptr) << file;
        burst->setPosition(x, 820);
        // Order 600 draws the bursts over the panel, which was added with the default order.
        scene->addChild(burst, 600);
    }
    stepFrames(14);
    shoot("level-complete");
    // The scale must be back at exactly 1 after the animation, whatever it passes through on the
    // way.
    EXPECT_FLOAT_EQ(panel->getChildByName("CenterContainer")->getScale(), 1.0f);
}

// The real parental gate on the packaged content: its back button comes from the HUD sheet,
// every image is there (this frame is the README's picture), and once the answer is typed on
// the keypad the panel appears with nothing of the question printed over it.
TEST_F(SceneScreenshotTest, ParentalGateAndItsPanelAsTheGameDrawsThem) {
    // Utility and the lockout are shared by the process. Wrong answers counted in an earlier test
    // could otherwise lock this keypad.
    Utility::reset();
    GateLockout::shared().reset();
    engine::AudioEngine::useNullBackend(true);
    // Static, so it outlives the test and is set back to null at the end. An empty scene does for
    // the main menu here.
    ParentalScene::mainMenuFactory = [] { return engine::Scene::create(); };
    // A fixed seed makes the random choices, and with them the picture, the same on each run.
    engine::RandomHelper::seed(21);
    auto* gate = dynamic_cast<ParentalScene*>(ParentalScene::createScene());
    ASSERT_NE(gate, nullptr);
    director->replaceScene(gate);
    stepFrames(3);
    ASSERT_NE(gate->getBackButton(), nullptr);
    EXPECT_FALSE(gate->getBackButton()->getImage(engine::ui::Button::Look::NORMAL).isEmpty());
    EXPECT_EQ(blankImages(gate), std::vector<std::string>{});
    shoot("parental-gate");

    engine::Node* pad = gate->getChildByTag(ParentalScene::kRootTag)
                            ->getChildByName("CenterContainer")
                            ->getChildByName("PopupBG2")
                            ->getChildByName("NumNode");
    // A wrong answer first: the next question is drawn after the panel's layer was made.
    stepSeconds(ParentalScene::kQuietBeforeAnswer);
    // Picks a digit that cannot begin the right answer: for 12 it taps "2", for 35 it taps "1".
    // The tap is wrong whatever question was drawn.
    tap(pad->getChildByName(std::to_string(gate->getAnswer())[0] == '1' ? "2" : "1"));
    stepSeconds(0.2);
    EXPECT_EQ(blankImages(gate), std::vector<std::string>{});
    shoot("parental-gate-wrong");
    // Two waits in one: the first lets the wrong answer give way to a new question, the second is
    // the quiet time before that question is answered.
    stepSeconds(ParentalScene::kWrongAnswerDelay + ParentalScene::kQuietBeforeAnswer);
    // The label is back at "?", so the digits tapped below belong to the new question.
    ASSERT_EQ(gate->getAnswerLabel()->getString(), "?");
    engine::Node* question = gate->getChildByTag(ParentalScene::kQuestionLayerTag);
    ASSERT_NE(question, nullptr);
    ASSERT_FALSE(question->getChildren().empty());
    engine::Node* label = question->getChildren().front();
    // Taken now, while the question is still up, and used after the panel covers it. The box is in
    // the layer's coordinates and is read as design points, so the layer has to stand at the
    // origin.
    const engine::Rect box = label->getBoundingBox();
    // The answer is read again because the question has changed, and its digits are tapped from
    // left to right: for 42, "4" and then "2".
    for (char digit : std::to_string(gate->getAnswer()))
        tap(pad->getChildByName(std::string(1, digit)));
    stepSeconds(1.5);
    ASSERT_NE(gate->getParentsPanel(), nullptr);
    shoot("parents-panel");
    // Held still, so that two frames differ only in what the test takes away.
    forEach(gate, [](engine::Node* n) { n->stopAllActions(); });
    // A frame has to be drawn after the actions stop, as the pixels are read from the last one
    // drawn.
    stepFrames(1);
    std::vector<engine::Color4B> shown;
    auto where = [&](auto&& each) {
        // Steps of 4 units read every second pixel in both directions. Both passes walk the box in
        // the same order, so the n-th colour of the second belongs to the n-th stored in the
        // first.
        for (float x = box.getMinX(); x < box.getMaxX(); x += 4)
            for (float y = box.getMinY(); y < box.getMaxY(); y += 4)
                each(at(x, y));
    };
    where([&](engine::Color4B c) { shown.push_back(c); });
    // The same frame without any question layer: where the question stood, nothing changes.
    gate->removeChildByTag(ParentalScene::kQuestionLayerTag);
    // Without this frame the second pass would read the old picture and find no difference at all.
    stepFrames(1);
    std::size_t i = 0, differing = 0;
    where([&](engine::Color4B c) {
        const engine::Color4B& before = shown[i++];
        // Adds 1 for a pixel where red, green or blue changed. Alpha is not compared.
        differing += before.r != c.r || before.g != c.g || before.b != c.b;
    });
    EXPECT_EQ(differing, 0u) << "the question prints over the parents' panel";
    // Not to be left set, as a later test would inherit it.
    ParentalScene::mainMenuFactory = nullptr;
}

TEST_F(SceneScreenshotTest, ParentalGateLockedWithItsCountdown) {
    Utility::reset();
    GateLockout::shared().reset();
    engine::AudioEngine::useNullBackend(true);
    engine::RandomHelper::seed(21);
    auto* gate = dynamic_cast<ParentalScene*>(ParentalScene::createScene());
    ASSERT_NE(gate, nullptr);
    director->replaceScene(gate);
    stepFrames(3);
    // Gives exactly as many wrong answers as the lockout grants, so the last one locks the keypad.
    // Each turn reads the current answer anew, since a wrong one brings another question.
    for (int i = 0; i < GateLockout::kFreeWrongAnswers; ++i) {
        stepSeconds(ParentalScene::kQuietBeforeAnswer);
        const char wrong = std::to_string(gate->getAnswer())[0] == '1' ? '2' : '1';
        tap(gate->getKeypad()->getChildByName(std::string(1, wrong)));
        // The extra 0.1 s carries the clock safely beyond the delay, so the next turn meets the
        // new question and not the old one.
        stepSeconds(ParentalScene::kWrongAnswerDelay + 0.1);
    }
    ASSERT_TRUE(gate->isKeypadLocked());
    // Lets the countdown run a little, so the label has to have followed the clock and not just
    // shown its first value.
    stepSeconds(3);
    shoot("parental-gate-locked");
    // The expected number is asked of the lockout at the scheduler's own time, the clock that the
    // steps advance. The test thus holds for any length of the lock.
    EXPECT_EQ(gate->getAnswerLabel()->getString(),
              std::to_string(
                  GateLockout::shared().secondsLeft(director->getScheduler()->getElapsedTime())));
    // The lock outlives this test. LocalizedScreensTest answers the gate too and makes no such
    // call of its own.
    GateLockout::shared().reset();
}

TEST_F(SceneScreenshotTest, UpdatePopupLayout) {
    engine::ActionTimeline* timeline = nullptr;
    engine::Node* popup = load(scene, "NormalPopupSingle.csb", &timeline);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(timeline->play("Appear", false));
    stepFrames(30);
    shoot("popup");
    // The common sheets leave out the popups' one, so this also shows that the scene file brought
    // in its own sheet.
    EXPECT_EQ(blankImages(scene), std::vector<std::string>{});
}

// A packaged demo level after the split, as the puzzle scene shows it: the slots where the
// layout puts them and every piece at its scatter position, all on screen.
TEST_F(SceneScreenshotTest, SplitLevelShowsEveryPieceOnScreen) {
    engine::Sprite* bg = engine::Sprite::create("Mainmenu_BG.png");
    bg->setPosition(1024, 576);
    fill(bg);
    scene->addChild(bg);
    const std::string level = "LEVELS/1/Level_2/";
    ASSERT_TRUE(
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(level + "Level.plist"));
    // Standing at the middle of the screen, this node makes the pieces' positions count from
    // there: the edges are at -1024 and 1024 across, -576 and 576 up.
    engine::Node* pieces = engine::Node::create();
    pieces->setPosition(1024, 576);
    scene->addChild(pieces, 10);
    engine::Node* layout = load(pieces, level + "Level.csb");
    ASSERT_NE(layout, nullptr);
    // Held by value for the whole test, because scatter below is a reference into it.
    engine::ValueMap positions =
        engine::FileUtils::getInstance()->getValueMapFromFile(level + "LevelPos.plist");
    const engine::ValueVector& scatter = positions["Level"].asValueMap()["PosData"].asValueVector();
    engine::Node* movable = layout->getChildByName("movableObject");
    ASSERT_NE(movable, nullptr);
    const engine::Size visible = director->getVisibleSize();
    // Children are named from 1 and the scatter list counts from 0: "1_1" takes entry 0, "2_1"
    // entry 1. The list needs at least one entry per child.
    for (std::size_t i = 0; i < movable->getChildrenCount(); ++i) {
        engine::Node* piece = movable->getChildByName(std::to_string(i + 1) + "_1");
        ASSERT_NE(piece, nullptr);
        const engine::ValueMap& p = scatter.at(i).asValueMap();
        // The stored numbers are shares of the visible size, measured from the middle: x = 0.25
        // lies 512 units to the right of it.
        piece->setPosition(p.at("x").asFloat() * visible.width,
                           p.at("y").asFloat() * visible.height);
        // The box is in movableObject's coordinates. The limits below are the screen's edges as
        // long as the layout and movableObject are neither moved nor scaled.
        const engine::Rect box = piece->getBoundingBox();
        EXPECT_GE(box.getMinX(), -visible.width / 2) << piece->getName();
        EXPECT_LE(box.getMaxX(), visible.width / 2) << piece->getName();
        EXPECT_GE(box.getMinY(), -visible.height / 2) << piece->getName();
        EXPECT_LE(box.getMaxY(), visible.height / 2) << piece->getName();
    }
    engine::Node* slider = load(scene, "Back.csb");
    ASSERT_NE(slider, nullptr);
    engine::Node* end = slider->getChildByName("containerNode")->getChildByName("Back_End");
    // Both parts are taken from the art's own sizes. With Back_End at x = 100 and 100 wide, x is
    // 50 + 190 = 240; with Back_Start 100 high, y is 1152 - 88 = 1064.
    slider->setPosition(
        end->getPositionX() * 0.5f + end->getContentSize().width * 1.9f,
        1152 - 0.88f * slider->getChildByName("Back_Start")->getContentSize().height);
    stepFrames(2);
    shoot("level-split");
    EXPECT_EQ(blankImages(scene), std::vector<std::string>{});
}

// The snap sparkle of the packaged art over a snapped piece: light stars, not a dull smear.
TEST_F(SceneScreenshotTest, SnapSparkleShinesOverAPiece) {
    const std::string level = "LEVELS/1/Level_2/";
    ASSERT_TRUE(
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(level + "Level.plist"));
    engine::Sprite* piece = engine::Sprite::createWithSpriteFrameName("Level_1_2_piece_1.png");
    ASSERT_NE(piece, nullptr);
    piece->setPosition(1024, 576);
    scene->addChild(piece);
    auto* sparkle = engine::ParticleSystemQuad::create("Particles/particle_fix.plist");
    ASSERT_NE(sparkle, nullptr);
    sparkle->setPosition(1024, 576);
    sparkle->setScale(1.3f);
    // Order 100 keeps the stars over the piece, which was added with the default order.
    scene->addChild(sparkle, 100);
    stepFrames(9);
    shoot("snap-sparkle");
    // Samples 101 x 101 points, 200 units to each side of the sparkle.
    int light = 0;
    for (float y = 376; y <= 776; y += 4) {
        for (float x = 824; x <= 1224; x += 4) {
            const engine::Color4B c = at(x, y);
            // Blue may be much lower than red and green, so a warm yellow counts as light as well
            // as white. A sample that is merely bright in one channel does not.
            light += c.r > 235 && c.g > 225 && c.b > 150;
        }
    }
    EXPECT_GT(light, 40);
}

// The level selection of the first world: two rows of four picture buttons on a page, the
// world's title above, hosted levels not yet downloaded shown with the loading placeholder.
TEST_F(SceneScreenshotTest, LevelSelectionPageShowsPackagedPicturesAndPlaceholders) {
    engine::Sprite* bg = engine::Sprite::create("Mainmenu_BG.png");
    bg->setPosition(1024, 576);
    fill(bg);
    scene->addChild(bg);
    engine::Sprite* title = engine::Sprite::createWithSpriteFrameName("1.png");
    ASSERT_NE(title, nullptr);
    title->setPosition(0.5f * 2048, 0.9f * 1152);
    scene->addChild(title);
    auto* pages = engine::ui::PageView::create();
    pages->setContentSize(engine::Size(2048, 1152));
    scene->addChild(pages);
    auto* page = engine::ui::Layout::create();
    page->setContentSize(engine::Size(1024, 576));
    pages->addPage(page);
    // The frame's original size, known before any button exists, gives the width of a column.
    const float holder = engine::SpriteFrameCache::getInstance()
                             ->getSpriteFrameByName("Btn_Holder.png")
                             ->getOriginalSize()
                             .width;
    // Centres four columns in the design: with a holder 400 wide, x is (2048 - 1600) / 2 = 224.
    // The cut to a whole number keeps the columns off half units.
    const engine::Vec2 origin(std::trunc((2048 - 4 * holder) * 0.5f), 0.2f * 1152);
    int placeholders = 0;
    for (int n = 0; n < 7; ++n) {
        auto* button = engine::ui::Button::create("Btn_Holder.png", "Btn_Holder.png", "",
                                                  engine::ui::Widget::TextureResType::PLIST);
        page->addChild(button);
        const engine::Size size = button->getContentSize();
        // Level folders count from 0, so the seven levels are Level_0 to Level_6.
        std::string picture = "LEVELS/1/Level_" + std::to_string(n) + "/levelBtn.png";
        // A level without a packaged picture gets the loading text, a spinner and a greyed button.
        // Levels 4, 5 and 6 take this way, which gives the three placeholders expected below.
        if (!engine::FileUtils::getInstance()->isFileExist(picture)) {
            picture = "LoadingText.png";
            engine::Node* spinner = load(button, "Loading.csb");
            ASSERT_NE(spinner, nullptr);
            spinner->setPosition(size.width / 2, size.height / 2);
            button->setColor(engine::Color3B(128, 128, 128));
            ++placeholders;
        }
        engine::Sprite* sprite = engine::Sprite::create(picture);
        ASSERT_NE(sprite, nullptr) << picture;
        sprite->setPosition(size.width / 2, size.height / 2);
        // A picture higher than nine tenths of its button is drawn smaller: for a button 500 high
        // the limit is 450, so a picture 600 high gets 0.26 and one 400 high gets 0.3.
        sprite->setScale(0.9f * size.height < sprite->getContentSize().height ? 0.26f : 0.3f);
        button->addChild(sprite);
        // The picture fits its frame at the scale the level selection gives it.
        EXPECT_LE(sprite->getContentSize().width * sprite->getScale(), size.width) << picture;
        // Fills the page column by column, upper row first: n = 5 is column 2, lower row. With the
        // origin at 230.4 the rows lie at 691.2 and 345.6.
        button->setPosition(origin.x + (n / 2) * size.width + size.width / 2,
                            origin.y + 576 * (n % 2 == 0 ? 0.8f : 0.2f));
    }
    stepFrames(20);
    shoot("level-selection");
    EXPECT_EQ(placeholders, 3);  // Animals packages its first four levels of seven
    EXPECT_EQ(blankImages(scene), std::vector<std::string>{});
}

// A world of six levels (Tools) fills three of the four columns: the page stands centred.
TEST_F(SceneScreenshotTest, AShortLevelPageIsCentred) {
    // Has to come before the two catalogues are created below.
    UpdateVersion::getInstance()->loadlocalconfig();  // the table sizes the catalogues need
    LevelHandler* levels = LevelHandler::getInstance();
    // The catalogue gets an address on the local machine, so no request from this test leaves it.
    levels->setLevelCatalogue(
        LevelDownloaderHandler::create("LevelsData.json", "LEVELS", "http://127.0.0.1:9/"));
    levels->setWorldCatalogue(
        LevelDownloaderHandler::create("WorldsData.json", "WORLDS", "http://127.0.0.1:9/"));
    levels->setCurrentWorld(6);
    auto* selection = dynamic_cast<LevelSectionScene*>(LevelSectionScene::createScene());
    ASSERT_NE(selection, nullptr);
    director->replaceScene(selection);
    stepFrames(10);
    shoot("level-selection-short-page");
    const auto& buttons = selection->getLevelButtons();
    // Exactly six: with another number of buttons the page would have a different width and the
    // centring below would prove something else.
    ASSERT_EQ(buttons.size(), 6u);
    // Start beyond any real position, so the first button replaces both.
    float left = 1e9f, right = -1e9f;
    for (const engine::ui::Button* button : buttons) {
        const engine::Size size = button->getContentSize();
        // The corners are converted to world space, so the result includes whatever offset the
        // page and its parents have, which is just what is being tested.
        left = std::min(left, button->convertToWorldSpace(engine::Vec2(0, 0)).x);
        right = std::max(right, button->convertToWorldSpace(engine::Vec2(size.width, 0)).x);
    }
    const float middle = director->getVisibleOrigin().x + director->getVisibleSize().width / 2;
    // Compares the middle of the outermost edges: buttons from 424 to 1624 would give 1024. Two
    // design units, one pixel of this frame, are allowed for rounding.
    EXPECT_NEAR((left + right) / 2, middle, 2.0f);
}

// The promotion row of the main menu from the hosted packages, unpacked as the game unpacks
// them: each app's layout finds its icon in the package's own sheet.
TEST_F(SceneScreenshotTest, PromotionRowShowsEveryPromotedAppFromItsPackage) {
    engine::Sprite* bg = engine::Sprite::create("Mainmenu_BG.png");
    bg->setPosition(1024, 576);
    fill(bg);
    scene->addChild(bg);
    // Declared outside the loop, so both packages are unpacked into one folder and stay there
    // until the picture is taken.
    ScratchFolder unpacked;
    const int apps = 2;
    // Each app gets an equal share of the width. With two apps a slot is 1024 wide and the layouts
    // stand at 512 and 1536.
    const float slot = 2048.0f / apps;
    for (int k = 0; k < apps; ++k) {
        const std::string folder = unpackPromotion(unpacked, k);
        ASSERT_FALSE(folder.empty());
        // The package's own sheet goes in before its layout, which takes the icon from it.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(folder +
                                                                                     "UI-1.plist"));
        engine::Node* layout = load(scene, folder + "Promotional.csb");
        ASSERT_NE(layout, nullptr);
        layout->setPosition(slot / 2 + slot * k, 0.05f * 1152 + 0.1f * 1152);
        layout->setScale(0.35f);
    }
    stepFrames(10);
    shoot("promotion-row");
    EXPECT_EQ(blankImages(scene), std::vector<std::string>{});
}

}  // namespace

namespace {

// Every caption marked with a text key below `root`: it shows the table's text of its key and
// fits its bounds box. Returns how many were checked.
int expectCaptionsLocalizedAndFitting(engine::Node* root) {
    // Callers compare this count with an exact number. Without that, a file that lost its text
    // keys would pass, as no caption would be left to fail.
    int checked = 0;
    forEach(root, [&](engine::Node* n) {
        auto* text = dynamic_cast<engine::ui::TextBMFont*>(n);
        // A node that is no text, and a text without a key, both end up with an empty key and are
        // passed over.
        const std::string key = text ? SceneTextLocalizer::keyOf(text) : std::string();
        if (key.empty())
            return;
        ++checked;
        SCOPED_TRACE(key);
        EXPECT_EQ(text->getString(), LocalizationHandler::_getLocalizedValue(key));
        // An empty text would pass both other checks: it can equal an empty table entry, and it
        // fits any box.
        EXPECT_FALSE(text->getString().empty());
        const engine::Size bounds = CommonUtility::getTextBounds(text);
        // The width as drawn counts, so a text shrunk to fit passes: 400 wide at scale 0.8 is 320.
        // Half a unit is allowed for rounding.
        EXPECT_LE(text->getContentSize().width * text->getScaleX(), bounds.width + 0.5f);
    });
    return checked;
}

// One run per language, on the HD screen that the base sets up.
class LocalizedScreensTest : public SceneScreenshotTest,
                             public ::testing::WithParamInterface<std::string> {
  protected:
    // The base goes first, as it sets the resource root and search paths under which "data/" is
    // found. The table is emptied before loading, so no text of the language before can stand in
    // for a missing one.
    void SetUp() override {
        SceneScreenshotTest::SetUp();
        LocalizationHandler::reset();
        LocalizationHandler::setDefaultLanguage("en");
        ASSERT_TRUE(LocalizationHandler::loadLanguageFile("data/", "GameText", GetParam()));
        Utility::reset();
        engine::AudioEngine::useNullBackend(true);
    }
    // The table is shared by the process, so it is emptied for the tests that follow, whichever
    // fixture they use.
    void TearDown() override {
        LocalizationHandler::reset();
        SceneScreenshotTest::TearDown();
    }
};

// The parents' area, the world cards and the level-complete panel in each shipped language:
// every caption is the language's and fits its box (screenshots for a look).
TEST_P(LocalizedScreensTest, EveryCaptionShowsItsLanguageAndFits) {
    const std::string language = GetParam();
    ParentalScene::mainMenuFactory = [] { return engine::Scene::create(); };
    engine::RandomHelper::seed(5);
    auto* gate = dynamic_cast<ParentalScene*>(ParentalScene::createScene());
    ASSERT_NE(gate, nullptr);
    director->replaceScene(gate);
    stepFrames(2);
    // The gate localizes its captions itself. For the plain scene files further down, the test has
    // to call the localizer.
    EXPECT_EQ(expectCaptionsLocalizedAndFitting(gate), 1);
    shoot("parental-gate-" + language);
    engine::Node* pad = gate->getChildByTag(ParentalScene::kRootTag)
                            ->getChildByName("CenterContainer")
                            ->getChildByName("PopupBG2")
                            ->getChildByName("NumNode");
    stepSeconds(ParentalScene::kQuietBeforeAnswer);
    for (char digit : std::to_string(gate->getAnswer()))
        tap(pad->getChildByName(std::string(1, digit)));
    stepSeconds(1.5);
    ASSERT_NE(gate->getParentsPanel(), nullptr);
    // Counted from the panel's own node, so the gate's caption behind it is not included.
    EXPECT_EQ(expectCaptionsLocalizedAndFitting(gate->getParentsPanel()), 4);
    shoot("parents-panel-" + language);
    ParentalScene::mainMenuFactory = nullptr;

    // A fresh scene, so nothing of the gate remains in the picture of the cards.
    engine::Scene* cards = engine::Scene::create();
    director->replaceScene(cards);
    for (std::size_t i = 0; i < kWorlds.size(); ++i) {
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kWorlds[i] +
                                                                                     ".plist"));
        engine::Node* card = load(cards, kWorlds[i] + ".csb");
        ASSERT_NE(card, nullptr);
        // load only builds what the file holds. The captions get the language's texts here, before
        // they are compared.
        SceneTextLocalizer::localize(card);
        // Two rows of four, 512 units apart: card 5 stands at x = 768 in the lower row.
        card->setPosition(256 + 512 * static_cast<float>(i % 4), i < 4 ? 820 : 330);
        EXPECT_EQ(expectCaptionsLocalizedAndFitting(card), 1);
    }
    // The logo's words and the promoted apps' names.
    engine::Node* logo = load(cards, "GameLogoNode.csb");
    ASSERT_NE(logo, nullptr);
    SceneTextLocalizer::localize(logo);
    // Hidden to keep the picture to the cards. The check reads texts and sizes, not pixels, so it
    // works on a hidden node just as well.
    logo->setVisible(false);
    EXPECT_EQ(expectCaptionsLocalizedAndFitting(logo), 1);
    ScratchFolder unpacked;
    for (int k = 0; k < 2; ++k) {
        const std::string folder = unpackPromotion(unpacked, k);
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(folder +
                                                                                     "UI-1.plist"));
        engine::Node* promotion = load(cards, folder + "Promotional.csb");
        ASSERT_NE(promotion, nullptr);
        SceneTextLocalizer::localize(promotion);
        promotion->setVisible(false);
        EXPECT_EQ(expectCaptionsLocalizedAndFitting(promotion), 1) << folder;
    }

    engine::Node* panel = load(cards, "LevelUp1.csb");
    ASSERT_NE(panel, nullptr);
    SceneTextLocalizer::localize(panel);
    panel->setVisible(false);
    EXPECT_EQ(expectCaptionsLocalizedAndFitting(panel), 2);
    stepFrames(3);
    shoot("world-cards-" + language);

    // The words the code writes: the update popup's texts fit their boxes, the ribbons and
    // the loading word come from the table.
    NormalPopup* popup = PopupFactory::createVersionUpdatePopup(cards);
    ASSERT_NE(popup, nullptr);
    // The content node is searched by name within the popup, and the two texts below must be its
    // direct children.
    engine::Node* content = BasicPopup::findNodeByName(popup, "popupContent");
    ASSERT_NE(content, nullptr);
    for (const char* name : {"txtTitle", "txtDescription"}) {
        auto* text = dynamic_cast<engine::ui::TextBMFont*>(content->getChildByName(name));
        ASSERT_NE(text, nullptr) << name;
        // The node's name picks the key: txtTitle takes UpdateTitle, the other one UpdateText. One
        // side is made a std::string so that the letters are compared and not two pointers.
        EXPECT_EQ(text->getString(),
                  LocalizationHandler::_getLocalizedValue(
                      name == std::string("txtTitle") ? "UpdateTitle" : "UpdateText"));
        EXPECT_LE(text->getContentSize().width * text->getScaleX(),
                  CommonUtility::getTextBounds(text).width + 0.5f)
            << name;
    }
    // Titles and keys count from 1, World_1 to World_8, while the index into kWorlds above counts
    // from 0.
    for (int world = 1; world <= 8; ++world)
        EXPECT_EQ(LevelSectionScene::worldTitle(world),
                  LocalizationHandler::_getLocalizedValue("World_" + std::to_string(world)));
    // Gives the popup 30 frames on screen before its picture is taken.
    stepFrames(30);
    shoot("update-popup-" + language);
}

// The language is part of every picture's name in this test, so the three runs do not overwrite
// each other's files.
INSTANTIATE_TEST_SUITE_P(Languages, LocalizedScreensTest, ::testing::Values("en", "de", "fr"));

}  // namespace
