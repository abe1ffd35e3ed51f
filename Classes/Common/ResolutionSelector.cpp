/*
 * Reduces the view's frame width to one of three asset classes and derives from it the content
 * scale factor and the folders searched for files. setResolution drives the path: classForWidth
 * picks the class, contentScaleForClass and folderForClass read that row of the shared table, and
 * searchPathsFor expands the folder into the search list. The outcome stays in static members,
 * which hold the HDR defaults until setResolution has run with a view.
 */
#include "Common/ResolutionSelector.h"

#include "Common/ResolutionClasses.h"
#include "Common/Utility.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/GLView.h"

namespace {

using Classes = ResolutionClasses;

// The enumerators index the shared list.
static_assert(Classes::kAll.size() == 3);
// Reordering the table's rows stops the build here; otherwise HDR, the fallback row in
// folderForClass, would silently name a different class.
static_assert(Classes::kAll[ResolutionSelector::HDR].folder == "HDR");
static_assert(Classes::kAll[ResolutionSelector::HD].folder == "HD");
static_assert(Classes::kAll[ResolutionSelector::SD].folder == "SD");

engine::Size assetSize(ResolutionSelector::Resolution resolution) {
    const Classes::Entry& entry = Classes::kAll[resolution];
    return engine::Size(static_cast<float>(entry.assetWidth()),
                        static_cast<float>(entry.assetHeight()));
}

}  // namespace

engine::Size ResolutionSelector::m_designResolutionSize(Classes::kDesignWidth,
                                                        Classes::kDesignHeight);
engine::Size ResolutionSelector::m_smallResolutionSize = assetSize(ResolutionSelector::SD);
engine::Size ResolutionSelector::m_mediumResolutionSize = assetSize(ResolutionSelector::HD);
engine::Size ResolutionSelector::m_largeResolutionSize = assetSize(ResolutionSelector::HDR);
const int32_t ResolutionSelector::m_HDRCutoffWidth = Classes::kAll[HDR].widerThan;
const int32_t ResolutionSelector::m_HDCutoffWidth = Classes::kAll[HD].widerThan;
ResolutionSelector::Resolution ResolutionSelector::m_resolution = ResolutionSelector::HDR;
std::string ResolutionSelector::m_resolutionString(Classes::kAll[HDR].folder);
bool ResolutionSelector::m_isResolutionSet = false;

ResolutionSelector::Resolution ResolutionSelector::classForWidth(float frameWidth) {
    return static_cast<Resolution>(Classes::indexForWidth(frameWidth));
}

std::string ResolutionSelector::folderForClass(Resolution resolution) {
    // A value outside the enum falls back to HDR instead of reading past the table: with three
    // rows, 3 and above select row 0.
    const std::size_t index = resolution < Classes::kAll.size() ? resolution : HDR;
    return std::string(Classes::kAll[index].folder);
}

float ResolutionSelector::contentScaleForClass(Resolution resolution) {
    return Classes::kAll[resolution < Classes::kAll.size() ? resolution : HDR].scale();
}

std::vector<std::string> ResolutionSelector::searchPathsFor(const std::string& folder) {
    // Utility::dataFolderName is a static of another source file, so this must not be called while
    // statics are still being initialised.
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
    // Without a view there is no width to classify, so the class, folder and search paths stay as
    // they were.
    if (!view) {
        engine::logError("ResolutionSelector::setResolution: the director has no view");
        return;
    }
    // The design height fills the screen and a wider screen (most phones are 19.5:9 or 20:9)
    // shows more width, which the scenes lay out over. A screen narrower than the design (a
    // 4:3 tablet, a portrait window) would cut the layouts' sides instead, so there the whole
    // design fits with borders that the backgrounds cover (ScreenFit).
    view->setDesignResolutionSize(m_designResolutionSize.width, m_designResolutionSize.height,
                                  engine::ResolutionPolicy::FIXED_HEIGHT_OR_SHOW_ALL);
    // Uses the frame's own width, not the design width set just above, which would give the same
    // class on every screen.
    m_resolution = classForWidth(view->getFrameSize().width);
    director->setContentScaleFactor(contentScaleForClass(m_resolution));
    m_resolutionString = folderForClass(m_resolution);
    engine::FileUtils::getInstance()->setSearchPaths(searchPathsFor(m_resolutionString));
    m_isResolutionSet = true;
}

// Frames wider than their own class's assets (1024 < w <= 1280, 512 < w <= 640) are the ones
// whose downloaded content is fetched again once.
bool ResolutionSelector::patchNeededForWidth(float w) {
    // A width of 1100 is in class HD (index 1) and exceeds its 1024 assets, so the answer is true;
    // 1000 is also HD but fits, so false. Index 0 is excluded, so 2500 gives false although it is
    // wider than 2048.
    const std::size_t index = Classes::indexForWidth(w);
    return index > 0 && w > static_cast<float>(Classes::kAll[index].assetWidth());
}

bool ResolutionSelector::resolutionChangePatchNeeded() {
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    return view && patchNeededForWidth(view->getFrameSize().width);
}

std::string ResolutionSelector::getResultionString() {
    return m_resolutionString;
}
