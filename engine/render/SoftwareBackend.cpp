#include "engine/render/SoftwareBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/SoftwareGeometry.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace engine {

namespace {

// Art covering at least this share of the target counts as full-screen.
constexpr int kFullScreenShare = 2;
// Copies past the frame's edge up to this share of the frame go through the kept scratch.
constexpr long kScratchShare = 4;
// Pre-scaled copies kept at once (a background or two per scene).
constexpr std::size_t kMaxScaledCopies = 4;

bool white(const Color4B& c) {
    return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
}

}  // namespace

// Hands the software geometry's calls to SDL. A texture's colour and alpha modulation are set
// only when a copy's colour differs from the last one, and are back at white after each batch.
class SoftwareBackend::SdlCanvas : public SoftwareCanvas {
  public:
    explicit SdlCanvas(SDL_Renderer* renderer) : _renderer(renderer) {}
    ~SdlCanvas() override { dropScaledCopies(); }
    void setSdlRenderer(SDL_Renderer* renderer) {
        dropScaledCopies();
        _renderer = renderer;
    }

    void setTargetSize(int width, int height) {
        _targetW = width;
        _targetH = height;
    }
    void setClip(const PixelRect* clip) {
        _clipped = clip != nullptr;
        if (clip)
            _clip = *clip;
    }
    void setDrawingToTarget(bool drawing) { _toTarget = drawing; }
    void setPicturesOnTheirWay(bool coming) { _picturesComing = coming; }

    void beginBatch(Texture2D* texture, bool opaque) override {
        _texture = texture;
        _batchOpaque = opaque;
        _sdlTexture = nullptr;
        _opaque = false;
        _sourceAbsent = texture && texture->arePixelsLetGo();
        if (_sourceAbsent) {
            // Its kept copy may be all this batch draws: the pixels come back only if not.
            // Only opaque art blended as usual has a copy.
            _opaque = opaque;
            return;
        }
        useSource();
    }

    void endBatch() override {
        resetModulation();
        if (_opaque && _sdlTexture)
            SDL_SetTextureBlendMode(_sdlTexture, SDL_BLENDMODE_BLEND);
        _opaque = false;
        _sourceAbsent = false;
        _texture = nullptr;
        _sdlTexture = nullptr;
    }

