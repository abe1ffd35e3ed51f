/*
 * Runs a per-frame loop that either plays out a queue of finger steps or, once the queue is empty,
 * looks at the running scene and queues the next gesture. The tick compares the running scene with
 * the last one, handles at most one step, and otherwise hands over to the handler for the main
 * menu, level selection or game. Handlers measure nodes in world space, push steps and return; the
 * outcome is judged afresh on a later tick. m_targetWorld and m_lastLevel carry progress between
 * scenes, while the frame counters restart with each new scene.
 */
#include "Autoplay/AutoPlayer.h"

#include <cstdarg>
#include <cstdio>

#include "Autoplay/TouchInjector.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelHandler.h"
#include "Puzzle/ParticalObjects.h"
#include "Puzzle/SplitObjects.h"
#include "Scenes/GameScene.h"
#include "Scenes/LevelSectionScene.h"
#include "Scenes/MainMenuScene.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"

namespace {

// Every gesture shares this id, so its Began, Moved and Ended belong to one touch; the queue plays
// gestures one after another, so two never overlap.
constexpr int kFingerId = 41;
// Frames a new scene is left alone, so that its animations and containers settle.
constexpr int kSettleFrames = 30;
// A returned piece flies home for a second; wait that out before trying again.
constexpr int kFlyBackFrames = 70;
// The level-complete panel's entrance, before Next is pressed.
constexpr int kPanelFrames = 60;
// Checked against m_sceneFrames only while the queue is empty. A tap queued at frame 120 occupies
// frames 121 to 135, so the next chance is frame 144, not 132.
constexpr int kBalloonTapInterval = 12;
const char* const kSchedulerKey = "autoplay";

AutoPlayer* gInstance = nullptr;

// Halves the content size in the node's own space and leaves placement to the conversion, so the
// result can be used directly as a touch point.
engine::Vec2 centreInWorld(const engine::Node* node) {
    const engine::Size& size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

}  // namespace

AutoPlayer* AutoPlayer::getInstance() {
    if (!gInstance)
        gInstance = new AutoPlayer();
    return gInstance;
}

void AutoPlayer::destroyInstance() {
    // The scheduled callback captures the instance, so it has to be unscheduled before the delete.
    if (gInstance)
        gInstance->stop();
    delete gInstance;
    gInstance = nullptr;
}

void AutoPlayer::start(const Options& options) {
    m_options = options;
    m_running = true;
    m_finished = false;
    m_steps.clear();
    // With no scene remembered, the next tick takes the running one as new and restarts the settle
    // delay and per-scene counters, even when started in mid-scene.
    m_scene = nullptr;
    // World numbers start at 1 and button positions at 0, so world 3 gives position 2.
    m_targetWorld = LevelHandler::getInstance()->getCurrentWorld() - 1;
    // Interval 0 asks for a call every frame. The key and target given here must match those
    // stop() uses to unschedule.
    engine::Director::getInstance()->getScheduler()->schedule([this](float) { tick(); }, this, 0,
                                                              false, kSchedulerKey);
    trace("started");
}

void AutoPlayer::stop() {
    if (!m_running)
        return;
    m_running = false;
    m_steps.clear();
    m_scene = nullptr;
    if (engine::Director::ifRunning())
        engine::Director::getInstance()->getScheduler()->unschedule(kSchedulerKey, this);
}

void AutoPlayer::trace(const char* format, ...) {
    if (!m_options.trace)
        return;
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("autoplay: ", stdout);
    std::vfprintf(stdout, format, arguments);
    std::fputc('\n', stdout);
    // Flushed per line, so a reader on a pipe sees progress at once and a sudden exit loses no
    // finished line.
    std::fflush(stdout);
    va_end(arguments);
}

void AutoPlayer::wait(int frames) {
    Step step;
    step.frames = frames;
    m_steps.push_back(step);
}

// A step with n frames fires on the tick after n countdown ticks: Began on the first tick, Ended
// on the fourth, and the closing wait of 10 is gone after the fifteenth.
void AutoPlayer::tap(const engine::Vec2& point) {
    m_steps.push_back({Step::Kind::Began, point, 0});
    m_steps.push_back({Step::Kind::Ended, point, 2});
    wait(kSettleFrames / 3);
}

// Moves in equal parts, one every second tick; the last has t = 1 and so reaches the target before
// the finger lifts. With 10 steps and a hold of 2 the drag takes 1 + 20 + 3 = 24 ticks.
void AutoPlayer::drag(const engine::Vec2& from, const engine::Vec2& to, int steps, int holdFrames) {
    m_steps.push_back({Step::Kind::Began, from, 0});
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        m_steps.push_back({Step::Kind::Moved, from + (to - from) * t, 1});
    }
    m_steps.push_back({Step::Kind::Ended, to, holdFrames});
}

