/*
 * Loads pictures into straight-alpha RGBA memory, rescales or flattens them, and writes them out
 * as PNG. An SVG is first rendered by an external program to a temporary PNG, which then takes the
 * same decoding path as any other picture. Both scalers weight colour by alpha and divide it out
 * again, so their results are straight alpha like their input. Functions that can fail return
 * false and put a message in error; the pixel operations report nothing and rely on the sizes they
 * are given.
 */
#include "Image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/render/PngDecoder.h"

// POSIX leaves this declaration to the program; renderSvg passes it on so that the child gets the
// same environment.
extern char** environ;

namespace levelbuilder {
namespace {

// Far above any PNG within the decoder's caps; a bigger file is not read into memory.
constexpr std::size_t kMaxPictureFileBytes = 256u << 20;

// Compares backwards from the last character and ignores case, so "A.SVG" also counts as ".svg".
// The length test must come first, or the comparison would run past the start of a short name.
bool endsWith(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// Runs rsvg-convert without a shell, so a picture name can never become a command.
bool renderSvg(const std::string& svg, int w, int h, const std::string& png, std::string& error) {
    std::string ws = std::to_string(w), hs = std::to_string(h);
    std::vector<std::string> args = {"rsvg-convert", "-a",  "-w", ws,  "-h", hs,
                                     "-f",           "png", "-o", png, svg};
    // The spawn call wants a null-terminated array of mutable C strings. These pointers lead into
    // args, so args must stay unchanged until the child has been started.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns an error number directly, with 0 for success, so errno is not consulted.
    if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot run rsvg-convert (is librsvg2-bin installed?)";
        return false;
    }
    int status = 0;
    // Waiting both reaps the child and guarantees that the PNG is finished before it is read. A
    // child killed by a signal has no exit status, hence the WIFEXITED test before WEXITSTATUS.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "rsvg-convert could not render '" + svg + "'";
        return false;
    }
    return true;
}

// The game's own decoder, with the game's caps: a picture the game could not show is refused
// here too, with the reason, instead of being handed to a slower, laxer reader.
bool loadRaster(const std::string& path, Image& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    // One byte more than the limit, so that an oversized file shows itself: a file of exactly 256
    // MB leaves the last byte unfilled and passes, a longer one fills it and is refused below.
    std::vector<std::uint8_t> bytes(kMaxPictureFileBytes + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reaching the end of the file early sets only the eof and fail flags, which is normal here;
    // bad() singles out a real read error. gcount() then tells how much arrived.
    if (file.bad()) {
        error = "cannot read picture '" + path + "'";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kMaxPictureFileBytes) {
        error = "cannot read picture '" + path + "': larger than " +
                std::to_string(kMaxPictureFileBytes >> 20) + " MB";
        return false;
    }
    int width = 0;
    int height = 0;
    std::string reason;
    // The header check comes before decoding because it supplies a reason for the message; a
    // failure in decode shows only as empty pixels.
    if (!engine::PngDecoder::inspect(bytes.data(), bytes.size(), width, height, reason)) {
        error =
            "cannot read picture '" + path + "': " + reason + " (pictures are PNG or SVG files)";
        return false;
    }
    const engine::DecodedPixels pixels =
        engine::PngDecoder::decode(bytes.data(), bytes.size(), path);
    if (pixels.empty()) {
        error = "cannot read picture '" + path + "': its image data is damaged";
        return false;
    }
    // Allocates width x height x 4 bytes, which the copy below fills. From here on out is
    // overwritten, even if the size test then fails, so callers must go by the return value.
    out = Image(pixels.width, pixels.height);
    std::copy(pixels.rgba.get(), pixels.rgba.get() + pixels.byteCount(), out.rgba.begin());
    if (out.width < 2 || out.height < 2) {
        error = "picture '" + path + "' is too small (" + std::to_string(out.width) + "x" +
                std::to_string(out.height) + ")";
        return false;
    }
    return true;
}

}  // namespace

bool loadPicture(const std::string& path, int maxWidth, int maxHeight, Image& out,
                 std::string& error) {
    if (!std::filesystem::is_regular_file(path)) {
        error = "cannot read picture '" + path + "': no such file";
        return false;
    }
    if (!endsWith(path, ".svg"))
        return loadRaster(path, out, error);
    // The process id in the name keeps builders running at the same time from overwriting each
    // other's render.
    auto tmp = std::filesystem::temp_directory_path() /
               ("levelbuilder-" + std::to_string(getpid()) + ".png");
    // The render is decoded only if rsvg-convert succeeded, so error keeps the message of the step
    // that failed.
    bool ok = renderSvg(path, maxWidth, maxHeight, tmp.string(), error) &&
              loadRaster(tmp.string(), out, error);
    // Clean-up runs after success and failure alike. With an error code, remove does not throw
    // when the file was never made, and the result stays that of loading.
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return ok;
}

// Maps each target pixel's centre back into the source and averages box x box bilinear samples
// around it. When enlarging, or reducing by less than two in either direction, box is 1 and this
// is plain bilinear filtering.
Image resample(const Image& src, int w, int h) {
    Image dst(w, h);
    const float sx = static_cast<float>(src.width) / w, sy = static_cast<float>(src.height) / h;
    // Large reductions average a box first so that thin lines of clip art survive.
    const int box = std::max(1, static_cast<int>(std::floor(std::min(sx, sy))));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The half-pixel shifts line up pixel centres rather than corners. Going from 400 to
            // 100 pixels wide, sx is 4 and x = 0 gives fx = 1.5; with a box of 4 the samples fall
            // at 0, 1, 2 and 3, the four source pixels that this target pixel covers.
            float fx = (x + 0.5f) * sx - 0.5f, fy = (y + 0.5f) * sy - 0.5f;
            float acc[4] = {0, 0, 0, 0};
            float weight = 0;
            for (int by = 0; by < box; ++by) {
                for (int bx = 0; bx < box; ++bx) {
                    float px = fx + (bx - (box - 1) * 0.5f), py = fy + (by - (box - 1) * 0.5f);
                    px = std::clamp(px, 0.0f, static_cast<float>(src.width - 1));
                    py = std::clamp(py, 0.0f, static_cast<float>(src.height - 1));
                    int x0 = static_cast<int>(px), y0 = static_cast<int>(py);
                    // In the last column or row the neighbour would lie outside the picture, so
                    // the edge pixel is used twice.
                    int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
                    float tx = px - x0, ty = py - y0;
                    const std::uint8_t* p[4] = {src.at(x0, y0), src.at(x1, y0), src.at(x0, y1),
                                                src.at(x1, y1)};
                    float wts[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
                    for (int k = 0; k < 4; ++k) {
                        // Premultiply so transparent pixels do not bleed their colour.
                        float a = p[k][3] / 255.0f * wts[k];
                        acc[0] += p[k][0] * a;
                        acc[1] += p[k][1] * a;
                        acc[2] += p[k][2] * a;
                        acc[3] += a;
                    }
                    // The four bilinear weights add up to 1, so each sample counts as one whole.
                    weight += 1;
                }
            }
            std::uint8_t* d = dst.at(x, y);
            // Alpha is averaged over all samples, but colour is divided by the summed alpha. An
            // opaque red pixel mixed equally with a transparent one stays red 255 at alpha 128,
            // instead of darkening. With no alpha at all the colour is set to 0, which avoids
            // dividing by zero.
            float alpha = acc[3] / weight;
            for (int c = 0; c < 3; ++c)
                d[c] = acc[3] > 0 ? static_cast<std::uint8_t>(
                                        std::lround(std::clamp(acc[c] / acc[3], 0.0f, 255.0f)))
                                  : 0;
            d[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
        }
    }
    return dst;
}

// Integer version of the same alpha weighting over 2 x 2 blocks. An odd last column or row would
// be dropped by the division.
Image halve(const Image& src) {
    Image dst(src.width / 2, src.height / 2);
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            const std::uint8_t* p[4] = {src.at(2 * x, 2 * y), src.at(2 * x + 1, 2 * y),
                                        src.at(2 * x, 2 * y + 1), src.at(2 * x + 1, 2 * y + 1)};
            // The largest colour sum is 4 x 255 x 255 = 260100, well within an int.
            int asum = 0, c[3] = {0, 0, 0};
            for (auto* q : p) {
                asum += q[3];
                for (int k = 0; k < 3; ++k)
                    c[k] += q[k] * q[3];
            }
            std::uint8_t* d = dst.at(x, y);
            for (int k = 0; k < 3; ++k)
                d[k] = asum ? static_cast<std::uint8_t>(c[k] / asum) : 0;
            // Adding 2 rounds to nearest: two opaque and two clear pixels sum to 510 and give 128.
            d[3] = static_cast<std::uint8_t>((asum + 2) / 4);
        }
    }
    return dst;
}

