// Level builder: cutting a full-size (1200 x 748) picture into jigsaw pieces and drawing them
// with their slot silhouettes for the HDR class, and planning the scatter positions; the build
// runs these for every demo level, so they set how long the assets step takes.
#include <benchmark/benchmark.h>

#include "Image.h"
#include "JigsawCut.h"
#include "PieceRenderer.h"
#include "ScatterPlanner.h"
#include "bench/BenchmarkMain.h"

using namespace levelbuilder;

namespace {

constexpr int kWidth = 1200, kHeight = 748;

Image picture() {
    Image img(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
            p[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
            p[2] = 128;
            p[3] = 255;
        }
    return img;
}

void BM_CutAndDrawPieces(benchmark::State& state) {
    const int pieces = static_cast<int>(state.range(0));
    const Image img = picture();
    for (auto _ : state) {
        JigsawCut cut(kWidth, kHeight, pieces, 7);
        const std::vector<PixelBox> boxes = pieceBoxes(cut, kWidth, kHeight);
        RenderedPieces rendered = renderPieces(cut, boxes, img, 1.0f);
        benchmark::DoNotOptimize(rendered.pieces.data());
    }
    state.SetLabel(std::to_string(pieces) + " pieces, HDR");
}
BENCHMARK(BM_CutAndDrawPieces)->Arg(4)->Arg(9)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_PlanScatter(benchmark::State& state) {
    const int pieces = static_cast<int>(state.range(0));
    JigsawCut cut(kWidth, kHeight, pieces, 7);
    const std::vector<PixelBox> boxes = pieceBoxes(cut, kWidth, kHeight);
    std::vector<PieceExtent> extents;
    for (const PixelBox& b : boxes)
        extents.push_back({b.x + b.w / 2.0f - kWidth / 2.0f, kHeight / 2.0f - (b.y + b.h / 2.0f),
                           b.w / 2.0f, b.h / 2.0f});
    for (auto _ : state) {
        auto positions = planScatter(extents, kWidth / 2.0f, kHeight / 2.0f, 1152.0f, 7);
        benchmark::DoNotOptimize(positions.data());
    }
    state.SetLabel(std::to_string(pieces) + " pieces");
}
BENCHMARK(BM_PlanScatter)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

TANDORIX_BENCHMARK_MAIN()
