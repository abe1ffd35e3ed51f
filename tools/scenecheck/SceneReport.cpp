/*
 * Writes a parsed scene to a stream as indented text, one line per node, animation, track or
 * event. The tree is walked depth first, so a parent's line comes before its children's, and
 * indentation alone shows the nesting. The timeline part reads the document separately and shares
 * no state with the tree part. Both only read their input.
 */
#include "SceneReport.h"

#include <string>

namespace scenecheck {

namespace {

void printQuotedMember(std::ostream& out, const char* member, const std::string& value) {
    if (!value.empty())
        out << " " << member << "=\"" << value << "\"";
}

}  // namespace

// Indents two spaces per level: depth 1 gives two, its children at depth 2 get four.
void printTree(const engine::SceneNodeDesc& node, std::ostream& out, int depth) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ')
        << engine::sceneNodeTypeName(node.type) << " \"" << node.name << "\"";
    // A tag of -1 is left out of the listing; 0 is printed.
    if (node.tag != -1)
        out << " tag=" << node.tag;
    // Tests presence, not value, so an actionTag of 0 still appears, and userData that is present
    // but empty prints as "".
    if (node.actionTag)
        out << " actionTag=" << *node.actionTag;
    if (node.userData)
        out << " userData=\"" << *node.userData << "\"";
    if (node.type == engine::SceneNodeType::SceneFile) {
        printQuotedMember(out, "file", node.file);
        printQuotedMember(out, "play", node.playAnimation);
    } else {
        printQuotedMember(out, "file", node.file);
        printQuotedMember(out, "frame", node.frame);
        printQuotedMember(out, "normal", node.normal);
        printQuotedMember(out, "font", node.font);
    }
    out << "\n";
    for (const engine::SceneNodeDesc& child : node.children)
        printTree(child, out, depth + 1);
}

void printTimeline(const engine::SceneDocument& document, std::ostream& out) {
    const engine::TimelineDesc& timeline = document.timeline;
    // Without a timeline the remaining fields are not read.
    if (!document.hasTimeline) {
        out << "  no timeline\n";
        return;
    }
    out << "  timeline: frames 0-" << timeline.duration << " at " << timeline.frameRate << " fps\n";
    for (const engine::AnimationInfo& animation : timeline.animations)
        out << "    animation \"" << animation.name << "\" frames " << animation.startIndex << "-"
            << animation.endIndex << "\n";
    for (const engine::TimelineTrack& track : timeline.tracks)
        out << "    track actionTag=" << track.actionTag << " "
            << engine::trackPropertyName(track.property) << ": " << track.frames.size()
            << " key frames\n";
    for (const engine::FrameEventDesc& event : timeline.events) {
        out << "    event \"" << event.name << "\" at frame " << event.frame;
        if (event.actionTag)
            out << " on actionTag=" << *event.actionTag;
        out << "\n";
    }
}

}  // namespace scenecheck
