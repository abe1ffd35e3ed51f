/*
 * Runs the puzzle of one level, from reading its files to the last matched piece. After init has
 * checked and loaded the layout, loadAndSplitObjects ties the i-th piece, slot, guide and touch
 * listener together through the tag i. Touches are refused until the opening animation sets
 * m_interactive. From then on onTouchMoved hands a piece that comes near its slot to snap, while
 * onTouchEnded sends an unmatched one back. Each piece's MoveUserData carries its state between
 * these calls, and m_piecesRemaining must reach 0 before releaseFinishedPieces empties the groups.
 */
#include "Puzzle/SplitObjects.h"

#include <algorithm>
#include <cstdio>

#include "Common/EffectPlayer.h"
#include "Common/Utility.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelHandler.h"
#include "Levels/LevelParser.h"
#include "Puzzle/LevelContent.h"
#include "Puzzle/MoveUserData.h"
#include "engine/base/Log.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scenefile/CSLoader.h"
#include "engine/storage/FileUtils.h"

namespace {

// Scale and flight actions are tagged so that a new one replaces the one still running.
constexpr int kScaleActionTag = 7101;
constexpr int kMoveActionTag = 7102;

// Builds the node names used in the layout: numbered(3, 1) gives "3_1", the third piece, and
// numbered(3, 0) gives "3_0", its slot. Two 32-bit numbers, the underscore and the terminator need
// at most 24 characters, so the buffer cannot cut a name short.
std::string numbered(int k, int suffix) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d_%d", k, suffix);
    return buffer;
}

void scaleTo(engine::Node* node, float scale) {
    node->stopActionByTag(kScaleActionTag);
    engine::Action* action = engine::ScaleTo::create(0.1f, scale);
    action->setTag(kScaleActionTag);
    node->runAction(action);
}

// How far a finger may slide and still count as a tap, in design units.
constexpr float kTapSlop = 12;

// `position` (in the piece's parent) moved just enough that the whole piece lies on screen.
engine::Vec2 keptInView(const engine::Node* piece, const engine::Vec2& position) {
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    const engine::Node* parent = piece->getParent();
    engine::Vec2 world = parent->convertToWorldSpace(position);
    const engine::Size size = piece->getContentSize();
    const engine::Vec2 anchor = piece->getAnchorPoint();
    // The anchor splits the size into the reach on either side of the position. A piece 200 wide
    // with anchor 0.5 reaches 100 each way, so on a view from 0 to 1000 an x of -30 becomes 100
    // and an x of 500 stays.
    const float left = size.width * anchor.x;
    const float right = size.width - left;
    const float below = size.height * anchor.y;
    const float above = size.height - below;
    // An axis on which the piece is as large as the view is left alone: the lower bound would pass
    // the upper one, and std::clamp is undefined for such a range.
    if (left + right < visible.width)
        world.x = std::clamp(world.x, origin.x + left, origin.x + visible.width - right);
    if (below + above < visible.height)
        world.y = std::clamp(world.y, origin.y + below, origin.y + visible.height - above);
    return parent->convertToNodeSpace(world);
}

// Yields nullptr for a null node and for one whose user object is no MoveUserData, so the touch
// handlers can turn away both with one test.
MoveUserData* recordOf(const engine::Node* piece) {
    return piece ? dynamic_cast<MoveUserData*>(piece->getUserObject()) : nullptr;
}

}  // namespace

SplitObjects::SplitObjects(CompletionCallback callback) : m_callback(std::move(callback)) {
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
    // The level number is kept for the life of the puzzle. loadfilepath therefore goes on naming
    // this level's files even after LevelHandler has been moved on to another level.
    m_currentLevel = LevelHandler::getInstance()->getCurrentLevel();
    m_levelRecord = LevelHandler::getInstance()->getCurrentLevelModel(m_currentLevel);
}

