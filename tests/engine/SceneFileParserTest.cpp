// Scene file parsing: the documented example, defaults, and refusals with their messages.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/scenefile/SceneFileParser.h"

using namespace engine;

namespace {

// Every message expected below starts with "T.csb: " because of the name passed here. The text is
// handed over directly, so the name stands for no file on disk.
std::optional<SceneDocument> parse(const std::string& text, std::string& error) {
    return SceneFileParser::parse(text, "T.csb", error);
}

// The ```json block of the format's documentation, so the example there stays loadable.
std::string documentedExample() {
    // The path starts from a compiled-in directory, so the working directory does not matter. If
    // the document cannot be opened, the text stays empty, both searches find nothing and the
    // function returns an empty string.
    std::ifstream in(std::string(TANDORIX_SOURCE_DIR) + "/docs/scene-files.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    const std::size_t start = doc.find("```json\n");
    // Eight is the length of the opening fence: three backticks, four letters and the line break.
    // Starting there keeps that fence from being taken for the closing one. If there is no opening
    // fence, `start + 8` wraps round to 7, which does not matter because `start` is tested too.
    const std::size_t end = doc.find("```", start + 8);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    // With the opening fence at 100 and the closing one at 150, this takes the 42 characters from
    // 108 to 149.
    return doc.substr(start + 8, end - start - 8);
}

// Looks at direct children and returns the first match, so deeper nodes are reached by calling it
// again on the result. The pointer refers into `node.children` and stays valid while the document
// lives and that vector is unchanged.
const SceneNodeDesc* child(const SceneNodeDesc& node, const std::string& name) {
    for (const SceneNodeDesc& c : node.children) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// Both arguments are pasted in as raw JSON without escaping, so they must already be JSON text. An
// empty `timeline` leaves the member out altogether, and the defaults test depends on that to get
// a document without a timeline.
std::string wrapRoot(const std::string& root, const std::string& timeline = "") {
    return R"({"version": 1, "root": )" + root +
           (timeline.empty() ? "" : R"(, "timeline": )" + timeline) + "}";
}

}  // namespace

TEST(SceneFileParserTest, DocumentedExampleParsesWithItsTreeAndTimeline) {
    std::string error;
    const std::optional<SceneDocument> doc = parse(documentedExample(), error);
    // Ends the test on failure, because the lines after it dereference `doc`, and prints the
    // parser's message to tell why the documentation no longer loads.
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->root.name, "root");
    EXPECT_EQ(doc->root.userData, "bar_fill");
    const SceneNodeDesc* content = child(doc->root, "popupContent");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->actionTag, 1);
    const SceneNodeDesc* close = child(*content, "btnClose");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->framesAreSpriteFrames);
    EXPECT_EQ(close->anchor, Vec2(0.5f, 0.5f));
    EXPECT_EQ(close->touchEnabled, true);
    const SceneNodeDesc* scroll = child(*content, "ScrollView_1");
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->horizontal);
    EXPECT_EQ(scroll->clipping, true);  // containers clip unless told otherwise
    EXPECT_EQ(scroll->children.size(), 2u);

    ASSERT_TRUE(doc->hasTimeline);
    EXPECT_EQ(doc->timeline.duration, 100);
    ASSERT_EQ(doc->timeline.animations.size(), 3u);
    EXPECT_EQ(doc->timeline.animations[1].name, "Idle");
    EXPECT_EQ(doc->timeline.animations[1].startIndex, 21);
    EXPECT_EQ(doc->timeline.animations[1].endIndex, 80);
    EXPECT_EQ(doc->timeline.tracks.size(), 6u);
    EXPECT_EQ(doc->timeline.tracks[0].frames[0].easing, Easing::BackOut);
    ASSERT_EQ(doc->timeline.events.size(), 2u);
    EXPECT_EQ(doc->timeline.events[1].actionTag, 1);
}

TEST(SceneFileParserTest, DefaultsCommentsAndShorthands) {
    std::string error;
    // The underscore members hold a string and a number, and are accepted on the root and on a
    // child alike. A name without the underscore, such as `colour`, is refused in the next test.
    const std::optional<SceneDocument> doc = parse(wrapRoot(R"({
        "type": "Node", "_note": "ignored", "scale": 2,
        "children": [
          {"type": "Layout", "_why": 1},
          {"type": "Sprite", "scale": [1, -1], "color": [1, 2, 3]},
          {"type": "TextBMFont", "font": "f.fnt"}
        ]})"),
                                                   error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->root.scale, Vec2(2, 2));
    // The default anchor depends on the node type: (0, 0) for a Node, the middle for the
    // TextBMFont checked below.
    EXPECT_EQ(doc->root.anchor, Vec2(0, 0));
    EXPECT_FALSE(doc->root.touchEnabled);  // not a widget
    const SceneNodeDesc& layout = doc->root.children[0];
    EXPECT_EQ(layout.touchEnabled, false);
    // A Layout starts without clipping, unlike the ScrollView in the documented example, so the
    // two types cannot share one default.
    EXPECT_EQ(layout.clipping, false);
    EXPECT_EQ(layout.tag, -1);
    EXPECT_EQ(doc->root.children[1].scale, Vec2(1, -1));
    EXPECT_EQ(doc->root.children[1].color, Color3B(1, 2, 3));
    EXPECT_EQ(doc->root.children[2].anchor, Vec2(0.5f, 0.5f));
    EXPECT_FALSE(doc->hasTimeline);
    EXPECT_EQ(doc->timeline.duration, 0);
}

