// SceneDocument: a scene file parsed and checked, before any node exists. The loader builds
// nodes and timelines from it; the validator prints it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/scenefile/Easing.h"

namespace engine {

enum class SceneNodeType {
    Node,
    Sprite,
    ImageView,
    Button,
    TextBMFont,
    LoadingBar,
    ScrollView,
    PageView,
    Layout,
    Particle,
    SceneFile,  // another scene file's tree, loaded below this node
};

const char* sceneNodeTypeName(SceneNodeType type);

struct SceneNodeDesc {
    SceneNodeType type = SceneNodeType::Node;
    std::string path;  // where it is in the file, e.g. "root.children[2]", for messages
    std::string name;
    int tag = -1;
    std::optional<int> actionTag;
    Vec2 position;
    std::optional<Vec2> anchor;
    Vec2 scale{1, 1};
    float rotation = 0;
    std::optional<Size> size;
    bool visible = true;
    int opacity = 255;
    Color3B color;
    int zOrder = 0;
    std::optional<std::string> userData;
    std::optional<bool> touchEnabled;

    // Images: a file or a frame; the sheet is loaded first.
    std::string file;
    std::string frame;
    std::string plist;
    bool flipX = false;
    bool flipY = false;

    // Button.
    std::string normal, pressed, disabled;
    bool framesAreSpriteFrames = false;  // resType "frame"
    bool enabled = true;
    float zoomScale = 0.1f;
    bool pressedAction = false;
    bool hasTitle = false;
    std::string titleText, titleFont;
    float titleFontSize = 0;  // 0: the font's own size
    std::optional<Color3B> titleColor;

    // TextBMFont.
    std::string font;
    std::string text;

    // LoadingBar.
    bool barFromRight = false;
    float percent = 100;

    // Layout, ScrollView, PageView.
    std::optional<Color4B> backgroundColor;
    std::optional<bool> clipping;
    bool horizontal = false;
    std::optional<Size> innerSize;
    bool bounce = false;
    bool inertia = true;
    bool scrollBar = true;

    // SceneFile: the nested file (its name in `file`) and the animation its own timeline plays.
    std::string playAnimation;
    bool playLoop = true;

    std::vector<SceneNodeDesc> children;
};

enum class TrackProperty { Position, Scale, Rotation, Opacity, Visible, Color, SpriteFrame };

const char* trackPropertyName(TrackProperty property);
// nullopt for a name that is not a track property.
std::optional<TrackProperty> trackPropertyFromName(const std::string& name);

// Values of every property in one shape: position and scale use x, y; rotation and opacity x;
// visible x != 0; colour r, g, b in x, y, z; a sprite frame its name.
struct KeyFrameValue {
    float x = 0, y = 0, z = 0;
    std::string frameName;
};

struct KeyFrame {
    int frame = 0;
    KeyFrameValue value;
    Easing easing = Easing::Linear;
};

struct TimelineTrack {
    int actionTag = -1;
    TrackProperty property = TrackProperty::Position;
    std::vector<KeyFrame> frames;  // strictly increasing frame numbers
};

struct AnimationInfo {
    std::string name;
    int startIndex = 0;
    int endIndex = 0;
};

struct FrameEventDesc {
    int frame = 0;
    std::string name;
    std::optional<int> actionTag;
};

struct TimelineDesc {
    float frameRate = 60;
    int duration = 0;
    std::vector<AnimationInfo> animations;
    std::vector<TimelineTrack> tracks;
    std::vector<FrameEventDesc> events;  // sorted by frame
};

struct SceneDocument {
    std::string fileName;
    SceneNodeDesc root;
    TimelineDesc timeline;
    bool hasTimeline = false;
};

}  // namespace engine
