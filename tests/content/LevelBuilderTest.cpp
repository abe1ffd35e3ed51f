// The level builder's output for a small generated picture: layout names and positions, sheet
// frames, scatter positions beside the board, archives, errors, and the assembled layout
// drawn headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../engine/ScratchFolder.h"
#include "ContentFixture.h"
#include "engine/base/Value.h"
#include "engine/core/Director.h"
#include "engine/render/Image.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Sha256.h"
#include "engine/storage/ZipReader.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/ProcessState.h"

using namespace contenttest;

namespace {

// Goes to the tool as --pieces and bounds the loops over pieces. The progress test spells out "6
// pieces" as text, so change both together.
constexpr int kPieces = 6;

// A picture whose colour changes smoothly everywhere, so a misplaced piece shows.
engine::Image gradientPicture(int w, int h) {
    engine::Image img = engine::Image::blank(w, h);
    // Red runs from 0 to 255 left to right and green top to bottom. The divisors w - 1 and h - 1
    // mean both sizes must be at least 2. Blue switches between 60 and 200 in 40-pixel squares: at
    // (40, 0) the sum 1 + 0 is odd, giving 200.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         engine::Color4B(x * 255 / (w - 1), y * 255 / (h - 1),
                                         ((x / 40 + y / 40) % 2) ? 200 : 60, 255));
    return img;
}

// Size of a sheet frame in pixels; stays 0 x 0 when the text it is read from does not match.
struct Frame {
    int w = 0, h = 0;
};

// "{{x,y},{w,h}}" -> w, h
Frame frameSize(const std::string& rect) {
    Frame f;
    int x = 0, y = 0;
    // x and y are read just to get past them: "{{2,4},{100,80}}" gives w = 100 and h = 80.
    std::sscanf(rect.c_str(), "{{%d,%d},{%d,%d}}", &x, &y, &f.w, &f.h);
    return f;
}

// Runs the level builder once for the whole suite; the tests then read its output folder, exit
// status and log. They share those files, so a test must not change them.
class LevelBuilderTest : public ::testing::Test {
  protected:
    // A failed ASSERT here returns early and leaves status at -1, so SetUp then fails the tests
    // instead of letting them read files that were never built.
    static void SetUpTestSuite() {
        folder = new ScratchFolder();
        ASSERT_TRUE(gradientPicture(320, 200).savePng(*folder / "picture.png"));
        std::string output;
        status = runTool(toolPath("levelbuilder"),
                         {*folder / "picture.png", "--pieces", std::to_string(kPieces), "--world",
                          "2", "--level", "3", "--out", *folder / "level"},
                         output);
        log = output;
    }
    static void TearDownTestSuite() { delete folder; }

    // A fatal failure in SetUp makes gtest skip the test body, so the bodies can rely on the tool
    // having exited with 0. The log says why it did not.
    void SetUp() override { ASSERT_EQ(status, 0) << log; }
    // The tests work on process-wide singletons such as FileUtils and Director, and one of them
    // sets a resource root and runs a scene, so the reset follows each test.
    void TearDown() override { tandorix::test::resetEngineState(); }

    // out("SD", "Level.plist") is level/SD/Level.plist inside the scratch folder, matching the
    // --out argument above.
    static std::string out(const std::string& cls, const std::string& file) {
        return *folder / ("level/" + cls + "/" + file);
    }

    // Reads the sheet's plist anew on each call and returns the map by value, so the result does
    // not depend on the parsed file staying alive.
    static engine::ValueMap frames(const std::string& cls) {
        return engine::FileUtils::getInstance()
            ->getValueMapFromFile(out(cls, "Level.plist"))["frames"]
            .asValueMap();
    }

    static inline ScratchFolder* folder = nullptr;
    // -1 stands until the tool has run.
    static inline int status = -1;
    static inline std::string log;
};

TEST_F(LevelBuilderTest, PrintsProgressPerResolutionClass) {
    for (const std::string& cls : kClasses)
        EXPECT_NE(log.find("[" + cls + "]"), std::string::npos) << log;
    EXPECT_NE(log.find("6 pieces"), std::string::npos) << log;
}

// The content build takes its classes from this listing, so it must be the game's list.
TEST_F(LevelBuilderTest, ListsTheGamesResolutionClassesForTheContentBuild) {
    std::string listed;
    ASSERT_EQ(runTool(toolPath("levelbuilder"), {"--classes"}, listed), 0) << listed;
    // Compared as one text, so the order of the classes, the way the scales are written and the
    // final newline all count.
    EXPECT_EQ(listed, "HDR 1\nHD 0.5\nSD 0.25\n");
}

