/*
 * Turns the JSON text of a scene file into a checked SceneDocument, or into one error line.
 * parseFile() finds and loads the file, parse() has RapidJSON build a tree, and a DocumentReader
 * walks that tree, first the nodes and then the timeline, since tracks and events refer to
 * actionTags collected from the nodes. The read helpers check type and range before a value is
 * used and throw a Refusal with the member's path, which parse() catches. Unknown members are
 * refused as well, so the lists of allowed names must stay in step with the code that reads them.
 */
#include "engine/scenefile/SceneFileParser.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

using JsonValue = rapidjson::Value;

// A refusal inside the walk; parse() turns it into the one error line. It never leaves this file.
struct Refusal {
    // Position of the offending member inside the file, such as "root.children[2].type"; parse()
    // puts the file name before it.
    std::string path;
    std::string message;
};

// Ends the walk at the first problem, so a caller can use the checked value straight after its
// test. The attribute tells the compiler that control does not come back, which suits functions
// such as require() that dereference a pointer next.
[[noreturn]] void refuse(const std::string& path, const std::string& message) {
    throw Refusal{path, message};
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Largest values accepted, so hostile numbers cannot overflow later arithmetic.
constexpr double kMaxCoordinate = 1e7;
// Upper limit for the timeline's duration. The other frame numbers in a file are checked against
// that duration, so this bounds them too.
constexpr int kMaxFrame = 1000000;
// The refusal text in readTimeline() spells this limit out as 1000, so change both together.
constexpr double kMaxFrameRate = 1000;

// What a node type brings with it: its name in files, and the values a node starts with when the
// file leaves out "anchor" or "touchEnabled".
struct TypeInfo {
    SceneNodeType type;
    const char* name;
    Vec2 anchor;
    std::optional<bool> touchEnabled;  // nullopt: not a widget
};

// Node has to stay first, because the lookup by enum value falls back to entry 0. For
// touchEnabled, false and nullopt differ: an ImageView accepts the member and starts with it off,
// while a Sprite refuses it as unknown.
constexpr TypeInfo kTypes[] = {
    {SceneNodeType::Node, "Node", {0, 0}, std::nullopt},
    {SceneNodeType::Sprite, "Sprite", {0.5f, 0.5f}, std::nullopt},
    {SceneNodeType::ImageView, "ImageView", {0.5f, 0.5f}, false},
    {SceneNodeType::Button, "Button", {0.5f, 0.5f}, true},
    {SceneNodeType::TextBMFont, "TextBMFont", {0.5f, 0.5f}, false},
    {SceneNodeType::LoadingBar, "LoadingBar", {0.5f, 0.5f}, false},
    {SceneNodeType::ScrollView, "ScrollView", {0, 0}, true},
    {SceneNodeType::PageView, "PageView", {0, 0}, true},
    {SceneNodeType::Layout, "Layout", {0, 0}, false},
    {SceneNodeType::Particle, "Particle", {0.5f, 0.5f}, std::nullopt},
    {SceneNodeType::SceneFile, "SceneFile", {0, 0}, std::nullopt},
};

// The match is case-sensitive, so "sprite" finds nothing. The pointer goes into the static table
// and stays valid; nullptr leaves the refusal to readNode(), which knows the path.
const TypeInfo* typeInfo(const std::string& name) {
    for (const TypeInfo& info : kTypes) {
        if (name == info.name)
            return &info;
    }
    return nullptr;
}

// Falls back to the Node entry for a value that is not in the table, so callers can use the
// reference without a test.
const TypeInfo& typeInfo(SceneNodeType type) {
    for (const TypeInfo& info : kTypes) {
        if (info.type == type)
            return info;
    }
    return kTypes[0];
}

// Members every node may have; widgets also take "touchEnabled".
const std::set<std::string> kCommonMembers = {
    "type", "name",    "tag",     "actionTag", "position", "anchor",   "scale",    "rotation",
    "size", "visible", "opacity", "color",     "zOrder",   "userData", "children",
};

// Names a type accepts beyond the common ones; readNode() merges the two sets. A member that
// readTypeSpecific() reads but this list lacks is refused before it gets there, and one listed
// here but not read there is silently ignored.
std::set<std::string> typeMembers(SceneNodeType type) {
    switch (type) {
        case SceneNodeType::Node:
            return {};
        case SceneNodeType::Sprite:
            return {"file", "frame", "plist", "flipX", "flipY"};
        case SceneNodeType::ImageView:
            return {"file", "frame", "plist"};
        case SceneNodeType::Button:
            return {"normal",  "pressed",   "disabled",      "resType", "plist",
                    "enabled", "zoomScale", "pressedAction", "title"};
        case SceneNodeType::TextBMFont:
            return {"font", "text"};
        case SceneNodeType::LoadingBar:
            return {"file", "frame", "plist", "direction", "percent"};
        case SceneNodeType::Layout:
        case SceneNodeType::PageView:
            return {"backgroundColor", "clipping"};
        case SceneNodeType::ScrollView:
            return {"backgroundColor", "clipping", "direction", "innerSize",
                    "bounce",          "inertia",  "scrollBar"};
        case SceneNodeType::Particle:
            return {"file"};
        case SceneNodeType::SceneFile:
            return {"file", "play", "loop"};
    }
    return {};
}

// JSON has no comment syntax, so members that begin with an underscore, such as "_note", serve
// instead: checkMembers() lets them pass whatever their value.
bool isComment(const std::string& member) {
    return !member.empty() && member[0] == '_';
}

// ---- typed readers; each names the member's path when it refuses ----

const JsonValue* member(const JsonValue& object, const char* name) {
    // FindMember() needs an object, so callers run readObject() first. An absent member gives
    // nullptr, but a JSON null is an ordinary value here, which the typed readers then refuse.
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string readString(const JsonValue& value, const std::string& path) {
    if (!value.IsString())
        refuse(path, "expected a string");
    // The explicit length keeps the string whole when it contains a zero character.
    return std::string(value.GetString(), value.GetStringLength());
}

bool readBool(const JsonValue& value, const std::string& path) {
    if (!value.IsBool())
        refuse(path, "expected true or false");
    return value.GetBool();
}

int readInt(const JsonValue& value, const std::string& path) {
    // IsInt() holds only for integers that fit 32 bits: 5 passes, while 5.0 is stored as a double
    // and 3000000000 is too large, so both are refused.
    if (!value.IsInt())
        refuse(path, "expected an integer");
    return value.GetInt();
}

// Both bounds are inclusive. The colour readers rely on them for their casts, since 0 to 255 fits
// a uint8_t without loss.
int readIntIn(const JsonValue& value, const std::string& path, int lo, int hi) {
    const int n = readInt(value, path);
    if (n < lo || n > hi)
        refuse(path, "expected an integer from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", got " + std::to_string(n));
    return n;
}

float readNumber(const JsonValue& value, const std::string& path) {
    if (!value.IsNumber())
        refuse(path, "expected a number");
    // Tested as a double before the cast, so 1e300 is refused rather than converted to a float
    // that cannot hold it. Whole numbers within the limit stay exact, as a float holds integers
    // exactly up to 16777216.
    const double n = value.GetDouble();
    if (!std::isfinite(n) || std::fabs(n) > kMaxCoordinate)
        refuse(path, "number out of range");
    return static_cast<float>(n);
}

// Inclusive at both ends, so a percent of 0 or 100 passes. A limit that excludes its end, such as
// a frame rate above 0, is tested by the caller instead.
float readNumberIn(const JsonValue& value, const std::string& path, float lo, float hi) {
    const float n = readNumber(value, path);
    if (n < lo || n > hi)
        refuse(path, "expected a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return n;
}

const JsonValue& readArray(const JsonValue& value, const std::string& path,
                           rapidjson::SizeType minSize, rapidjson::SizeType maxSize) {
    // IsArray() has to come first, since Size() may be called on arrays only. Once this passes,
    // callers can index the first minSize elements and need a Size() test for those beyond.
    if (!value.IsArray() || value.Size() < minSize || value.Size() > maxSize) {
        if (minSize == maxSize)
            refuse(path, "expected an array of " + std::to_string(minSize) + " values");
        refuse(path, "expected an array of " + std::to_string(minSize) + " to " +
                         std::to_string(maxSize) + " values");
    }
    return value;
}

// Adds an array position to a path: "root.children" and 2 give "root.children[2]".
std::string index(const std::string& path, rapidjson::SizeType i) {
    return path + "[" + std::to_string(i) + "]";
}

Vec2 readPair(const JsonValue& value, const std::string& path) {
    const JsonValue& a = readArray(value, path, 2, 2);
    return Vec2(readNumber(a[0], index(path, 0)), readNumber(a[1], index(path, 1)));
}

Size readSize(const JsonValue& value, const std::string& path) {
    const Vec2 p = readPair(value, path);
    // Zero passes. The path names the whole pair, not the element that is negative.
    if (p.x < 0 || p.y < 0)
        refuse(path, "a size cannot be negative");
    return Size(p.x, p.y);
}

Vec2 readScale(const JsonValue& value, const std::string& path) {
    // One number scales both axes: 0.5 becomes (0.5, 0.5). Zero and negative values pass.
    if (value.IsNumber()) {
        const float s = readNumber(value, path);
        return Vec2(s, s);
    }
    // readPair() checks for an array too, but this message mentions both accepted forms. An array
    // of the wrong length gets readPair()'s message.
    if (!value.IsArray())
        refuse(path, "expected a number or [sx, sy]");
    return readPair(value, path);
}

Color3B readColor3(const JsonValue& value, const std::string& path) {
    const JsonValue& a = readArray(value, path, 3, 3);
    return Color3B(static_cast<uint8_t>(readIntIn(a[0], index(path, 0), 0, 255)),
                   static_cast<uint8_t>(readIntIn(a[1], index(path, 1), 0, 255)),
                   static_cast<uint8_t>(readIntIn(a[2], index(path, 2), 0, 255)));
}

Color4B readColor34(const JsonValue& value, const std::string& path) {
    const JsonValue& a = readArray(value, path, 3, 4);
    Color4B c;
    c.r = static_cast<uint8_t>(readIntIn(a[0], index(path, 0), 0, 255));
    c.g = static_cast<uint8_t>(readIntIn(a[1], index(path, 1), 0, 255));
    c.b = static_cast<uint8_t>(readIntIn(a[2], index(path, 2), 0, 255));
    // Three values mean an opaque colour: [10, 20, 30] gives alpha 255.
    c.a = a.Size() == 4 ? static_cast<uint8_t>(readIntIn(a[3], index(path, 3), 0, 255)) : 255;
    return c;
}

const JsonValue& readObject(const JsonValue& value, const std::string& path) {
    if (!value.IsObject())
        refuse(path, "expected an object");
    return value;
}

// Refuses members outside `allowed` (comments excepted).
void checkMembers(const JsonValue& object, const std::string& path,
                  const std::set<std::string>& allowed, const std::string& what) {
    // Stops at the first unknown name. Only this level is looked at; nested objects such as a
    // button title need a call of their own.
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        const std::string name(it->name.GetString(), it->name.GetStringLength());
        if (!isComment(name) && !allowed.count(name))
            refuse(path + "." + name, "unknown member of " + what);
    }
}

// For members without a default. The refusal names the missing member as if it were there, such as
// "root.type", which shows where to add it.
const JsonValue& require(const JsonValue& object, const char* name, const std::string& path) {
    const JsonValue* value = member(object, name);
    if (!value)
        refuse(path + "." + name, "required member is missing");
    return *value;
}

// ---- the walk ----

class DocumentReader {
  public:
    // Start of the walk, meant for one call per reader: _actionTags is filled along the way and
    // not cleared, so a second call would take the first file's tags for duplicates.
    SceneDocument read(const JsonValue& top, const std::string& fileName) {
        SceneDocument document;
        document.fileName = fileName;
        readObject(top, "(top level)");
        checkMembers(top, "(top level)", {"version", "root", "timeline"}, "the file");
        const JsonValue& version = require(top, "version", "(top level)");
        // Checked before the nodes, so a file of another version gets this message instead of one
        // about some member deep in the tree.
        if (!version.IsInt() || version.GetInt() != 1)
            refuse("version", "unsupported format version (this build reads version 1)");
        // The root counts as depth 0. With the timeline read first, its actionTag references would
        // fail, because the tag table would still be empty.
        document.root = readNode(require(top, "root", "(top level)"), "root", 0);
        if (const JsonValue* timeline = member(top, "timeline")) {
            document.timeline = readTimeline(*timeline, "timeline");
            // Lets a caller tell an absent timeline from one that is present but has no tracks.
            document.hasTimeline = true;
        }
        return document;
    }

  private:
    // What the timeline needs to know about a tagged node: the type for the spriteFrame check, the
    // path for messages.
    struct TaggedNode {
        SceneNodeType type;
        std::string path;
    };
    // The actionTags of this file, each with the node that uses it. Nested scene files are not
    // opened during parsing, so their tags are neither compared with these nor reachable from this
    // timeline.
    std::map<int, TaggedNode> _actionTags;

    SceneNodeDesc readNode(const JsonValue& value, const std::string& path, int depth) {
        // readNode() calls itself for each level, so this bounds the stack it uses, which
        // iterative JSON parsing alone does not. kMaxDepth levels below the root are accepted.
        if (depth > SceneFileParser::kMaxDepth)
            refuse(path, "nodes nested deeper than " + std::to_string(SceneFileParser::kMaxDepth));
        const JsonValue& object = readObject(value, path);
        SceneNodeDesc desc;
        desc.path = path;
        const std::string typeName = readString(require(object, "type", path), path + ".type");
        const TypeInfo* info = typeInfo(typeName);
        if (!info)
            refuse(path + ".type", "unknown node type " + quoted(typeName));
        desc.type = info->type;
        // Type defaults go in before the members are read, so readCommon() replaces them only
        // where the file has a value. A Sprite without "anchor" keeps (0.5, 0.5).
        desc.anchor = info->anchor;
        desc.touchEnabled = info->touchEnabled;

        std::set<std::string> allowed = kCommonMembers;
        const std::set<std::string> own = typeMembers(desc.type);
        allowed.insert(own.begin(), own.end());
        // Asks whether the type has the setting, not whether it is on: a Layout's default of false
        // is still a value, so the member is allowed there.
        if (info->touchEnabled)
            allowed.insert("touchEnabled");
        // Runs before the optional members are read, so a misspelt name is reported instead of
        // leaving a default in place unnoticed.
        checkMembers(object, path, allowed, std::string(info->name) + " nodes");

        readCommon(object, path, desc);
        readTypeSpecific(object, path, desc);

        if (const JsonValue* children = member(object, "children")) {
            const std::string childrenPath = path + ".children";
            if (!children->IsArray())
                refuse(childrenPath, "expected an array of nodes");
            for (rapidjson::SizeType i = 0; i < children->Size(); ++i) {
                // The child's whole subtree is read before the page test, so a fault inside a page
                // is reported ahead of the page's wrong type.
                SceneNodeDesc child = readNode((*children)[i], index(childrenPath, i), depth + 1);
                if (desc.type == SceneNodeType::PageView && child.type != SceneNodeType::Layout)
                    refuse(child.path + ".type", "a page of a PageView must be a Layout");
                desc.children.push_back(std::move(child));
            }
        }
        return desc;
    }

    // Members absent from the file leave desc as it is, with the defaults of SceneNodeDesc or of
    // the type table.
    void readCommon(const JsonValue& object, const std::string& path, SceneNodeDesc& desc) {
        if (const JsonValue* v = member(object, "name"))
            desc.name = readString(*v, path + ".name");
        if (const JsonValue* v = member(object, "tag"))
            desc.tag = readInt(*v, path + ".tag");
        if (const JsonValue* v = member(object, "actionTag")) {
            const int tag = readInt(*v, path + ".actionTag");
            // emplace() leaves an existing entry alone and returns it, which gives the message the
            // path of the node that used the tag first. A node registers its tag before its
            // children do.
            auto [it, added] = _actionTags.emplace(tag, TaggedNode{desc.type, path});
            if (!added)
                refuse(path + ".actionTag", "actionTag " + std::to_string(tag) +
                                                " is already used by " + it->second.path);
            desc.actionTag = tag;
        }
        if (const JsonValue* v = member(object, "position"))
            desc.position = readPair(*v, path + ".position");
        if (const JsonValue* v = member(object, "anchor"))
            desc.anchor = readPair(*v, path + ".anchor");
        if (const JsonValue* v = member(object, "scale"))
            desc.scale = readScale(*v, path + ".scale");
        if (const JsonValue* v = member(object, "rotation"))
            desc.rotation = readNumber(*v, path + ".rotation");
        if (const JsonValue* v = member(object, "size"))
            desc.size = readSize(*v, path + ".size");
        if (const JsonValue* v = member(object, "visible"))
            desc.visible = readBool(*v, path + ".visible");
        if (const JsonValue* v = member(object, "opacity"))
            desc.opacity = readIntIn(*v, path + ".opacity", 0, 255);
        if (const JsonValue* v = member(object, "color"))
            desc.color = readColor3(*v, path + ".color");
        if (const JsonValue* v = member(object, "zOrder"))
            desc.zOrder = readInt(*v, path + ".zOrder");
        if (const JsonValue* v = member(object, "userData"))
            desc.userData = readString(*v, path + ".userData");
        // Needs no type test: checkMembers() has already refused this member on types that are not
        // widgets.
        if (const JsonValue* v = member(object, "touchEnabled"))
            desc.touchEnabled = readBool(*v, path + ".touchEnabled");
    }

    // file / frame / plist of image-bearing nodes; at most one of file and frame.
    void readImage(const JsonValue& object, const std::string& path, SceneNodeDesc& desc,
                   bool required) {
        if (const JsonValue* v = member(object, "file"))
            desc.file = readString(*v, path + ".file");
        if (const JsonValue* v = member(object, "frame"))
            desc.frame = readString(*v, path + ".frame");
        if (const JsonValue* v = member(object, "plist"))
            desc.plist = readString(*v, path + ".plist");
        // Looks at presence, not content, so an empty "file" next to a "frame" is refused as well.
        if (member(object, "file") && member(object, "frame"))
            refuse(path + ".frame", "give either \"file\" or \"frame\", not both");
        // Here content counts: an empty string is the same as a missing member. LoadingBar passes
        // required = true; a Sprite or ImageView may go without an image.
        if (required && desc.file.empty() && desc.frame.empty())
            refuse(path + ".file", "required member is missing (or give \"frame\")");
    }

    // Fills the part of SceneNodeDesc that belongs to desc.type, which must be set by now; fields
    // of other types keep their defaults.
    void readTypeSpecific(const JsonValue& object, const std::string& path, SceneNodeDesc& desc) {
        switch (desc.type) {
            case SceneNodeType::Node:
                break;
            case SceneNodeType::Sprite:
                readImage(object, path, desc, false);
                if (const JsonValue* v = member(object, "flipX"))
                    desc.flipX = readBool(*v, path + ".flipX");
                if (const JsonValue* v = member(object, "flipY"))
                    desc.flipY = readBool(*v, path + ".flipY");
                break;
            case SceneNodeType::ImageView:
                readImage(object, path, desc, false);
                break;
            case SceneNodeType::Button:
                readButton(object, path, desc);
                break;
            case SceneNodeType::TextBMFont:
                desc.font = readString(require(object, "font", path), path + ".font");
                if (const JsonValue* v = member(object, "text"))
                    desc.text = readString(*v, path + ".text");
                break;
            case SceneNodeType::LoadingBar:
                readImage(object, path, desc, true);
                if (const JsonValue* v = member(object, "direction")) {
                    const std::string d = readString(*v, path + ".direction");
                    if (d != "left" && d != "right")
                        refuse(path + ".direction",
                               "expected \"left\" or \"right\", got " + quoted(d));
                    // "left" and an absent member both give false.
                    desc.barFromRight = d == "right";
                }
                if (const JsonValue* v = member(object, "percent"))
                    desc.percent = readNumberIn(*v, path + ".percent", 0, 100);
                break;
            case SceneNodeType::ScrollView:
                readContainer(object, path, desc, true);
                if (const JsonValue* v = member(object, "direction")) {
                    const std::string d = readString(*v, path + ".direction");
                    if (d != "horizontal" && d != "vertical")
                        refuse(path + ".direction",
                               "expected \"horizontal\" or \"vertical\", got " + quoted(d));
                    // Without "direction" the field stays false, which stands for vertical.
                    desc.horizontal = d == "horizontal";
                }
                if (const JsonValue* v = member(object, "innerSize"))
                    desc.innerSize = readSize(*v, path + ".innerSize");
                if (const JsonValue* v = member(object, "bounce"))
                    desc.bounce = readBool(*v, path + ".bounce");
                if (const JsonValue* v = member(object, "inertia"))
                    desc.inertia = readBool(*v, path + ".inertia");
                if (const JsonValue* v = member(object, "scrollBar"))
                    desc.scrollBar = readBool(*v, path + ".scrollBar");
                break;
            case SceneNodeType::PageView:
                readContainer(object, path, desc, true);
                break;
            case SceneNodeType::Layout:
                readContainer(object, path, desc, false);
                break;
            case SceneNodeType::Particle:
                desc.file = readString(require(object, "file", path), path + ".file");
                break;
            case SceneNodeType::SceneFile:
                desc.file = readString(require(object, "file", path), path + ".file");
                // An empty string satisfies require(), so the empty name needs a refusal of its
                // own.
                if (desc.file.empty())
                    refuse(path + ".file", "names no file");
                if (const JsonValue* v = member(object, "play"))
                    desc.playAnimation = readString(*v, path + ".play");
                if (const JsonValue* v = member(object, "loop"))
                    desc.playLoop = readBool(*v, path + ".loop");
                break;
        }
    }

    void readButton(const JsonValue& object, const std::string& path, SceneNodeDesc& desc) {
        // Only the normal image is required; pressed and disabled stay empty when the file leaves
        // them out.
        desc.normal = readString(require(object, "normal", path), path + ".normal");
        if (const JsonValue* v = member(object, "pressed"))
            desc.pressed = readString(*v, path + ".pressed");
        if (const JsonValue* v = member(object, "disabled"))
            desc.disabled = readString(*v, path + ".disabled");
        if (const JsonValue* v = member(object, "resType")) {
            const std::string r = readString(*v, path + ".resType");
            if (r != "file" && r != "frame")
                refuse(path + ".resType", "expected \"file\" or \"frame\", got " + quoted(r));
            // One flag covers all three images, so a button cannot mix files and sprite frames.
            desc.framesAreSpriteFrames = r == "frame";
        }
        if (const JsonValue* v = member(object, "plist"))
            desc.plist = readString(*v, path + ".plist");
        if (const JsonValue* v = member(object, "enabled"))
            desc.enabled = readBool(*v, path + ".enabled");
        if (const JsonValue* v = member(object, "zoomScale"))
            desc.zoomScale = readNumberIn(*v, path + ".zoomScale", -1, 10);
        if (const JsonValue* v = member(object, "pressedAction"))
            desc.pressedAction = readBool(*v, path + ".pressedAction");
        if (const JsonValue* v = member(object, "title")) {
            const std::string titlePath = path + ".title";
            const JsonValue& title = readObject(*v, titlePath);
            // The title is an object of its own and needs its own member check; the one in
            // readNode() saw only the name "title".
            checkMembers(title, titlePath, {"text", "font", "fontSize", "color"}, "a button title");
            desc.hasTitle = true;
            desc.titleFont = readString(require(title, "font", titlePath), titlePath + ".font");
            if (const JsonValue* t = member(title, "text"))
                desc.titleText = readString(*t, titlePath + ".text");
            if (const JsonValue* t = member(title, "fontSize")) {
                desc.titleFontSize = readNumber(*t, titlePath + ".fontSize");
                // Zero is refused because titleFontSize uses it for the font's own size, which a
                // file asks for by leaving the member out.
                if (desc.titleFontSize <= 0)
                    refuse(titlePath + ".fontSize", "expected a positive number");
            }
            if (const JsonValue* t = member(title, "color"))
                desc.titleColor = readColor3(*t, titlePath + ".color");
        }
    }

    // Shared by ScrollView and PageView, which clip unless told otherwise, and Layout, which does
    // not. desc.clipping has a value afterwards in either case, while an absent background colour
    // stays unset.
    void readContainer(const JsonValue& object, const std::string& path, SceneNodeDesc& desc,
                       bool clipsByDefault) {
        if (const JsonValue* v = member(object, "backgroundColor"))
            desc.backgroundColor = readColor34(*v, path + ".backgroundColor");
        if (const JsonValue* v = member(object, "clipping"))
            desc.clipping = readBool(*v, path + ".clipping");
        else
            desc.clipping = clipsByDefault;
    }

    // ---- timeline ----

    TimelineDesc readTimeline(const JsonValue& value, const std::string& path) {
        const JsonValue& object = readObject(value, path);
        checkMembers(object, path, {"frameRate", "duration", "animations", "tracks", "events"},
                     "the timeline");
        TimelineDesc timeline;
        if (const JsonValue* v = member(object, "frameRate")) {
            timeline.frameRate = readNumber(*v, path + ".frameRate");
            // readNumber() lets zero and negative numbers through, so they are caught here. At a
            // rate of 0 a frame would have no finite length.
            if (timeline.frameRate <= 0 || timeline.frameRate > kMaxFrameRate)
                refuse(path + ".frameRate", "expected a number above 0 and at most 1000");
        }
        // Has to be read before the lists below, since they check their frame numbers against it.
        // With a duration of 60, frames 0 to 60 pass and 61 is refused.
        timeline.duration =
            readIntIn(require(object, "duration", path), path + ".duration", 0, kMaxFrame);

        if (const JsonValue* v = member(object, "animations"))
            readAnimations(*v, path + ".animations", timeline);
        if (const JsonValue* v = member(object, "tracks"))
            readTracks(*v, path + ".tracks", timeline);
        if (const JsonValue* v = member(object, "events"))
            readEvents(*v, path + ".events", timeline);
        return timeline;
    }

    // Unlike readArray() it sets no limit on the length, and an empty list passes.
    static const JsonValue& readList(const JsonValue& value, const std::string& path) {
        if (!value.IsArray())
            refuse(path, "expected an array");
        return value;
    }

    void readAnimations(const JsonValue& value, const std::string& path, TimelineDesc& timeline) {
        const JsonValue& list = readList(value, path);
        std::set<std::string> names;
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
            const std::string p = index(path, i);
            const JsonValue& object = readObject(list[i], p);
            checkMembers(object, p, {"name", "start", "end"}, "an animation");
            AnimationInfo info;
            info.name = readString(require(object, "name", p), p + ".name");
            info.startIndex =
                readIntIn(require(object, "start", p), p + ".start", 0, timeline.duration);
            info.endIndex = readIntIn(require(object, "end", p), p + ".end", 0, timeline.duration);
            // Equal start and end pass, which gives an animation of a single frame.
            if (info.endIndex < info.startIndex)
                refuse(p + ".end", "the end frame comes before the start frame");
            // insert() reports false for a name already in the set. Case counts, so "Run" and
            // "run" are two animations.
            if (!names.insert(info.name).second)
                refuse(p + ".name", "animation " + quoted(info.name) + " is defined twice");
            timeline.animations.push_back(std::move(info));
        }
    }

    // Shared by tracks and events: checks that the actionTag exists and returns the node's entry.
    // The reference points into _actionTags, which no longer changes once the nodes are read.
    const TaggedNode& taggedNode(const JsonValue& object, const std::string& path) {
        const int tag = readInt(require(object, "actionTag", path), path + ".actionTag");
        auto it = _actionTags.find(tag);
        if (it == _actionTags.end())
            refuse(path + ".actionTag", "no node has actionTag " + std::to_string(tag));
        return it->second;
    }

    void readTracks(const JsonValue& value, const std::string& path, TimelineDesc& timeline) {
        const JsonValue& list = readList(value, path);
        // Pairs already used, so a node may have one position and one scale track but not two
        // position tracks.
        std::set<std::pair<int, TrackProperty>> seen;
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
            const std::string p = index(path, i);
            const JsonValue& object = readObject(list[i], p);
            checkMembers(object, p, {"actionTag", "property", "frames"}, "a track");
            TimelineTrack track;
            const TaggedNode& node = taggedNode(object, p);
            // Direct access works because taggedNode() has just checked that the member is there
            // and is an int.
            track.actionTag = object["actionTag"].GetInt();
            const std::string property =
                readString(require(object, "property", p), p + ".property");
            const std::optional<TrackProperty> parsed = trackPropertyFromName(property);
            if (!parsed)
                refuse(p + ".property", "unknown property " + quoted(property));
            track.property = *parsed;
            // The other properties are settings common to all node types, so only this one depends
            // on the type of its target.
            if (track.property == TrackProperty::SpriteFrame &&
                node.type != SceneNodeType::Sprite && node.type != SceneNodeType::ImageView)
                refuse(p + ".property", "spriteFrame tracks need a Sprite or ImageView, but " +
                                            node.path + " is a " +
                                            std::string(typeInfo(node.type).name));
            if (!seen.emplace(track.actionTag, track.property).second)
                refuse(p, "a second " + property + " track for actionTag " +
                              std::to_string(track.actionTag));
            const std::string framesPath = p + ".frames";
            const JsonValue& frames = readList(require(object, "frames", p), framesPath);
            for (rapidjson::SizeType k = 0; k < frames.Size(); ++k) {
                KeyFrame key = readKeyFrame(frames[k], index(framesPath, k), track.property,
                                            timeline.duration);
                // Compared with the last accepted key: 0, 10, 10 is refused at the third entry.
                // Key frames are not sorted here, unlike events, so the file must list them in
                // order.
                if (!track.frames.empty() && key.frame <= track.frames.back().frame)
                    refuse(index(framesPath, k) + ".frame",
                           "key frames must have strictly increasing frame numbers");
                track.frames.push_back(std::move(key));
            }
            timeline.tracks.push_back(std::move(track));
        }
    }

    // Checks the value in the form its property needs and stores it in the shared KeyFrameValue
    // shape; fields the property does not use stay zero or empty.
    static KeyFrame readKeyFrame(const JsonValue& value, const std::string& path,
                                 TrackProperty property, int duration) {
        const JsonValue& object = readObject(value, path);
        checkMembers(object, path, {"frame", "value", "easing"}, "a key frame");
        KeyFrame key;
        key.frame = readIntIn(require(object, "frame", path), path + ".frame", 0, duration);
        const JsonValue& v = require(object, "value", path);
        const std::string vp = path + ".value";
        switch (property) {
            case TrackProperty::Position: {
                const Vec2 p = readPair(v, vp);
                key.value.x = p.x;
                key.value.y = p.y;
                break;
            }
            case TrackProperty::Scale: {
                // The same reader as for a node's "scale", so a single 2 gives x = 2 and y = 2
                // here too.
                const Vec2 s = readScale(v, vp);
                key.value.x = s.x;
                key.value.y = s.y;
                break;
            }
            case TrackProperty::Rotation:
                key.value.x = readNumber(v, vp);
                break;
            case TrackProperty::Opacity:
                // The file must give an integer, as for a node's own opacity; the cast only fits
                // it to the shared shape.
                key.value.x = static_cast<float>(readIntIn(v, vp, 0, 255));
                break;
            case TrackProperty::Visible:
                key.value.x = readBool(v, vp) ? 1.0f : 0.0f;
                break;
            case TrackProperty::Color: {
                const Color3B c = readColor3(v, vp);
                // Channels keep their 0 to 255 scale: [255, 128, 0] is stored as 255, 128 and 0,
                // not as fractions of 1.
                key.value.x = c.r;
                key.value.y = c.g;
                key.value.z = c.b;
                break;
            }
            case TrackProperty::SpriteFrame:
                key.value.frameName = readString(v, vp);
                if (key.value.frameName.empty())
                    refuse(vp, "names no sprite frame");
                break;
        }
        // A key without this member keeps Linear.
        if (const JsonValue* e = member(object, "easing")) {
            const std::string name = readString(*e, path + ".easing");
            const std::optional<Easing> easing = easingFromName(name);
            if (!easing)
                refuse(path + ".easing", "unknown easing " + quoted(name));
            key.easing = *easing;
        }
        return key;
    }

    void readEvents(const JsonValue& value, const std::string& path, TimelineDesc& timeline) {
        const JsonValue& list = readList(value, path);
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
            const std::string p = index(path, i);
            const JsonValue& object = readObject(list[i], p);
            checkMembers(object, p, {"frame", "name", "actionTag"}, "an event");
            FrameEventDesc event;
            event.frame =
                readIntIn(require(object, "frame", p), p + ".frame", 0, timeline.duration);
            event.name = readString(require(object, "name", p), p + ".name");
            // An event need not belong to a node. When it names one, taggedNode() is called for
            // its check alone and the result is dropped.
            if (member(object, "actionTag")) {
                taggedNode(object, p);
                event.actionTag = object["actionTag"].GetInt();
            }
            timeline.events.push_back(std::move(event));
        }
        // Events may stand in any order in the file, but TimelineDesc promises them by frame. The
        // stable sort keeps file order within a frame: A at 30, B at 10 and C at 10 become B, C,
        // A.
        std::stable_sort(
            timeline.events.begin(), timeline.events.end(),
            [](const FrameEventDesc& a, const FrameEventDesc& b) { return a.frame < b.frame; });
    }
};

}  // namespace

