// Scene: the root of a node tree that the director runs; Layer: a full-screen grouping node.
#pragma once

#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node {
  public:
    ENGINE_CREATE_FUNC(Scene)
    bool init() override;  // content size = visible size of the director
};

class Layer : public Node {
  public:
    ENGINE_CREATE_FUNC(Layer)
    bool init() override;  // content size = visible size, anchor ignored
};

}  // namespace engine
