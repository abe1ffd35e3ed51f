/*
 * Turns a jigsaw cut into pixels in two stages. pieceBoxes scans the picture once at full size and
 * gives each piece a padded box; renderPieces then takes those boxes with the picture at one scale
 * and draws a piece image and a slot image per box, in box order. A label map built once per call
 * tells which piece owns each pixel centre. Both the border test and the rim read it, so the
 * sixteen-sample coverage is worked out only for pixels next to a border.
 */
#include "PieceRenderer.h"

#include <algorithm>
#include <cmath>

namespace levelbuilder {
namespace {

constexpr int kAlign = 4;
constexpr int kPad = 4;
constexpr float kRimWidth = 3.0f;  // picture units

// Integer division rounds toward zero, so -3 gives 0 here and not -4; pieceBoxes clamps negative
// results to 0 anyway.
int alignDown(int v) {
    return v / kAlign * kAlign;
}
int alignUp(int v) {
    return (v + kAlign - 1) / kAlign * kAlign;
}

// Fraction of the pixel footprint [x, x+step) x [y, y+step) that belongs to the piece.
float coverage(const JigsawCut& cut, int piece, float x, float y, float step) {
    constexpr int kSub = 4;
    int inside = 0;
    for (int j = 0; j < kSub; ++j)
        for (int i = 0; i < kSub; ++i)
            inside +=
                cut.pieceAt(x + (i + 0.5f) * step / kSub, y + (j + 0.5f) * step / kSub) == piece;
    return static_cast<float>(inside) / (kSub * kSub);
}

// Label of every class pixel (at its centre); -1 outside the picture.
struct LabelMap {
    int w = 0, h = 0;
    std::vector<int> labels;
    // Answering -1 outside makes the picture's own edge count as a piece border, both for rim and
    // for uniform.
    int at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return -1;
        return labels[static_cast<std::size_t>(y) * w + x];
    }
};

LabelMap labelMap(const JigsawCut& cut, int w, int h, float step) {
    LabelMap m{w, h, std::vector<int>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.labels[static_cast<std::size_t>(y) * w + x] =
                cut.pieceAt((x + 0.5f) * step, (y + 0.5f) * step);
    return m;
}

// 1 right at the piece's border, fading to 0 `radius` pixels inside.
float rim(const LabelMap& m, int piece, int x, int y, int radius) {
    // Distance is counted in square rings, diagonals included. With radius 3, a nearest foreign
    // pixel 2 steps away gives 1 - 1/3, about 0.67; none within 3 steps leaves best at 4 and gives
    // 0.
    int best = radius + 1;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            int d = std::max(std::abs(dx), std::abs(dy));
            if (d < best && m.at(x + dx, y + dy) != piece)
                best = d;
        }
    return best > radius ? 0.0f : 1.0f - static_cast<float>(best - 1) / radius;
}

// True when the pixel and its eight neighbours share one label; renderPieces then takes the pixel
// as wholly inside or wholly outside a piece.
bool uniform(const LabelMap& m, int x, int y) {
    int l = m.at(x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (m.at(x + dx, y + dy) != l)
                return false;
    return true;
}

}  // namespace

std::vector<PixelBox> pieceBoxes(const JigsawCut& cut, int width, int height) {
    const int n = cut.pieceCount();
    std::vector<int> minX(n, width), minY(n, height), maxX(n, -1), maxY(n, -1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int k = cut.pieceAt(x + 0.5f, y + 0.5f);
            if (k < 0)
                continue;
            minX[k] = std::min(minX[k], x);
            maxX[k] = std::max(maxX[k], x);
            minY[k] = std::min(minY[k], y);
            maxY[k] = std::max(maxY[k], y);
        }
    }
    std::vector<PixelBox> boxes(n);
    for (int k = 0; k < n; ++k) {
        // x1 and y1 are exclusive, hence the + 1 below. Columns 10 to 50 give alignDown(6) = 4 and
        // alignUp(55) = 56, so w is 52. The clamp to width and height keeps multiples of 4 only if
        // those are multiples too, as main makes them.
        int x0 = std::max(0, alignDown(minX[k] - kPad)),
            y0 = std::max(0, alignDown(minY[k] - kPad));
        int x1 = std::min(width, alignUp(maxX[k] + 1 + kPad));
        int y1 = std::min(height, alignUp(maxY[k] + 1 + kPad));
        boxes[k] = {x0, y0, x1 - x0, y1 - y0};
    }
    return boxes;
}

RenderedPieces renderPieces(const JigsawCut& cut, const std::vector<PixelBox>& boxes,
                            const Image& picture, float scale) {
    RenderedPieces out;
    const float step = 1.0f / scale;  // picture units per class pixel
    // At scale 0.5 a step is 2 picture units, and 3 / 2 rounds to 2 pixels. The minimum of 1 keeps
    // rim from dividing by zero.
    const int rimRadius = std::max(1, static_cast<int>(std::lround(kRimWidth / step)));
    const LabelMap labels = labelMap(cut, picture.width, picture.height, step);
    for (int k = 0; k < static_cast<int>(boxes.size()); ++k) {
        const PixelBox& b = boxes[k];
        const int ox = static_cast<int>(std::lround(b.x * scale));
        const int oy = static_cast<int>(std::lround(b.y * scale));
        const int w = static_cast<int>(std::lround(b.w * scale));
        const int h = static_cast<int>(std::lround(b.h * scale));
        Image piece(w, h), slot(w, h);
        for (int py = 0; py < h; ++py) {
            for (int px = 0; px < w; ++px) {
                const int gx = ox + px, gy = oy + py;
                if (gx >= picture.width || gy >= picture.height)
                    continue;
                const float x = gx * step, y = gy * step;
                const bool flat = uniform(labels, gx, gy);
                if (flat && labels.at(gx, gy) != k)
                    continue;
                // Near a border, 10 of 16 samples inside give 0.625, which becomes alpha 159.
                const float cov = flat ? 1.0f : coverage(cut, k, x, y, step);
                if (cov <= 0)
                    continue;
                const float edge = rim(labels, k, gx, gy, rimRadius);
                const std::uint8_t* src = picture.at(gx, gy);
                std::uint8_t* d = piece.at(px, py);
                const float shade = 1.0f - 0.45f * edge;
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<std::uint8_t>(src[c] * shade);
                // Coverage goes into alpha alone; the colour is not multiplied by it.
                d[3] = static_cast<std::uint8_t>(std::lround(cov * 255));
                // Silhouette: a soft shadow with a light outline the child can aim for.
                std::uint8_t* s = slot.at(px, py);
                const float fill[4] = {45, 55, 110, 105}, line[4] = {255, 255, 255, 210};
                for (int c = 0; c < 4; ++c) {
                    float v = fill[c] + (line[c] - fill[c]) * edge;
                    if (c == 3)
                        v *= cov;
                    s[c] = static_cast<std::uint8_t>(std::lround(v));
                }
            }
        }
        out.pieces.push_back(std::move(piece));
        out.slots.push_back(std::move(slot));
    }
    return out;
}

}  // namespace levelbuilder
