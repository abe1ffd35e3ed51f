// sheetpacker --out SHEET.plist IMAGE.png...
//
// Packs the images into one texture (SHEET.png beside the property list) and writes the sprite
// sheet's frames, each named by its image's file name ("Back.png"), for the scene files and
// the game to look up. Images keep their pixel size: the caller renders each resolution class.
#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Image.h"
#include "LevelFiles.h"
#include "SheetPacker.h"

namespace fs = std::filesystem;
using namespace levelbuilder;

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "sheetpacker: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return fail("unknown option '" + a +
                        "'\nusage: sheetpacker --out SHEET.plist IMAGE.png...");
        } else {
            inputs.push_back(a);
        }
    }
    if (out.empty() || inputs.empty())
        return fail("usage: sheetpacker --out SHEET.plist IMAGE.png...");
    if (fs::path(out).extension() != ".plist")
        return fail("'" + out + "' must end in .plist");

    IMG_Init(IMG_INIT_PNG);
    std::vector<Image> images(inputs.size());
    std::vector<std::string> names;
    std::set<std::string> seen;
    std::string error;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string name = fs::path(inputs[i]).filename().string();
        if (!seen.insert(name).second)
            return fail("two images are named '" + name + "'");
        if (!loadPicture(inputs[i], 4096, 4096, images[i], error))
            return fail(error);
        names.push_back(name);
    }
    std::vector<const Image*> pointers;
    for (const Image& img : images)
        pointers.push_back(&img);
    const Sheet sheet = packSheet(names, pointers);

    const fs::path texture = fs::path(out).replace_extension(".png");
    std::error_code ec;
    fs::create_directories(fs::path(out).parent_path().empty() ? "." : fs::path(out).parent_path(),
                           ec);
    if (!savePng(sheet.texture, texture.string(), error) ||
        !writeSheetPlist(out, sheet, texture.filename().string(), error))
        return fail(error);
    IMG_Quit();
    return 0;
}
