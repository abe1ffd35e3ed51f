// TextureCache: loads PNG images into textures once and hands out the shared texture, keyed
// by the image's full path. Every image, packaged or downloaded, is decoded as PNG only.
// Images can be asked for ahead: they are decoded on a worker and uploaded on the main thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/render/PngDecoder.h"
#include "engine/render/Texture2D.h"

namespace engine {

class ImageDecodeThread;

class TextureCache {
  public:
    // Receives the cached texture, or nullptr when the image could not be loaded.
    using TextureCallback = std::function<void(Texture2D*)>;
    using AsyncTicket = uint64_t;

    TextureCache();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The running director's cache (it makes it, and destroys it before its view); nullptr
    // (one log line) outside a started engine.
    static TextureCache* getInstance();

    // Resolves `path` through FileUtils::fullPathForFilename and loads it once; later calls
    // return the cached texture (one asked for asynchronously is waited for, not decoded again).
    // nullptr and one log line naming the file when it is missing or not a PNG. The cache keeps its
    // own reference.
    Texture2D* addImage(const std::string& path);
    // Decodes PNG bytes from memory (downloaded or embedded images) and caches the texture
    // under `key`. nullptr and a log line when the bytes are not a PNG. The bytes are kept
    // (they are compressed and small) so the texture can be uploaded again.
    Texture2D* addImageFromPngData(const std::vector<uint8_t>& data, const std::string& key);
    // Main thread. After the renderer lost its textures (`deviceReset`: a lost GL context),
    // every cached texture is decoded again from its file or kept bytes and uploaded into the
    // same texture object; returns how many were. Render targets are not cached: their owners
    // draw into them every frame. Without a device reset there is nothing to upload (0).
    std::size_t reloadAll(bool deviceReset);
    // Whether `texture` is this cache's own, so that its pixels can be let go and brought back
    // (Texture2D::letPixelsGo).
    bool canBringBack(const Texture2D* texture) const;
    // Main thread: decodes a cached texture's pixels again from its file or kept bytes and
    // uploads them into it. False (one log line) when it is not cached or cannot be decoded.
    bool restorePixels(Texture2D* texture);

    // Main thread. Reads and decodes `path` on the image worker; a later frame uploads it and
    // runs `callback` on the main thread. A texture already cached with its pixels (or a missing
    // file) runs the callback at once and returns 0; one that let its pixels go
    // (Texture2D::letPixelsGo) is decoded again into the same texture. Requests for one file share
    // one decode. Each callback runs exactly once unless cancelled or the cache is destroyed first;
    // a callback that touches a node should hold it (RefPtr) or be cancelled when its owner leaves.
    AsyncTicket addImageAsync(const std::string& path, TextureCallback callback);
    // The size in pixels a picture of `pixelsWide` x `pixelsHigh` is kept at; any thread.
    using ScaledSizeRule = std::function<std::pair<int, int>(int pixelsWide, int pixelsHigh)>;
    // Main thread. Like addImageAsync for a picture always drawn smaller than it is (a
    // thumbnail): the worker decodes it, scales it once to `rule`'s size with PixelScaler (the
    // software drawing's own scaler) and keeps only the scaled pixels, cached under the
    // picture's key and "#" `sizeName` (one name per rule; the full picture stays uncached).
    AsyncTicket addScaledImageAsync(const std::string& path, const std::string& sizeName,
                                    ScaledSizeRule rule, TextureCallback callback);
    // The size in pixels of the picture a texture of addScaledImageAsync was scaled from; false
    // for any other texture.
    bool getScaledFromSize(const Texture2D* texture, int& pixelsWide, int& pixelsHigh) const;
    // Drops a waiting callback; the image is still decoded and cached.
    void cancelImageAsync(AsyncTicket ticket);
    // Main thread, once a frame before the scheduler (the director calls it): uploads what the
    // worker has finished, within a few milliseconds, and runs its callbacks. On a virtual clock
    // (a headless view without real-time pacing) it first waits for every decode asked for, so
    // tests and screenshots see an image exactly one frame after asking.
    void uploadForFrame(bool onVirtualClock);
    // Main thread: uploads what the worker has finished, all of it, and runs the callbacks.
    void uploadDecodedImages();
    // Main thread: blocks until every requested image is decoded, then uploads them all.
    void waitForAsyncImages();
    std::size_t getPendingImageCount() const { return _pending.size(); }
    // Whether each frame's upload first waits for every decode asked for before it; unset, it
    // follows the clock (see uploadForFrame). Benchmarks of real-time frames turn it off.
    void setWaitForDecodesEachFrame(std::optional<bool> wait) { _waitEachFrame = wait; }

    // The cached texture of `key` (a full path, or a path that resolves to one), or nullptr.
    Texture2D* getTextureForKey(const std::string& key) const;

    void removeTextureForKey(const std::string& key);
    void removeTexture(Texture2D* texture);
    // Drops every texture that nothing but the cache holds.
    void removeUnusedTextures();
    void removeAllTextures();
    std::size_t getTextureCount() const { return _textures.size(); }

  private:
    friend class Director;
    static void create();
    static void destroyInstance();
    struct Waiter {
        AsyncTicket ticket;
        TextureCallback callback;
    };
    struct Decoded {
        std::string key;
        DecodedPixels pixels;
        bool memoryPrepared = false;  // a PixelMemory block of its size waits for the upload
        std::string sourcePath;       // the file, when `key` names a scaled copy of it
        int sourceWide = 0, sourceHigh = 0;
    };
    // Where a scaled texture's pixels come from, to make them again.
    struct ScaledSource {
        std::string path;
        int sourceWide = 0, sourceHigh = 0;
    };

    std::string keyFor(const std::string& path) const;
    Texture2D* cacheUpload(const DecodedPixels& pixels, const std::string& key);
    void bringBackBeforeLeaving(Texture2D* texture);
    void startDecode(const std::string& key, const std::string& fullPath, ScaledSizeRule rule);
    // The texture's pixels decoded again from its file or kept bytes (scaled as cached); empty
    // when they cannot be.
    DecodedPixels decodeAgain(const Texture2D& texture) const;
    void forgetSources(const std::string& key);
    void uploadDecoded(bool waitFirst, bool withinBudget);
    // Uploads the oldest decoded picture and runs its callbacks; with `wait`, waits for one
    // while any decode is under way. False when there was nothing to upload.
    bool uploadNext(bool wait);

    std::map<std::string, RefPtr<Texture2D>> _textures;
    std::map<std::string, std::vector<uint8_t>> _pngSources;  // textures made from bytes
    std::map<std::string, ScaledSource> _scaledSources;       // scaled copies of files

    // Main thread only: the callbacks of each file being decoded, by full path.
    std::map<std::string, std::vector<Waiter>> _pending;
    AsyncTicket _lastTicket = 0;
    std::optional<bool> _waitEachFrame;

    std::mutex _decodedMutex;
    std::condition_variable _decodedChanged;
    std::vector<Decoded> _decoded;  // guarded by _decodedMutex
    std::size_t _decoding = 0;      // guarded by _decodedMutex
    std::size_t _waitingBytes = 0;  // guarded by _decodedMutex: decoded, not yet uploaded
    bool _shuttingDown = false;     // guarded by _decodedMutex
    // Last member: destroyed (and joined) first, while what its work touches still exists.
    std::unique_ptr<ImageDecodeThread> _worker;
};

}  // namespace engine
