// The packaged resource root: the scene files hold every node, timeline and property the game
// looks up; every image, sheet frame, font and particle file they or the game name exists in
// every resolution class and loads with the engine.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "ContentFixture.h"
#include "engine/core/Director.h"
#include "engine/scene/BMFontConfiguration.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/ProcessState.h"

using namespace contenttest;

namespace {

// The nodes (paths of names below the root), animations and root property of each scene file.
struct SceneContract {
    // The name is joined to kAssets + "CSB/" as it stands, so it carries its extension and no
    // folder.
    std::string file;
    // The root's own name is left out of a path. "Back_Start" is a child of the root and
    // "containerNode/Back_End" is a grandchild.
    std::vector<std::string> nodes;
    // These names must be present in the timeline. A file may hold further animations without
    // failing.
    std::vector<std::string> animations;
    // The text expected in the root's "userData". An empty string means the property is not looked
    // at.
    std::string style;
};

// The world files are missing from this table on purpose: the scene test appends one entry for
// each name in kWorlds, so a new world needs no line here.
const std::vector<SceneContract> kScenes = {
    {"LoadingLayer.csb",
     {"background", "centerContainer", "btnClose", "centerContainer/loadingNode",
      "centerContainer/levelButtonNode", "centerContainer/loadingNode/progressBarBg",
      "centerContainer/loadingNode/txtLoadingProgress",
      "centerContainer/loadingNode/progressMoveBar"},
     {},
     "bar_move"},
    {"LoadingLayerFill.csb",
     {"background", "centerContainer/loadingNode/progressFillBar",
      "centerContainer/loadingNode/progressBarBg/progressMarker",
      "centerContainer/loadingNode/txtLoadingProgress", "centerContainer/levelButtonNode"},
     {},
     "bar_fill"},
    {"GameLogoNode.csb", {}, {}, ""},
    {"MainScene.csb", {"containerNode/Main_Menu_BG_1", "containerNode/ScrollView_1"}, {}, ""},
    {"Back.csb", {"Back_Start", "containerNode/Back_End"}, {"Appear", "Disappear"}, ""},
    {"LevelUp1.csb", {"CenterContainer/PopupBG_1/BtnNext"}, {"appear"}, ""},
    {"Loading.csb", {}, {}, ""},
    {"ParentalAccess.csb",
     {"CenterContainer/PopupBG2/NumNode/0", "CenterContainer/PopupBG2/NumNode/9",
      "CenterContainer/PopupBG2/Box_4"},
     {},
     ""},
    {"ParentsPanel.csb",
     {"centerContainer/popupContent/likeBtn", "centerContainer/popupContent/shareBtn",
      "centerContainer/popupContent/moreBtn", "centerContainer/popupContent/btn_Close"},
     {"Appear", "Idle", "Disappear"},
     ""},
    {"NormalPopupSingle.csb",
     {"centerContainer/popupContent/txtTitle", "centerContainer/popupContent/txtTitleBounds",
      "centerContainer/popupContent/txtDescription",
      "centerContainer/popupContent/txtDescriptionBounds", "centerContainer/popupContent/btnClose",
      "centerContainer/popupContent/btnOK/label"},
     {"Appear", "Idle", "Disappear"},
     ""},
    {"NormalPopupDouble.csb",
     {"centerContainer/popupContent/txtTitle", "centerContainer/popupContent/txtDescription",
      "centerContainer/popupContent/btnClose", "centerContainer/popupContent/btnYes/label",
      "centerContainer/popupContent/btnNo/label"},
     {"Appear", "Idle", "Disappear"},
     ""},
};

// Each word is used as a file name twice, as CSB/<word>.csb and as <word>.plist, so its spelling
// must follow the files, letter for letter.
const std::vector<std::string> kWorlds = {"Animals",   "Food",     "Bathroom", "Kitchen",
                                          "Furniture", "Vehicles", "Tools",    "Christamas"};

// Walks down one name per turn and gives null as soon as a name has no match. For
// "containerNode/Back_End" the slash is at 13, so the first turn looks up the 13 letters before
// it, start becomes 14, and the second turn finds no slash and looks up the rest.
const rapidjson::Value* find(const rapidjson::Value& root, const std::string& path) {
    const rapidjson::Value* node = &root;
    std::size_t start = 0;
    // The test is <= because substr accepts a start equal to the size. An empty path therefore
    // looks up a child with an empty name instead of returning the root.
    while (node && start <= path.size()) {
        // On the last name end is npos, and npos - start is still a huge count, which substr cuts
        // to what is left of the path.
        const std::size_t end = path.find('/', start);
        node = child(*node, path.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return node;
}

// Visits a node before its children, depth first. A node without a "children" member is a leaf, so
// the files may leave the member out.
void forEachNode(const rapidjson::Value& node,
                 const std::function<void(const rapidjson::Value&)>& fn) {
    fn(node);
    if (node.HasMember("children"))
        for (const auto& c : node["children"].GetArray())
            forEachNode(c, fn);
}

// A headless director and the game's search paths for one resolution class.
class ResolutionClassTest : public ::testing::TestWithParam<std::string> {
  protected:
    // The fatal checks in here make GoogleTest skip the test body, while TearDown still runs. The
    // tests can therefore rely on the view and the search paths being in place.
    void SetUp() override {
        const std::string& cls = GetParam();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setResourceRoot(kAssets);
        files->setSearchPaths(gameSearchPaths(cls));
        // A tiny frame is enough because these tests read no pixels. It has the shape of the
        // design size: 64 / 36 and 2048 / 1152 are both 16:9.
        view = engine::HeadlessView::create(64, 36);
        ASSERT_NE(view, nullptr);
        view->setDesignResolutionSize(2048, 1152, engine::ResolutionPolicy::FIXED_HEIGHT);
        engine::Director::getInstance()->setOpenGLView(view);
        engine::Director::getInstance()->setContentScaleFactor(classNamed(cls).scale());
    }
    // The frame and font caches are shared by the whole process. Left filled, they could answer
    // the next class's lookups with what this class loaded, and a file missing there would go
    // unnoticed.
    void TearDown() override {
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::BMFontConfiguration::purgeCache();
        tandorix::test::resetEngineState();
    }
    static engine::FileUtils* files() { return engine::FileUtils::getInstance(); }
    // Handed to the director in SetUp. The fixture itself never deletes it.
    engine::HeadlessView* view = nullptr;
};

TEST(SceneFilesTest, HoldTheNodesTimelinesAndStylesTheGameLooksUp) {
    // A copy, because the world entries are added to it and kScenes is constant.
    std::vector<SceneContract> all = kScenes;
    for (const std::string& w : kWorlds)
        all.push_back({w + ".csb", {"card"}, {}, ""});
    // Declared outside the loop so that it gathers the tags of all files: the 11 in kScenes and
    // the 8 worlds. Inside the loop it would only catch repeats within one file.
    std::set<int> actionTags;
    for (const SceneContract& c : all) {
        SCOPED_TRACE(c.file);
        rapidjson::Document doc;
        // Fatal, since everything below reads doc. It ends the whole test, so the files after a
        // broken one are not checked in that run.
        ASSERT_TRUE(readJson(kAssets + "CSB/" + c.file, doc));
        EXPECT_EQ(doc["version"].GetInt(), 1);
        for (const std::string& path : c.nodes)
            EXPECT_NE(find(doc["root"], path), nullptr) << path;
        // Stays empty for a file without a timeline, which is then correct only if the contract
        // names no animation.
        std::set<std::string> animations;
        if (doc.HasMember("timeline"))
            for (const auto& a : doc["timeline"]["animations"].GetArray())
                animations.insert(a["name"].GetString());
        for (const std::string& a : c.animations)
            EXPECT_TRUE(animations.count(a)) << a;
        if (!c.style.empty()) {
            EXPECT_EQ(doc["root"]["userData"].GetString(), c.style);
        }
        // Timelines run on parents find nodes by actionTag in the whole subtree: keep them
        // unique across files so a world button never answers the main menu's tracks.
        forEachNode(doc["root"], [&](const rapidjson::Value& n) {
            // insert(...).second is false when the value is already in the set, so the second node
            // with a tag is the one reported, under its own file's trace.
            if (n.HasMember("actionTag")) {
                EXPECT_TRUE(actionTags.insert(n["actionTag"].GetInt()).second)
                    << "actionTag " << n["actionTag"].GetInt();
            }
        });
    }
}

TEST_P(ResolutionClassTest, EveryImageSheetFrameAndFontTheSceneFilesNameExists) {
    // Goes through the folder itself and not the table above, so a newly added scene file is
    // covered at once. Each entry in the folder has to parse as JSON.
    for (const auto& entry : std::filesystem::directory_iterator(kAssets + "CSB")) {
        SCOPED_TRACE(entry.path().filename().string());
        rapidjson::Document doc;
        ASSERT_TRUE(readJson(entry.path().string(), doc));
        forEachNode(doc["root"], [&](const rapidjson::Value& n) {
            const std::string name = n["name"].GetString();
            for (const char* member : {"file", "font"}) {
                // A Particle node's "file" is passed over in this check. The type is read only
                // after the member is found, so nodes with neither member need no "type" here.
                if (n.HasMember(member) && std::string(n["type"].GetString()) != "Particle") {
                    EXPECT_TRUE(files()->isFileExist(n[member].GetString()))
                        << name << "." << member << " " << n[member].GetString();
                }
            }
            // Leaves the lambda for this node only. The walk still goes on to its children.
            if (!n.HasMember("plist"))
                return;
            const std::string plist = n["plist"].GetString();
            // Inside the lambda a fatal check returns from the lambda and not from the test: the
            // frames of this node are skipped and the next node is visited.
            ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plist))
                << name << ": " << plist;
            std::vector<std::string> frames;
            if (n.HasMember("frame"))
                frames.push_back(n["frame"].GetString());
            // A button names up to three frames, one per look, and only when its resType is
            // "frame". With another resType the three names are not looked up as frames.
            if (n.HasMember("resType") && std::string(n["resType"].GetString()) == "frame")
                for (const char* m : {"normal", "pressed", "disabled"})
                    if (n.HasMember(m))
                        frames.push_back(n[m].GetString());
            for (const std::string& f : frames)
                EXPECT_NE(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(f), nullptr)
                    << name << ": frame " << f << " not in " << plist;
        });
    }
}

TEST_P(ResolutionClassTest, CommonSheetsImagesParticlesAndSoundsTheGameNamesLoad) {
    auto* cache = engine::SpriteFrameCache::getInstance();
    // These sheets have to be in the cache before the frames below are looked up by name, since
    // the lookup does not load a sheet.
    for (const char* plist : {"Video_Ad/video-0.plist", "Update-0.plist",
                              "Parental/Parental-0.plist", "HUD-0.plist", "Loading.plist"})
        EXPECT_TRUE(cache->addSpriteFramesWithFile(plist)) << plist;
    std::vector<std::string> frames = {"Btn_Holder.png", "Back.png", "Back_hover.png", "Lock.png"};
    // The numbered frames run from 1 to 8, while the balloons below run from 0 to 5.
    for (int w = 1; w <= 8; ++w)
        frames.push_back(std::to_string(w) + ".png");
    for (int k = 0; k < 6; ++k)
        frames.push_back("balloon_" + std::to_string(k) + ".png");
    for (const std::string& f : frames)
        EXPECT_NE(cache->getSpriteFrameByName(f), nullptr) << f;
    for (const std::string& w : kWorlds) {
        EXPECT_TRUE(cache->addSpriteFramesWithFile(w + ".plist")) << w;
        EXPECT_TRUE(files()->isFileExist("CSB/" + w + ".csb")) << w;
    }
    for (const char* image : {"Mainmenu_BG.png", "menu_holder_trans_btn.png", "LoadingText.png",
                              "MoreBtnOuterTrans.png"})
        EXPECT_TRUE(files()->isFileExist(image)) << image;
    std::vector<std::string> particles = {"Particles/particle_fix.plist"};
    for (int k = 0; k < 6; ++k)
        particles.push_back("Particles/balloon_" + std::to_string(k) + ".plist");
    for (const std::string& p : particles) {
        // Creation and texture are checked apart: a system may be built from a readable plist and
        // still have no picture to draw.
        engine::ParticleSystemQuad* system = engine::ParticleSystemQuad::create(p);
        ASSERT_NE(system, nullptr) << p;
        EXPECT_NE(system->getTexture(), nullptr) << p;
    }
    std::vector<std::string> sounds = {
        "Splitting_1.mp3",         "matched.wav",         "Touch_Leave_3.mp3", "levelCompleted.mp3",
        "Sounds/Ballon_Blast.wav", "Sounds/button_1.mp3", "button_1.mp3",      "Sounds/Popup_1.mp3",
        "Sounds/wrong.wav"};
    for (int k = 1; k <= 8; ++k)
        sounds.push_back("Completed_" + std::to_string(k) + ".mp3");
    // The size is checked rather than the sound played: a missing, empty or cut-off file of 100
    // bytes or less fails.
    for (const std::string& s : sounds)
        EXPECT_GT(files()->getFileSize(s), 100) << s;
}

// UTF-8 to code points; the language files are plain UTF-8.
std::vector<char32_t> codepoints(const std::string& s) {
    // The first byte of a letter gives its length and its high bits, and each following byte adds
    // six bits. For the bytes C3 A9 the length is 2, C3 & 1F is 3, and (3 << 6) | 29 gives E9, the
    // letter é.
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Depends on valid UTF-8: the first byte alone decides the length, and nothing checks that
        // the bytes after it are continuation bytes.
        const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The shift drops the length marker from the first byte: the mask is 1F for two bytes, 0F
        // for three and 07 for four.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        // The second condition keeps a sequence cut off at the end of the string from reading past
        // it.
        for (int k = 1; k < len && i + k < s.size(); ++k)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

TEST_P(ResolutionClassTest, FontsCoverEveryLetterOfTheTextsAtTheDesignSize) {
    // A set, so a letter that occurs in many texts is tested once per font.
    std::set<char32_t> letters;
    // Digits and signs go in first, so the fonts must hold them even if no language file uses
    // them.
    for (const char* digits = "0123456789%.x=?"; *digits; ++digits)
        letters.insert(*digits);
    // Every file in the folder must be one JSON object whose values are all strings, as GetString
    // is called on each value unchecked. A new language is covered by adding its file.
    for (const auto& entry : std::filesystem::directory_iterator(kAssets + "data")) {
        rapidjson::Document doc;
        ASSERT_TRUE(readJson(entry.path().string(), doc));
        for (const auto& m : doc.GetObject())
            for (char32_t c : codepoints(m.value.GetString()))
                letters.insert(c);
    }
    for (auto [font, designSize] :
         {std::pair{"fonts/Font_2-export.fnt", 32}, std::pair{"fonts/Font-export.fnt", 32}}) {
        SCOPED_TRACE(font);
        // TearDown purges this cache after each test, so every class reads its own font file here
        // and not the one loaded for the class before.
        engine::BMFontConfiguration* config = engine::BMFontConfiguration::getOrLoad(font);
        ASSERT_NE(config, nullptr);
        EXPECT_NE(config->getTexture(), nullptr);
        // The same design size in every class, so labels keep their size on every screen.
        EXPECT_EQ(config->getFontSize(), designSize);
        // Every code point of the texts counts, spaces and line breaks included, so each of them
        // needs a glyph in both fonts.
        for (char32_t c : letters)
            EXPECT_NE(config->glyph(c), nullptr) << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

// Runs each TEST_P above once per class in kClasses, with the class name as GetParam().
INSTANTIATE_TEST_SUITE_P(Classes, ResolutionClassTest, ::testing::ValuesIn(kClasses));

}  // namespace
