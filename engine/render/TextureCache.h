// TextureCache: loads PNG images into textures once and hands out the shared texture, keyed
// by the image's full path. Every image, packaged or downloaded, is decoded as PNG only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/render/Texture2D.h"

namespace engine {

class TextureCache {
  public:
    TextureCache();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The process's cache, made on first use; the director destroys it before its view.
    static TextureCache* getInstance();
    static void destroyInstance();

    // Resolves `path` through FileUtils::fullPathForFilename and loads it once; later calls
    // return the cached texture. nullptr and one log line naming the file when it is missing
    // or not a PNG. The cache keeps its own reference.
    Texture2D* addImage(const std::string& path);
    // Decodes PNG bytes from memory (downloaded or embedded images) and caches the texture
    // under `key`. nullptr and a log line when the bytes are not a PNG.
    Texture2D* addImageFromPngData(const std::vector<uint8_t>& data, const std::string& key);
    // The cached texture of `key` (a full path, or a path that resolves to one), or nullptr.
    Texture2D* getTextureForKey(const std::string& key) const;

    void removeTextureForKey(const std::string& key);
    void removeTexture(Texture2D* texture);
    // Drops every texture that nothing but the cache holds.
    void removeUnusedTextures();
    void removeAllTextures();
    std::size_t getTextureCount() const { return _textures.size(); }

  private:
    std::string keyFor(const std::string& path) const;
    std::map<std::string, RefPtr<Texture2D>> _textures;
};

}  // namespace engine
