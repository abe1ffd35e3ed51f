// scenecheck: validates scene files (.csb) exactly as the game's loader does, without a display,
// and prints each file's node tree and animations. See docs/scene-files.md.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "AssetChecker.h"
#include "SceneReport.h"
#include "engine/core/Engine.h"
#include "engine/scenefile/SceneFileParser.h"

namespace {

const char* kUsage =
    "usage: scenecheck [--root DIR]... FILE...\n"
    "  Parses and validates each scene file, prints its node tree and timeline, and exits\n"
    "  with status 1 at the first file that is refused.\n"
    "  --root DIR  a resource folder (repeat for more, tried in order, like the game's\n"
    "              search paths): also check that the images, sheets and frames, fonts,\n"
    "              particle files and nested scene files each file names exist there\n";

// Measures the file before reading it, so one above the parser's own limit is refused without
// being loaded. An empty file still returns true with empty text, leaving the verdict to the
// parser.
bool readFile(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the seek failed, so the sign is tested before the cast to an unsigned
    // type.
    if (size < 0 || static_cast<uint64_t>(size) > engine::SceneFileParser::kMaxFileBytes) {
        error = path + ": file is too large or unreadable";
        return false;
    }
    // The size check left the position at the end; without going back, nothing would be read.
    in.seekg(0);
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The loader reads through the engine's file access, so the check runs in a started
    // engine, stopped on every way out.
    struct EngineScope {
        EngineScope() { engine::Engine::start(); }
        // The scope object is declared first in main and so destroyed last, after the documents
        // and checkers made below.
        ~EngineScope() { engine::Engine::stop(); }
    } engineScope;
    std::vector<std::string> roots;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A --root with nothing after it fails this test and ends up refused as an unknown option.
        if (arg == "--root" && i + 1 < argc) {
            std::string root = argv[++i];
            if (root.back() != '/')
                root += '/';
            roots.push_back(root);
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "scenecheck: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else {
            // Files are only collected here, so a --root given after a file name still applies to
            // that file.
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    int warnings = 0;
    for (const std::string& file : files) {
        std::string text;
        std::string error;
        if (!readFile(file, text, error)) {
            std::cerr << "scenecheck: " << error << "\n";
            return 1;
        }
        // An empty result means the file was refused, with the reason in `error`; the document may
        // be dereferenced only after the test below.
        std::optional<engine::SceneDocument> document =
            engine::SceneFileParser::parse(text, file, error);
        if (!document) {
            std::cerr << "scenecheck: " << error << "\n";
            return 1;
        }
        std::cout << file << "\n";
        scenecheck::printTree(document->root, std::cout);
        scenecheck::printTimeline(*document, std::cout);
        if (!roots.empty()) {
            // A fresh checker for each file starts its count at zero, so adding it to the total
            // counts no warning twice.
            scenecheck::AssetChecker checker(roots, std::cout);
            // Missing assets are only warnings; a refused nested file is what makes this false and
            // ends the run, after the listing has been printed.
            if (!checker.check(*document, error)) {
                std::cerr << "scenecheck: " << error << "\n";
                return 1;
            }
            warnings += checker.warningCount();
        }
        std::cout << file << ": ok\n";
    }
    // Warnings are reported but leave the exit status at 0.
    if (warnings > 0)
        std::cout << warnings << " warning(s)\n";
    return 0;
}
