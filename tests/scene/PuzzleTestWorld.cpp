/*
 * Builds a small game in a temporary directory and drives it without a screen. SetUp points the
 * engine's file, database and audio services at that directory or at null backends, writes the
 * scene files and pictures, then registers sprite frames from those pictures. A test next writes
 * level folders and installs catalogues that list them, and runs a scene built on both. Input
 * helpers pass events to the headless view and step the director, so each event is followed by a
 * frame. TearDown resets the game state and deletes the directory.
 */
#include "PuzzleTestWorld.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "Autoplay/AutoPlayer.h"
#include "Common/JsonReader.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelHandler.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/RandomHelper.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/view/HeadlessView.h"
#include "tests/support/GameProcessState.h"

namespace {

// The same id goes with press, move and release, which ties them into one touch.
constexpr int kFinger = 3;
const char* const kWorldNames[] = {"Animals",   "Food",     "Bathroom", "Kitchen",
                                   "Furniture", "Vehicles", "Tools",    "Christamas"};

// Nine significant digits are enough to read back the same float; 0.1f is written as 0.100000001.
// The longest such text fits well within 32 characters.
std::string num(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
}

// For name 1_0, position (-600, -100) and size 200 x 200 this gives
// {"type":"Node","name":"1_0","position":[-600,-100],"size":[200,200]}. The name goes in
// unescaped, so it must hold no quotes or backslashes.
std::string nodeJson(const std::string& name, const engine::Vec2& position,
                     const engine::Size& size) {
    return R"({"type":"Node","name":")" + name + R"(","position":[)" + num(position.x) + "," +
           num(position.y) + R"(],"size":[)" + num(size.width) + "," + num(size.height) + "]}";
}

// The track finds its node by actionTag: tag 2 is containerNode, whose opacity rises from 0 to 255
// over frames 0 to 10 (Appear) and falls back to 0 over 11 to 20 (Disappear). Back_End lies 400
// units to the right of Back_Start and marks a place without drawing anything.
const char* kBackCsb = R"({
  "version": 1,
  "root": { "type": "Node", "name": "root", "children": [
    { "type": "Sprite", "name": "Back_Start", "actionTag": 1, "position": [60, 50], "anchor": [0.5, 0.5],
      "frame": "Back.png" },
    { "type": "Node", "name": "containerNode", "actionTag": 2, "children": [
      { "type": "Node", "name": "Back_End", "position": [460, 50], "size": [120, 100] } ] } ] },
  "timeline": { "duration": 20,
    "animations": [ { "name": "Appear", "start": 0, "end": 10 }, { "name": "Disappear", "start": 11, "end": 20 } ],
    "tracks": [ { "actionTag": 2, "property": "opacity",
      "frames": [ { "frame": 0, "value": 0 }, { "frame": 10, "value": 255 }, { "frame": 11, "value": 255 }, { "frame": 20, "value": 0 } ] } ] }
})";

// BtnNext is inside the container that is scaled from 0.2 to 1, so its place on screen keeps
// moving until frame 30; a tap aimed at its centre should be worked out after that.
const char* kLevelUpCsb = R"({
  "version": 1,
  "root": { "type": "Node", "name": "root", "children": [
    { "type": "Node", "name": "CenterContainer", "actionTag": 1, "children": [
      { "type": "Node", "name": "PopupBG_1", "size": [600, 400], "children": [
        { "type": "Button", "name": "BtnNext", "position": [300, 80], "normal": "next.png" } ] } ] } ] },
  "timeline": { "duration": 30, "animations": [ { "name": "appear", "start": 0, "end": 30 } ],
    "tracks": [ { "actionTag": 1, "property": "scale", "frames": [ { "frame": 0, "value": 0.2 }, { "frame": 30, "value": 1 } ] } ] }
})";

const char* kMainSceneCsb = R"({
  "version": 1,
  "root": { "type": "Node", "name": "root", "children": [
    { "type": "Node", "name": "containerNode", "children": [
      { "type": "Sprite", "name": "Main_Menu_BG_1", "file": "Mainmenu_BG.png" },
      { "type": "ScrollView", "name": "ScrollView_1", "position": [-500, -500], "size": [1000, 100],
        "direction": "horizontal" } ] } ] },
  "timeline": { "duration": 60 }
})";

