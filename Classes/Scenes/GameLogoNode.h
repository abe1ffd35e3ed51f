// GameLogoNode: the game logo from "GameLogoNode.csb", shown in its initial pose on the
// loading scene.
#pragma once

#include "engine/scene/Node.h"

namespace engine {
class ActionTimeline;
}

class GameLogoNode : public engine::Node {
  public:
    ENGINE_CREATE_FUNC(GameLogoNode)
    bool init() override;

    engine::Node* getLogo() const { return m_logo; }
    engine::ActionTimeline* getTimeline() const { return m_timeline; }

    GameLogoNode() = default;

  private:
    engine::Node* m_logo = nullptr;
    engine::ActionTimeline* m_timeline = nullptr;
};
