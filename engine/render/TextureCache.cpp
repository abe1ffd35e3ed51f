#include "engine/render/TextureCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/storage/AssetKey.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

TextureCache* s_instance = nullptr;

// PNG only, whatever the source: IMG_Load would also accept formats we never ship and do not
// want to parse from downloads.
Texture2D* textureFromPngBytes(const uint8_t* data, std::size_t size, const std::string& key) {
    SDL_RWops* rw = size > 0 ? SDL_RWFromConstMem(data, static_cast<int>(size)) : nullptr;
    if (!rw || !IMG_isPNG(rw)) {
        if (rw)
            SDL_RWclose(rw);
        logError("TextureCache: '%s' is not a PNG image", key.c_str());
        return nullptr;
    }
    SDL_Surface* surface = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    if (!surface) {
        logError("TextureCache: cannot decode PNG '%s': %s", key.c_str(), IMG_GetError());
        return nullptr;
    }
    Texture2D* texture = Texture2D::createWithSurface(surface, key);
    SDL_FreeSurface(surface);
    return texture;
}

}  // namespace

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() {
    removeAllTextures();
}

TextureCache* TextureCache::getInstance() {
    if (!s_instance)
        s_instance = new TextureCache();
    return s_instance;
}

void TextureCache::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

std::string TextureCache::keyFor(const std::string& path) const {
    if (_textures.count(path))
        return path;
    return assetKeyFor(path);
}

Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty()) {
        logError("TextureCache: empty image name");
        return nullptr;
    }
    auto cached = _textures.find(path);
    if (cached != _textures.end())
        return cached->second.get();
    std::string fullPath = assetKeyFor(path);
    if (fullPath.empty()) {
        logError("TextureCache: image '%s' not found", path.c_str());
        return nullptr;
    }
    cached = _textures.find(fullPath);
    if (cached != _textures.end())
        return cached->second.get();
    std::vector<uint8_t> data = FileUtils::getInstance()->getDataFromFile(fullPath);
    Texture2D* texture = textureFromPngBytes(data.data(), data.size(), fullPath);
    if (!texture)
        return nullptr;
    _textures.emplace(fullPath, texture);
    return texture;
}

Texture2D* TextureCache::addImageFromPngData(const std::vector<uint8_t>& data,
                                             const std::string& key) {
    auto cached = _textures.find(key);
    if (cached != _textures.end())
        return cached->second.get();
    Texture2D* texture = textureFromPngBytes(data.data(), data.size(), key);
    if (!texture)
        return nullptr;
    _textures.emplace(key, texture);
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto found = _textures.find(keyFor(key));
    return found == _textures.end() ? nullptr : found->second.get();
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto found = _textures.find(keyFor(key));
    if (found == _textures.end())
        return;
    _textures.erase(found);
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second.get() == texture) {
            _textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeUnusedTextures() {
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (it->second->getReferenceCount() == 1) {
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures() {
    _textures.clear();
}

}  // namespace engine
