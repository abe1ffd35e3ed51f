/*
 * Loads texture atlases and keeps their frames by name for sprites to look up. A load resolves and
 * parses the property list in readAtlas(), gets the sheet from TextureCache, and ends in
 * addSpriteFramesWithDictionary(), which builds the frames. Two maps carry the state: _frames
 * holds the frames by name, and _framesByFile lists the names each atlas brought and marks it as
 * loaded. The single instance exists between create() and destroyInstance(); getInstance() does
 * not make one.
 */
#include "engine/scene/SpriteFrameCache.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/storage/AssetKey.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

SpriteFrameCache* s_instance = nullptr;

// Reads exactly `count` numbers from a property-list geometry text such as "{{1,2},{3,4}}".
bool parseNumbers(const std::string& text, float* out, int count) {
    // Braces and commas become spaces, which strtof skips, so the nesting itself is not checked:
    // "{{1,2},{3,4}}" and "1 2 3 4" both give 1, 2, 3, 4. On failure `out` may already be partly
    // written, so callers must not use it then.
    std::string cleaned = text;
    for (char& c : cleaned) {
        if (c == '{' || c == '}' || c == ',')
            c = ' ';
    }
    const char* cursor = cleaned.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtof(cursor, &end);
        // strtof also accepts "inf" and "nan" and returns infinity on overflow; none of these may
        // reach a rectangle.
        if (end != cursor && !std::isfinite(out[i]))
            return false;
        if (end == cursor)
            return false;
        cursor = end;
    }
    // Only spaces may follow the last number, so a text with five numbers fails when four are
    // asked for.
    while (*cursor == ' ')
        ++cursor;
    return *cursor == '\0';
}

// Returns a reference into the map, or to the shared null value when the key is absent, so the map
// must outlive the result.
const Value& member(const ValueMap& map, const char* key) {
    auto found = map.find(key);
    return found == map.end() ? Value::Null : found->second;
}

// The first present key of a list (formats 2 and 3 name the same fields differently).
const Value& memberOf(const ValueMap& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const Value& value = member(map, key);
        // A key that is present with a null value is passed over like a missing one.
        if (!value.isNull())
            return value;
    }
    return Value::Null;
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!s_instance)
        logError("SpriteFrameCache::getInstance: no engine is running (Engine::start)");
    return s_instance;
}

void SpriteFrameCache::create() {
    if (!s_instance)
        s_instance = new SpriteFrameCache();
}

void SpriteFrameCache::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

SpriteFrameCache::~SpriteFrameCache() {
    removeSpriteFrames();
}

// Gives the key used in _framesByFile. A name that resolves to no asset is its own key, so frames
// added from a dictionary under a made-up source name can still be queried and removed.
std::string SpriteFrameCache::keyFor(const std::string& plist) const {
    std::string full = assetKeyFor(plist);
    return full.empty() ? plist : full;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    return addSpriteFramesWithFile(plist, std::string());
}