    void copy(const TexelRect& source, const PixelBox& box, double degrees, bool mirrored,
              const Color4B& color) override {
        const SDL_Rect src{source.x, source.y, source.w, source.h};
        const SDL_FRect dst{box.x, box.y, box.w, box.h};
        if (degrees == 0 && !mirrored) {
            if (SDL_Texture* scaled = scaledCopy(src, dst, color)) {
                _status |= SDL_RenderCopyF(_renderer, scaled, nullptr, &dst);
                return;
            }
            drawingFromSource();
            if (copyThroughScratch(src, dst, color))
                return;
            modulate(color);
            _status |= SDL_RenderCopyF(_renderer, _sdlTexture, &src, &dst);
            return;
        }
        drawingFromSource();
        modulate(color);
        _status |= SDL_RenderCopyExF(_renderer, _sdlTexture, &src, &dst, degrees, nullptr,
                                     mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    }

    void fill(const PixelBox& box, const Color4B& color) override {
        SDL_SetRenderDrawColor(_renderer, color.r, color.g, color.b, color.a);
        const SDL_FRect dst{box.x, box.y, box.w, box.h};
        _status |= SDL_RenderFillRectF(_renderer, &dst);
    }

    void triangles(const BatchVertex* vertices, std::size_t count) override {
        drawingFromSource();
        resetModulation();
        constexpr int stride = static_cast<int>(sizeof(BatchVertex));
        // One triangle per call: SDL reads two triangles in one call that form a rectangle as
        // a plain copy and then ignores texture axes that are turned against the screen's.
        for (std::size_t i = 0; i + 2 < count; i += 3) {
            const BatchVertex* v = vertices + i;
            _status |= SDL_RenderGeometryRaw(_renderer, _sdlTexture, &v->x, stride,
                                             reinterpret_cast<const SDL_Color*>(&v->color), stride,
                                             &v->u, stride, 3, nullptr, 0, 0);
        }
    }

    bool takeStatus() override {
        const bool ok = _status == 0;
        _status = 0;
        return ok;
    }

    // Pre-scaled copies not drawn this frame are dropped: their art has left the screen. Their
    // textures are kept as spares for the next scene's art of the same size, as long as that
    // art waits for its copy: a fresh full-screen texture costs megabytes of new pages,
    // several times the scaling itself.
    // A picture drawn this frame from its copy alone lets its own pixels go (the texture cache
    // brings them back if it is ever drawn otherwise, its copy gone among them): megabytes that
    // nothing reads. A copy that left the screen becomes a spare as any other.
    void endFrame() {
        const bool waiting = std::any_of(_scaled.begin(), _scaled.end(), [](const ScaledCopy& e) {
            return e.used && !e.copy && !e.failed;
        });
        if (!waiting)
            dropSpares();
        TextureCache* cache = TextureCache::getInstance();
        for (ScaledCopy& entry : _scaled) {
            if (entry.used && entry.copy && !entry.sourceDrawn && cache &&
                cache->canBringBack(entry.source.get()))
                entry.source->letPixelsGo();
            entry.sourceDrawn = false;
        }
        for (std::size_t i = 0; i < _scaled.size();) {
            if (!_scaled[i].used) {
                if (_scaled[i].copy)
                    keepSpare(Spare{_scaled[i].copy, _scaled[i].width, _scaled[i].height});
                _scaled.erase(_scaled.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                _scaled[i].used = false;
                ++i;
            }
        }
    }

  private:
    struct Spare;
    // The batch's own texture, brought back first if its pixels were let go, with blending
    // off for opaque art (blending an opaque picture changes nothing, and costs most of a
    // software copy).
    void useSource() {
        _sourceAbsent = false;
        _sdlTexture = _texture ? _texture->getSdlTexture() : nullptr;
        _opaque = false;
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        if (_batchOpaque && _sdlTexture && SDL_GetTextureBlendMode(_sdlTexture, &mode) == 0 &&
            mode == SDL_BLENDMODE_BLEND) {
            SDL_SetTextureBlendMode(_sdlTexture, SDL_BLENDMODE_NONE);
            _opaque = true;
        }
    }

    // Something is drawn from the batch's texture itself, not from a kept copy: it must have
    // its pixels, and keeps them this frame.
    void drawingFromSource() {
        if (_sourceAbsent)
            useSource();
        for (ScaledCopy& entry : _scaled)
            if (entry.source.get() == _texture)
                entry.sourceDrawn = true;
    }

    // Scenes that change while their art waits for copies leave spares of several sizes: the
    // oldest go beyond as many as there may be copies.
    void keepSpare(const Spare& spare) {
        if (_spares.size() >= kMaxScaledCopies) {
            SDL_DestroyTexture(_spares.front().texture);
            _spares.erase(_spares.begin());
        }
        _spares.push_back(spare);
    }

    struct ScaledCopy {
        RefPtr<Texture2D> source;  // held so that its address is not reused meanwhile
        SDL_Rect rect{};
        int width = 0, height = 0;
        SDL_Texture* copy = nullptr;  // none yet in the first frame the art is seen
        bool used = false;
        bool failed = false;       // SDL could not make the copy: the art is scaled every frame
        bool sourceDrawn = false;  // this frame drew the picture itself too
    };
    struct Spare {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
    };

    void modulate(const Color4B& color) {
        if (color.r != _mod.r || color.g != _mod.g || color.b != _mod.b)
            SDL_SetTextureColorMod(_sdlTexture, color.r, color.g, color.b);
        if (color.a != _mod.a)
            SDL_SetTextureAlphaMod(_sdlTexture, color.a);
        _mod = color;
    }

    void resetModulation() {
        if (_sdlTexture && !white(_mod)) {
            SDL_SetTextureColorMod(_sdlTexture, 255, 255, 255);
            SDL_SetTextureAlphaMod(_sdlTexture, 255);
        }
        _mod = Color4B::WHITE;
    }

    // An opaque, untinted picture scaled onto most of the target, wholly inside it and its
    // clip, is scaled once into a texture of the size SDL would scale it to (SDL truncates the
    // destination to whole pixels) and then copied unscaled: the same pixels for less work.
    // The copy is made in the second frame that draws the art so: the first frame of a new
    // scene, which has most else to do, scales it straight onto the target instead (the same
    // pixels again), and by the second the last scene's copy has become a spare to reuse.
    // While pictures are being decoded it waits too: their decode buffers are the memory's
    // highest point, and megabytes of copy on top of them would raise it.
    SDL_Texture* scaledCopy(const SDL_Rect& src, const SDL_FRect& dst, const Color4B& color) {
        if (!_opaque || _toTarget || !white(color))
            return nullptr;
        // Such a rectangle lies far outside any target; converting it to int is undefined.
        constexpr float kFar = 1e9f;
        if (!(std::fabs(dst.x) < kFar && std::fabs(dst.y) < kFar && std::fabs(dst.w) < kFar &&
              std::fabs(dst.h) < kFar))
            return nullptr;
        const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
        const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
        if ((w == src.w && h == src.h) || w <= 0 || h <= 0 ||
            static_cast<long>(w) * h * kFullScreenShare < static_cast<long>(_targetW) * _targetH)
            return nullptr;
        if (dst.x < 0 || dst.y < 0 || x + w > _targetW || y + h > _targetH)
            return nullptr;
        if (_clipped &&
            (x < _clip.x || y < _clip.y || x + w > _clip.x + _clip.w || y + h > _clip.y + _clip.h))
            return nullptr;
        for (ScaledCopy& entry : _scaled) {
            if (entry.source.get() == _texture && entry.width == w && entry.height == h &&
                entry.rect.x == src.x && entry.rect.y == src.y && entry.rect.w == src.w &&
                entry.rect.h == src.h) {
                if (!entry.used && !entry.copy && !entry.failed && !_picturesComing) {
                    entry.copy = makeScaledCopy(src, w, h);
                    entry.failed = !entry.copy;
                }
                entry.used = true;
                return entry.copy;
            }
        }
        if (_scaled.size() < kMaxScaledCopies)
            _scaled.push_back(
                ScaledCopy{RefPtr<Texture2D>(_texture), src, w, h, nullptr, true, false});
        return nullptr;
    }

    // The picture's `src` scaled to w x h into a spare of that size or a new texture; null when
    // SDL cannot, and the art is then scaled straight onto the target every frame.
    SDL_Texture* makeScaledCopy(const SDL_Rect& src, int w, int h) {
        drawingFromSource();
        if (!_sdlTexture)
            return nullptr;
        SDL_Texture* copy = nullptr;
        for (auto spare = _spares.begin(); spare != _spares.end(); ++spare) {
            if (spare->width == w && spare->height == h) {
                copy = spare->texture;
                _spares.erase(spare);
                break;
            }
        }
        // The format of the textures and of the headless frame: the per-frame copy then takes
        // SDL's plain-copy path instead of converting every pixel.
        if (!copy)
            copy = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     w, h);
        if (!copy)
            return nullptr;
        SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
        const SDL_Rect whole{0, 0, w, h};
        bool ok = SDL_SetRenderTarget(_renderer, copy) == 0 &&
                  SDL_RenderCopy(_renderer, _sdlTexture, &src, &whole) == 0;
        SDL_SetRenderTarget(_renderer, nullptr);
        if (!ok) {
            logWarning("SoftwareBackend: cannot pre-scale '%s': %s", _texture->getKey().c_str(),
                       SDL_GetError());
            SDL_DestroyTexture(copy);
            return nullptr;
        }
        return copy;
    }

    // SDL scales a copy that reaches past the target's edge into a temporary surface of the
    // destination's size, made, zero-filled and freed for every such copy: at 1080p that is
    // megabytes of fresh pages a frame (sprites sliding in from an edge, a strip of buttons, a
    // cover-scaled background). The same two steps run here through one kept scratch target:
    // the picture scaled into it without blending or tint, then copied unscaled with them, so
    // the pixels are the ones SDL's own temporary gives.
    // A blended copy wholly inside the target takes the same two steps, although SDL would
    // scale and blend it in one: its one-step blender is several times slower than the
    // unscaled one (holders and buttons of HDR art drawn at 0.94 are most of a 1080p frame),
    // and it samples and rounds a little differently, so a picture sliding in from an edge
    // would change its pixels as it cleared the edge. Opaque copies wholly inside stay one
    // step: SDL scales those as fast as it copies them.
    bool copyThroughScratch(const SDL_Rect& src, const SDL_FRect& dst, const Color4B& color) {
        if (_toTarget || !_sdlTexture)
            return false;
        constexpr float kFar = 1e6f;
        if (!(std::fabs(dst.x) < kFar && std::fabs(dst.y) < kFar && dst.w > 0 && dst.h > 0 &&
              dst.w < kFar && dst.h < kFar))
            return false;
        // SDL's whole-pixel destination, as it decides on its temporary.
        const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
        const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
        if (w <= 0 || h <= 0 || (w == src.w && h == src.h))
            return false;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        SDL_GetTextureBlendMode(_sdlTexture, &blend);
        if (x >= 0 && y >= 0 && x + w <= _targetW && y + h <= _targetH &&
            blend != SDL_BLENDMODE_BLEND)
            return false;
        // A picture about the frame's size (a cover-scaled background) is one copy a frame;
        // keeping a scratch of its size would hold megabytes for it all the time.
        if (static_cast<long>(w) * h * kScratchShare > static_cast<long>(_targetW) * _targetH)
            return false;
        Uint32 format = 0;
        if (SDL_QueryTexture(_sdlTexture, &format, nullptr, nullptr, nullptr) != 0 ||
            !scratchFits(format, w, h))
            return false;

        resetModulation();
        SDL_SetTextureBlendMode(_sdlTexture, SDL_BLENDMODE_NONE);
        const SDL_Rect whole{0, 0, w, h};
        const bool scaled = SDL_SetRenderTarget(_renderer, _scratch) == 0 &&
                            SDL_RenderCopy(_renderer, _sdlTexture, &src, &whole) == 0;
        SDL_SetRenderTarget(_renderer, nullptr);
        SDL_SetTextureBlendMode(_sdlTexture, blend);
        if (!scaled) {
            logWarning("SoftwareBackend: cannot scale '%s' through the scratch target: %s",
                       _texture ? _texture->getKey().c_str() : "?", SDL_GetError());
            return false;
        }
        SDL_SetTextureBlendMode(_scratch, blend);
        SDL_SetTextureColorMod(_scratch, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(_scratch, color.a);
        _status |= SDL_RenderCopyF(_renderer, _scratch, &whole, &dst);
        return true;
    }

    // A scratch target of `format` at least w x h, grown as needed; false when none can be made.
    bool scratchFits(Uint32 format, int w, int h) {
        if (_scratch && _scratchFormat == format && w <= _scratchW && h <= _scratchH)
            return true;
        const int width = std::max(w, _scratchFormat == format ? _scratchW : 0);
        const int height = std::max(h, _scratchFormat == format ? _scratchH : 0);
        dropScratch();
        _scratch = SDL_CreateTexture(_renderer, format, SDL_TEXTUREACCESS_TARGET, width, height);
        if (!_scratch)
            return false;
        _scratchFormat = format;
        _scratchW = width;
        _scratchH = height;
        return true;
    }

  public:
    void dropScaledCopies() {
        for (ScaledCopy& entry : _scaled)
            if (entry.copy)
                SDL_DestroyTexture(entry.copy);
        _scaled.clear();
        dropSpares();
        dropScratch();
    }

    void dropSpares() {
        for (const Spare& spare : _spares)
            SDL_DestroyTexture(spare.texture);
        _spares.clear();
    }

    void dropScratch() {
        if (_scratch)
            SDL_DestroyTexture(_scratch);
        _scratch = nullptr;
        _scratchW = _scratchH = 0;
    }

    SDL_Renderer* _renderer;
    Texture2D* _texture = nullptr;
    SDL_Texture* _sdlTexture = nullptr;
    bool _opaque = false;
    bool _batchOpaque = false;
    bool _sourceAbsent = false;  // the batch's texture let its pixels go; not brought back yet
    Color4B _mod = Color4B::WHITE;
    int _status = 0;
    int _targetW = 0, _targetH = 0;
    bool _clipped = false;
    PixelRect _clip;
    bool _toTarget = false;
    bool _picturesComing = false;  // the texture cache is decoding pictures for the scene
    std::vector<ScaledCopy> _scaled;
    std::vector<Spare> _spares;  // copies of art that left the screen in the last frame
    SDL_Texture* _scratch = nullptr;
    Uint32 _scratchFormat = 0;
    int _scratchW = 0, _scratchH = 0;
};

SoftwareBackend::SoftwareBackend(SDL_Renderer* renderer)
    : SdlBackend(renderer),
      _canvas(std::make_unique<SdlCanvas>(renderer)),
      _geometry(std::make_unique<SoftwareGeometry>(*_canvas)) {}

SoftwareBackend::~SoftwareBackend() = default;

void SoftwareBackend::updateTargetSize() {
    int w = 0, h = 0;
    if (SDL_Texture* target = SDL_GetRenderTarget(sdlRenderer())) {
        SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
    } else {
        SDL_GetRendererOutputSize(sdlRenderer(), &w, &h);
    }
    _geometry->setTargetSize(static_cast<float>(w), static_cast<float>(h));
    _canvas->setTargetSize(w, h);
}

void SoftwareBackend::beginFrame(const Color4B& clearColor) {
    SdlBackend::beginFrame(clearColor);
    _canvas->setClip(nullptr);
    _canvas->setDrawingToTarget(false);
    _canvas->setPicturesOnTheirWay(TextureCache::getInstance()->getPendingImageCount() > 0);
    updateTargetSize();
}

void SoftwareBackend::endFrame() {
    SdlBackend::endFrame();
    _canvas->endFrame();
}

void SoftwareBackend::draw(const DrawBatch& batch) {
    // SDL's software rasteriser needs help to draw like the accelerated renderers.
    if (!_geometry->draw(batch))
        logError("SoftwareBackend::draw: SDL_RenderGeometry failed: %s", SDL_GetError());
}

void SoftwareBackend::setClip(const PixelRect* clip) {
    SdlBackend::setClip(clip);
    _canvas->setClip(clip);
}

bool SoftwareBackend::beginRenderTarget(Texture2D* target, const Color4B& clearColor) {
    const bool ok = SdlBackend::beginRenderTarget(target, clearColor);
    _canvas->setClip(nullptr);
    _canvas->setDrawingToTarget(true);
    updateTargetSize();
    return ok;
}

void SoftwareBackend::setSdlRenderer(SDL_Renderer* renderer) {
    _canvas->setSdlRenderer(renderer);
    SdlBackend::setSdlRenderer(renderer);
}

void SoftwareBackend::endRenderTarget() {
    SdlBackend::endRenderTarget();
    _canvas->setDrawingToTarget(false);
    updateTargetSize();
}

}  // namespace engine
