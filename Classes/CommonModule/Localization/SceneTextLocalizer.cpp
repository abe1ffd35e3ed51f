/*
 * Walks a node tree from the root and gives each bitmap-font caption that carries a key the text
 * of that key. The caption's present wording goes in as the fallback, so a key the table lacks
 * leaves it as it was.
 */
#include "CommonModule/Localization/SceneTextLocalizer.h"

#include <vector>

#include "Common/CommonUtility.h"
#include "CommonModule/Localization/LocalizationHandler.h"
#include "engine/scene/Node.h"
#include "engine/scenefile/ComponentExtensionData.h"
#include "engine/ui/TextBMFont.h"

std::string SceneTextLocalizer::keyOf(const engine::Node* node) {
    const std::string property = node ? engine::getCustomProperty(node) : std::string();
    const std::string prefix = kKeyPrefix;
    // A property that is only the prefix names no key: "text:" has 5 characters and is rejected,
    // while "text:PLAY" yields "PLAY".
    if (property.size() <= prefix.size() || property.compare(0, prefix.size(), prefix) != 0)
        return {};
    return property.substr(prefix.size());
}

void SceneTextLocalizer::localize(engine::Node* root) {
    // A loop over a work list: scene files are shallow, but the walk needs no stack depth.
    std::vector<engine::Node*> pending;
    if (root)
        pending.push_back(root);
    while (!pending.empty()) {
        engine::Node* node = pending.back();
        pending.pop_back();
        for (engine::Node* child : node->getChildren())
            pending.push_back(child);
        auto* text = dynamic_cast<engine::ui::TextBMFont*>(node);
        const std::string key = text ? keyOf(text) : std::string();
        if (key.empty())
            continue;
        CommonUtility::setCaptionAndFitBounds(
            text, LocalizationHandler::textOr(key, text->getString()), false);
    }
}