void flattenOnto(Image& img, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::uint8_t bg[3] = {r, g, b};
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
        // Alpha is read before the pixel is changed, since all three channels need the old value.
        // Colour 200 at alpha 128 over 100 gives (25600 + 12700) / 255 = 150; alpha 0 gives
        // exactly the background and 255 exactly the picture.
        int a = img.rgba[i + 3];
        for (int k = 0; k < 3; ++k)
            img.rgba[i + k] =
                static_cast<std::uint8_t>((img.rgba[i + k] * a + bg[k] * (255 - a)) / 255);
        img.rgba[i + 3] = 255;
    }
}

bool savePng(const Image& img, const std::string& path, std::string& error) {
    // The surface borrows the pixels without copying, so img must outlive it. The cast only
    // satisfies SDL's non-const parameter. ABGR8888 names the channels from the high byte down,
    // which on a little-endian machine is R, G, B, A in memory, the order of rgba.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(img.rgba.data()), img.width,
                                           img.height, 32, img.width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!s) {
        error = std::string("cannot wrap image for '") + path + "': " + SDL_GetError();
        return false;
    }
    int rc = IMG_SavePNG(s, path.c_str());
    // Freed before the result is tested, so both outcomes release the surface; the borrowed pixels
    // stay with img.
    SDL_FreeSurface(s);
    if (rc != 0) {
        error = "cannot write '" + path + "': " + IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace levelbuilder
