#include "engine/render/TextureCache.h"

#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/base/Log.h"
#include "engine/render/ImageDecodeThread.h"
#include "engine/render/PixelMemory.h"
#include "engine/render/PixelScaler.h"
#include "engine/render/PngDecoder.h"
#include "engine/render/SdlBackend.h"
#include "engine/render/Texture2D.h"
#include "engine/storage/AssetKey.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

TextureCache* s_instance = nullptr;

// Uploads in a real-time frame stop after this long; the rest go in the next frames.
constexpr auto kUploadBudget = std::chrono::milliseconds(4);
// How much decoded picture may wait for its upload before the worker pauses: a few button
// images, but never a large sheet beside the next one being decoded.
constexpr std::size_t kMaxWaitingBytes = 4u << 20;
// Pixel buffers at least this large get their own mapping and go back to the system when freed.
constexpr int kOwnMappingBytes = 1 << 20;

// The worker reads by full path: that touches only the resource root, never the search paths,
// which belong to the main thread.
std::vector<uint8_t> readWholeFile(const std::string& fullPath) {
    FileUtils* files = FileUtils::getInstance();
    return files ? files->getDataFromFile(fullPath) : std::vector<uint8_t>();
}

}  // namespace

TextureCache::TextureCache() {
#if defined(__GLIBC__)
    // glibc raises its mapping threshold after each large free, so later pictures (decoded on
    // the worker, uploaded here) would land in arenas that keep their pages, and a menu would
    // carry the memory of every picture decoded before it. A fixed threshold keeps every
    // picture-sized buffer in a mapping of its own, given back when it is freed.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
    PixelMemory::install();
}

TextureCache::~TextureCache() {
    {
        std::lock_guard<std::mutex> lock(_decodedMutex);
        _shuttingDown = true;
    }
    _decodedChanged.notify_all();
    _worker.reset();
    removeAllTextures();
}

TextureCache* TextureCache::getInstance() {
    if (!s_instance)
        logError("TextureCache::getInstance: no engine is running (Engine::start)");
    return s_instance;
}

void TextureCache::create() {
    if (!s_instance)
        s_instance = new TextureCache();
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
    // Already on its way: finishing that decode costs less than decoding the file twice.
    while (_pending.count(fullPath) && uploadNext(true)) {
    }
    cached = _textures.find(fullPath);
    if (cached != _textures.end())
        return cached->second.get();
    std::vector<uint8_t> data = FileUtils::getInstance()->getDataFromFile(fullPath);
    return cacheUpload(PngDecoder::decode(data.data(), data.size(), fullPath, PixelOrder::Bgra),
                       fullPath);
}

Texture2D* TextureCache::addImageFromPngData(const std::vector<uint8_t>& data,
                                             const std::string& key) {
    auto cached = _textures.find(key);
    if (cached != _textures.end())
        return cached->second.get();
    Texture2D* texture =
        cacheUpload(PngDecoder::decode(data.data(), data.size(), key, PixelOrder::Bgra), key);
    if (texture)
        _pngSources[key] = data;
    return texture;
}

std::size_t TextureCache::reloadAll(bool deviceReset) {
    if (!deviceReset)
        return 0;
    std::size_t reloaded = 0;
    for (auto& [key, texture] : _textures) {
        const DecodedPixels pixels = decodeAgain(*texture);
        if (!pixels.empty() && texture->replacePixels(pixels))
            ++reloaded;
        else
            logError("TextureCache: '%s' could not be uploaded again after the device reset",
                     key.c_str());
    }
    log(LogLevel::Debug, "TextureCache: %zu of %zu textures uploaded again after a device reset",
        reloaded, _textures.size());
    return reloaded;
}

bool TextureCache::canBringBack(const Texture2D* texture) const {
    if (!texture)
        return false;
    const auto found = _textures.find(texture->getKey());
    return found != _textures.end() && found->second.get() == texture;
}

bool TextureCache::restorePixels(Texture2D* texture) {
    if (!canBringBack(texture))
        return false;
    const std::string& key = texture->getKey();
    const DecodedPixels pixels = decodeAgain(*texture);
    if (!pixels.empty() && texture->replacePixels(pixels)) {
        log(LogLevel::Debug, "TextureCache: '%s' decoded again to be drawn", key.c_str());
        return true;
    }
    logError("TextureCache: '%s' could not be decoded again", key.c_str());
    return false;
}

