/*
 * Packs images in rows on a texture whose width is chosen up front from their total area.
 * Placement runs through a sorted index list, tallest first, while each frame is stored at its
 * image's original index, so callers can match frames to their input. The pixels are copied last,
 * once the final row has fixed the height.
 */
#include "SheetPacker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace levelbuilder {
namespace {
constexpr int kGap = 2;  // keeps filtered sampling of one frame off its neighbours
}

// names must be at least as long as images, since entry i names image i.
Sheet packSheet(const std::vector<std::string>& names, const std::vector<const Image*>& images) {
    Sheet sheet;
    const std::size_t n = images.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return images[a]->height > images[b]->height;
    });
    double area = 0;
    int widest = 1;
    for (auto* img : images) {
        area += static_cast<double>(img->width + kGap) * (img->height + kGap);
        widest = std::max(widest, img->width + kGap);
    }
    // Never narrower than the widest image, so each one fits in an empty row.
    int width = std::max(widest, static_cast<int>(std::ceil(std::sqrt(area * 1.1))));
    width = (width + 3) / 4 * 4;

    sheet.frames.resize(n);
    int x = 0, y = 0, rowH = 0;
    for (std::size_t i : order) {
        const Image& img = *images[i];
        if (x + img.width > width) {
            x = 0;
            y += rowH + kGap;
            rowH = 0;
        }
        sheet.frames[i] = {names[i], x, y, img.width, img.height};
        x += img.width + kGap;
        rowH = std::max(rowH, img.height);
    }
    // Without images this gives 1, and the texture is 4 x 1.
    int height = std::max(1, (y + rowH + 3) / 4 * 4);
    sheet.texture = Image(width, height);
    for (std::size_t i = 0; i < n; ++i) {
        const Image& img = *images[i];
        const SheetFrame& f = sheet.frames[i];
        for (int row = 0; row < img.height; ++row)
            std::copy(img.at(0, row), img.at(0, row) + img.width * 4,
                      sheet.texture.at(f.x, f.y + row));
    }
    return sheet;
}

}  // namespace levelbuilder