// Turns from 0 to 360 degrees, so the last frame looks like the first and a loop shows no jump.
const char* kLoadingCsb = R"({
  "version": 1,
  "root": { "type": "Node", "name": "root", "children": [
    { "type": "Node", "name": "spinner", "actionTag": 1, "size": [40, 40] } ] },
  "timeline": { "duration": 30,
    "tracks": [ { "actionTag": 1, "property": "rotation", "frames": [ { "frame": 0, "value": 0 }, { "frame": 30, "value": 360 } ] } ] }
})";

const char* kWorldCsb = R"({
  "version": 1,
  "root": { "type": "Node", "name": "root", "children": [ { "type": "Node", "name": "art", "actionTag": 1, "size": [100, 100] } ] },
  "timeline": { "duration": 10 }
})";

// Emits for 0.2 seconds with particles living 0.3, so an effect is over after about half a second.
// Its texture, particle.png, is written to the resource root by SetUp.
const char* kParticlePlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>maxParticles</key><real>20</real><key>duration</key><real>0.2</real>
<key>particleLifespan</key><real>0.3</real><key>emitterType</key><real>0</real>
<key>speed</key><real>100</real><key>angleVariance</key><real>180</real>
<key>startParticleSize</key><real>8</real><key>startColorAlpha</key><real>1</real>
<key>startColorRed</key><real>1</real><key>startColorGreen</key><real>1</real><key>startColorBlue</key><real>1</real>
<key>textureFileName</key><string>particle.png</string>
</dict></plist>
)";

// One catalogue entry as flat members that share the suffix _i, with numbers written as strings.
// record(3, 2, 1, 0) holds "orderno_3":"3", "l_num_3":"1", "status_3":"0" and "categorynum_3":"2".
// The result ends in a comma so that records can be joined by plain concatenation; object()
// removes the last one.
std::string record(int i, int world, int level, int status) {
    auto member = [i](const std::string& field, const std::string& value) {
        return "\"" + field + "_" + std::to_string(i) + "\":\"" + value + "\",";
    };
    return member("hdr_zip", "") + member("hd_zip", "") + member("sd_zip", "") +
           member("hdr_btn", "") + member("hd_btn", "") + member("sd_btn", "") +
           member("orderno", std::to_string(i)) + member("version", "1") +
           member("l_num", std::to_string(level)) + member("status", std::to_string(status)) +
           member("categorynum", std::to_string(world));
}

// Takes its text by value because it trims the trailing comma, which JSON does not allow. No
// members at all gives {}, a valid empty catalogue.
std::string object(std::string members) {
    if (!members.empty() && members.back() == ',')
        members.pop_back();
    return "{" + members + "}";
}

// Registers a loose picture under the frame name the game asks for. If the picture cannot be
// loaded, no frame is added and nothing fails here.
void addFrame(const std::string& file, const std::string& name) {
    if (engine::SpriteFrame* frame = engine::SpriteFrame::create(file))
        engine::SpriteFrameCache::getInstance()->addSpriteFrame(frame, name);
}

}  // namespace