TEST_F(LevelBuilderTest, LayoutPutsPieceKOverSlotKWithItsFramesInTheSheet) {
    for (const std::string& cls : kClasses) {
        SCOPED_TRACE(cls);
        rapidjson::Document doc;
        ASSERT_TRUE(readJson(out(cls, "Level.csb"), doc));
        EXPECT_EQ(doc["version"].GetInt(), 1);
        // child() returns a pointer into doc, or nullptr when the name is absent; doc must outlive
        // it, and the ASSERT below must come before the first dereference.
        const rapidjson::Value* slots = child(doc["root"], "containerNode");
        const rapidjson::Value* pieces = child(doc["root"], "movableObject");
        ASSERT_TRUE(slots && pieces);
        // Same origin and scale for both groups: neither moves nor scales its children.
        for (const rapidjson::Value* group : {slots, pieces})
            EXPECT_FALSE(group->HasMember("position") || group->HasMember("scale") ||
                         group->HasMember("anchor"));
        // The exact count rules out extra slots; the loop below then finds slots and pieces by
        // number, starting at 1: "1_0" is the slot of piece "1_1".
        ASSERT_EQ((*slots)["children"].Size(), static_cast<unsigned>(kPieces));
        const engine::ValueMap sheet = frames(cls);
        for (int k = 1; k <= kPieces; ++k) {
            const rapidjson::Value* slot = child(*slots, std::to_string(k) + "_0");
            const rapidjson::Value* piece = child(*pieces, std::to_string(k) + "_1");
            ASSERT_TRUE(slot && piece) << "piece " << k;
            // Equality without a tolerance: slot and piece must be written with the same
            // coordinates, not merely close ones.
            EXPECT_EQ((*slot)["position"][0].GetDouble(), (*piece)["position"][0].GetDouble());
            EXPECT_EQ((*slot)["position"][1].GetDouble(), (*piece)["position"][1].GetDouble());
            const std::string slotFrame = (*slot)["frame"].GetString();
            const std::string pieceFrame = (*piece)["frame"].GetString();
            ASSERT_TRUE(sheet.count(slotFrame) && sheet.count(pieceFrame)) << slotFrame;
            // A slot is the silhouette of its piece: the same size, so the snap window is even.
            const Frame s = frameSize(sheet.at(slotFrame).asValueMap().at("frame").asString());
            const Frame p = frameSize(sheet.at(pieceFrame).asValueMap().at("frame").asString());
            EXPECT_EQ(s.w, p.w);
            EXPECT_EQ(s.h, p.h);
            // Every class draws the piece at the same design size.
            const Frame hdr =
                frameSize(frames("HDR").at(pieceFrame).asValueMap().at("frame").asString());
            // Each halving doubles the factor: with two halvings it is 1 << 2 = 4, so a frame 50
            // pixels wide must be 200 wide in HDR. No rounding is tolerated, so HDR frame sizes
            // must divide evenly.
            EXPECT_EQ(p.w * (1 << classNamed(cls).halvings), hdr.w);
            EXPECT_EQ(p.h * (1 << classNamed(cls).halvings), hdr.h);
        }
    }
}

