// CSLoader: builds node trees and timelines from scene files (.csb, our JSON format; see
// docs/scene-files.md). A refused file yields nullptr and one log line naming the file and the
// offending member. Missing images, fonts, particle files and nested scene files are logged
// and leave their node empty, so one lost asset does not hide a whole scene.
#pragma once

#include <string>

namespace engine {

class ActionTimeline;
class Node;
struct SceneDocument;
struct SceneNodeDesc;

class CSLoader {
  public:
    // The file's root, autoreleased.
    static Node* createNode(const std::string& fileName);
    // The file's timeline, autoreleased; run it with node->runAction(timeline). A file without
    // a timeline gives an empty one.
    static ActionTimeline* createTimeline(const std::string& fileName);

    // From an already parsed document (the validator and tests).
    static Node* createNode(const SceneDocument& document);
    static ActionTimeline* createTimeline(const SceneDocument& document);

    // Scene files nested deeper than this (SceneFile nodes) are not loaded; also stops cycles.
    static constexpr int kMaxNesting = 8;
};

}  // namespace engine