// The order matters: paths are set before anything is read, and the pictures are on disk before
// addFrame loads them at the end.
void PuzzleTestWorld::SetUp() {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal. The unique name keeps tests running side by side apart.
    char pattern[] = "/tmp/tandorix-puzzle-XXXXXX";
    root = mkdtemp(pattern);
    // The slash belongs to the value: the code below appends file names directly.
    resources = (root / "res").string() + "/";
    writable = (root / "data").string() + "/";
    std::filesystem::create_directories(resources);
    std::filesystem::create_directories(writable);

    tandorix::test::resetGameState();
    director = engine::Director::getInstance();
    // A small frame keeps software drawing cheap; the design is the game's full 2048 × 1152.
    view = engine::HeadlessView::create(512, 288);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a view;
    // TearDown still runs.
    ASSERT_NE(view, nullptr);
    // As the game does: the whole design fits the frame.
    view->setDesignResolutionSize(kW, kH, engine::ResolutionPolicy::SHOW_ALL);
    director->setOpenGLView(view);
    // stepSeconds counts 60 frames to a second, so the two must change together.
    director->setAnimationInterval(1.0 / 60);

    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(resources);
    files->setWritablePath(writable);
    files->setSearchPaths({});
    // The settings database lives in the fresh directory, so values saved by one test are not
    // found by the next.
    engine::UserDefault::setDatabasePath(writable + "UserDefault.sqlite");
    engine::AudioEngine::useNullBackend(true);
    engine::AudioEngine::getInstance()->clearPlayedEffects();
    Utility::m_isfirstload = false;  // no store check: these tests talk to no server
    // A fixed seed makes the random choices repeat from run to run.
    engine::RandomHelper::seed(7);

    // Each picture is a single flat colour; what counts for the tests is that the file exists and
    // has a plausible size for layout and touches.
    writePng(resources + "Mainmenu_BG.png", 64, 36);
    writePng(resources + "menu_holder_trans_btn.png", 400, 300);
    writePng(resources + "LoadingText.png", 100, 40);
    writePng(resources + "MoreBtnOuterTrans.png", 100, 100);
    writePng(resources + "next.png", 200, 100);
    writePng(resources + "particle.png", 8, 8);
    writePng(resources + "ui/holder.png", 300, 200);
    writePng(resources + "ui/back.png", 120, 100);
    writePng(resources + "ui/lock.png", 120, 120);
    writePng(resources + "ui/title.png", 400, 100);
    writePng(resources + "ui/balloon.png", 100, 150);
    writeText(resources + "Back.csb", kBackCsb);
    writeText(resources + "LevelUp1.csb", kLevelUpCsb);
    writeText(resources + "MainScene.csb", kMainSceneCsb);
    writeText(resources + "Loading.csb", kLoadingCsb);
    for (const char* name : kWorldNames)
        writeText(resources + name + ".csb", kWorldCsb);
    writeText(resources + "Particles/particle_fix.plist", kParticlePlist);
    // Effects and frames for the balloons are both numbered 0 to 5; the loop at the end of SetUp
    // must cover the same range.
    for (int k = 0; k < 6; ++k)
        writeText(resources + "Particles/balloon_" + std::to_string(k) + ".plist", kParticlePlist);

    // The game's common sheets are loaded at start; here their frames come from loose files.
    addFrame("ui/holder.png", "Btn_Holder.png");
    // The normal and hover frames share one picture, so they can be told apart by frame name but
    // not by pixels.
    addFrame("ui/back.png", "Back.png");
    addFrame("ui/back.png", "Back_hover.png");
    addFrame("ui/lock.png", "Lock.png");
    // World numbers start at 1, so the titles are 1.png to 9.png.
    for (int world = 1; world <= 9; ++world)
        addFrame("ui/title.png", std::to_string(world) + ".png");
    for (int k = 0; k < 6; ++k)
        addFrame("ui/balloon.png", "balloon_" + std::to_string(k) + ".png");
}

