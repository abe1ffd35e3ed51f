// ClippingNode: shows its children only where its stencil node is drawn (or only where it is
// not, when inverted). This build clips to the stencil's bounding box in world space (the
// union of the boxes of the stencil and its visible descendants); the alpha threshold is kept
// for callers and scene files, and a box is exact for the rectangular stencils the game uses.
// Inverted clipping draws the children in the four bands around the box.
#pragma once

#include "engine/scene/Node.h"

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
    void visit(Renderer* renderer, const AffineTransform& parentToWorld, bool parentDirty) override;

  protected:
    ClippingNode() = default;

    Node* _stencil = nullptr;
    float _alphaThreshold = 1;
    bool _inverted = false;
};

}  // namespace engine
