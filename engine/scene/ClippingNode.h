// ClippingNode: shows its children only where its stencil node is drawn (or only where it is
// not, when inverted). A sprite stencil that stands upright (any scale or mirror, no turn, no
// children) with an alpha threshold below 1 masks exactly: only where its picture's alpha is
// above the threshold. Every other stencil, and inverted clipping, clips to the stencil's
// bounding box in world space (the union of the boxes of the stencil and its visible
// descendants), which is exact for rectangular stencils.
#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "engine/scene/StencilMask.h"

namespace engine {

class ClippingNode : public Node {
  public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    bool init() override;
    bool init(Node* stencil);
    ~ClippingNode() override;

    // The clipping node retains its stencil; the stencil is not drawn itself.
    void setStencil(Node* stencil);
    Node* getStencil() const { return _stencil; }
    // Stencil pixels with alpha above the threshold count; 1 means every drawn pixel counts.
    void setAlphaThreshold(float threshold) { _alphaThreshold = threshold; }
    float getAlphaThreshold() const { return _alphaThreshold; }
    void setInverted(bool inverted) { _inverted = inverted; }
    bool isInverted() const { return _inverted; }

    // The stencil's world bounding box (empty without a stencil).
    Rect getStencilWorldBox(const AffineTransform& nodeToWorld) const;

    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const AffineTransform& parentToWorld) override;

  protected:
    ClippingNode() = default;

    // Draws the children once per rectangle of the stencil's alpha mask; false when the
    // stencil does not allow exact masking.
    bool visitMasked(Renderer* renderer, const AffineTransform& parentToWorld,
                     const AffineTransform& nodeToWorld);

    Node* _stencil = nullptr;
    StencilMask _mask;
    std::string _maskFailedFor;  // the stencil picture a mask could not be made of
    float _alphaThreshold = 1;
    bool _inverted = false;
};

}  // namespace engine