// The game fits its 2048 x 1152 design into every window, so pieces land in that area on
// every screen: wholly inside it, beside the board rather than on it, and off their own slots.
TEST_F(LevelBuilderTest, ScatterKeepsEveryPieceOnScreenOffTheBoardAndOffItsSlot) {
    rapidjson::Document doc;
    // HDR has scale 1, so its frame sizes in pixels can be compared directly with design units.
    ASSERT_TRUE(readJson(out("HDR", "Level.csb"), doc));
    const engine::ValueMap sheet = frames("HDR");
    engine::ValueMap positions =
        engine::FileUtils::getInstance()->getValueMapFromFile(out("HDR", "LevelPos.plist"));
    // A reference into positions, which therefore has to stay alive and unchanged while entries is
    // used.
    const engine::ValueVector& entries = positions["Level"].asValueMap()["PosData"].asValueVector();
    // The list may be longer than the number of pieces; entry k - 1 belongs to piece k.
    ASSERT_GE(entries.size(), static_cast<std::size_t>(kPieces));
    const rapidjson::Value& pieces = *child(doc["root"], "movableObject");
    const float width = 2048, height = 1152;
    const engine::Image picture = engine::Image::loadPng(out("HDR", "levelBtn.png"));
    ASSERT_GT(picture.width, 0);
    // Centred on the origin, because the piece coordinates below are measured from the centre of
    // the screen too.
    const engine::Rect board(-picture.width / 2.0f, -picture.height / 2.0f,
                             static_cast<float>(picture.width), static_cast<float>(picture.height));
    float boardCovered = 0;
    for (int k = 1; k <= kPieces; ++k) {
        SCOPED_TRACE("piece " + std::to_string(k));
        const engine::ValueMap& entry = entries[k - 1].asValueMap();
        // Entries are fractions of the design size: x = 0.4 gives 819.2. A piece 200 wide then
        // reaches 919.2, within the half width of 1024.
        const float x = entry.at("x").asFloat() * width, y = entry.at("y").asFloat() * height;
        const rapidjson::Value& piece = *child(pieces, std::to_string(k) + "_1");
        const Frame f =
            frameSize(sheet.at(piece["frame"].GetString()).asValueMap().at("frame").asString());
        EXPECT_LE(std::abs(x) + f.w / 2.0f, width / 2);
        EXPECT_LE(std::abs(y) + f.h / 2.0f, height / 2);
        const engine::Rect box(x - f.w / 2.0f, y - f.h / 2.0f, static_cast<float>(f.w),
                               static_cast<float>(f.h));
        // Area of the intersection of piece and board. Both sides are clamped at 0, since a piece
        // clear of the board in both directions would otherwise multiply two negative lengths into
        // a positive area.
        const float onBoard = std::max(0.0f, std::min(box.getMaxX(), board.getMaxX()) -
                                                 std::max(box.getMinX(), board.getMinX())) *
                              std::max(0.0f, std::min(box.getMaxY(), board.getMaxY()) -
                                                 std::max(box.getMinY(), board.getMinY()));
        // A piece may overlap the board by a fifth of its own area: 6000 of the 30000 pixels of a
        // 200 x 150 piece.
        EXPECT_LE(onBoard, 0.2f * box.size.width * box.size.height);
        boardCovered += onBoard;
        // Far enough from its own slot that it does not snap where it lands.
        const float sx = piece["position"][0].GetFloat(), sy = piece["position"][1].GetFloat();
        // Being clear along one axis is enough. A piece 200 wide has to lie more than 50 units to
        // the side of its slot, or more than a quarter of its height above or below it.
        EXPECT_TRUE(std::abs(x - sx) > f.w / 4.0f || std::abs(y - sy) > f.h / 4.0f);
    }
    // Limits the sum as well, since many pieces each within their own allowance could still hide
    // much of the board. Where pieces overlap each other on the board, the shared area counts
    // twice.
    EXPECT_LE(boardCovered, 0.1f * board.size.width * board.size.height);
}

TEST_F(LevelBuilderTest, ArchivesHoldTheLevelFilesAtTheirTopLevelAndCarryTheirHash) {
    for (const std::string& cls : kClasses) {
        SCOPED_TRACE(cls);
        const std::string zip = *folder / ("level/" + cls + ".zip");
        const std::vector<uint8_t> hashText =
            engine::FileUtils::getInstance()->getDataFromFile(zip + ".sha256");
        // Hash, two spaces, file name and newline: the line format that sha256sum --check reads.
        // The name carries no folder, so the check is run beside the archive.
        EXPECT_EQ(std::string(hashText.begin(), hashText.end()),
                  engine::Sha256::ofFile(zip) + "  " + cls + ".zip\n");
        std::string error;
        auto reader = engine::ZipReader::openFromBuffer(
            engine::FileUtils::getInstance()->getDataFromFile(zip), &error);
        ASSERT_TRUE(reader) << error;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < reader->entries().size(); ++i) {
            const engine::ZipEntry& entry = reader->entries()[i];
            names.push_back(entry.name);
            std::vector<uint8_t> data;
            ASSERT_TRUE(reader->readEntry(i, data, 64 << 20, &error)) << error;
            // The entry name doubles as the path inside the class folder, so an archived file must
            // equal the loose one byte for byte.
            EXPECT_EQ(data, engine::FileUtils::getInstance()->getDataFromFile(out(cls, entry.name)))
                << entry.name;
        }
        // Sorting makes the order inside the archive irrelevant. Capitals sort before small
        // letters, which puts levelBtn.png last. Comparing the whole list also rejects extra
        // entries and names with a folder in front.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Level.csb", "Level.plist", "Level.png",
                                                   "LevelPos.plist", "levelBtn.png"}));
    }
}