// Logs its own failures, so callers just pass the false on. It neither loads the sheet nor changes
// the cache.
bool SpriteFrameCache::readAtlas(const std::string& plist, const std::string& textureFile,
                                 Atlas& atlas) const {
    atlas.fullPath = assetKeyFor(plist);
    if (atlas.fullPath.empty()) {
        logError("SpriteFrameCache: atlas '%s' not found", plist.c_str());
        return false;
    }
    const std::string& fullPath = atlas.fullPath;
    atlas.dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    const ValueMap& dictionary = atlas.dictionary;
    if (dictionary.empty()) {
        logError("SpriteFrameCache: atlas '%s' is empty or malformed", fullPath.c_str());
        return false;
    }
    // Checked before the sheet loads, so a broken atlas costs no texture.
    if (member(dictionary, "frames").getType() != Value::Type::MAP) {
        logError("SpriteFrameCache: atlas '%s': member 'frames' missing or not a dictionary",
                 fullPath.c_str());
        return false;
    }
    std::string sheet = textureFile;
    std::filesystem::path folder = std::filesystem::path(fullPath).parent_path();
    // The sheet comes from the caller, else from the metadata, else from the atlas path:
    // "/res/ui/a.plist" without a textureFileName gives "/res/ui/a.png".
    if (sheet.empty()) {
        const Value& name = member(member(dictionary, "metadata").asValueMap(), "textureFileName");
        if (!name.isNull() && !name.asString().empty()) {
            sheet = name.asString();
        } else {
            sheet = std::filesystem::path(fullPath).replace_extension(".png").string();
        }
    }
    // A relative sheet name lives beside the atlas; otherwise along the search paths.
    if (!FileUtils::getInstance()->isAbsolutePath(sheet)) {
        std::string beside = (folder / sheet).string();
        // For the atlas above, a textureFileName of "b.png" becomes "/res/ui/b.png" if that file
        // exists; if not, "b.png" is handed on unchanged for TextureCache to look up.
        if (FileUtils::getInstance()->isFileExist(beside))
            sheet = beside;
    }
    atlas.sheet = sheet;
    return true;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist,
                                               const std::string& textureFile) {
    // An atlas already loaded returns here before anything is read, so a different textureFile has
    // no effect on it.
    if (isSpriteFramesWithFileLoaded(plist))
        return true;
    Atlas atlas;
    if (!readAtlas(plist, textureFile, atlas))
        return false;
    Texture2D* texture = TextureCache::getInstance()->addImage(atlas.sheet);
    if (!texture) {
        logError("SpriteFrameCache: atlas '%s': sheet image '%s' cannot be loaded",
                 atlas.fullPath.c_str(), atlas.sheet.c_str());
        return false;
    }
    return addSpriteFramesWithDictionary(atlas.dictionary, texture, atlas.fullPath);
}

void SpriteFrameCache::addSpriteFramesWithFileAsync(const std::string& plist,
                                                    std::function<void(bool)> done) {
    if (isSpriteFramesWithFileLoaded(plist)) {
        if (done)
            done(true);
        return;
    }
    // Shared, because the callback needs the parsed dictionary and paths after this method has
    // returned.
    auto atlas = std::make_shared<Atlas>();
    if (!readAtlas(plist, std::string(), *atlas)) {
        if (done)
            done(false);
        return;
    }
    TextureCache::getInstance()->addImageAsync(atlas->sheet, [atlas, done = std::move(done)](
                                                                 Texture2D* texture) {
        SpriteFrameCache* frames = SpriteFrameCache::getInstance();
        // Asked again because the same atlas may have been loaded while the image was decoding. In
        // that case the result is true even without a texture, and the frames are not built twice.
        bool ok = frames->isSpriteFramesWithFileLoaded(atlas->fullPath);
        if (!ok && !texture) {
            logError("SpriteFrameCache: atlas '%s': sheet image '%s' cannot be loaded",
                     atlas->fullPath.c_str(), atlas->sheet.c_str());
        } else if (!ok) {
            ok = frames->addSpriteFramesWithDictionary(atlas->dictionary, texture, atlas->fullPath);
        }
        if (done)
            done(ok);
    });
}