// Game state is reset while its files still exist. The error_code overload keeps a failed deletion
// from throwing out of the teardown.
void PuzzleTestWorld::TearDown() {
    tandorix::test::resetGameState();
    director = nullptr;
    view = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void PuzzleTestWorld::writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read as soon as the method returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

void PuzzleTestWorld::writePng(const std::filesystem::path& path, int width, int height) {
    std::filesystem::create_directories(path.parent_path());
    engine::Image::blank(width, height, engine::Color4B(200, 120, 60, 255)).savePng(path.string());
}

// World 2, level 0 packaged gives LEVELS/2/Level_0/ under the resource root; a downloaded one has
// the same tail under the folder LevelHandler names. The result ends with a slash, as writeLevel
// relies on.
std::string PuzzleTestWorld::levelFolder(int world, int level, bool downloaded) const {
    const std::string relative = std::to_string(world) + "/Level_" + std::to_string(level) + "/";
    return downloaded ? LevelHandler::contentFolder("LEVELS") + relative
                      : resources + "LEVELS/" + relative;
}

LevelSpec PuzzleTestWorld::simpleLevel(int world, int level, int count) {
    LevelSpec layout;
    layout.world = world;
    layout.level = level;
    for (int i = 0; i < count; ++i) {
        PieceSpec piece;
        // Slots stand 250 apart, leaving 50 units between pieces of the default width 200: x is
        // -600, -350, -100 and so on.
        piece.slot = engine::Vec2(-600 + 250 * static_cast<float>(i), -100);
        // Fractions of the visible size, not units: on a width of 2048 the step of 0.12 is about
        // 246 units, so scattered pieces do not overlap either.
        piece.scatter = engine::Vec2(-0.4f + 0.12f * static_cast<float>(i), 0.3f);
        layout.pieces.push_back(piece);
    }
    return layout;
}

// Slots, pieces and scatter positions are built in one pass and stay in the same order. Slot and
// piece are paired by name, while a scatter position has no name and belongs to a piece by its
// index alone.
void PuzzleTestWorld::writeLevel(const LevelSpec& layout) {
    const std::string folder = levelFolder(layout.world, layout.level, layout.downloaded);
    std::string slots;
    std::string pieces;
    std::string positions;
    for (std::size_t i = 0; i < layout.pieces.size(); ++i) {
        const PieceSpec& piece = layout.pieces[i];
        // Names count from 1, so the first piece has slot 1_0 and piece 1_1.
        const int k = static_cast<int>(i) + 1;
        slots += (i ? "," : "") + nodeJson(std::to_string(k) + "_0", piece.slot, piece.size);
        if (layout.picturePieces) {
            // The explicit std::string is needed because two character pointers cannot be added;
            // in the other branches nodeJson already returns a string.
            pieces += std::string(i ? "," : "") + R"({"type":"Sprite","name":")" +
                      std::to_string(k) + R"(_1","file":")" + kHalfPiece + R"(","position":[)" +
                      num(piece.slot.x) + "," + num(piece.slot.y) + "]}";
            engine::Image half = engine::Image::blank(static_cast<int>(piece.size.width),
                                                      static_cast<int>(piece.size.height));
            // Paints the right half opaque: for a width of 200, columns 100 to 199. The left half
            // keeps what blank() gave it.
            for (int y = 0; y < half.height; ++y)
                for (int x = half.width / 2; x < half.width; ++x)
                    half.setPixel(x, y, engine::Color4B(60, 120, 200, 255));
            std::filesystem::create_directories(resources + "pieces");
            // One file serves all picture pieces and is rewritten on each pass, so the size of the
            // last piece stands. Picture pieces in a level should therefore share one size.
            half.savePng(resources + kHalfPiece);
        } else {
            pieces += (i ? "," : "") + nodeJson(std::to_string(k) + "_1", piece.slot, piece.size);
        }
        positions += "<dict><key>x</key><real>" + num(piece.scatter.x) +
                     "</real><key>y</key><real>" + num(piece.scatter.y) + "</real></dict>";
    }
    // Slots go under containerNode and pieces under movableObject, two siblings below the root, so
    // either group can be reached on its own.
    writeText(folder + "Level.csb",
              R"({"version":1,"root":{"type":"Node","name":"root","children":[)"
              R"({"type":"Node","name":"containerNode","children":[)" +
                  slots + "]}," + R"({"type":"Node","name":"movableObject","children":[)" + pieces +
                  "]}]}}");
    writeText(
        folder + "LevelPos.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Level</key>"
        "<dict><key>PosData</key><array>" +
            positions + "</array></dict></dict></plist>\n");
    // Leaving the picture out gives a level whose folder exists but has no button image.
    if (layout.withPicture)
        writePng(folder + "levelBtn.png", 400, 300);
}

// For {2, 3} the level records are numbered 1 to 5: world 1 has levels 0 and 1, world 2 has levels
// 0, 1 and 2. The world catalogue gets records 1 and 2. It lists levels but does not create their
// folders; writeLevel does that.
void PuzzleTestWorld::installCatalogues(const std::vector<int>& levelsPerWorld, bool downloaded) {
    JsonReader sizes;
    sizes.parse(R"({"levelssize_1":"11","levelcategorysize_1":"11"})");
    UpdateVersion::getInstance()->parseServeJson(sizes);
    std::string levels;
    std::string worlds;
    // Runs on across worlds, since the number is part of the member names and a repeat would clash
    // within the one JSON object.
    int n = 1;
    for (std::size_t w = 0; w < levelsPerWorld.size(); ++w) {
        const int world = static_cast<int>(w) + 1;
        // World records have status 0 whatever `downloaded` says; the flag applies to levels.
        worlds += record(world, world, 0, 0);
        for (int level = 0; level < levelsPerWorld[w]; ++level)
            levels += record(n++, world, level, downloaded ? 1 : 0);
    }
    writeText(resources + "LevelsData.json", object(levels));
    writeText(resources + "WorldsData.json", object(worlds));
    LevelHandler* handler = LevelHandler::getInstance();
    handler->setLevelCatalogue(
        LevelDownloaderHandler::create("LevelsData.json", "LEVELS", "http://127.0.0.1:9/unused"));
    handler->setWorldCatalogue(
        LevelDownloaderHandler::create("WorldsData.json", "WORLDS", "http://127.0.0.1:9/unused"));
    // Both are read on a worker; scenes are built from them once in place.
    for (LevelDownloaderHandler* catalogue :
         {handler->getLevelCatalogue(), handler->getWorldCatalogue()}) {
        // The worker queue is drained first, then the main thread's, so that work a finished read
        // hands back is run in the same pass. The loop ends only when isReading() turns false.
        while (catalogue->isReading()) {
            engine::Engine::getInstance()->fileWorkers().drain();
            engine::Engine::getInstance()->mainThreadQueue().drain();
        }
    }
}

