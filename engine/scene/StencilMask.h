// StencilMask: the part of a sprite's picture whose alpha is above a threshold, as a list of
// rectangles in texture pixels (rows of equal runs merged into bands). A clipping node draws
// its children once per rectangle, clipped to it, which masks exactly by the stencil's alpha
// on every renderer, since each one can clip to rectangles.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace engine {

class StencilMask {
  public:
    // Reads the image file behind `textureKey` (a full path) and keeps the rectangles of
    // `rectInPixels` (y down) whose alpha is above `threshold` (0..1). False when the image
    // cannot be read or the mask would need more than `maxRectangles` rectangles.
    bool build(const std::string& textureKey, const Rect& rectInPixels, float threshold,
               std::size_t maxRectangles);
    bool isBuiltFor(const std::string& textureKey, const Rect& rectInPixels,
                    float threshold) const {
        return _built && textureKey == _key && rectInPixels == _rect && threshold == _threshold;
    }
    bool isBuilt() const { return _built; }
    void clear() { *this = StencilMask(); }

    // Rectangles in texture pixels, y down from the texture's top.
    const std::vector<Rect>& getRectangles() const { return _rectangles; }

  private:
    bool _built = false;
    std::string _key;
    Rect _rect;
    float _threshold = 0;
    std::vector<Rect> _rectangles;
};

}  // namespace engine