void SpriteFrameCache::prefetchSheetImage(const std::string& plist) {
    // The path is checked first because readAtlas() would log a missing atlas. One that exists but
    // is malformed does get logged.
    if (isSpriteFramesWithFileLoaded(plist) || assetKeyFor(plist).empty())
        return;
    Atlas atlas;
    if (readAtlas(plist, std::string(), atlas))
        TextureCache::getInstance()->addImageAsync(atlas.sheet, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    std::string fullPath = assetKeyFor(plist);
    if (fullPath.empty()) {
        logError("SpriteFrameCache: atlas '%s' not found", plist.c_str());
        return false;
    }
    // The path is already resolved, so the map is searched directly instead of through keyFor().
    if (_framesByFile.count(fullPath))
        return true;
    // A file that yields no dictionary fails the 'frames' check in there, and a null texture is
    // turned down there too.
    return addSpriteFramesWithDictionary(FileUtils::getInstance()->getValueMapFromFile(fullPath),
                                         texture, fullPath);
}

bool SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture,
                                                     const std::string& sourceName) {
    if (!texture) {
        logError("SpriteFrameCache: atlas '%s' has no texture", sourceName.c_str());
        return false;
    }
    const Value& framesValue = member(dictionary, "frames");
    if (framesValue.getType() != Value::Type::MAP) {
        logError("SpriteFrameCache: atlas '%s': member 'frames' missing or not a dictionary",
                 sourceName.c_str());
        return false;
    }
    int format = member(member(dictionary, "metadata").asValueMap(), "format").asInt();
    if (format != 0 && format != 1 && format != 2 && format != 3) {
        logError("SpriteFrameCache: atlas '%s': format %d is not supported", sourceName.c_str(),
                 format);
        return false;
    }
    // Creates the entry that marks the atlas as loaded, so it has to come after all the checks
    // that can reject the atlas; otherwise a failed load would pass for a finished one. The
    // reference stays valid during the loop because map nodes do not move.
    std::vector<std::string>& names = _framesByFile[sourceName];
    int skipped = 0;
    for (const auto& [name, entryValue] : framesValue.asValueMap()) {
        const ValueMap& entry = entryValue.asValueMap();
        float rect[4];
        float offset[2] = {0, 0};
        float source[2];
        const Value& rectValue = memberOf(entry, {"frame", "textureRect"});
        // A frame without a usable rectangle is counted and skipped, and the rest of the atlas
        // still loads. A width or height of zero is accepted.
        if (!parseNumbers(rectValue.asString(), rect, 4) || rect[2] < 0 || rect[3] < 0) {
            ++skipped;
            continue;
        }
        const Value& offsetValue = memberOf(entry, {"offset", "spriteOffset"});
        if (!offsetValue.isNull() && !parseNumbers(offsetValue.asString(), offset, 2)) {
            // Both are reset since the parse may have stored the first number before failing:
            // "{5,x}" would otherwise leave an offset of (5, 0).
            offset[0] = offset[1] = 0;
        }
        const Value& sourceValue = memberOf(entry, {"sourceSize", "spriteSourceSize"});
        if (sourceValue.isNull() || !parseNumbers(sourceValue.asString(), source, 2)) {
            // Without a readable source size the frame counts as untrimmed: a rectangle of 60 x 40
            // gets a source of 60 x 40.
            source[0] = rect[2];
            source[1] = rect[3];
        }
        bool rotated = memberOf(entry, {"rotated", "textureRotated"}).asBool();
        SpriteFrame* frame = SpriteFrame::createWithTexture(
            texture, Rect(rect[0], rect[1], rect[2], rect[3]), rotated, Vec2(offset[0], offset[1]),
            Size(source[0], source[1]));
        // Names are shared by all atlases, so a frame replaces an earlier one of the same name.
        addSpriteFrame(frame, name);
        names.push_back(name);
    }
    if (skipped > 0) {
        logWarning(
            "SpriteFrameCache: atlas '%s': %d frame(s) without a readable 'frame' rect skipped",
            sourceName.c_str(), skipped);
    }
    return true;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    // Looks for the atlas's entry, not its frames, so an atlas whose frames were all skipped
    // counts as loaded.
    return _framesByFile.count(keyFor(plist)) > 0;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame)
        return;
    _frames[name] = frame;
}

// The pointer is borrowed from the cache. A caller that keeps it has to retain it, as
// Sprite::setSpriteFrame() does, because a later removal drops the cache's reference.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto found = _frames.find(name);
    return found == _frames.end() ? nullptr : found->second.get();
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto file = _framesByFile.find(keyFor(plist));
    if (file == _framesByFile.end())
        return;
    // The entry goes last, since the loop walks the name list inside it. Removing a frame touches
    // only _frames, so the iterator stays valid.
    for (const std::string& name : file->second)
        removeSpriteFrameByName(name);
    _framesByFile.erase(file);
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto found = _frames.find(name);
    // Unknown names are ignored, which lets removeSpriteFramesFromFile() pass over frames that
    // were already removed singly.
    if (found == _frames.end())
        return;
    _frames.erase(found);
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
    for (auto it = _frames.begin(); it != _frames.end();) {
        // A count of 1 is the cache's own reference. The iterator returned by erase() carries the
        // loop on, as the erased one is no longer valid.
        if (it->second->getReferenceCount() == 1) {
            it = _frames.erase(it);
        } else {
            ++it;
        }
    }
}

// Clears both maps together, so each atlas counts as not loaded and can be added again. Frames
// that sprites have retained live on.
void SpriteFrameCache::removeSpriteFrames() {
    _frames.clear();
    _framesByFile.clear();
}

}  // namespace engine