TEST(SceneFileParserTest, RefusedFilesNameTheMemberAndTheFault) {
    // Serves as the root of the timeline cases, whose tracks can then refer to actionTag 1, and as
    // the child that repeats its parent's tag in the duplicate case.
    const std::string node = R"({"type": "Node", "actionTag": 1})";
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // the whole message
    };
    // The first text is 14 bytes long, so byte 14, counted from zero, is just past the comma,
    // where the next name should begin. Indexes in the paths count from zero too:
    // `root.children[1].type` is the second child. A duration of 5 admits key frames 0 to 5
    // inclusive, so 6 is refused, and two key frames both at 3 fail because equal numbers do not
    // increase.
    const Case cases[] = {
        {"not JSON", "{\"version\": 1,",
         "T.csb: not valid JSON at byte 14: Missing a name for object member."},
        {"future version", R"({"version": 2, "root": {"type": "Node"}})",
         "T.csb: version: unsupported format version (this build reads version 1)"},
        {"no root", R"({"version": 1})", "T.csb: (top level).root: required member is missing"},
        {"misspelt type",
         wrapRoot(R"({"type": "Node", "children": [{"type": "Node"}, {"type": "Sprit"}]})"),
         "T.csb: root.children[1].type: unknown node type \"Sprit\""},
        {"unknown member", wrapRoot(R"({"type": "Sprite", "colour": [1, 2, 3]})"),
         "T.csb: root.colour: unknown member of Sprite nodes"},
        {"member of another type", wrapRoot(R"({"type": "Node", "touchEnabled": true})"),
         "T.csb: root.touchEnabled: unknown member of Node nodes"},
        {"wrong value type", wrapRoot(R"({"type": "Node", "tag": "7"})"),
         "T.csb: root.tag: expected an integer"},
        {"opacity out of range", wrapRoot(R"({"type": "Node", "opacity": 256})"),
         "T.csb: root.opacity: expected an integer from 0 to 255, got 256"},
        {"short position", wrapRoot(R"({"type": "Node", "position": [1]})"),
         "T.csb: root.position: expected an array of 2 values"},
        {"button without normal image", wrapRoot(R"({"type": "Button"})"),
         "T.csb: root.normal: required member is missing"},
        {"both file and frame", wrapRoot(R"({"type": "ImageView", "file": "a.png", "frame": "a"})"),
         "T.csb: root.frame: give either \"file\" or \"frame\", not both"},
        {"page that is not a layout",
         wrapRoot(R"({"type": "PageView", "children": [{"type": "Node"}]})"),
         "T.csb: root.children[0].type: a page of a PageView must be a Layout"},
        {"duplicate actionTag",
         wrapRoot(R"({"type": "Node", "actionTag": 1, "children": [)" + node + "]}"),
         "T.csb: root.children[0].actionTag: actionTag 1 is already used by root"},
        {"track for no node",
         wrapRoot(
             node,
             R"({"duration": 5, "tracks": [{"actionTag": 2, "property": "position", "frames": []}]})"),
         "T.csb: timeline.tracks[0].actionTag: no node has actionTag 2"},
        {"unknown property",
         wrapRoot(
             node,
             R"({"duration": 5, "tracks": [{"actionTag": 1, "property": "skew", "frames": []}]})"),
         "T.csb: timeline.tracks[0].property: unknown property \"skew\""},
        {"second track of a property",
         wrapRoot(
             node,
             R"({"duration": 5, "tracks": [{"actionTag": 1, "property": "rotation", "frames": []},
                                                      {"actionTag": 1, "property": "rotation", "frames": []}]})"),
         "T.csb: timeline.tracks[1]: a second rotation track for actionTag 1"},
        {"frames out of order",
         wrapRoot(node, R"({"duration": 5, "tracks": [{"actionTag": 1, "property": "rotation",
                            "frames": [{"frame": 3, "value": 1}, {"frame": 3, "value": 2}]}]})"),
         "T.csb: timeline.tracks[0].frames[1].frame: key frames must have strictly increasing "
         "frame numbers"},
        {"key frame past the end",
         wrapRoot(node, R"({"duration": 5, "tracks": [{"actionTag": 1, "property": "rotation",
                            "frames": [{"frame": 6, "value": 1}]}]})"),
         "T.csb: timeline.tracks[0].frames[0].frame: expected an integer from 0 to 5, got 6"},
        {"value of the wrong kind",
         wrapRoot(node, R"({"duration": 5, "tracks": [{"actionTag": 1, "property": "visible",
                            "frames": [{"frame": 0, "value": 1}]}]})"),
         "T.csb: timeline.tracks[0].frames[0].value: expected true or false"},
        {"unknown easing",
         wrapRoot(node, R"({"duration": 5, "tracks": [{"actionTag": 1, "property": "rotation",
                            "frames": [{"frame": 0, "value": 1, "easing": "bounce"}]}]})"),
         "T.csb: timeline.tracks[0].frames[0].easing: unknown easing \"bounce\""},
        {"sprite frames on a plain node",
         wrapRoot(
             node,
             R"({"duration": 5, "tracks": [{"actionTag": 1, "property": "spriteFrame", "frames": []}]})"),
         "T.csb: timeline.tracks[0].property: spriteFrame tracks need a Sprite or ImageView, but "
         "root is a Node"},
        {"animation backwards",
         wrapRoot(node, R"({"duration": 5, "animations": [{"name": "A", "start": 4, "end": 2}]})"),
         "T.csb: timeline.animations[0].end: the end frame comes before the start frame"},
        {"animation twice",
         wrapRoot(
             node,
             R"({"duration": 5, "animations": [{"name": "A", "start": 0, "end": 2}, {"name": "A", "start": 3, "end": 4}]})"),
         "T.csb: timeline.animations[1].name: animation \"A\" is defined twice"},
        {"no duration", wrapRoot(node, R"({"frameRate": 30})"),
         "T.csb: timeline.duration: required member is missing"},
        {"event for no node",
         wrapRoot(node,
                  R"({"duration": 5, "events": [{"frame": 1, "name": "e", "actionTag": 9}]})"),
         "T.csb: timeline.events[0].actionTag: no node has actionTag 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(parse(c.text, error));
        // Equality pins the file name, the path and the wording together, so rewording a message
        // in the parser means updating its row here. The check does not end the loop, so the
        // remaining rows still run.
        EXPECT_EQ(error, c.error);
    }
}

