// ResolutionClasses: the one list of asset resolution classes ("HDR", "HD", "SD"): the folder
// each class's content lives in, the scale of its assets and the frame widths it serves. The
// game picks its class from it, the content tools write one folder per entry, the python content
// build reads it from `levelbuilder --classes` and CMake reads the folder names for its checks.
// Header-only and standard-library only, so the tools can include it while linking no game code.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct ResolutionClasses {
    // The design resolution the scenes are laid out in; each class's assets are it scaled down.
    static constexpr int kDesignWidth = 2048;
    static constexpr int kDesignHeight = 1152;

    struct Entry {
        std::string_view folder;  // under the resource root and the downloads; also the
                                  // lower-case prefix of a catalogue's address fields ("hdr_zip")
        int halvings;             // the assets are the design size halved this often
        int widerThan;            // frames wider than this get the class, unless an earlier does

        constexpr float scale() const { return 1.0f / static_cast<float>(1 << halvings); }
        constexpr int assetWidth() const { return kDesignWidth >> halvings; }
        constexpr int assetHeight() const { return kDesignHeight >> halvings; }
    };

    // Largest first; the last entry serves every frame no earlier one does. content/CMakeLists.txt
    // reads the folder names from these entries (each opens with a brace and its quoted folder):
    // keep that form.
    static constexpr std::array<Entry, 3> kAll = {{{"HDR", 0, 1280}, {"HD", 1, 640}, {"SD", 2, 0}}};

    // The index of the class a frame of that width gets.
    static constexpr std::size_t indexForWidth(float frameWidth) {
        for (std::size_t i = 0; i + 1 < kAll.size(); ++i) {
            if (frameWidth > static_cast<float>(kAll[i].widerThan))
                return i;
        }
        return kAll.size() - 1;
    }

    // The index of the class with that folder name, or kAll.size() when none has it.
    static constexpr std::size_t indexOf(std::string_view folder) {
        for (std::size_t i = 0; i < kAll.size(); ++i) {
            if (kAll[i].folder == folder)
                return i;
        }
        return kAll.size();
    }
};