// Returns nullptr only when init fails. The result is autoreleased, so the caller has to add it to
// a parent to keep it.
SplitObjects* SplitObjects::create(const CompletionCallback& callback) {
    auto* object = new SplitObjects(callback);
    if (!object->init()) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

std::string SplitObjects::loadfilepath(const std::string& suffix) const {
    return LevelContent::levelFilePath(m_levelRecord->status, m_currentLevel, suffix);
}

bool SplitObjects::init() {
    if (!engine::Sprite::init())
        return false;
    const std::string positionsPath = loadfilepath("Pos.plist");
    const std::string layoutPath = loadfilepath(".csb");
    const std::string sheetPath = loadfilepath(".plist");
    // Stored before the early returns below; GameScene::GameOver reads this path to drop the
    // sheet's frames from the cache.
    LevelHandler::getInstance()->currentLevelSheet = sheetPath;

    // A level that breaks the rules is left empty: the scene around it still lets the child out.
    const std::string problem =
        LevelContent::findProblem(m_currentLevel, layoutPath, positionsPath);
    if (!problem.empty()) {
        engine::logError("SplitObjects: %s", problem.c_str());
        return true;
    }
    // rfind with start 0 can match only at the very beginning, so this asks whether the layout
    // path starts with the writable path. Only then, and with a status other than 0, is the
    // installed content forgotten. Loading goes on in either case.
    if (!engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheetPath) &&
        m_levelRecord->status != 0 &&
        layoutPath.rfind(engine::FileUtils::getInstance()->getWritablePath(), 0) == 0) {
        // A damaged downloaded sheet or texture: the next fetch pass installs the level again.
        LevelParser::forgetInstalledContent("LEVELS", m_levelRecord->categorynum,
                                            m_levelRecord->l_num);
    }
    const engine::ValueVector positions = Utility::getLevelData(positionsPath);

    engine::Node* root = engine::CSLoader::createNode(layoutPath);
    if (!root) {
        engine::logError("SplitObjects: level %d: layout %s could not be loaded", m_currentLevel,
                         layoutPath.c_str());
        return true;
    }
    addChild(root);
    // Both groups are used without a null test from here to the end of loadAndSplitObjects, as are
    // the numbered pieces and slots, so findProblem has to have accepted the layout first.
    m_slotGroup = root->getChildByName("containerNode");
    m_pieceGroup = root->getChildByName("movableObject");
    // Has to be counted before loadAndSplitObjects runs, because addGuide puts the guides into
    // this same group: 12 slots would then be counted as up to 24.
    m_pieceCount = static_cast<int>(m_slotGroup->getChildrenCount());
    m_piecesRemaining = m_pieceCount;
    m_playable = true;
    loadAndSplitObjects(positions);
    return true;
}

// A missing entry or key counts as 0 instead of failing. Values are fractions of the visible size:
// an x of 0.25 on a width of 1024 puts the piece at 256 in its parent's space.
float SplitObjects::getObjPostions(const engine::ValueVector& positions, int i,
                                   const std::string& key) {
    if (i < 0 || static_cast<std::size_t>(i) >= positions.size())
        return 0;
    const engine::ValueMap& entry = positions[static_cast<std::size_t>(i)].asValueMap();
    auto found = entry.find(key);
    return found == entry.end() ? 0.0f : found->second.asFloat();
}

void SplitObjects::loadAndSplitObjects(const engine::ValueVector& positions) {
    for (int i = 0; i < m_pieceCount; ++i) {
        MoveUserData* record = MoveUserData::create();
        const engine::Vec2 target(getObjPostions(positions, i, "x") * m_visibleSize.width,
                                  getObjPostions(positions, i, "y") * m_visibleSize.height);
        engine::Node* piece = m_pieceGroup->getChildByName(numbered(i + 1, 1));
        engine::Node* slot = m_slotGroup->getChildByName(numbered(i + 1, 0));
        // Piece and slot share the tag i. onTouchMoved finds the slot by it, and snap uses it as
        // the index into m_guides.
        piece->setTag(i);
        record->unmatched = true;
        piece->setUserObject(record);
        slot->setTag(i);

        // The pieces burst at the same instant: one sound for the burst, from the first piece,
        // since one sound per piece would stack into a clipping roar.
        const bool soundsTheBurst = i == 0;
        auto* burst = engine::Spawn::create(
            engine::CallFunc::create([soundsTheBurst] {
                if (soundsTheBurst)
                    EffectPlayer::play("Splitting_1.mp3");
            }),
            engine::EaseOut::create(engine::MoveTo::create(0.3f, target), 0.5f));
        // Every piece runs the same 0.3 + 0.3 + 1.0 + 0.3 seconds, so they all arrive together.
        // Touches open only at the end, because a drag during the burst would compete with MoveTo
        // for the piece's position.
        piece->runAction(engine::Sequence::create(
            engine::ScaleTo::create(0.3f, 0.9f), engine::ScaleTo::create(0.3f, 1.0f),
            engine::DelayTime::create(1.0f), burst,
            engine::CallFunc::create([this] { m_interactive = true; })));
        setupTouchlisterners(piece, i);
        addGuide(piece, slot, i);
    }
}