TEST(SceneFileParserTest, HostileNestingIsRefusedWithoutExhaustingTheStack) {
    // The brackets balance, so this is valid JSON 200,000 arrays deep. The expected message
    // complains of the type of root, not of invalid JSON, so reading must get through the nesting
    // before the type is checked.
    std::string deepJson = std::string(200000, '[') + std::string(200000, ']');
    std::string error;
    EXPECT_FALSE(parse(R"({"version": 1, "root": )" + deepJson + "}", error));
    EXPECT_EQ(error, "T.csb: root: expected an object");

    std::string deepNodes = R"({"type": "Node"})";
    // The bound is inclusive, so the innermost node is wrapped `kMaxDepth + 1` times. With a limit
    // of 64 that makes 65 wrappers around one node, 66 levels in all.
    for (int i = 0; i <= SceneFileParser::kMaxDepth; ++i)
        deepNodes = R"({"type": "Node", "children": [)" + deepNodes + "]}";
    EXPECT_FALSE(parse(wrapRoot(deepNodes), error));
    // Searching for a fragment leaves the text in front of it open. The 64 is written out here and
    // does not follow `kMaxDepth`.
    EXPECT_NE(error.find("nodes nested deeper than 64"), std::string::npos) << error;
}

TEST(SceneFileParserTest, EventsAreOrderedByFrameKeepingFileOrderWithinAFrame) {
    std::string error;
    // Given b at 5, a at 2 and c at 5, ordering by frame moves a to the front, and the tie at 5
    // keeps b before c as in the file. A sort that is not stable could swap those two.
    const std::optional<SceneDocument> doc =
        parse(wrapRoot(R"({"type": "Node"})", R"({"duration": 9, "events": [
            {"frame": 5, "name": "b"}, {"frame": 2, "name": "a"}, {"frame": 5, "name": "c"}]})"),
              error);
    ASSERT_TRUE(doc) << error;
    ASSERT_EQ(doc->timeline.events.size(), 3u);
    EXPECT_EQ(doc->timeline.events[0].name, "a");
    EXPECT_EQ(doc->timeline.events[1].name, "b");
    EXPECT_EQ(doc->timeline.events[2].name, "c");
}
