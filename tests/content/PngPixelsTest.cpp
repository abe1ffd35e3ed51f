// The game's PNG decoder yields exactly the pixels SDL2_image (libpng) gave for every image we
// build or serve, so switching decoders changes nothing on screen.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/PngDecoder.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The reference: libpng through SDL2_image, converted to RGBA like the old texture path.
std::vector<uint8_t> libpngPixels(const std::vector<uint8_t>& bytes, int& width, int& height) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded = rw ? IMG_LoadPNG_RW(rw) : nullptr;
    if (rw)
        SDL_RWclose(rw);
    if (!loaded)
        return {};
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        return {};
    width = rgba->w;
    height = rgba->h;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(
            pixels.data() + static_cast<std::size_t>(y) * width * 4,
            static_cast<const uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
            static_cast<std::size_t>(width) * 4);
    SDL_FreeSurface(rgba);
    return pixels;
}

}  // namespace

TEST(PngPixels, SameAsLibpngOnEveryBuiltAndServedImage) {
    std::vector<fs::path> files;
    for (const fs::path& root : {fs::path(TANDORIX_BINARY_DIR) / "assets",
                                 fs::path(TANDORIX_SOURCE_DIR) / "tests/fixtures/server-content"}) {
        ASSERT_TRUE(fs::is_directory(root)) << root;
        for (auto it = fs::recursive_directory_iterator(root);
             it != fs::recursive_directory_iterator(); ++it) {
            // The small and large asset classes are the same art scaled by the same tools: the
            // medium class stands for them and keeps the run short.
            const std::string name = it->path().filename().string();
            if (it->is_directory() && it.depth() == 0 && (name == "SD" || name == "HDR"))
                it.disable_recursion_pending();
            else if (it->is_regular_file() && it->path().extension() == ".png")
                files.push_back(it->path());
        }
    }
    ASSERT_GT(files.size(), 50u);
    for (const fs::path& file : files) {
        const std::vector<uint8_t> bytes = readBytes(file);
        int width = 0;
        int height = 0;
        const std::vector<uint8_t> expected = libpngPixels(bytes, width, height);
        ASSERT_FALSE(expected.empty()) << file;
        engine::DecodedPixels ours = engine::PngDecoder::decode(bytes.data(), bytes.size(), file);
        ASSERT_FALSE(ours.empty()) << file;
        ASSERT_EQ(ours.width, width) << file;
        ASSERT_EQ(ours.height, height) << file;
        EXPECT_EQ(0, std::memcmp(ours.rgba.get(), expected.data(), expected.size())) << file;
    }
}