DecodedPixels TextureCache::decodeAgain(const Texture2D& texture) const {
    const std::string& key = texture.getKey();
    const auto scaled = _scaledSources.find(key);
    const std::string& path = scaled != _scaledSources.end() ? scaled->second.path : key;
    const auto kept = _pngSources.find(key);
    const std::vector<uint8_t> data =
        kept != _pngSources.end() ? kept->second : FileUtils::getInstance()->getDataFromFile(path);
    DecodedPixels pixels = PngDecoder::decode(data.data(), data.size(), path, PixelOrder::Bgra);
    if (scaled == _scaledSources.end() || pixels.empty())
        return pixels;
    return PixelScaler::scaled(pixels, texture.getPixelsWide(), texture.getPixelsHigh());
}

void TextureCache::forgetSources(const std::string& key) {
    _pngSources.erase(key);
    _scaledSources.erase(key);
}

Texture2D* TextureCache::cacheUpload(const DecodedPixels& pixels, const std::string& key) {
    if (pixels.empty())
        return nullptr;
    Texture2D* texture = Texture2D::createWithPixels(pixels, key);
    if (!texture)
        return nullptr;
    _textures.emplace(key, texture);
    return texture;
}

TextureCache::AsyncTicket TextureCache::addImageAsync(const std::string& path,
                                                      TextureCallback callback) {
    auto finishNow = [&callback](Texture2D* texture) {
        if (callback)
            callback(texture);
        return AsyncTicket(0);
    };
    if (path.empty()) {
        logError("TextureCache: empty image name");
        return finishNow(nullptr);
    }
    // A picture that let its pixels go is decoded again like one not cached: the scene that
    // asks may draw it some other way than its kept copy, and must not decode it then.
    auto ready = [](const RefPtr<Texture2D>& texture) { return !texture->arePixelsLetGo(); };
    if (auto cached = _textures.find(path); cached != _textures.end() && ready(cached->second))
        return finishNow(cached->second.get());
    const std::string fullPath = assetKeyFor(path);
    if (fullPath.empty()) {
        logError("TextureCache: image '%s' not found", path.c_str());
        return finishNow(nullptr);
    }
    if (auto cached = _textures.find(fullPath); cached != _textures.end() && ready(cached->second))
        return finishNow(cached->second.get());

    const AsyncTicket ticket = ++_lastTicket;
    auto [waiting, isNew] = _pending.try_emplace(fullPath);
    waiting->second.push_back(Waiter{ticket, std::move(callback)});
    if (isNew)
        startDecode(fullPath, fullPath, nullptr);
    return ticket;
}

TextureCache::AsyncTicket TextureCache::addScaledImageAsync(const std::string& path,
                                                            const std::string& sizeName,
                                                            ScaledSizeRule rule,
                                                            TextureCallback callback) {
    const std::string fullPath = path.empty() ? std::string() : assetKeyFor(path);
    if (fullPath.empty() || !rule) {
        logError("TextureCache: image '%s' not found", path.c_str());
        if (callback)
            callback(nullptr);
        return 0;
    }
    const std::string key = fullPath + "#" + sizeName;
    if (auto cached = _textures.find(key); cached != _textures.end()) {
        if (callback)
            callback(cached->second.get());
        return 0;
    }
    const AsyncTicket ticket = ++_lastTicket;
    auto [waiting, isNew] = _pending.try_emplace(key);
    waiting->second.push_back(Waiter{ticket, std::move(callback)});
    if (isNew)
        startDecode(key, fullPath, std::move(rule));
    return ticket;
}

bool TextureCache::getScaledFromSize(const Texture2D* texture, int& pixelsWide,
                                     int& pixelsHigh) const {
    if (!canBringBack(texture))
        return false;
    const auto found = _scaledSources.find(texture->getKey());
    if (found == _scaledSources.end())
        return false;
    pixelsWide = found->second.sourceWide;
    pixelsHigh = found->second.sourceHigh;
    return true;
}

void TextureCache::startDecode(const std::string& key, const std::string& fullPath,
                               ScaledSizeRule rule) {
    if (!_worker)
        _worker = std::make_unique<ImageDecodeThread>();
    {
        std::lock_guard<std::mutex> lock(_decodedMutex);
        ++_decoding;
    }
    // A software texture's pixels are plain memory that the worker can make resident ahead.
    const bool prepareMemory = SdlBackend::isSoftwareRenderer(SdlBackend::boundRenderer());
    _worker->post([this, key, fullPath, prepareMemory, rule = std::move(rule)] {
        {
            // Decoding runs ahead of uploads only so far: decoded pictures waiting beside their
            // future textures would double the memory they need.
            std::unique_lock<std::mutex> lock(_decodedMutex);
            _decodedChanged.wait(
                lock, [this] { return _waitingBytes < kMaxWaitingBytes || _shuttingDown; });
            if (_shuttingDown)
                return;
        }
        std::vector<uint8_t> data = readWholeFile(fullPath);
        DecodedPixels pixels;
        if (data.empty())
            logError("TextureCache: cannot read image '%s'", fullPath.c_str());
        else
            pixels = PngDecoder::decode(data.data(), data.size(), fullPath, PixelOrder::Bgra);
        const int sourceWide = pixels.width, sourceHigh = pixels.height;
        if (rule && !pixels.empty()) {
            // Scaled here, so the full picture's pixels never reach the main thread.
            const auto [wide, high] = rule(pixels.width, pixels.height);
            pixels = PixelScaler::scaled(pixels, wide, high);
        }
        const bool prepared = prepareMemory && !pixels.empty();
        if (prepared)
            PixelMemory::prepare(pixels.byteCount());
        {
            std::lock_guard<std::mutex> lock(_decodedMutex);
            _waitingBytes += pixels.empty() ? 0 : pixels.byteCount();
            _decoded.push_back(Decoded{key, std::move(pixels), prepared,
                                       rule ? fullPath : std::string(), sourceWide, sourceHigh});
            --_decoding;
        }
        _decodedChanged.notify_all();
    });
}

