#include "ScatterPlanner.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace levelbuilder {
namespace {

// The game fits its 16:9 design into every window (with borders where the window's shape
// differs), so the pieces always land in the same 16:9 area, whatever the screen.
constexpr float kDesignAspect = 16.0f / 9.0f;
constexpr float kMargin = 12.0f;  // design units kept free at the screen border
constexpr float kStep = 16.0f;
// The puzzle scene's slide-to-leave control sits in the top-left corner, measured from the
// screen's left edge; pieces landing there would hide it.
constexpr float kControlWidth = 700.0f;
constexpr float kControlHeight = 230.0f;

float overlap(float ax, float ay, float ahw, float ahh, float bx, float by, float bhw, float bhh) {
    float w = std::min(ax + ahw, bx + bhw) - std::max(ax - ahw, bx - bhw);
    float h = std::min(ay + ahh, by + bhh) - std::max(ay - ahh, by - bhh);
    return (w > 0 && h > 0) ? w * h : 0.0f;
}

}  // namespace

std::vector<ScatterPosition> planScatter(const std::vector<PieceExtent>& pieces, float pictureHalfW,
                                         float pictureHalfH, float designHeight,
                                         std::uint32_t seed) {
    const float screenW = designHeight * kDesignAspect;
    const float halfW = screenW / 2, halfH = designHeight / 2;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(0.0f, 1.0f);

    // Place the biggest pieces first: they have the fewest good spots.
    std::vector<std::size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return pieces[a].halfW * pieces[a].halfH > pieces[b].halfW * pieces[b].halfH;
    });

    std::vector<ScatterPosition> out(pieces.size());
    std::vector<bool> placed(pieces.size(), false);
    for (std::size_t k : order) {
        const PieceExtent& p = pieces[k];
        const float limX = std::max(0.0f, halfW - p.halfW - kMargin);
        const float limY = std::max(0.0f, halfH - p.halfH - kMargin);
        float bestCost = 1e30f;
        ScatterPosition best{};
        for (float cy = -limY; cy <= limY + 0.01f; cy += kStep) {
            for (float cx = -limX; cx <= limX + 0.01f; cx += kStep) {
                // The board matters most: a piece on it hides the slots the child aims for.
                float cost =
                    3.0f * overlap(cx, cy, p.halfW, p.halfH, 0, 0, pictureHalfW, pictureHalfH);
                for (std::size_t j = 0; j < pieces.size(); ++j) {
                    if (!placed[j])
                        continue;
                    const PieceExtent& q = pieces[j];
                    cost += 1.5f * overlap(cx, cy, p.halfW, p.halfH, out[j].x * screenW,
                                           out[j].y * designHeight, q.halfW, q.halfH);
                }
                cost += 4.0f * overlap(cx, cy, p.halfW, p.halfH, -halfW + kControlWidth / 2,
                                       halfH - kControlHeight / 2, kControlWidth / 2,
                                       kControlHeight / 2);
                // A piece that lands on its own slot is no puzzle.
                cost += 3.0f * overlap(cx, cy, p.halfW, p.halfH, p.x, p.y, p.halfW, p.halfH);
                cost += jitter(rng) * p.halfW * p.halfH * 0.02f;
                if (cost < bestCost) {
                    bestCost = cost;
                    best = {cx / screenW, cy / designHeight};
                }
            }
        }
        out[k] = best;
        placed[k] = true;
    }
    return out;
}

}  // namespace levelbuilder