void SplitObjects::addGuide(engine::Node* piece, engine::Node* slot, int i) {
    // Only the first call changes the size; later ones find it right. A piece without a picture
    // returns below and leaves its entry nullptr, which getGuide and snap both allow for.
    m_guides.resize(static_cast<std::size_t>(m_pieceCount), nullptr);
    auto* picture = dynamic_cast<engine::Sprite*>(piece);
    if (!picture || !picture->getTexture())
        return;
    // A picture cut from a sheet is copied through its sprite frame. One without a frame is
    // rebuilt from texture, rectangle and rotation flag, so that the guide shows the same part of
    // the texture the same way up.
    engine::Sprite* guide =
        picture->getSpriteFrame()
            ? engine::Sprite::createWithSpriteFrame(picture->getSpriteFrame())
            : engine::Sprite::createWithTexture(picture->getTexture(), picture->getTextureRect(),
                                                picture->isTextureRectRotated());
    if (!guide)
        return;
    // Where the piece lies once it is home: at its slot, as the piece is drawn.
    guide->setAnchorPoint(picture->getAnchorPoint());
    guide->setPosition(slot->getPosition());
    guide->setScale(picture->getScaleX(), picture->getScaleY());
    guide->setRotation(picture->getRotation());
    guide->setFlippedX(picture->isFlippedX());
    guide->setFlippedY(picture->isFlippedY());
    guide->setOpacity(kGuideOpacity);
    // The guide is given neither a slot's name nor a tag here, so the lookups by name and tag in
    // this group still lead to the slots.
    m_slotGroup->addChild(guide, kGuideZOrder);
    m_guides[static_cast<std::size_t>(i)] = guide;
}

engine::Sprite* SplitObjects::getGuide(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= m_guides.size())
        return nullptr;
    return m_guides[static_cast<std::size_t>(i)];
}

// Gives each piece a listener of its own. The first is built here and the later ones are clones of
// it; the handlers need no index, since they read their piece from the event's current target.
void SplitObjects::setupTouchlisterners(engine::Node* piece, int i) {
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (i == 0 || !m_touchListener) {
        m_touchListener = engine::EventListenerTouchOneByOne::create();
        m_touchListener->setSwallowTouches(false);
        m_touchListener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) {
            return onTouchBegan(t, e);
        };
        m_touchListener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) {
            onTouchMoved(t, e);
        };
        m_touchListener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) {
            onTouchEnded(t, e);
        };
        m_touchListener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) {
            onTouchCancelled(t, e);
        };
        dispatcher->addEventListenerWithSceneGraphPriority(m_touchListener, piece);
    } else {
        dispatcher->addEventListenerWithSceneGraphPriority(m_touchListener->clone(), piece);
    }
}

// For the snap test onTouchMoved calls this with k = 0.5 for the piece and k = 0 for the slot,
// which shrinks the slot to a point. With piece and slot both 200 wide, the first rectangle runs
// from 50 left to 50 right of the piece's position, so the slot must lie within 50 units on that
// axis, and likewise in height. Half the visible size is added to both rectangles and cancels out.
engine::Rect SplitObjects::getRect(const engine::Node* a, const engine::Node* b, float k) const {
    const engine::Size& as = a->getContentSize();
    const engine::Size& bs = b->getContentSize();
    return engine::Rect(a->getPositionX() - as.width * k / 2 + m_visibleSize.width / 2,
                        a->getPositionY() - as.height * k / 2 + m_visibleSize.height / 2,
                        bs.width * k, bs.height * k);
}