void TextureCache::cancelImageAsync(AsyncTicket ticket) {
    for (auto& [key, waiters] : _pending) {
        for (auto it = waiters.begin(); it != waiters.end(); ++it) {
            if (it->ticket == ticket) {
                waiters.erase(it);
                return;
            }
        }
    }
}

void TextureCache::uploadForFrame(bool onVirtualClock) {
    if (_pending.empty())
        return;
    const bool wait = _waitEachFrame.value_or(onVirtualClock);
    uploadDecoded(wait, !wait);
}

void TextureCache::uploadDecodedImages() {
    uploadDecoded(false, false);
}

void TextureCache::waitForAsyncImages() {
    uploadDecoded(true, false);
}

void TextureCache::uploadDecoded(bool waitFirst, bool withinBudget) {
    const auto start = std::chrono::steady_clock::now();
    while (uploadNext(waitFirst)) {
        if (withinBudget && std::chrono::steady_clock::now() - start > kUploadBudget)
            break;
    }
}

bool TextureCache::uploadNext(bool wait) {
    Decoded done;
    {
        std::unique_lock<std::mutex> lock(_decodedMutex);
        // Waiting, the main thread keeps uploading: the worker pauses when too much waits.
        if (wait)
            _decodedChanged.wait(lock, [this] { return !_decoded.empty() || _decoding == 0; });
        if (_decoded.empty())
            return false;
        done = std::move(_decoded.front());
        _decoded.erase(_decoded.begin());
        _waitingBytes -= done.pixels.empty() ? 0 : done.pixels.byteCount();
    }
    _decodedChanged.notify_all();
    Texture2D* texture = nullptr;
    const std::size_t served = PixelMemory::servedCount();
    if (auto cached = _textures.find(done.key); cached != _textures.end()) {
        texture = cached->second.get();  // loaded synchronously meanwhile, or let its pixels go
        if (texture->arePixelsLetGo() && !done.pixels.empty())
            texture->replacePixels(done.pixels);
    } else {
        texture = cacheUpload(done.pixels, done.key);
        if (texture && !done.sourcePath.empty())
            _scaledSources[done.key] =
                ScaledSource{done.sourcePath, done.sourceWide, done.sourceHigh};
    }
    // Blocks are prepared and taken in decode order: one left over was this picture's.
    if (done.memoryPrepared && PixelMemory::servedCount() == served)
        PixelMemory::dropOldest();
    done.pixels = DecodedPixels();
    std::vector<Waiter> waiters;
    if (auto found = _pending.find(done.key); found != _pending.end()) {
        waiters = std::move(found->second);
        _pending.erase(found);
    }
    // Callbacks may ask for more images or drop textures; nothing here is held across them.
    for (Waiter& waiter : waiters) {
        if (waiter.callback)
            waiter.callback(texture);
    }
    return true;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto found = _textures.find(keyFor(key));
    return found == _textures.end() ? nullptr : found->second.get();
}

void TextureCache::bringBackBeforeLeaving(Texture2D* texture) {
    // Only the cache can bring let-go pixels back: a texture still in use takes them along.
    if (texture->arePixelsLetGo() && texture->getReferenceCount() > 1)
        restorePixels(texture);
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto found = _textures.find(keyFor(key));
    if (found == _textures.end())
        return;
    bringBackBeforeLeaving(found->second.get());
    forgetSources(found->first);
    _textures.erase(found);
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second.get() == texture) {
            bringBackBeforeLeaving(texture);
            forgetSources(it->first);
            _textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeUnusedTextures() {
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (it->second->getReferenceCount() == 1) {
            forgetSources(it->first);
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures() {
    _textures.clear();
    _pngSources.clear();
    _scaledSources.clear();
}

}  // namespace engine
