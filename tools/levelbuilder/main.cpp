// levelbuilder PICTURE --pieces N --world W --level L --out DIR
//
// Cuts a picture (PNG, or SVG through rsvg-convert) into N jigsaw pieces and writes one level
// for each resolution class into DIR/HDR, DIR/HD and DIR/SD ("Level.csb", "Level.plist" with
// "Level.png", "LevelPos.plist", "levelBtn.png"), plus the archive of each class folder as
// DIR/HDR.zip, DIR/HD.zip and DIR/SD.zip with those files at its top level, each with its
// SHA-256 beside it (DIR/HDR.zip.sha256, ...).
//
// levelbuilder --classes
//
// Prints the resolution classes, one "FOLDER SCALE" line each, largest first: the content build
// reads the game's list from here rather than keeping its own.
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Common/ResolutionClasses.h"
#include "Image.h"
#include "JigsawCut.h"
#include "LevelFiles.h"
#include "PieceRenderer.h"
#include "ScatterPlanner.h"
#include "SheetPacker.h"
#include "engine/storage/Sha256.h"

namespace fs = std::filesystem;
using namespace levelbuilder;

namespace {

// The picture's largest size on the 2048 x 1152 design; the rest of the screen is room for the
// scattered pieces.
constexpr int kMaxPictureWidth = 960;
constexpr int kMaxPictureHeight = 608;
constexpr float kDesignHeight = static_cast<float>(ResolutionClasses::kDesignHeight);

// World and level start at -1, outside the ranges parseArgs accepts, so leaving out either option
// is caught by its closing checks instead of silently building level 0.
struct Options {
    std::string picture, out;
    int pieces = 0, world = -1, level = -1;
    bool quiet = false;
};

void usage() {
    std::fprintf(stderr,
                 "usage: levelbuilder PICTURE --pieces N --world W --level L --out DIR [--quiet]\n"
                 "       levelbuilder --classes   (prints the resolution classes)\n"
                 "  PICTURE  a PNG (at most 4096 x 4096) or an SVG picture\n"
                 "  N        number of pieces, %d to %d\n"
                 "  W, L     world number (from 1) and level number (from 0) of the level\n"
                 "  DIR      output folder; gets HDR/, HD/, SD/, HDR.zip, HD.zip, SD.zip and\n"
                 "           each archive's SHA-256 (HDR.zip.sha256, ...)\n",
                 JigsawCut::kMinPieces, JigsawCut::kMaxPieces);
}

// Accepts the text only when strtol consumes it to the end: "12" passes, while "12x" and "" are
// refused. strtol clamps numbers too big for a long, and the limit of one million refuses those
// too, so the cast to int cannot lose digits. On failure `out` keeps its old value.
bool parseInt(const char* text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < -1000000 || v > 1000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Options may come in any order, and a repeated one overrides the earlier value. Bad input and
// --help both return false, upon which main prints the usage text and exits with status 2.
bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Reads the argument after the option and moves `i` past it, so the loop does not meet the
        // number again as a picture name. A negative number such as "-5" is therefore taken as a
        // value here, not as an unknown option, and is left to the range checks below.
        auto value = [&](int& target) {
            if (i + 1 >= argc || !parseInt(argv[i + 1], target)) {
                std::fprintf(stderr, "levelbuilder: %s needs a whole number\n", a.c_str());
                return false;
            }
            ++i;
            return true;
        };
        if (a == "--pieces") {
            if (!value(o.pieces))
                return false;
        } else if (a == "--world") {
            if (!value(o.world))
                return false;
        } else if (a == "--level") {
            if (!value(o.level))
                return false;
        } else if (a == "--out") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "levelbuilder: --out needs a folder\n");
                return false;
            }
            o.out = argv[++i];
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "-h" || a == "--help") {
            return false;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "levelbuilder: unknown option '%s'\n", a.c_str());
            return false;
        } else if (o.picture.empty()) {
            o.picture = a;
        } else {
            std::fprintf(stderr, "levelbuilder: more than one picture given ('%s')\n", a.c_str());
            return false;
        }
    }
    // The checks wait until the whole command line is read, because a required option may stand
    // last.
    if (o.picture.empty() || o.out.empty()) {
        std::fprintf(stderr, "levelbuilder: a picture and --out are required\n");
        return false;
    }
    if (o.pieces < JigsawCut::kMinPieces || o.pieces > JigsawCut::kMaxPieces) {
        std::fprintf(stderr, "levelbuilder: cannot cut %d pieces: --pieces must be %d to %d\n",
                     o.pieces, JigsawCut::kMinPieces, JigsawCut::kMaxPieces);
        return false;
    }
    if (o.world < 1 || o.level < 0) {
        std::fprintf(stderr, "levelbuilder: --world (from 1) and --level (from 0) are required\n");
        return false;
    }
    return true;
}