engine::Node* SplitObjects::getPiece(int i) const {
    return m_pieceGroup ? m_pieceGroup->getChildByName(numbered(i + 1, 1)) : nullptr;
}

engine::Node* SplitObjects::getSlot(int i) const {
    return m_slotGroup ? m_slotGroup->getChildByName(numbered(i + 1, 0)) : nullptr;
}

bool SplitObjects::dropPointInWorld(int i, engine::Vec2& from, engine::Vec2& to) const {
    engine::Node* piece = getPiece(i);
    engine::Node* slot = getSlot(i);
    if (!piece || !slot || !piece->getParent())
        return false;
    const engine::Size& size = piece->getContentSize();
    from = piece->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    engine::Node* group = piece->getParent();
    // Moves the centre by the way from piece to slot. In an unscaled group, a piece at (10, 10)
    // with its slot at (60, 30) and its centre at (100, 100) in world space gives (150, 120). The
    // slot's position is read in the piece group's space, just as snap applies it.
    to = from + group->convertToWorldSpace(slot->getPosition()) -
         group->convertToWorldSpace(piece->getPosition());
    return true;
}

// Does nothing while pieces are missing. A puzzle that never loaded also has 0 remaining, but its
// groups are null and are skipped.
void SplitObjects::releaseFinishedPieces() {
    if (m_piecesRemaining != 0)
        return;
    // The guides are plain pointers to children of the slot group, so they are forgotten before
    // removal can leave them dangling.
    m_guides.clear();
    if (m_slotGroup)
        m_slotGroup->removeAllChildrenWithCleanup(true);
    if (m_pieceGroup)
        m_pieceGroup->removeAllChildrenWithCleanup(true);
}

bool SplitObjects::isUnmatched(const engine::Node* piece) {
    MoveUserData* record = recordOf(piece);
    return record && record->unmatched;
}

// Returning false declines the touch for this piece. The cheap box test runs before the shape
// test, and a piece that has snapped is refused through its record.
bool SplitObjects::onTouchBegan(engine::Touch* touch, engine::Event* event) {
    engine::Node* piece = event->getCurrentTarget();
    MoveUserData* record = recordOf(piece);
    if (!m_interactive || !record || !record->unmatched)
        return false;
    const engine::Vec2 local = piece->convertTouchToNodeSpace(touch);
    const engine::Size& size = piece->getContentSize();
    if (!engine::Rect(0, 0, size.width, size.height).containsPoint(local))
        return false;
    // A piece is grabbed by its shape: the empty corners of its box belong to what lies below.
    if (auto* picture = dynamic_cast<engine::Sprite*>(piece);
        picture && picture->getTexture() && !picture->coversPoint(local))
        return false;
    // A piece still flying home from an earlier drag starts this one where it is now.
    piece->stopActionByTag(kMoveActionTag);
    // This is where onTouchEnded sends the piece if it is not matched. For a piece caught in
    // flight it is a point on the way, not the scatter position.
    record->touchStartPosition = piece->getPosition();
    scaleTo(piece, 1.1f);
    piece->setLocalZOrder(kDraggingZOrder);
    return true;
}

void SplitObjects::onTouchMoved(engine::Touch* touch, engine::Event* event) {
    engine::Node* piece = event->getCurrentTarget();
    MoveUserData* record = recordOf(piece);
    if (!record || !record->unmatched)
        return;
    // Without a slot the piece can still be dragged, but it never snaps.
    engine::Node* slot = m_slotGroup->getChildByTag(piece->getTag());
    // The delta in the piece's parent space (the same as the touch's when the layout is unscaled).
    engine::Node* parent = piece->getParent();
    const engine::Vec2 delta = parent->convertToNodeSpace(touch->getLocation()) -
                               parent->convertToNodeSpace(touch->getPreviousLocation());
    piece->setPosition(piece->getPosition() + delta);
    if (!slot)
        return;
    // Tested on every move, so a piece snaps while the finger is still down and not on release.
    const engine::Rect r1 = getRect(piece, slot, 0.5f);
    const engine::Rect r2 = getRect(slot, slot, 0.0f);
    if (!r1.intersectsRect(r2))
        return;
    snap(piece, slot);
}

