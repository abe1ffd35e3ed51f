#include "Scenes/GameLogoNode.h"

#include "CommonModule/Localization/SceneTextLocalizer.h"
#include "engine/base/Log.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/CSLoader.h"

bool GameLogoNode::init() {
    if (!engine::Node::init())
        return false;
    m_logo = engine::CSLoader::createNode("GameLogoNode.csb");
    if (!m_logo) {
        // The loading scene still shows its bar without a logo.
        engine::logError("GameLogoNode::init: GameLogoNode.csb could not be loaded");
        return true;
    }
    SceneTextLocalizer::localize(m_logo);
    m_timeline = engine::CSLoader::createTimeline("GameLogoNode.csb");
    // Attached but not played: the logo keeps the file's initial state.
    if (m_timeline)
        m_logo->runAction(m_timeline);
    addChild(m_logo);
    return true;
}
