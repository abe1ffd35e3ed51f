// RecordingBackend: lists what each owner drew in a frame (for tests), in front of the view's
// backend, which still draws everything (so tests can read both records and pixels).
#pragma once

#include <string>
#include <vector>

#include "engine/render/RenderBackend.h"

namespace engine {

struct DrawRecord {
    const DrawOwner* node = nullptr;
    std::string nodeName;
    const Texture2D* texture = nullptr;  // nullptr for a solid colour
    std::string textureKey;
    Quad quad;  // a triangle list records the bounding quad of its vertices
    uint64_t order = 0;
};

class RecordingBackend : public RenderBackend {
  public:
    // The backend the batches are passed on to this frame; nullptr draws nothing.
    void setInner(RenderBackend* inner) { _inner = inner; }
    const std::vector<DrawRecord>& getRecords() const { return _records; }

    void beginFrame(const Color4B& clearColor) override;
    void endFrame() override;
    void draw(const DrawBatch& batch) override;
    void setClip(const PixelRect* clip) override;
    bool beginRenderTarget(Texture2D* target, const Color4B& clearColor) override;
    void endRenderTarget() override;
    void bind() override;
    bool observesGeometry() const override { return true; }
    void observe(const DrawOwner* owner, Texture2D* texture, const QuadVertex* vertices,
                 std::size_t vertexCount) override;

  private:
    RenderBackend* _inner = nullptr;
    std::vector<DrawRecord> _records;
};

}  // namespace engine
