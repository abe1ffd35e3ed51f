// The shape of a jigsaw cut: which piece every point of the picture belongs to. Pieces are
// cells of a grid of rows (rows may hold different numbers of cells, so any count from 2 to 16
// cuts into pieces of similar size); every inner edge carries one round tab, which is a tab of
// one piece and the matching blank of its neighbour.
#pragma once

#include <cstdint>
#include <vector>

namespace levelbuilder {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // picture units, origin top-left, y down
};

class JigsawCut {
  public:
    static constexpr int kMinPieces = 2;
    static constexpr int kMaxPieces = 16;

    // Cuts a width x height picture into `pieces` pieces; `seed` fixes the tab directions.
    JigsawCut(float width, float height, int pieces, std::uint32_t seed);

    int pieceCount() const { return static_cast<int>(_cells.size()); }
    const Rect& cell(int piece) const { return _cells[piece]; }
    // The piece (0-based) the point belongs to; -1 outside the picture.
    int pieceAt(float x, float y) const;
    // Pieces per row, top row first.
    const std::vector<int>& rowCounts() const { return _rowCounts; }

  private:
    struct Tab {
        int owner = 0;          // piece that carries the tab
        int into = 0;           // piece the tab reaches into (whose blank it makes)
        float cx = 0, cy = 0;   // centre of the round head
        float radius = 0;       // head radius
        float ex = 0, ey = 0;   // point on the edge where the neck starts
        float neckHalf = 0;     // half width of the neck
        bool vertical = false;  // edge is vertical (tab points along x)
    };

    void addTab(int owner, int into, float ex, float ey, bool verticalEdge, float dir, float size);
    bool insideTab(const Tab& t, float x, float y) const;

    float _width, _height;
    std::vector<int> _rowCounts;
    std::vector<int> _rowStart;  // index of the first piece of each row
    std::vector<Rect> _cells;
    std::vector<Tab> _tabs;
    std::vector<std::vector<int>> _tabsInto;  // per piece: tabs that reach into it
};

}  // namespace levelbuilder
