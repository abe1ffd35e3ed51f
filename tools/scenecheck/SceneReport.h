// SceneReport: the readable listing of a parsed scene file: its node tree (type, name, tag,
// actionTag, custom property, images) and its timeline (animations, tracks, events).
#pragma once

#include <ostream>

#include "engine/scenefile/SceneDocument.h"

namespace scenecheck {

void printTree(const engine::SceneNodeDesc& node, std::ostream& out, int depth = 1);
void printTimeline(const engine::SceneDocument& document, std::ostream& out);

}  // namespace scenecheck
