// Packs named images into one texture (rows of frames, tallest first) for a sprite sheet.
#pragma once

#include <string>
#include <vector>

#include "Image.h"

namespace levelbuilder {

struct SheetFrame {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;  // pixels in the texture
};

struct Sheet {
    Image texture;
    std::vector<SheetFrame> frames;  // in the order the images were given
};

Sheet packSheet(const std::vector<std::string>& names, const std::vector<const Image*>& images);

}  // namespace levelbuilder
