/*
 * Gathers quads and triangles into one growing vertex and index buffer and hands them to the
 * backend as a batch whenever the texture, clip or target changes. Geometry arrives in world
 * units, is mapped to target pixels while it is copied in, and waits there until flush(). The
 * index buffer is kept filled with the pattern for plain quads, so a run of quads needs no index
 * writes; other geometry overwrites part of it and flush() repairs that part. beginFrame() and
 * endFrame() bracket the work, with clips and one render target nested inside.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/DrawOwner.h"
#include "engine/render/Texture2D.h"

namespace engine {

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

// All four corners go through the transform, not just two opposite ones, so a rotated or skewed
// node keeps its shape.
Quad Renderer::makeQuad(const AffineTransform& nodeToWorld, const Rect& localRect,
                        const Color4B& color, const Rect& uv) {
    Quad quad;
    const Vec2 local[4] = {
        {localRect.getMinX(), localRect.getMinY()},
        {localRect.getMaxX(), localRect.getMinY()},
        {localRect.getMaxX(), localRect.getMaxY()},
        {localRect.getMinX(), localRect.getMaxY()},
    };
    // Image rows run top to bottom, so the bottom corners take the larger v.
    const float us[4] = {uv.getMinX(), uv.getMaxX(), uv.getMaxX(), uv.getMinX()};
    const float vs[4] = {uv.getMaxY(), uv.getMaxY(), uv.getMinY(), uv.getMinY()};
    for (int i = 0; i < 4; ++i) {
        quad.corners[i].position = nodeToWorld.apply(local[i]);
        quad.corners[i].color = color;
        quad.corners[i].u = us[i];
        quad.corners[i].v = vs[i];
    }
    return quad;
}

void Renderer::setBackend(RenderBackend* backend) {
    _viewBackend = backend;
    // With no room left, the next quad has to pass the full checks in startQuad(), which look at
    // the new backend.
    _quadRoom = 0;
    if (backend)
        backend->bind();
}

// During a frame the recorder may be the active _backend, so switching off then does nothing.
// Switching on during a frame takes effect at the next beginFrame(), where the backend is chosen.
void Renderer::setRecording(bool enabled) {
    if (enabled && !_recorder)
        _recorder = std::make_unique<RecordingBackend>();
    else if (!enabled && !_inFrame)
        _recorder.reset();
}

const std::vector<DrawRecord>& Renderer::getRecords() const {
    static const std::vector<DrawRecord> kNone;
    return _recorder ? _recorder->getRecords() : kNone;
}

// _mappingLanes repeats the numbers of _mapping, so a mapping change must go through here or the
// two would disagree.
void Renderer::setMapping(const PixelMapping& mapping) {
    _mapping = mapping;
    _mappingLanes =
        MappingLanes{Lanes{} + mapping.scaleX, Lanes{} + mapping.scaleY, Lanes{} + mapping.originX,
                     Lanes{} + mapping.originY, Lanes{} + mapping.height};
}

void Renderer::beginFrame(RenderBackend* backend, const PixelMapping& mapping) {
    setBackend(backend);
    setMapping(mapping);
    _inFrame = true;
    _drawOrder = 0;
    _drawCalls = 0;
    _quads = 0;
    _clips.clear();
    _vertexCount = 0;
    _indexCount = 0;
    _quadRoom = 0;
    // The counts above were zeroed without a flush, so leftovers of an unfinished batch may still
    // cover the quad pattern.
    if (_patternBrokenTo != 0)
        restoreQuadPattern();
    _batchTexture.reset();
    if (_recorder) {
        _recorder->setInner(backend);
        _backend = _recorder.get();
    } else {
        _backend = backend;
    }
    // Asked once per frame, after the recorder has had its chance to become the backend.
    _observe = _backend && _backend->observesGeometry();
    if (_backend)
        _backend->beginFrame(_clearColor);
}

// The order matters: closing an open target brings back the view's mapping and clips, the flush
// then draws what waits under those clips, and the totals are copied last because flushing raises
// _drawCalls. The frame is marked closed before the listener runs.
void Renderer::endFrame() {
    if (_target)
        endRenderTarget();
    flush();
    while (!_clips.empty())
        popClipRect();
    if (_backend)
        _backend->endFrame();
    _lastDrawCalls = _drawCalls;
    _lastQuads = _quads;
    _batchTexture.reset();
    _backend = nullptr;
    _inFrame = false;
    if (_frameEndedListener) {
        // A copy: the listener may remove itself.
        std::function<void()> listener = _frameEndedListener;
        listener();
    }
}

// With scale 2, origin 0 and height 100, the point (10, 20) becomes (20, 60): y is measured from
// the top.
BatchVertex Renderer::toPixels(const QuadVertex& vertex) const {
    BatchVertex out;
    out.x = vertex.position.x * _mapping.scaleX + _mapping.originX;
    out.y = _mapping.height - (vertex.position.y * _mapping.scaleY + _mapping.originY);
    out.color = vertex.color;
    out.u = vertex.u;
    out.v = vertex.v;
    return out;
}

// Makes room for `vertexCount` more vertices of `texture` in the batch, flushing the batch of
// another texture first; false when nothing is drawn (no view, or clipped away).
bool Renderer::accepts(std::size_t vertexCount, Texture2D* texture, bool opaqueColor) {
    if (!_viewBackend || (!_clips.empty() && (_clips.back().w <= 0 || _clips.back().h <= 0)))
        return false;
    const bool solid = texture == nullptr;
    if (_vertexCount != 0 && (solid != _batchSolid || texture != _batchTexture.get()))
        flush();
    if (_vertexCount == 0) {
        _batchSolid = solid;
        // flush() leaves _batchTexture set, so a new batch of the same texture keeps the reference
        // it has.
        if (_batchTexture.get() != texture)
            _batchTexture = RefPtr<Texture2D>(texture);
        // A solid-colour batch is never marked opaque. For a textured one, a single translucent
        // piece clears the flag until the next batch.
        _batchOpaque = texture && texture->isOpaque();
    }
    _batchOpaque = _batchOpaque && opaqueColor;
    // Growing may move the storage, so pointers into _vertices have to be taken after this call.
    if (_vertices.size() < _vertexCount + vertexCount)
        _vertices.resize(std::max<std::size_t>(_vertexCount + vertexCount, 2 * _vertices.size()));
    return true;
}

void Renderer::appendIndices(const int* indices, std::size_t indexCount, int base) {
    if (_indices.size() < _indexCount + indexCount)
        growIndices(std::max<std::size_t>(_indexCount + indexCount, 2 * _indices.size()));
    // The caller's indices count from its own first vertex: with base 4, the list 0, 1, 2 is
    // stored as 4, 5, 6.
    int* out = _indices.data() + _indexCount;
    for (std::size_t i = 0; i < indexCount; ++i)
        out[i] = base + indices[i];
    _indexCount += indexCount;
    // Marks how far the quad pattern may be overwritten, so that the repair need not cover the
    // whole buffer.
    _patternBrokenTo = std::max(_patternBrokenTo, _indexCount);
}

// Quad q's pattern: its four vertices from 4q, as two triangles.
void Renderer::writeQuadPattern(std::size_t from, std::size_t to) {
    // Index slot 8 belongs to quad 1 (8 / 6), so it holds 4 + kQuadIndices[2]. Each slot depends
    // on its position alone, so a range may start or end inside a quad.
    for (std::size_t i = from; i < to; ++i)
        _indices[i] = static_cast<int>(i / 6 * 4) + kQuadIndices[i % 6];
}

// New slots get the pattern at once, which keeps the part past _patternBrokenTo ready for quads.
void Renderer::growIndices(std::size_t size) {
    const std::size_t old = _indices.size();
    _indices.resize(size);
    writeQuadPattern(old, size);
}

void Renderer::restoreQuadPattern() {
    writeQuadPattern(0, _patternBrokenTo);
    _patternBrokenTo = 0;
}

// A quad after other geometry in the batch: its vertices do not start at 4q.
void Renderer::writeQuadIndicesAfterOthers() {
    // After a lone triangle the quad starts at vertex 3, where the stored pattern would point to
    // vertex 0. The buffer must already have room for six more indices, and _indexCount is left as
    // it was.
    const int base = static_cast<int>(_vertexCount);
    int* indices = _indices.data() + _indexCount;
    for (int i = 0; i < 6; ++i)
        indices[i] = base + kQuadIndices[i];
    _patternBrokenTo = std::max(_patternBrokenTo, _indexCount + 6);
}

// A quad that does not simply continue the batch: another texture, a clip, a full buffer.
bool Renderer::startQuad(Texture2D* texture, bool opaqueColor) {
    if (!accepts(4, texture, opaqueColor))
        return false;
    // accepts() made room for vertices only; the indices are grown here.
    if (_indices.size() < _indexCount + 6)
        growIndices(std::max<std::size_t>(_indexCount + 6, 2 * _indices.size()));
    // Quads after this one may skip these checks while the room lasts (none under a clip).
    const std::size_t room =
        std::min((_vertices.size() - _vertexCount) / 4, (_indices.size() - _indexCount) / 6);
    // One is taken off for the quad being started: 40 free vertices and 60 free indices give room
    // for 10, leaving 9. Both buffers hold at least this quad, so the subtraction cannot go below
    // zero.
    _quadRoom = _clips.empty() ? room - 1 : 0;
    return true;
}

void Renderer::addQuad(const DrawOwner* owner, Texture2D* texture, const Quad& quad) {
    // Observed before the quad can be turned away, so clipped quads are recorded too.
    if (_observe)
        _backend->observe(owner, texture, quad.corners, 4);
    // The AND of the four alphas is 255 only if each one is; a single 254 makes it 254.
    const uint8_t alpha = quad.corners[0].color.a & quad.corners[1].color.a &
                          quad.corners[2].color.a & quad.corners[3].color.a;
    BatchVertex* out = quadSlot(texture, alpha == 255);
    if (!out)
        return;
    const PixelMapping& m = _mapping;
    for (int i = 0; i < 4; ++i) {
        const QuadVertex& in = quad.corners[i];
        out[i].x = in.position.x * m.scaleX + m.originX;
        out[i].y = m.height - (in.position.y * m.scaleY + m.originY);
        out[i].color = in.color;
        out[i].u = in.u;
        out[i].v = in.v;
    }
}

// A recording frame sees every sprite's quad as addQuad() would hand it over.
void Renderer::observeRectQuad(const DrawOwner* owner, Texture2D* texture,
                               const AffineTransform& nodeToWorld, const RectQuad& local) {
    // _backend is used without a check, so this may be called only while _observe is true.
    Vec2 world[4];
    local.cornersIn(nodeToWorld, world);
    Quad quad;
    for (int i = 0; i < 4; ++i) {
        const BatchVertex& corner = local.corners[i];
        quad.corners[i] = QuadVertex{world[i], corner.color, corner.u, corner.v};
    }
    _backend->observe(owner, texture, quad.corners, 4);
}

void Renderer::addTriangles(const DrawOwner* owner, Texture2D* texture,
                            const std::vector<QuadVertex>& vertices,
                            const std::vector<int>& indices) {
    if (vertices.empty() || indices.empty())
        return;
    const char* name = owner ? owner->getName().c_str() : "";
    // Both index checks come before anything is observed, counted or appended, so a rejected list
    // leaves no trace in the batch.
    if (indices.size() % 3 != 0) {
        logError("Renderer::addTriangles: %zu indices for node '%s' are not whole triangles",
                 indices.size(), name);
        return;
    }
    for (int index : indices) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) {
            logError("Renderer::addTriangles: index %d out of %zu vertices for node '%s'", index,
                     vertices.size(), name);
            return;
        }
    }
    if (_observe)
        _backend->observe(owner, texture, vertices.data(), vertices.size());
    // Counted in pairs of triangles with a minimum of one: 3 or 6 indices add 1, 18 add 3. Clipped
    // geometry is counted as well.
    _quads += static_cast<int>(std::max<std::size_t>(1, indices.size() / 6));
    bool opaqueColor = true;
    for (const QuadVertex& vertex : vertices)
        opaqueColor = opaqueColor && vertex.color.a == 255;
    if (!accepts(vertices.size(), texture, opaqueColor))
        return;
    // Read after accepts(), which may have flushed and set the count back to zero.
    const int base = static_cast<int>(_vertexCount);
    BatchVertex* out = _vertices.data() + _vertexCount;
    for (std::size_t i = 0; i < vertices.size(); ++i)
        out[i] = toPixels(vertices[i]);
    _vertexCount += vertices.size();
    appendIndices(indices.data(), indices.size(), base);
    // The room counted earlier is used up or out of step now, so the next quad must go through
    // startQuad().
    _quadRoom = 0;
}

// Must run before the clip, target or mapping changes, because waiting geometry belongs to the old
// state. An empty batch costs no draw call. The buffers keep their size for the next batch, and
// the counts are reset even without a backend.
void Renderer::flush() {
    if (_vertexCount == 0)
        return;
    if (_backend) {
        DrawBatch batch;
        batch.texture = _batchTexture.get();
        batch.vertices = _vertices.data();
        batch.vertexCount = _vertexCount;
        batch.indices = _indices.data();
        batch.indexCount = _indexCount;
        batch.opaque = _batchOpaque;
        _backend->draw(batch);
        ++_drawCalls;
    }
    _vertexCount = 0;
    _indexCount = 0;
    _quadRoom = 0;
    if (_patternBrokenTo != 0)
        restoreQuadPattern();
}

void Renderer::applyClip() {
    if (!_backend)
        return;
    if (_clips.empty()) {
        _backend->setClip(nullptr);
    } else {
        PixelRect rect = _clips.back();
        rect.w = std::max(rect.w, 0);
        rect.h = std::max(rect.h, 0);
        _backend->setClip(&rect);
    }
}

void Renderer::pushClipRect(const Rect& worldRect) {
    // What was added so far must be drawn under the clip that was in force then.
    flush();
    Vec2 a = worldRect.origin, b(worldRect.getMaxX(), worldRect.getMaxY());
    // With neither a view nor a target there are no pixels to map to, and the rectangle stays in
    // world units.
    if (_viewBackend || _target) {
        BatchVertex pa = toPixels(QuadVertex{a, Color4B(), 0, 0});
        BatchVertex pb = toPixels(QuadVertex{b, Color4B(), 0, 0});
        a = Vec2(pa.x, pa.y);
        b = Vec2(pb.x, pb.y);
    }
    // Mapping flips y, so the corners are sorted again. Edges are rounded rather than the width:
    // 10.4 and 20.6 become 10 and 21, and a neighbour sharing an edge rounds it the same way.
    const int x0 = static_cast<int>(std::lround(std::min(a.x, b.x)));
    const int y0 = static_cast<int>(std::lround(std::min(a.y, b.y)));
    const int x1 = static_cast<int>(std::lround(std::max(a.x, b.x)));
    const int y1 = static_cast<int>(std::lround(std::max(a.y, b.y)));
    PixelRect rect{x0, y0, x1 - x0, y1 - y0};
    if (!_clips.empty()) {
        // The top entry already includes the clips below it, so one intersection is enough. An
        // outer span of 0 to 100 and an inner one of 80 to 120 leave x 80, width 20; spans that do
        // not meet leave width 0, which accepts() treats as nothing to draw.
        const PixelRect& outer = _clips.back();
        const int ix0 = std::max(rect.x, outer.x);
        const int iy0 = std::max(rect.y, outer.y);
        const int ix1 = std::min(rect.x + rect.w, outer.x + outer.w);
        const int iy1 = std::min(rect.y + rect.h, outer.y + outer.h);
        rect = PixelRect{ix0, iy0, std::max(0, ix1 - ix0), std::max(0, iy1 - iy0)};
    }
    _clips.push_back(rect);
    applyClip();
}

void Renderer::popClipRect() {
    if (_clips.empty()) {
        logError("Renderer::popClipRect: no clip rectangle to pop");
        return;
    }
    flush();
    _clips.pop_back();
    applyClip();
}

void Renderer::beginRenderTarget(Texture2D* target, const Color4B& clearColor) {
    if (!target || !target->isRenderTarget()) {
        logError("Renderer::beginRenderTarget: '%s' is not a render target",
                 target ? target->getKey().c_str() : "(null)");
        return;
    }
    if (_target) {
        logError("Renderer::beginRenderTarget: '%s' while '%s' is active; targets do not nest",
                 target->getKey().c_str(), _target->getKey().c_str());
        return;
    }
    // Geometry meant for the view must leave before the target and mapping change.
    flush();
    _target = RefPtr<Texture2D>(target);
    _frameMapping = _mapping;
    setMapping(PixelMapping{_contentScale, _contentScale, 0, 0,
                            static_cast<float>(target->getPixelsHigh())});
    // The view's clips are in the view's pixels and mean nothing in the target, so they are set
    // aside until endRenderTarget().
    _savedClips.swap(_clips);
    _clips.clear();
    // Outside a frame the view's backend takes the drawing directly.
    if (!_backend)
        _backend = _viewBackend;
    // The result is not used: _target stays set after a failure, so endRenderTarget() is still
    // needed to restore the mapping and clips.
    if (_backend)
        _backend->beginRenderTarget(target, clearColor);  // logs its own failure
}

void Renderer::endRenderTarget() {
    if (!_target) {
        logError("Renderer::endRenderTarget: no render target is active");
        return;
    }
    // The last batch has to be handed over while the backend still draws into the target.
    flush();
    _target.reset();
    setMapping(_frameMapping);
    _clips.swap(_savedClips);
    _savedClips.clear();
    if (_backend)
        _backend->endRenderTarget();
    // Comes after the backend has left the target, so the restored clip is applied to the view.
    applyClip();
}

}  // namespace engine
