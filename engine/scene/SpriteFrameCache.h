// SpriteFrameCache: the named sprite frames of loaded texture atlases. An atlas is a property
// list (formats 2 and 3: "frames" by name with frame, offset, rotated, sourceColorRect and
// sourceSize; "metadata" with textureFileName and format) next to its sheet image.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Value.h"
#include "engine/scene/SpriteFrame.h"

namespace engine {

class Texture2D;

class SpriteFrameCache {
  public:
    // The running director's cache; nullptr (one log line) outside a started engine.
    static SpriteFrameCache* getInstance();

    // Loads the frames of `plist`; the sheet is metadata.textureFileName beside the plist, else
    // the plist's name with ".png". Loading the same file again does nothing. False and one log
    // line naming the file when it is missing, malformed or its sheet cannot be loaded.
    bool addSpriteFramesWithFile(const std::string& plist);
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    // Reads the atlas now and decodes its sheet on the image worker; `done` runs on the main
    // thread once the frames are in (true) or could not be loaded (false, one log line). At once
    // when the atlas is already loaded or cannot be read.
    void addSpriteFramesWithFileAsync(const std::string& plist, std::function<void(bool)> done);
    // Starts decoding the atlas's sheet image on the image worker without adding frames, so a
    // later addSpriteFramesWithFile finds its texture cached. Quiet when the atlas is missing:
    // the later call reports it.
    void prefetchSheetImage(const std::string& plist);
    // Frames from an already parsed property list (the texture is given).
    bool addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture,
                                       const std::string& sourceName);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    // Adds or replaces one frame; the cache retains it.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // nullptr when no frame has that name (the caller logs).
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;

    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrameByName(const std::string& name);
    // Drops frames that nothing but the cache holds.
    void removeUnusedSpriteFrames();
    void removeSpriteFrames();

    ~SpriteFrameCache();

  private:
    friend class Director;  // makes it at its start, destroys it before the textures
    static void create();
    static void destroyInstance();
    SpriteFrameCache() = default;
    std::string keyFor(const std::string& plist) const;
    struct Atlas {
        std::string fullPath;
        ValueMap dictionary;
        std::string sheet;
    };
    // Finds and parses the atlas and names its sheet image; false with a log line.
    bool readAtlas(const std::string& plist, const std::string& textureFile, Atlas& atlas) const;

    std::map<std::string, RefPtr<SpriteFrame>> _frames;
    std::map<std::string, std::vector<std::string>> _framesByFile;  // plist key -> names
};

}  // namespace engine
