#include "Common/ResolutionSelector.h"

#include <map>

#include "Common/Utility.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/storage/FileUtils.h"

engine::Size ResolutionSelector::m_designResolutionSize(2048, 1152);
engine::Size ResolutionSelector::m_smallResolutionSize(512, 288);
engine::Size ResolutionSelector::m_mediumResolutionSize(1024, 576);
engine::Size ResolutionSelector::m_largeResolutionSize(2048, 1152);
const int32_t ResolutionSelector::m_HDRCutoffWidth = 1280;
const int32_t ResolutionSelector::m_HDCutoffWidth = 640;
ResolutionSelector::Resolution ResolutionSelector::m_resolution = ResolutionSelector::HDR;
std::string ResolutionSelector::m_resolutionString = "HDR";
bool ResolutionSelector::m_isResolutionSet = false;

ResolutionSelector::Resolution ResolutionSelector::classForWidth(float frameWidth) {
    if (frameWidth > static_cast<float>(m_HDRCutoffWidth))
        return HDR;
    if (frameWidth > static_cast<float>(m_HDCutoffWidth))
        return HD;
    return SD;
}

std::string ResolutionSelector::folderForClass(Resolution resolution) {
    static const std::map<Resolution, std::string> kFolders = {
        {HDR, "HDR"}, {HD, "HD"}, {SD, "SD"}};
    auto found = kFolders.find(resolution);
    return found == kFolders.end() ? "HDR" : found->second;
}

float ResolutionSelector::contentScaleForClass(Resolution resolution) {
    const engine::Size& asset = resolution == HDR  ? m_largeResolutionSize
                                : resolution == HD ? m_mediumResolutionSize
                                                   : m_smallResolutionSize;
    return asset.height / m_designResolutionSize.height;
}

std::vector<std::string> ResolutionSelector::searchPathsFor(const std::string& folder) {
    const std::string& data = Utility::dataFolderName;
    return {folder,
            folder + "/LEVELS",
            folder + "/WORLDS",
            folder + "/MoreGames",
            folder + "/Fonts",
            folder + "/LoadingResources",
            folder + "/MainMenuBG",
            folder + "/Sounds",
            "CSB",
            folder + "/HUD",
            "Sounds",
            data,
            data + "/LEVELS",
            data + "/WORLDS",
            data + "/MOREAPPS",
            data + "/Fonts",
            data + "/MainMenuBG",
            data + "/Sounds"};
}

void ResolutionSelector::setResolution() {
    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = director->getOpenGLView();
    if (!view) {
        engine::logError("ResolutionSelector::setResolution: the director has no view");
        return;
    }
    // The game is landscape and its layouts are made for the design's shape: the whole design
    // fits the window, with borders where the window's shape differs (backgrounds cover them,
    // ScreenFit), so nothing is stretched, a portrait window shows a landscape frame, and a
    // resize needs no new layout.
    view->setDesignResolutionSize(m_designResolutionSize.width, m_designResolutionSize.height,
                                  engine::ResolutionPolicy::SHOW_ALL);
    m_resolution = classForWidth(view->getFrameSize().width);
    director->setContentScaleFactor(contentScaleForClass(m_resolution));
    m_resolutionString = folderForClass(m_resolution);
    engine::FileUtils::getInstance()->setSearchPaths(searchPathsFor(m_resolutionString));
    m_isResolutionSet = true;
}

bool ResolutionSelector::patchNeededForWidth(float w) {
    return (w > m_mediumResolutionSize.width && w <= static_cast<float>(m_HDRCutoffWidth)) ||
           (w > m_smallResolutionSize.width && w <= static_cast<float>(m_HDCutoffWidth));
}

bool ResolutionSelector::resolutionChangePatchNeeded() {
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    return view && patchNeededForWidth(view->getFrameSize().width);
}

std::string ResolutionSelector::getResultionString() {
    return m_resolutionString;
}