void PuzzleTestWorld::run(engine::Scene* scene) {
    // A fatal assertion in a helper leaves only the helper; the calling test carries on.
    ASSERT_NE(scene, nullptr);
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    stepFrames(1);
}

void PuzzleTestWorld::stepFrames(int count) {
    for (int i = 0; i < count; ++i)
        director->mainLoop();
}

// Runs 2 frames when the director keeps animating, and at most 18. The second frame covers a
// change that begins only after the input was taken; it is skipped if the first frame already
// stopped the animation. The loop then waits for animation to resume.
void PuzzleTestWorld::stepThroughSceneChange() {
    director->mainLoop();
    if (director->isAnimating())
        director->mainLoop();
    for (int i = 0; i < 16 && !director->isAnimating(); ++i)
        director->mainLoop();
}

void PuzzleTestWorld::stepSeconds(double seconds) {
    // Adding 0.5 rounds to the nearest frame: 0.33 seconds is 19.8 frames and steps 20, where
    // plain truncation would step 19.
    stepFrames(static_cast<int>(seconds * 60 + 0.5));
}

// The view gets the event first and the frame follows, so its effects can be checked on return.
void PuzzleTestWorld::touchBegan(const engine::Vec2& point) {
    view->touchBegan(kFinger, point);
    stepFrames(1);
}

void PuzzleTestWorld::touchMoved(const engine::Vec2& point) {
    view->touchMoved(kFinger, point);
    stepFrames(1);
}

void PuzzleTestWorld::touchEnded(const engine::Vec2& point) {
    view->touchEnded(kFinger, point);
    stepFrames(1);
}

// Needs at least one point, as front() and back() are undefined on an empty vector. Three points
// take four frames: press at the first, moves to the second and third, release at the third. A
// single point acts as a tap.
void PuzzleTestWorld::swipe(const std::vector<engine::Vec2>& points) {
    touchBegan(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        touchMoved(points[i]);
    touchEnded(points.back());
}

void PuzzleTestWorld::tap(const engine::Vec2& point) {
    touchBegan(point);
    touchEnded(point);
}

void PuzzleTestWorld::tapNode(const engine::Node* node) {
    tap(centreOf(node));
}

// Press and release are both handed over before the one frame, so the key is not held across
// frames.
void PuzzleTestWorld::releaseKey(engine::EventKeyboard::KeyCode code) {
    view->keyDown(code);
    view->keyUp(code);
    stepFrames(1);
}

// Uses the content box, so the anchor does not matter; a node of size zero gives its own origin.
// The point is valid for the moment of the call, so a moving node should be measured just before
// the tap.
engine::Vec2 PuzzleTestWorld::centreOf(const engine::Node* node) {
    const engine::Size& size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

engine::Scene* PuzzleTestWorld::runningScene() const {
    return director->getRunningScene();
}

const std::vector<std::string>& PuzzleTestWorld::playedEffects() const {
    return engine::AudioEngine::getInstance()->playedEffects();
}

void PuzzleTestWorld::clearPlayedEffects() {
    engine::AudioEngine::getInstance()->clearPlayedEffects();
}

// Matches the whole name exactly, among the effects recorded since the last clear; SetUp clears
// them once.
bool PuzzleTestWorld::played(const std::string& effect) const {
    for (const std::string& name : playedEffects()) {
        if (name == effect)
            return true;
    }
    return false;
}
