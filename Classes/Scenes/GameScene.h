// GameScene: the scene in which one level is played: background, the puzzle of the current
// level, a slide-to-leave control and the back key as ways out, and the completion flow
// (jingle, level picture, celebration) that leads on to the next level.
#pragma once

#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/scene/Scene.h"

namespace engine {
class ActionTimeline;
class Touch;
}  // namespace engine
class ParticalObjects;
class SplitObjects;

class GameScene : public engine::Scene {
  public:
    static engine::Scene* createScene();
    static GameScene* create();
    ~GameScene() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;
    virtual void onKeyReleased(engine::EventKeyboard::KeyCode code, engine::Event* event);

    // The pieces' completion callback; acts only when nothing remains.
    void onGameOverCallback(int remaining, bool matched);
    // After the celebration: the next level, the main menu after the last one, or the level
    // selection when the next level is not on the device.
    void GameOver();

    SplitObjects* getPieces() const { return m_pieces; }
    ParticalObjects* getCelebration() const { return m_celebration; }
    engine::Node* getSliderKnob() const { return m_knob; }
    float getSliderStartX() const { return m_sliderStartX; }
    float getSliderEndX() const { return m_sliderEndX; }
    engine::ActionTimeline* getSliderTimeline() const { return m_sliderTimeline; }
    // The finished level's picture, once shown.
    engine::Node* getLevelPicture() const { return m_levelPicture; }

  private:
    GameScene();
    void buildSlider();
    bool onKnobTouchBegan(engine::Touch* touch, engine::Event* event);
    void onKnobTouchMoved(engine::Touch* touch, engine::Event* event);
    void onKnobTouchEnded(engine::Touch* touch, engine::Event* event);
    void leaveLevel();
    void removeLevelSheet() const;

    engine::Size m_visibleSize;
    SplitObjects* m_pieces = nullptr;
    ParticalObjects* m_celebration = nullptr;
    engine::Node* m_levelPicture = nullptr;
    engine::Node* m_knob = nullptr;
    engine::ActionTimeline* m_sliderTimeline = nullptr;
    float m_sliderStartX = 0;
    float m_sliderEndX = 0;
    // Set once the scene has asked to be replaced, so a second way out is not taken too.
    bool m_leaving = false;
};