const char* sceneNodeTypeName(SceneNodeType type) {
    return typeInfo(type).name;
}

namespace {

struct PropertyEntry {
    TrackProperty property;
    const char* name;
};

// Both lookups below use this table. A property missing here could not be named in a file, and
// trackPropertyName() would report it as "position".
constexpr PropertyEntry kProperties[] = {
    {TrackProperty::Position, "position"},       {TrackProperty::Scale, "scale"},
    {TrackProperty::Rotation, "rotation"},       {TrackProperty::Opacity, "opacity"},
    {TrackProperty::Visible, "visible"},         {TrackProperty::Color, "color"},
    {TrackProperty::SpriteFrame, "spriteFrame"},
};

}  // namespace

const char* trackPropertyName(TrackProperty property) {
    for (const PropertyEntry& entry : kProperties) {
        if (entry.property == property)
            return entry.name;
    }
    return "position";
}

// Case counts, so "spriteframe" gives nullopt; readTracks() turns that into a refusal with the
// path.
std::optional<TrackProperty> trackPropertyFromName(const std::string& name) {
    for (const PropertyEntry& entry : kProperties) {
        if (name == entry.name)
            return entry.property;
    }
    return std::nullopt;
}

std::optional<SceneDocument> SceneFileParser::parse(const std::string& text,
                                                    const std::string& fileName,
                                                    std::string& error) {
    // Clears what the caller passed in, so error is empty after a success and holds one line after
    // a failure.
    error.clear();
    // Tested before parsing, so oversized text is refused without building a tree from it.
    if (text.size() > kMaxFileBytes) {
        error = fileName + ": file is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return std::nullopt;
    }
    rapidjson::Document json;
    // Iterative parsing keeps deeply nested hostile input from exhausting the stack.
    json.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(),
                                                                                       text.size());
    // A failed parse leaves no usable tree, so the walk must not start. Empty text ends here as
    // well, since RapidJSON reports an empty document as an error.
    if (json.HasParseError()) {
        error = fileName + ": not valid JSON at byte " + std::to_string(json.GetErrorOffset()) +
                ": " + rapidjson::GetParseError_En(json.GetParseError());
        return std::nullopt;
    }
    try {
        // A fresh reader per call keeps one file's actionTags out of the next. The result holds
        // its own copies of the strings, so it may outlive the JSON tree.
        return DocumentReader().read(json, fileName);
    } catch (const Refusal& refusal) {
        // Refusal does not derive from std::exception, so it needs this clause of its own.
        error = fileName + ": " + refusal.path + ": " + refusal.message;
    } catch (const std::exception& failure) {  // allocation failure on absurd input
        error = fileName + ": " + failure.what();
    }
    return std::nullopt;
}

std::optional<SceneDocument> SceneFileParser::parseFile(const std::string& fileName,
                                                        std::string& error) {
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(fileName);
    if (fullPath.empty()) {
        // Messages use the name the caller gave, not the resolved path.
        error = fileName + ": file not found";
        return std::nullopt;
    }
    // The size is asked for first, so an oversized file is refused without being loaded.
    const int64_t size = files->getFileSize(fullPath);
    // A negative size means the file cannot be read. Its sign is tested before the cast, which
    // would turn -1 into a huge number.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) {
        error = fileName +
                (size < 0 ? ": file cannot be read"
                          : ": file is larger than " + std::to_string(kMaxFileBytes) + " bytes");
        return std::nullopt;
    }
    // parse() tests the size again on the text actually read, which covers a file that grew in
    // between.
    return parse(files->getStringFromFile(fullPath), fileName, error);
}

}  // namespace engine