void AutoPlayer::tick() {
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    if (running != m_scene.get()) {
        // A finger never stays down across scenes.
        m_steps.clear();
        m_scene = running;
        m_sceneFrames = 0;
        m_panelFrames = 0;
        m_levelReported = false;
        m_lastRemaining = -1;
    }
    if (!running || m_finished)
        return;
    ++m_sceneFrames;
    if (!m_steps.empty()) {
        Step& step = m_steps.front();
        // Counts down in place in the queue, so the delay runs before the step's event, not after
        // it.
        if (step.frames > 0) {
            --step.frames;
            return;
        }
        switch (step.kind) {
            case Step::Kind::Began:
                TouchInjector::began(kFingerId, step.point);
                break;
            case Step::Kind::Moved:
                TouchInjector::moved(kFingerId, step.point);
                break;
            case Step::Kind::Ended:
                TouchInjector::ended(kFingerId, step.point);
                break;
            case Step::Kind::Wait:
                break;
        }
        m_steps.pop_front();
        return;
    }
    // The count starts at 1 on the tick that sees the new scene, so the first decision falls on
    // the 30th tick.
    if (m_sceneFrames < kSettleFrames)
        return;
    if (auto* menu = dynamic_cast<MainMenuScene*>(running))
        playMainMenu(menu);
    else if (auto* selection = dynamic_cast<LevelSectionScene*>(running))
        playLevelSelection(selection);
    else if (auto* game = dynamic_cast<GameScene*>(running))
        playLevel(game);
}

// Moves on to the next world. The target may run past the last button, since playMainMenu wraps
// it, and -1 makes the next level scan begin at level 0.
void AutoPlayer::finishWorld(const char* why) {
    trace("world %d done (%s)", LevelHandler::getInstance()->getCurrentWorld(), why);
    ++m_worldsCompleted;
    ++m_targetWorld;
    m_lastLevel = -1;
}

void AutoPlayer::playMainMenu(MainMenuScene* scene) {
    const auto& buttons = scene->getWorldButtons();
    if (buttons.empty()) {
        wait(kSettleFrames);
        return;
    }
    const int count = static_cast<int>(buttons.size());
    // Wraps in both directions: with 5 buttons, 5 becomes 0 and -1 becomes 4.
    int index = ((m_targetWorld % count) + count) % count;
    // Worlds that cannot be chosen are passed over.
    for (int tries = 0; tries < count && !buttons[static_cast<std::size_t>(index)]->isEnabled();
         ++tries)
        index = (index + 1) % count;
    m_targetWorld = index;
    engine::ui::Button* button = buttons[static_cast<std::size_t>(index)];
    engine::ui::ScrollView* strip = scene->getScrollView();
    const engine::Vec2 point = centreInWorld(button);
    const engine::Rect stripRect = strip->getBoundingBox();
    const engine::Vec2 stripCentre = centreInWorld(strip);
    // A button counts as reachable only if its centre lies a quarter of its width inside the
    // strip. For a strip from 0 to 1000 and a button 200 wide, that is 50 to 950.
    const float margin = 0.25f * button->getContentSize().width;
    const float left = strip->convertToWorldSpace(engine::Vec2::ZERO).x + margin;
    const float right = left + stripRect.size.width - 2 * margin;
    if (point.x < left || point.x > right) {
        // Slide the strip toward the button, slowly, and hold before letting go so it stays put.
        const float shift = (point.x > right ? -1.0f : 1.0f) * 0.3f * stripRect.size.width;
        trace("main menu: scrolling toward world %d", index + 1);
        drag(stripCentre, stripCentre + engine::Vec2(shift, 0), 20, 12);
        wait(kSettleFrames);
        return;
    }
    trace("main menu: world %d", index + 1);
    tap(point);
    // If the tap opens another scene, tick drops what is left of this wait; if not, the menu is
    // looked at again afterwards.
    wait(kSettleFrames);
}

void AutoPlayer::playLevelSelection(LevelSectionScene* scene) {
    const int world = LevelHandler::getInstance()->getCurrentWorld();
    if (m_options.worldsToPlay > 0 && m_worldsCompleted >= m_options.worldsToPlay) {
        trace("level selection of world %d reached after %d worlds; done", world,
              m_worldsCompleted);
        m_finished = true;
        engine::Director::getInstance()->end();
        return;
    }
    int target = -1;
    // Starts after the last level played, so levels already done in this world are not chosen
    // again.
    for (int i = m_lastLevel + 1; i < scene->getLevelCount(); ++i) {
        engine::ui::Button* button = scene->getLevelButton(i);
        if (!button)
            continue;
        if (!button->isEnabled()) {
            trace("level selection: world %d level %d is not on the device; skipped", world, i);
            continue;
        }
        if (button->getTag() == LevelSectionScene::kUnplayableTag) {
            trace("level selection: world %d level %d cannot be played; skipped", world, i);
            continue;
        }
        target = i;
        break;
    }
    if (target < 0) {
        finishWorld("no further level on the device");
        if (engine::ui::Button* back = scene->getBackButton()) {
            trace("level selection: back to the main menu");
            tap(centreInWorld(back));
        }
        return;
    }
    engine::ui::PageView* pages = scene->getPageView();
    // A page holds 8 levels: level 10 is on page 1, counted from 0.
    const long page = target / 8;
    if (pages && pages->getCurrentPageIndex() != page) {
        const engine::Size size = pages->getContentSize();
        const engine::Vec2 centre = centreInWorld(pages);
        // To go forward the finger moves left, from a quarter width right of the centre to a
        // quarter width left of it. One gesture is queued per call, and the page index is checked
        // again before the level is tapped.
        const float direction = pages->getCurrentPageIndex() < page ? -1.0f : 1.0f;
        trace("level selection: turning to page %ld", page + 1);
        drag(centre - engine::Vec2(direction * 0.25f * size.width, 0),
             centre + engine::Vec2(direction * 0.25f * size.width, 0), 6, 0);
        wait(kSettleFrames + 10);
        return;
    }
    trace("level selection: world %d level %d", world, target);
    tap(centreInWorld(scene->getLevelButton(target)));
    wait(kSettleFrames);
}

