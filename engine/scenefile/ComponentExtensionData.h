// ComponentExtensionData: what a scene file stores on a node beyond the node's own fields: the
// custom property string (the file's "userData") and the node's actionTag. The loader sets it
// as the node's user object; a game that sets its own user object replaces it.
#pragma once

#include <string>

#include "engine/base/Ref.h"

namespace engine {

class Node;

class ComponentExtensionData : public Ref {
  public:
    static ComponentExtensionData* create();
    bool init() { return true; }

    void setCustomProperty(const std::string& property) { _customProperty = property; }
    const std::string& getCustomProperty() const { return _customProperty; }
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }
    // Marks the root of a scene file nested in another: the outer file's actionTags do not
    // reach into it, so two files may use the same tags.
    void setNestedFileRoot(bool nested) { _nestedFileRoot = nested; }
    bool isNestedFileRoot() const { return _nestedFileRoot; }

    // The node's data, or nullptr when it has none.
    static ComponentExtensionData* get(const Node* node);
    // The node's data, created and attached when missing.
    static ComponentExtensionData* obtain(Node* node);

  private:
    std::string _customProperty;
    int _actionTag = -1;
    bool _nestedFileRoot = false;
};

// The node's custom property ("" when it has none).
std::string getCustomProperty(const Node* node);
// The node's actionTag (-1 when it has none).
int getActionTag(const Node* node);
// The node with that actionTag in the subtree of `root` (root included, nested files' trees
// excluded), or nullptr.
Node* findNodeByActionTag(Node* root, int actionTag);
// Whether `node` is the root of a nested scene file.
bool isNestedFileRoot(const Node* node);

}  // namespace engine
