/*
 * Turns the alpha of a PNG region into rectangles in one pass from top to bottom. Each pixel row
 * becomes a list of column runs; while rows repeat the same runs they extend one band, and a
 * change of runs writes the band out as one rectangle per run. Members are filled only after the
 * whole region fits the limit, so a failed build leaves the mask cleared.
 */
#include "engine/scene/StencilMask.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {
using Runs = std::vector<std::pair<int, int>>;  // [begin, end) columns
}  // namespace

bool StencilMask::build(const std::string& textureKey, const Rect& rectInPixels, float threshold,
                        std::size_t maxRectangles) {
    clear();
    FileUtils* files = FileUtils::getInstance();
    if (!files)
        return false;
    const std::vector<uint8_t> png = files->getDataFromFile(textureKey);
    Image image = Image::loadPngFromMemory(png.data(), png.size(), textureKey);
    if (image.empty())
        return false;
    const int x0 =
        std::clamp(static_cast<int>(std::lround(rectInPixels.getMinX())), 0, image.width);
    const int x1 =
        std::clamp(static_cast<int>(std::lround(rectInPixels.getMaxX())), x0, image.width);
    // The lower bound y0 keeps the range from turning negative: for height 8, a region from 12 to
    // 20 gives y0 = y1 = 8, no rows and an empty mask.
    const int y0 =
        std::clamp(static_cast<int>(std::lround(rectInPixels.getMinY())), 0, image.height);
    const int y1 =
        std::clamp(static_cast<int>(std::lround(rectInPixels.getMaxY())), y0, image.height);
    const float limit = std::clamp(threshold, 0.0f, 1.0f) * 255.0f;

    std::vector<Rect> rectangles;
    Runs band;  // the runs of the rows since bandTop
    int bandTop = y0;
    auto closeBand = [&](int bottom) {
        for (const auto& [begin, end] : band) {
            rectangles.emplace_back(static_cast<float>(begin), static_cast<float>(bandTop),
                                    static_cast<float>(end - begin),
                                    static_cast<float>(bottom - bandTop));
        }
    };
    for (int y = y0; y < y1; ++y) {
        Runs row;
        int begin = -1;
        // Runs one column past the region: x1 counts as outside without reading a pixel, which
        // closes a run touching the right edge.
        for (int x = x0; x <= x1; ++x) {
            const bool inside = x<x1&& static_cast<float>(image.pixelAt(x, y).a)> limit;
            if (inside && begin < 0)
                begin = x;
            if (!inside && begin >= 0) {
                row.emplace_back(begin, x);
                begin = -1;
            }
        }
        // Rows 0-1 with run [2,5) and row 2 with [2,5) and [7,8) differ at y = 2, which emits
        // (2,0,3,2).
        if (row != band) {
            closeBand(y);
            band = std::move(row);
            bandTop = y;
        }
        if (rectangles.size() > maxRectangles)
            return false;
    }
    closeBand(y1);
    if (rectangles.size() > maxRectangles)
        return false;
    _rectangles = std::move(rectangles);
    _key = textureKey;
    _rect = rectInPixels;
    _threshold = threshold;
    _built = true;
    return true;
}

}  // namespace engine
