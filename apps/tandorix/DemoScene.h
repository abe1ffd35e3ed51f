// DemoScene: a scene of engine nodes only (coloured shapes that move, pulse and can be dragged)
// shown until the game's own scenes exist, and kept afterwards behind --demo.
#pragma once

#include "engine/scene/Scene.h"

class DemoScene : public engine::Scene {
  public:
    ENGINE_CREATE_FUNC(DemoScene)
    bool init() override;
};
