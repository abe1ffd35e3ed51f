// AutoPlayer: plays the game by itself through touches injected into the view, as a child's
// finger would: it chooses worlds and levels, drags every piece to its slot, pops balloons and
// presses Next, and with tracing on it prints one line per step it takes.
#pragma once

#include <deque>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {
class Scene;
}
class GameScene;
class LevelSectionScene;
class MainMenuScene;

class AutoPlayer {
  public:
    struct Options {
        bool trace = false;
        // After this many worlds are played through, the game ends once the next world's level
        // selection is shown; 0 plays on for as long as the game runs.
        int worldsToPlay = 0;
    };

    static AutoPlayer* getInstance();
    static void destroyInstance();

    // Starts watching the running scene every frame.
    void start(const Options& options);
    void stop();
    bool isRunning() const { return m_running; }

    int getLevelsCompleted() const { return m_levelsCompleted; }
    int getWorldsCompleted() const { return m_worldsCompleted; }
    int getPiecesPlaced() const { return m_piecesPlaced; }
    int getBalloonsPopped() const { return m_balloonsPopped; }
    bool isFinished() const { return m_finished; }

  private:
    AutoPlayer() = default;
    void tick();
    void playMainMenu(MainMenuScene* scene);
    void playLevelSelection(LevelSectionScene* scene);
    void playLevel(GameScene* scene);
    void finishWorld(const char* why);
    void trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Gestures: the steps of one finger, each after a wait of some frames.
    void tap(const engine::Vec2& point);
    void drag(const engine::Vec2& from, const engine::Vec2& to, int steps, int holdFrames);
    void wait(int frames);
    struct Step {
        enum class Kind { Wait, Began, Moved, Ended } kind = Kind::Wait;
        engine::Vec2 point;
        int frames = 0;
    };
    std::deque<Step> m_steps;

    Options m_options;
    bool m_running = false;
    bool m_finished = false;
    engine::RefPtr<engine::Scene> m_scene;  // the scene last seen, kept to tell a new one apart
    int m_sceneFrames = 0;
    int m_targetWorld = 0;  // position of the world button to choose next
    int m_lastLevel = -1;   // the last level played in the current world
    int m_worldsCompleted = 0;
    int m_levelsCompleted = 0;
    int m_piecesPlaced = 0;
    int m_balloonsPopped = 0;
    int m_panelFrames = 0;
    bool m_levelReported = false;
    int m_lastRemaining = -1;
};
