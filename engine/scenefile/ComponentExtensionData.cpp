/*
 * Keeps scene-file data in a node's user object slot and reads it back. get() tells by
 * dynamic_cast whether the slot holds this type, so a null node, an empty slot and a foreign
 * object all count as no data, and the free functions then return their defaults. obtain()
 * attaches a fresh object only when get() finds nothing.
 */
#include "engine/scenefile/ComponentExtensionData.h"

#include "engine/scene/Node.h"

namespace engine {

ComponentExtensionData* ComponentExtensionData::create() {
    return createAutoreleased<ComponentExtensionData>();
}

ComponentExtensionData* ComponentExtensionData::get(const Node* node) {
    return node ? dynamic_cast<ComponentExtensionData*>(node->getUserObject()) : nullptr;
}

ComponentExtensionData* ComponentExtensionData::obtain(Node* node) {
    if (!node)
        return nullptr;
    if (ComponentExtensionData* data = get(node))
        return data;
    ComponentExtensionData* data = create();
    node->setUserObject(data);
    return data;
}

std::string getCustomProperty(const Node* node) {
    const ComponentExtensionData* data = ComponentExtensionData::get(node);
    return data ? data->getCustomProperty() : std::string();
}

int getActionTag(const Node* node) {
    const ComponentExtensionData* data = ComponentExtensionData::get(node);
    return data ? data->getActionTag() : -1;
}

bool isNestedFileRoot(const Node* node) {
    const ComponentExtensionData* data = ComponentExtensionData::get(node);
    return data && data->isNestedFileRoot();
}

Node* findNodeByActionTag(Node* root, int actionTag) {
    if (!root)
        return nullptr;
    if (getActionTag(root) == actionTag)
        return root;
    for (Node* child : root->getChildren()) {
        // Only children are tested, so a search may start at a nested file's root and still look
        // through that file.
        if (isNestedFileRoot(child))
            continue;
        if (Node* found = findNodeByActionTag(child, actionTag))
            return found;
    }
    return nullptr;
}

}  // namespace engine
