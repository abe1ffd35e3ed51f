// PixelScaler: scales decoded pixels once, on any thread, with SDL's own nearest-texel stretch:
// the scaler SDL's software renderer uses for a scaled copy without blending, so a picture kept
// at the size it is drawn shows the pixels that copy would have drawn.
#pragma once

#include "engine/render/PngDecoder.h"

namespace engine {

class PixelScaler {
  public:
    // Any thread: `pixels` scaled to `width` x `height` (same order, opacity found anew). Empty
    // pixels and one log line when the size is not positive or SDL cannot scale.
    static DecodedPixels scaled(const DecodedPixels& pixels, int width, int height);
};

}  // namespace engine
