// PuzzleTestWorld: a headless director on a 2048 × 1152 design with a small generated game
// around it: the menus' scene files and art, a world catalogue and a level catalogue, and
// level folders written from a few numbers, so each test states the level it needs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/view/HeadlessView.h"

namespace engine {
class Director;
class HeadlessView;
class Node;
class Scene;
}  // namespace engine

// One piece of a fixture level: where its slot is, where the piece starts, its size, and its
// scatter position as fractions of the visible size.
struct PieceSpec {
    engine::Vec2 slot;
    engine::Vec2 scatter;
    engine::Size size{200, 200};
};

struct LevelSpec {
    int world = 1;
    int level = 0;
    std::vector<PieceSpec> pieces;
    // Where the level's files are: true under the writable path (status 1), false packaged.
    bool downloaded = false;
    bool withPicture = true;
    // Pieces are sprites of a picture whose left half is transparent (kHalfPiece), as a
    // piece's empty corners are; otherwise plain nodes.
    bool picturePieces = false;
};

class PuzzleTestWorld : public ::testing::Test {
  protected:
    static constexpr float kW = 2048;
    static constexpr float kH = 1152;
    static constexpr const char* kHalfPiece = "pieces/half.png";

    void SetUp() override;
    void TearDown() override;

    // ---- content ----
    // Writes the level's layout, scatter positions and picture where its status puts them.
    void writeLevel(const LevelSpec& layout);
    // Level catalogue: `levelsPerWorld[w]` levels for world w + 1, numbered 0, 1, … in
    // catalogue order; `downloaded` gives the status of every record. World catalogue: one
    // record per entry.
    void installCatalogues(const std::vector<int>& levelsPerWorld, bool downloaded = false);
    // A level of `count` 200 × 200 pieces in a row, scattered upwards.
    static LevelSpec simpleLevel(int world, int level, int count);
    static void writeText(const std::filesystem::path& path, const std::string& text);
    static void writePng(const std::filesystem::path& path, int width, int height);
    std::string levelFolder(int world, int level, bool downloaded) const;

    // ---- driving ----
    void run(engine::Scene* scene);
    void stepFrames(int count);
    // The frame that takes waiting input, then those a scene change holds the screen for (the
    // director draws nothing while the next scene's pictures decode), at most 16.
    void stepThroughSceneChange();
    void stepSeconds(double seconds);
    void touchBegan(const engine::Vec2& point);
    void touchMoved(const engine::Vec2& point);
    void touchEnded(const engine::Vec2& point);
    // Press, one move per listed point, release at the last; one frame each.
    void swipe(const std::vector<engine::Vec2>& points);
    void tap(const engine::Vec2& point);
    void tapNode(const engine::Node* node);
    void releaseKey(engine::EventKeyboard::KeyCode code);
    static engine::Vec2 centreOf(const engine::Node* node);
    engine::Scene* runningScene() const;
    const std::vector<std::string>& playedEffects() const;
    void clearPlayedEffects();
    bool played(const std::string& effect) const;

    engine::Director* director = nullptr;
    engine::HeadlessView* view = nullptr;
    std::filesystem::path root;
    std::string resources;  // resource root, ends with a slash
    std::string writable;   // writable path, ends with a slash
};
