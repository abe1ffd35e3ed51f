/*
 * Divides a rectangle into rows of cells and decides which piece owns a point once round tabs are
 * added. The constructor does the planning: it picks the row layout, lays out the cells, then
 * walks the inner edges and gives those long enough a tab with a seeded random direction. Tabs are
 * filed under the cell they intrude on, so a lookup finds the plain cell first and then tests just
 * the tabs that could take the point away from it.
 */
#include "JigsawCut.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace levelbuilder {
namespace {

// Shape of a tab relative to its size S: head radius, head centre beyond the edge, neck width.
constexpr float kHeadRadius = 0.17f;
// At size 100 the head has radius 17 and its centre lies 21 beyond the edge, so it spans 4 to 38.
// The neck bridges the gap of 4.
constexpr float kHeadOffset = 0.21f;
constexpr float kNeckHalf = 0.085f;
// Edge segments shorter than this part of the typical cell get no tab (they would be slivers).
constexpr float kMinTabEdge = 0.35f;

// Scores each row count by how far its cells are from square; the logarithm makes 2:1 and 1:2 cost
// the same. Seven pieces on a square give rows of 2, 3, 2: mean 0.27 plus the 0.3 penalty, against
// 0.85 for two rows. On a tie the smaller row count stays.
std::vector<int> chooseRows(float w, float h, int n) {
    std::vector<int> best;
    float bestScore = 1e9f;
    for (int rows = 1; rows <= n; ++rows) {
        int base = n / rows, extra = n % rows;
        if (base == 0)
            break;
        float score = 0;
        for (int r = 0; r < rows; ++r) {
            int cols = base + (r < extra ? 1 : 0);
            float aspect = (w / cols) / (h / rows);
            score += std::fabs(std::log(aspect));
        }
        score /= rows;
        if (extra != 0)
            score += 0.3f;  // prefer a regular grid when one fits
        if (score < bestScore) {
            bestScore = score;
            best.assign(rows, base);
            // Longer rows in the middle look balanced.
            for (int k = 0; k < extra; ++k)
                best[(rows - extra) / 2 + k] += 1;
        }
    }
    return best;
}

}  // namespace

JigsawCut::JigsawCut(float width, float height, int pieces, std::uint32_t seed)
    : _width(width), _height(height) {
    pieces = std::clamp(pieces, kMinPieces, kMaxPieces);
    _rowCounts = chooseRows(width, height, pieces);
    const int rows = static_cast<int>(_rowCounts.size());
    const float rowH = height / rows;
    for (int r = 0; r < rows; ++r) {
        // Recorded before the row's cells are added, so it is the index of its first piece. Pieces
        // are numbered left to right, top row first.
        _rowStart.push_back(static_cast<int>(_cells.size()));
        const float colW = width / _rowCounts[r];
        for (int c = 0; c < _rowCounts[r]; ++c)
            _cells.push_back({c * colW, r * rowH, colW, rowH});
    }
    // addTab indexes this by piece, so it needs its full size before the first tab.
    _tabsInto.resize(_cells.size());

    // One draw is taken per tab, in edge order. Reordering the loops or adding a draw would change
    // the cut that an existing seed produces.
    std::mt19937 rng(seed);
    std::bernoulli_distribution flip(0.5);
    const float typical = std::sqrt(width * height / pieces);

    for (int r = 0; r < rows; ++r) {
        // Vertical edges inside the row.
        for (int c = 0; c + 1 < _rowCounts[r]; ++c) {
            int a = _rowStart[r] + c, b = a + 1;
            const Rect& ca = _cells[a];
            // The smallest of the edge length and the two cell widths scales the tab, so its reach
            // of 0.38 * size stays within the neighbour.
            float size = std::min({ca.h, ca.w, _cells[b].w});
            bool aOwns = flip(rng);
            addTab(aOwns ? a : b, aOwns ? b : a, ca.x + ca.w, ca.y + ca.h / 2, true,
                   aOwns ? 1.0f : -1.0f, size);
        }
        if (r + 1 >= rows)
            continue;
        // Horizontal edge to the next row: one tab per overlap of an upper and a lower cell.
        for (int i = 0; i < _rowCounts[r]; ++i) {
            for (int j = 0; j < _rowCounts[r + 1]; ++j) {
                int a = _rowStart[r] + i, b = _rowStart[r + 1] + j;
                const Rect& ca = _cells[a];
                const Rect& cb = _cells[b];
                // The overlap of the two cells along x. Cells that do not meet give a negative
                // length, for example 0..3 above 4..6 gives 3 - 4 = -1, and the minimum length
                // test drops them too.
                float x0 = std::max(ca.x, cb.x), x1 = std::min(ca.x + ca.w, cb.x + cb.w);
                float len = x1 - x0;
                if (len < kMinTabEdge * typical)
                    continue;
                float size = std::min({len, ca.h, cb.h});
                bool aOwns = flip(rng);
                addTab(aOwns ? a : b, aOwns ? b : a, (x0 + x1) / 2, ca.y + ca.h, false,
                       aOwns ? 1.0f : -1.0f, size);
            }
        }
    }
}

void JigsawCut::addTab(int owner, int into, float ex, float ey, bool verticalEdge, float dir,
                       float size) {
    Tab t;
    t.owner = owner;
    t.into = into;
    t.ex = ex;
    t.ey = ey;
    t.vertical = verticalEdge;
    t.radius = kHeadRadius * size;
    t.neckHalf = kNeckHalf * size;
    if (verticalEdge) {
        t.cx = ex + dir * kHeadOffset * size;
        t.cy = ey;
    } else {
        t.cx = ex;
        t.cy = ey + dir * kHeadOffset * size;
    }
    // The index is stored before the push, when the size of _tabs equals the new tab's position.
    _tabsInto[into].push_back(static_cast<int>(_tabs.size()));
    _tabs.push_back(t);
}

bool JigsawCut::insideTab(const Tab& t, float x, float y) const {
    float dx = x - t.cx, dy = y - t.cy;
    if (dx * dx + dy * dy <= t.radius * t.radius)
        return true;
    // The neck: a band from the edge to the head centre.
    if (t.vertical) {
        float lo = std::min(t.ex, t.cx), hi = std::max(t.ex, t.cx);
        return x >= lo && x <= hi && std::fabs(y - t.ey) <= t.neckHalf;
    }
    float lo = std::min(t.ey, t.cy), hi = std::max(t.ey, t.cy);
    return y >= lo && y <= hi && std::fabs(x - t.ex) <= t.neckHalf;
}

int JigsawCut::pieceAt(float x, float y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        return -1;
    const int rows = static_cast<int>(_rowCounts.size());
    // The min guards against rounding, which could carry a point just inside the far edge to an
    // index one too high. The column below has the same guard.
    int r = std::min(rows - 1, static_cast<int>(y / (_height / rows)));
    int c = std::min(_rowCounts[r] - 1, static_cast<int>(x / (_width / _rowCounts[r])));
    int base = _rowStart[r] + c;
    for (int t : _tabsInto[base]) {
        if (insideTab(_tabs[t], x, y))
            return _tabs[t].owner;
    }
    return base;
}

}  // namespace levelbuilder