// Returns the exit status so that main can write `return fail(...)`. Status 1 means the build
// failed, 2 that the command line was refused.
int fail(const std::string& message) {
    std::fprintf(stderr, "levelbuilder: %s\n", message.c_str());
    return 1;
}

bool writeText(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands before `ok` in the condition so that the file is closed even after a short
    // write. Its result counts because buffered bytes may reach the disk, and fail there, only on
    // closing.
    if (file)
        ok = std::fclose(file) == 0 && ok;
    if (!ok)
        error = "cannot write '" + path + "'";
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before parseArgs, which would refuse --classes as an unknown option and insist on a
    // picture.
    if (argc == 2 && std::string(argv[1]) == "--classes") {
        for (const ResolutionClasses::Entry& rc : ResolutionClasses::kAll)
            std::printf("%.*s %g\n", static_cast<int>(rc.folder.size()), rc.folder.data(),
                        static_cast<double>(rc.scale()));
        return 0;
    }
    Options o;
    if (!parseArgs(argc, argv, o)) {
        usage();
        return 2;
    }
    // Quiet mode silences these lines but not errors, which go to stderr through fail. The flush
    // lets a calling build see each line at once even when stdout is a pipe.
    auto progress = [&](const std::string& line) {
        if (!o.quiet)
            std::printf("levelbuilder: %s\n", line.c_str());
        std::fflush(stdout);
    };

    IMG_Init(IMG_INIT_PNG);
    std::string error;
    Image source;
    if (!loadPicture(o.picture, kMaxPictureWidth, kMaxPictureHeight, source, error))
        return fail(error);

    // Fit into the picture box with sides divisible by 4, so HD and SD halve exactly.
    const float fit = std::min(static_cast<float>(kMaxPictureWidth) / source.width,
                               static_cast<float>(kMaxPictureHeight) / source.height);
    // The smaller ratio keeps both sides inside the box, and small pictures are enlarged by it as
    // well. A 1920 x 1004 source gets fit 0.5, giving 960 x 502, and the integer division by 4
    // drops the height to 500.
    const int width = static_cast<int>(source.width * fit) / 4 * 4;
    const int height = static_cast<int>(source.height * fit) / 4 * 4;
    // Catches long, thin pictures: 3840 x 200 scales by 0.25 to 960 x 50, rounded down to 48, and
    // is refused. The message gives the source size, which is what the user can change.
    if (width < 64 || height < 64)
        return fail("picture '" + o.picture + "' is too narrow to cut (" +
                    std::to_string(source.width) + "x" + std::to_string(source.height) + ")");
    Image picture = (width == source.width && height == source.height)
                        ? source
                        : resample(source, width, height);
    // Must come before classPicture is copied from this image, so that the sheets and level
    // buttons of all classes share the white background.
    flattenOnto(picture, 255, 255, 255);

    // Built from the options alone, so a rebuild with the same numbers hands the same seed to the
    // cut and the scatter. World 2, level 3 with 48 pieces gives 15838 + 393 + 48 = 16279.
    // Changing the formula changes the seeds of existing levels.
    const std::uint32_t seed =
        static_cast<std::uint32_t>(o.world * 7919 + o.level * 131 + o.pieces);
    JigsawCut cut(static_cast<float>(width), static_cast<float>(height), o.pieces, seed);
    std::string rows;
    for (int c : cut.rowCounts())
        rows += (rows.empty() ? "" : "+") + std::to_string(c);
    progress(o.picture + ": " + std::to_string(width) + "x" + std::to_string(height) + ", " +
             std::to_string(o.pieces) + " pieces in rows of " + rows);

    // From here on, index k means the same piece in boxes, layout, extents and the rendered
    // images, so none of them may be reordered alone.
    const std::vector<PixelBox> boxes = pieceBoxes(cut, width, height);
    std::vector<LayoutPiece> layout;
    std::vector<PieceExtent> extents;
    // Frame names carry world and level so that two levels' sheets never share a frame name.
    const std::string prefix = "Level_" + std::to_string(o.world) + "_" + std::to_string(o.level);
    for (int k = 0; k < cut.pieceCount(); ++k) {
        const PixelBox& b = boxes[k];
        // Turns the box's centre from pixels with y pointing down into an offset from the
        // picture's centre with y pointing up. In a 960 x 608 picture, a 200 x 160 box at the top
        // left corner gets cx = 100 - 480 = -380 and cy = 304 - 80 = 224.
        const float cx = b.x + b.w / 2.0f - width / 2.0f;
        const float cy = height / 2.0f - (b.y + b.h / 2.0f);
        const std::string n = std::to_string(k + 1);
        // The two names are matched by position, slot first and piece second; swapping them would
        // still compile.
        layout.push_back({prefix + "_slot_" + n + ".png", prefix + "_piece_" + n + ".png", cx, cy});
        extents.push_back({cx, cy, b.w / 2.0f, b.h / 2.0f});
    }
    // Planned once, in full-size units, and written unchanged for each class, as is the layout.
    // Only the pixels differ between classes.
    const std::vector<ScatterPosition> scatter =
        planScatter(extents, width / 2.0f, height / 2.0f, kDesignHeight, seed);

    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec)
        return fail("cannot create '" + o.out + "': " + ec.message());

    Image classPicture = picture;
    // classPicture carries over from one class to the next, and this counts the halvings already
    // done to it. The classes must therefore come largest first, since a halving cannot be undone.
    // With halvings of 0, 1 and 2, a 960 x 608 picture goes to 480 x 304 and then 240 x 152.
    int halved = 0;
    for (const ResolutionClasses::Entry& rc : ResolutionClasses::kAll) {
        while (halved < rc.halvings) {
            classPicture = halve(classPicture);
            ++halved;
        }
        const float scale = rc.scale();
        const fs::path dir = fs::path(o.out) / rc.folder;
        fs::create_directories(dir, ec);
        if (ec)
            return fail("cannot create '" + dir.string() + "': " + ec.message());

        // The cut and the boxes stay in full-size pixels while classPicture is already reduced, so
        // the scale has to match the halvings done above.
        RenderedPieces rendered = renderPieces(cut, boxes, classPicture, scale);
        std::vector<std::string> names;
        // These point into `rendered`, which must stay alive and unchanged until packSheet
        // returns. Each entry pairs with the name at the same index, two per piece.
        std::vector<const Image*> images;
        for (int k = 0; k < cut.pieceCount(); ++k) {
            names.push_back(layout[k].pieceFrame);
            images.push_back(&rendered.pieces[k]);
            names.push_back(layout[k].slotFrame);
            images.push_back(&rendered.slots[k]);
        }
        const Sheet sheet = packSheet(names, images);
        const std::string d = dir.string() + "/";
        // Stops at the first writer that fails, with its message in `error`; files written before
        // that stay on disk.
        if (!savePng(sheet.texture, d + "Level.png", error) ||
            !writeSheetPlist(d + "Level.plist", sheet, "Level.png", error) ||
            !writeLayout(d + "Level.csb", layout, error) ||
            !writePositions(d + "LevelPos.plist", scatter, error) ||
            !savePng(classPicture, d + "levelBtn.png", error))
            return fail(error);
        const std::string zip = (fs::path(o.out) / (std::string(rc.folder) + ".zip")).string();
        // Packed only after all five files are written. The explicit list keeps anything else
        // lying in the folder out of the archive.
        if (!writeArchive(
                zip, dir.string(),
                {"Level.csb", "Level.plist", "Level.png", "LevelPos.plist", "levelBtn.png"}, error))
            return fail(error);
        // Beside the archive, in sha256sum's form: the game checks the archive against it.
        const std::string hash = engine::Sha256::ofFile(zip);
        const std::string hashFile = zip + ".sha256";
        // An empty hash marks a failure and skips the write, so the message below is chosen by it.
        // The line holds the bare file name, which lets sha256sum -c run inside the output folder.
        if (hash.empty() ||
            !writeText(hashFile, hash + "  " + fs::path(zip).filename().string() + "\n", error))
            return fail(hash.empty() ? "cannot hash '" + zip + "'" : error);
        progress("[" + std::string(rc.folder) + "] sheet " + std::to_string(sheet.texture.width) +
                 "x" + std::to_string(sheet.texture.height) + ", picture " +
                 std::to_string(classPicture.width) + "x" + std::to_string(classPicture.height) +
                 " -> " + dir.string() + ", " + zip + " (" +
                 std::to_string(fs::file_size(zip, ec)) + " bytes), " + hashFile + " (SHA-256 " +
                 hash + ")");
    }
    IMG_Quit();
    return 0;
}
