// ResolutionSelector: fixes the design resolution, picks the asset resolution class from the
// screen width and installs the ordered file search paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Types.h"

class ResolutionSelector {
  public:
    enum Resolution : uint8_t { HDR = 0, HD = 1, SD = 2 };

    static engine::Size m_designResolutionSize;  // 2048 x 1152
    static engine::Size m_smallResolutionSize;   // 512 x 288
    static engine::Size m_mediumResolutionSize;  // 1024 x 576
    static engine::Size m_largeResolutionSize;   // 2048 x 1152
    static const int32_t m_HDRCutoffWidth;       // 1280: wider frames are large
    static const int32_t m_HDCutoffWidth;        // 640: wider frames, up to 1280, are medium
    static Resolution m_resolution;
    static std::string m_resolutionString;
    static bool m_isResolutionSet;

    // Sets the view's design resolution (fixed height), the class, the content scale factor
    // and the search paths. Needs the director's view.
    static void setResolution();
    // True for frame widths in (1024, 1280] or (512, 640].
    static bool resolutionChangePatchNeeded();
    // The folder of the selected class: "HDR", "HD" or "SD".
    static std::string getResultionString();

    // The pieces of setResolution, for a given frame width.
    static Resolution classForWidth(float frameWidth);
    static std::string folderForClass(Resolution resolution);
    static float contentScaleForClass(Resolution resolution);
    static std::vector<std::string> searchPathsFor(const std::string& folder);
    static bool patchNeededForWidth(float frameWidth);
};
