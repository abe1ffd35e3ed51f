/*
 * Keeps one record for each observed piece of geometry and forwards the drawing calls to an inner
 * backend when there is one. Records come from observe(), which gets design-space geometry with
 * its owner, while draw() passes on finished batches and records nothing. The list is emptied when
 * a frame begins, so it stays readable after endFrame() until the next beginFrame().
 */
#include "engine/render/RecordingBackend.h"

#include <algorithm>

#include "engine/render/DrawOwner.h"
#include "engine/render/Texture2D.h"

namespace engine {

void RecordingBackend::beginFrame(const Color4B& clearColor) {
    _records.clear();
    if (_inner)
        _inner->beginFrame(clearColor);
}

void RecordingBackend::endFrame() {
    if (_inner)
        _inner->endFrame();
}

void RecordingBackend::draw(const DrawBatch& batch) {
    if (_inner)
        _inner->draw(batch);
}

void RecordingBackend::setClip(const PixelRect* clip) {
    if (_inner)
        _inner->setClip(clip);
}

bool RecordingBackend::beginRenderTarget(Texture2D* target, const Color4B& clearColor) {
    // Without an inner backend there is nowhere to draw, so the answer is false.
    return _inner && _inner->beginRenderTarget(target, clearColor);
}

void RecordingBackend::endRenderTarget() {
    if (_inner)
        _inner->endRenderTarget();
}

void RecordingBackend::bind() {
    if (_inner)
        _inner->bind();
}

void RecordingBackend::observe(const DrawOwner* owner, Texture2D* texture,
                               const QuadVertex* vertices, std::size_t vertexCount) {
    // The bounding box below starts from vertices[0], so an empty list must stop here.
    if (vertexCount == 0)
        return;
    DrawRecord record;
    record.node = owner;
    // Name and key are stored as strings beside the raw pointers, which the record does not own.
    record.nodeName = owner ? owner->getName() : std::string();
    record.texture = texture;
    record.textureKey = texture ? texture->getKey() : std::string();
    // Four vertices are taken to be a quad already in corner order, even if they came from a
    // triangle list.
    if (vertexCount == 4) {
        std::copy(vertices, vertices + 4, record.quad.corners);
    } else {
        float minX = vertices[0].position.x, maxX = minX;
        float minY = vertices[0].position.y, maxY = minY;
        for (std::size_t i = 0; i < vertexCount; ++i) {
            minX = std::min(minX, vertices[i].position.x);
            maxX = std::max(maxX, vertices[i].position.x);
            minY = std::min(minY, vertices[i].position.y);
            maxY = std::max(maxY, vertices[i].position.y);
        }
        // A triangle (0,0), (10,0), (5,8) is recorded as (0,0), (10,0), (10,8), (0,8), with the
        // first vertex's colour and the whole texture as its uv range.
        const Vec2 corners[4] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
        const float us[4] = {0, 1, 1, 0}, vs[4] = {1, 1, 0, 0};
        for (int i = 0; i < 4; ++i)
            record.quad.corners[i] = QuadVertex{corners[i], vertices[0].color, us[i], vs[i]};
    }
    record.order = owner ? owner->getDrawOrder() : 0;
    _records.push_back(std::move(record));
}

}  // namespace engine
