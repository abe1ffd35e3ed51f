// SceneTextLocalizer: puts the player's language into the captions of a loaded scene file. A
// caption whose custom property is "text:KEY" shows the text of KEY (its own wording from the
// file while the table lacks the key) and is shrunk to its bounds sibling, so that a longer
// translation still fits where the layout put the caption.
#pragma once

#include <string>

namespace engine {
class Node;
}

class SceneTextLocalizer {
  public:
    static constexpr const char* kKeyPrefix = "text:";

    // Every marked caption below `root`, `root` included.
    static void localize(engine::Node* root);
    // The key a node is marked with, or an empty text.
    static std::string keyOf(const engine::Node* node);
};