// Fixes the piece on its slot for good. onTouchMoved has already checked the record, which is why
// it is used here without a null test.
void SplitObjects::snap(engine::Node* piece, engine::Node* slot) {
    // Cleared first, so that any later move or release for this touch finds the piece matched and
    // neither drags it nor sends it back.
    recordOf(piece)->unmatched = false;
    scaleTo(piece, 1.0f);
    piece->setLocalZOrder(kDraggingZOrder);
    // The slot's position is taken over unconverted, which is right only while both groups share
    // one coordinate space.
    piece->setPosition(slot->getPosition());
    getEventDispatcher()->removeEventListenersForTarget(piece);
    // The piece itself now shows what its guide showed.
    const auto index = static_cast<std::size_t>(piece->getTag());
    // A negative tag turns into a huge index and fails the bounds test. The entry is set to
    // nullptr because the removed guide may be gone, and the vector does not keep it alive.
    if (index < m_guides.size() && m_guides[index]) {
        m_guides[index]->removeFromParent();
        m_guides[index] = nullptr;
    }
    m_piecesRemaining -= 1;
    if (m_piecesRemaining == 0) {
        m_slotGroup->setVisible(false);
        m_pieceGroup->setVisible(false);
    }
    if (auto* sparkle = engine::ParticleSystemQuad::create("Particles/particle_fix.plist")) {
        // At the slot's centre, but in the piece group over every piece: a child of the slot
        // would be drawn under the piece that just covered it. The engine has no global
        // z-order, so the group's highest local one stands for it.
        const engine::Size& size = slot->getContentSize();
        const engine::Vec2 centre = m_pieceGroup->convertToNodeSpace(
            slot->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2)));
        sparkle->setPosition(centre);
        sparkle->setAutoRemoveOnFinish(true);
        m_pieceGroup->addChild(sparkle, kSparkleZOrder);
        sparkle->setScale(1.3f);
    }
    EffectPlayer::play("matched.wav");
    // Comes last so that the owner sees the lowered count and, at 0, the hidden groups. The
    // piece's touch is still being handled at this moment, so the owner must not destroy the
    // pieces from inside the callback.
    if (m_callback)
        m_callback(m_piecesRemaining, true);
}

void SplitObjects::onTouchEnded(engine::Touch*, engine::Event* event) {
    engine::Node* piece = event->getCurrentTarget();
    MoveUserData* record = recordOf(piece);
    if (!record)
        return;
    // Whatever happened, the piece goes back to its own size.
    scaleTo(piece, 1.0f);
    if (record->unmatched) {
        // A tap is not a miss: only a piece that was really moved says so.
        if (piece->getPosition().distance(record->touchStartPosition) > kTapSlop)
            EffectPlayer::play("Touch_Leave_3.mp3");
        piece->stopActionByTag(kMoveActionTag);
        // The target is brought into view because a drag may have begun in mid-flight, with the
        // piece partly off screen. The tag lets onTouchBegan stop this flight when the piece is
        // grabbed again.
        engine::Action* flight = engine::EaseElasticOut::create(
            engine::MoveTo::create(1.0f, keptInView(piece, record->touchStartPosition)), 0.3f);
        flight->setTag(kMoveActionTag);
        piece->runAction(flight);
    }
    piece->setLocalZOrder(kRestingZOrder);
}

void SplitObjects::onTouchCancelled(engine::Touch*, engine::Event* event) {
    engine::Node* piece = event->getCurrentTarget();
    scaleTo(piece, 1.0f);
    piece->setLocalZOrder(kRestingZOrder);
}
