// SplitObjects: the puzzle of one level. It loads the level's layout, shows the picture whole
// for a moment, bursts the pieces to their scatter positions and lets the child drag each
// piece back; a piece dropped near its own slot snaps in for good. After every snap the owner
// is told how many pieces are still missing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/base/Value.h"
#include "engine/scene/Sprite.h"

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class Touch;
}  // namespace engine
class LevelDownloaderModel;

class SplitObjects : public engine::Sprite {
  public:
    // (pieces remaining, matched); called after every snap, so it must not be empty.
    using CompletionCallback = std::function<void(int, bool)>;

    static constexpr int kRestingZOrder = 33;
    static constexpr int kDraggingZOrder = 99;
    // Over every piece, resting or held.
    static constexpr int kSparkleZOrder = 100;
    // The faint copy of the picture in the board: each piece's picture drawn over its own slot,
    // under every piece, so a child sees where things go also for pieces that show nothing
    // but sky or road.
    static constexpr uint8_t kGuideOpacity = 80;
    static constexpr int kGuideZOrder = 1;
    // Seconds from set-up until the pieces take touches: pulse 0.3 + 0.3, hold 1.0, burst 0.3.
    static constexpr float kSplitSeconds = 1.9f;

    static SplitObjects* create(const CompletionCallback& callback);
    bool init() override;

    // Path of one of the level's files; see LevelContent::levelFilePath.
    std::string loadfilepath(const std::string& suffix) const;
    void loadAndSplitObjects(const engine::ValueVector& positions);
    static float getObjPostions(const engine::ValueVector& positions, int i,
                                const std::string& key);
    void setupTouchlisterners(engine::Node* piece, int i);
    // The rectangle of the snap test: origin a's position less a's size · k / 2, plus half
    // the visible size; size b's size · k.
    engine::Rect getRect(const engine::Node* a, const engine::Node* b, float k) const;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);

    bool isInteractive() const { return m_interactive; }
    int getPiecesRemaining() const { return m_piecesRemaining; }
    int getPieceCount() const { return m_pieceCount; }
    // False when the level's content breaks the level rules; such a puzzle holds no pieces.
    bool isPlayable() const { return m_playable; }
    engine::Node* getSlotGroup() const { return m_slotGroup; }
    engine::Node* getPieceGroup() const { return m_pieceGroup; }
    // Piece and slot of k = i + 1, or nullptr.
    engine::Node* getPiece(int i) const;
    engine::Node* getSlot(int i) const;
    // Where a finger holding piece i at its centre lets go for the piece to land on its slot
    // (world space); false when there is no such piece or slot.
    bool dropPointInWorld(int i, engine::Vec2& from, engine::Vec2& to) const;
    // The faint copy of piece i's picture over its slot, or nullptr (once it snapped, or a piece
    // that is no plain picture).
    engine::Sprite* getGuide(int i) const;
    // The piece is set up and has not snapped yet.
    static bool isUnmatched(const engine::Node* piece);
    // Once the picture is whole (and hidden), lets its pieces, slots and guides go: they hold
    // the level's sheet, a level's largest picture, which the next level's would otherwise
    // join. The groups stay, empty.
    void releaseFinishedPieces();

  private:
    explicit SplitObjects(CompletionCallback callback);
    void snap(engine::Node* piece, engine::Node* slot);
    void addGuide(engine::Node* piece, engine::Node* slot, int i);

    int m_currentLevel = 0;
    std::shared_ptr<LevelDownloaderModel> m_levelRecord;
    bool m_interactive = false;
    bool m_playable = false;
    int m_pieceCount = 0;
    int m_piecesRemaining = 0;
    engine::Node* m_slotGroup = nullptr;
    engine::Node* m_pieceGroup = nullptr;
    engine::EventListenerTouchOneByOne* m_touchListener = nullptr;
    // Children of the slot group; not retained here.
    std::vector<engine::Sprite*> m_guides;
    CompletionCallback m_callback;
    engine::Size m_visibleSize;
};