void AutoPlayer::playLevel(GameScene* scene) {
    LevelHandler* levels = LevelHandler::getInstance();
    const int world = levels->getCurrentWorld();
    const int level = levels->getCurrentLevel();
    SplitObjects* pieces = scene->getPieces();
    if (!pieces || !pieces->isPlayable()) {
        // Nothing to play: out by the slider, as a child would.
        if (engine::Node* knob = scene->getSliderKnob()) {
            trace("world %d level %d cannot be played; leaving by the slider", world, level);
            // Recorded as played, so that level selection goes on to the level after it.
            m_lastLevel = level;
            const engine::Vec2 from = centreInWorld(knob);
            // The drag ends 10 units beyond the slider's full travel, so the knob is not left just
            // short of the end.
            const float travel = scene->getSliderEndX() - scene->getSliderStartX();
            drag(from, from + engine::Vec2(travel + 10, 0), 10, 0);
            wait(kSettleFrames);
        }
        return;
    }
    if (ParticalObjects* celebration = scene->getCelebration()) {
        // The celebration stays up for many ticks; the flag counts the level once, and tick clears
        // it for the next scene.
        if (!m_levelReported) {
            m_levelReported = true;
            ++m_levelsCompleted;
            m_lastLevel = level;
            trace("world %d level %d complete", world, level);
            LevelDownloaderHandler* catalogue = levels->getLevelCatalogue();
            // Levels count from 0, so with 12 levels, level 11 is the last. Without a catalogue
            // the count is 0 and the world ends after this level.
            const int count =
                catalogue ? static_cast<int>(catalogue->getByCategoryModels(world).size()) : 0;
            if (level + 1 >= count)
                finishWorld("last level played");
        }
        engine::ui::Button* next = celebration->getNextButton();
        if (next && !celebration->isBusy()) {
            // Counts only ticks on which Next is available and no step is queued. The count is
            // kept after the tap, so a further press needs no second full delay.
            if (++m_panelFrames >= kPanelFrames) {
                trace("celebration: next (%d balloons popped so far)", m_balloonsPopped);
                tap(centreInWorld(next));
                wait(kSettleFrames);
            }
            return;
        }
        if (m_sceneFrames % kBalloonTapInterval != 0)
            return;
        const float height = engine::Director::getInstance()->getVisibleSize().height;
        for (engine::Sprite* balloon : celebration->getBalloons()) {
            const engine::Vec2 p = balloon->getPosition();
            // Balloons in the top or bottom tenth of the visible height are left alone; the first
            // one between them is taken.
            if (p.y > 0.1f * height && p.y < 0.9f * height) {
                ++m_balloonsPopped;
                // Aimed a little high: the balloon rises until the touch arrives.
                tap(celebration->convertToWorldSpace(
                    p + engine::Vec2(0, 2 * ParticalObjects::kBalloonRise)));
                break;
            }
        }
        return;
    }
    if (!pieces->isInteractive())
        return;
    const int remaining = pieces->getPiecesRemaining();
    // The count was noted when the last drag was queued: 5 then and 4 now means it was placed, 5
    // again means it was not. The wait goes into the queue ahead of the drag below.
    if (remaining == m_lastRemaining) {
        // The last drag did not place its piece: let it fly home first.
        wait(kFlyBackFrames);
    }
    m_lastRemaining = remaining;
    for (int i = 0; i < pieces->getPieceCount(); ++i) {
        engine::Vec2 from, to;
        if (!SplitObjects::isUnmatched(pieces->getPiece(i)) ||
            !pieces->dropPointInWorld(i, from, to))
            continue;
        // Counted as the drag is queued, so a repeated drag for the same piece counts again.
        ++m_piecesPlaced;
        trace("world %d level %d: piece %d to its slot (%d left)", world, level, i + 1, remaining);
        drag(from, to, 10, 2);
        wait(4);
        return;
    }
}
