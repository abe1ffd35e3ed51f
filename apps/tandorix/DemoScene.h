// DemoScene: a scene of engine nodes only, shown behind --demo: coloured shapes that move,
// pulse and can be dragged, sprites from the packaged sheets, bitmap-font labels, a scroll
// view of picture-card buttons, a masked loading bar that fills and a particle effect. Every
// picture comes from the resource root; a missing one is logged and the rest still runs.
#pragma once

#include <string>

#include "engine/scene/Scene.h"

namespace engine {
class ClippingNode;
class Label;
class LayerColor;
class Node;
class Sprite;
}  // namespace engine

class DemoScene : public engine::Scene {
  public:
    ENGINE_CREATE_FUNC(DemoScene)
    // Looks pictures up in the resource root's full-size class first (made for the design
    // size, one design unit a pixel), whatever the window size; the renderer scales them.
    static void useFullSizePictures();
    bool init() override;
    void update(float dt) override;

    // How far the loading bar is filled, 0..1.
    float getBarProgress() const { return _barProgress; }
    // The card last picked in the scroll view ("" before any).
    const std::string& getPickedCard() const { return _pickedCard; }

    // The sheets and pictures the demo draws from; loaded by init() when they exist.
    static constexpr const char* kLoadingSheet = "LoadingResources/Loading.plist";
    static constexpr const char* kHudSheet = "HUD/HUD-0.plist";
    static constexpr const char* kLogo = "LoadingResources/Logo.png";
    static constexpr const char* kFont = "fonts/Font-export.fnt";
    static constexpr const char* kBurst = "Particles/particle_fix.plist";
    static constexpr const char* kPictureClass = "HDR";

  private:
    void addShapes();
    void addHeader();
    void addLoadingBar();
    void addPreview();
    void addCardScroller();
    void pickCard(const std::string& world, const engine::Vec2& worldPoint);
    // A one-off burst of the packaged effect at a point of the scene; removes itself.
    void burstAt(const engine::Vec2& point);

    engine::Label* _status = nullptr;
    engine::Label* _percent = nullptr;
    engine::LayerColor* _barReach = nullptr;  // the stencil whose width is the progress
    engine::Node* _barMarker = nullptr;
    engine::Sprite* _preview = nullptr;
    float _barWidth = 0;
    float _barProgress = 0;
    float _elapsed = 0;
    bool _hasBurst = false;  // the effect's file exists; a missing one is logged once
    std::string _pickedCard;
};
