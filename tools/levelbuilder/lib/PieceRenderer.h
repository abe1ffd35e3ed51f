// Draws the pieces and slot silhouettes of a cut at one resolution class: each piece is the
// picture inside its shape with a soft dark rim, each silhouette the same shape as a tinted
// shadow with a light outline.
#pragma once

#include <vector>

#include "Image.h"
#include "JigsawCut.h"

namespace levelbuilder {

struct PixelBox {
    int x = 0, y = 0, w = 0, h = 0;  // picture units (HDR pixels), multiples of 4
};

// Bounding box of every piece in picture units, padded and aligned to 4 so that the boxes scale
// exactly to the HD and SD classes.
std::vector<PixelBox> pieceBoxes(const JigsawCut& cut, int width, int height);

struct RenderedPieces {
    std::vector<Image> pieces;
    std::vector<Image> slots;
};

// picture: the whole picture at this class (width * scale x height * scale).
RenderedPieces renderPieces(const JigsawCut& cut, const std::vector<PixelBox>& boxes,
                            const Image& picture, float scale);

}  // namespace levelbuilder