TEST_F(LevelBuilderTest, RefusesUnreadablePicturesAndImpossiblePieceCounts) {
    const std::string garbage = folder->write("garbage.png", "not a picture");
    // A background chunk after the header whose length runs far past the end of the file.
    std::string png = readText(*folder / "picture.png");
    // The length 18 is given because the text contains zero bytes, where a plain C string would
    // end: 4 bytes of length, 4 of type and 10 zeros. The literal is split because a hex escape
    // swallows following hex digits, and the b of bKGD is one.
    const std::string background(
        "\x7f\xff\xff\xf0"
        "bKGD\0\0\0\0\0\0\0\0\0\0",
        18);
    // A PNG starts with an 8-byte signature and a 25-byte header chunk (4 length, 4 type, 13 data,
    // 4 checksum), so offset 33 is the first place after the header. insert changes png itself.
    const std::string runaway = folder->write("runaway.png", png.insert(33, background));
    struct Case {
        std::string picture, pieces, message;
    } cases[] = {
        {*folder / "missing.png", "6", "cannot read picture"},
        {garbage, "6", "cannot read picture"},
        {runaway, "6", "truncated inside a chunk"},
        {*folder / "picture.png", "1", "cannot cut 1 pieces"},
        {*folder / "picture.png", "17", "cannot cut 17 pieces"},
        {*folder / "picture.png", "six", "needs a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture + " / " + c.pieces);
        std::string output;
        // Both are required: a non-zero exit status, and a message naming the actual cause, so
        // that a failure for another reason does not pass.
        EXPECT_NE(runTool(toolPath("levelbuilder"),
                          {c.picture, "--pieces", c.pieces, "--world", "1", "--level", "0", "--out",
                           *folder / "bad"},
                          output),
                  0);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

// Drawn headless like the game draws a level before it splits: every slot, then every piece
// over it, the group centred on the screen. The frame must show the level's picture.
TEST_F(LevelBuilderTest, AssembledLayoutShowsTheWholePicture) {
    constexpr int kFrameW = 512, kFrameH = 288;  // the SD class: one SD pixel per frame pixel
    engine::FileUtils::getInstance()->setResourceRoot(*folder / "level/SD/");
    engine::HeadlessView* view = engine::HeadlessView::create(kFrameW, kFrameH);
    ASSERT_NE(view, nullptr);
    view->setDesignResolutionSize(2048, 1152, engine::ResolutionPolicy::FIXED_HEIGHT);
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(view);
    director->setContentScaleFactor(0.25f);
    engine::Scene* scene = engine::Scene::create();
    director->runWithScene(scene);
    // The frames must be in the cache before the loop below creates sprites by frame name.
    ASSERT_TRUE(
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(out("SD", "Level.plist")));

    rapidjson::Document doc;
    ASSERT_TRUE(readJson(out("SD", "Level.csb"), doc));
    engine::Node* level = engine::Node::create();
    // The middle of the 2048 x 1152 design. Layout positions are relative to it, and the groups
    // add no offset or scale, so the sprites can hang directly on this node.
    level->setPosition(1024, 576);
    scene->addChild(level);
    // Slots are added first so that the pieces come over them; in the other order the silhouettes
    // would cover the picture.
    for (const char* group : {"containerNode", "movableObject"}) {
        for (const auto& node : (*child(doc["root"], group))["children"].GetArray()) {
            engine::Sprite* sprite =
                engine::Sprite::createWithSpriteFrameName(node["frame"].GetString());
            ASSERT_NE(sprite, nullptr) << node["frame"].GetString();
            sprite->setPosition(node["position"][0].GetFloat(), node["position"][1].GetFloat());
            level->addChild(sprite);
        }
    }
    // One step draws the frame that both the screenshot and readPixel below take their pixels
    // from.
    director->mainLoop(1.0f / 60);
    // Kept in the build folder rather than the scratch folder, so the picture can be looked at
    // after the run.
    std::filesystem::create_directories(std::string(TANDORIX_BINARY_DIR) + "/content-screenshots");
    view->saveScreenshot(std::string(TANDORIX_BINARY_DIR) +
                         "/content-screenshots/level-layout.png");

    const engine::Image picture = engine::Image::loadPng(out("SD", "levelBtn.png"));
    ASSERT_FALSE(picture.empty());
    // Offset of the centred picture within the frame: one of 400 x 250 would start at 56, 19.
    const int left = (kFrameW - picture.width) / 2, top = (kFrameH - picture.height) / 2;
    int samples = 0, matching = 0;
    // Samples every fifth pixel in both directions and leaves out a 2-pixel border, where the
    // board's edge meets the background.
    for (int y = 2; y < picture.height - 2; y += 5) {
        for (int x = 2; x < picture.width - 2; x += 5) {
            // The blue squares of the source picture jump by 140, well over the tolerance of 40
            // per channel, so a piece shifted by a square shows up as mismatches.
            const engine::Color4B want = picture.pixelAt(x, y);
            const engine::Color4B got = view->readPixel(left + x, top + y);
            ++samples;
            // The pieces' soft rims darken their borders a little; everything else matches.
            if (std::abs(want.r - got.r) < 40 && std::abs(want.g - got.g) < 40 &&
                std::abs(want.b - got.b) < 40)
                ++matching;
        }
    }
    // More than nine tenths must match: of 4000 samples at least 3601. With no samples at all the
    // test fails, because 0 is not greater than 0.
    EXPECT_GT(matching, samples * 9 / 10) << matching << " of " << samples << " samples match";
}

}  // namespace
