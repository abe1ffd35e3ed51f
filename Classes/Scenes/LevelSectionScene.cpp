#include "Scenes/LevelSectionScene.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "Common/Assets.h"
#include "Common/CommonUtility.h"
#include "Common/EffectPlayer.h"
#include "Common/ScreenFit.h"
#include "Common/Utility.h"
#include "CommonModule/Localization/LocalizationHandler.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelHandler.h"
#include "Puzzle/LevelContent.h"
#include "Scenes/GameScene.h"
#include "Scenes/MainMenuScene.h"
#include "Scenes/SceneServices.h"
#include "Scenes/ViewManager.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/PageView.h"
#include "engine/view/GLView.h"

namespace {

// Thumbnails kept at their drawn size are drawn this much larger than exact: well under a pixel.
constexpr float kOneToOneMargin = 1.0f + 1.0f / 4096;

// Used both by showAfter, which loads it ahead, and by init, which shows it; the early load helps
// only while the two name the same image.
constexpr const char* kBackground = "Mainmenu_BG.png";

void tintGrey(engine::Node* node) {
    if (node)
        node->setColor(engine::Color3B::GRAY);
}

}  // namespace

LevelSectionScene::LevelSectionScene() {
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
}

// Worlds count from 1, so world 3 reads kEnglish[2], "Bathroom", and looks up the text "World_3".
// A number outside 1 to 8 has an empty fallback instead of reading past the table.
std::string LevelSectionScene::worldTitle(int world) {
    static const char* const kEnglish[] = {"Animals",   "Food",     "Bathroom", "Kitchen",
                                           "Furniture", "Vehicles", "Tools",    "Christmas"};
    const std::string fallback = world >= 1 && world <= 8 ? kEnglish[world - 1] : std::string();
    return LocalizationHandler::textOr("World_" + std::to_string(world), fallback);
}

// A scene whose init fails is deleted here, before autorelease, so the caller gets nullptr and
// owns nothing.
engine::Scene* LevelSectionScene::createScene() {
    auto* scene = new LevelSectionScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

// The list of sheets is empty because the level pictures are not loaded ahead: nodeBtn asks for
// them one by one.
void LevelSectionScene::showAfter(engine::Scene* from) {
    ViewManager::showOnceLoaded(from, {kBackground}, {}, &createScene);
}

bool LevelSectionScene::init() {
    if (!engine::Scene::init())
        return false;
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;
    m_busy = false;
    m_runningWidth = 0;
    m_nextRecord = 0;
    m_levelsPerPage = 8;

    LevelHandler* levels = LevelHandler::getInstance();
    const int world = levels->getCurrentWorld();
    // Without a catalogue the list stays empty, which gives zero pages and a scene with just its
    // title and back button.
    if (LevelDownloaderHandler* catalogue = levels->getLevelCatalogue())
        m_levelList = catalogue->getByCategoryModels(world);

    engine::Sprite* background =
        Assets::spriteCre(kBackground, engine::Vec2(w / 2, h / 2), 0, this);
    // Covers the window evenly; stretched to the visible size it would distort.
    ScreenFit::coverFrame(background);
    char title[32];
    std::snprintf(title, sizeof title, "%d.png", world);
    if (engine::Sprite* ribbon =
            Assets::spriteCreate(title, engine::Vec2(0.5f * w, 0.9f * h), 0, this)) {
        // The ribbon is drawn without words; the world's name is written on it in the
        // player's language and shrunk to the ribbon's middle part.
        const engine::Size size = ribbon->getContentSize();
        if (engine::Label* name = Assets::labelBMCre(
                kTitleFont, worldTitle(world), kTitleFontSize,
                engine::Vec2(size.width / 2, 0.54f * size.height), kTitleTag, ribbon))
            CommonUtility::shrinkToWidth(name, 0.75f * size.width);
    }

    m_pageView = engine::ui::PageView::create();
    m_pageView->setContentSize(engine::Size(w, h));
    m_pageView->setPositionX(0);
    // Pages start empty and get their buttons when they come near the screen: a world of
    // thousands of levels would otherwise check every level's files before the first frame.
    const int count = static_cast<int>(m_levelList.size());
    m_levelButtons.assign(static_cast<std::size_t>(count), nullptr);
    // Rounds up so that a partly filled last page is counted: 17 levels give (17 + 7) / 8 = 3
    // pages, and 0 levels give 0.
    const int pages = (count + m_levelsPerPage - 1) / m_levelsPerPage;
    m_pageFilled.assign(static_cast<std::size_t>(pages), false);
    for (int page = 0; page < pages; ++page)
        m_pageView->addPage(createPage());
    addChild(m_pageView);
    // The current level is a zero-based index, so level index 9 opens page 9 / 8 = 1, the second
    // page.
    m_pageView->setCurrentPageIndex(levels->getCurrentLevel() / m_levelsPerPage);
    // The listener is added only after this, so the pages for the first frame have to be filled by
    // a direct call.
    fillPagesAround(static_cast<int>(m_pageView->getCurrentPageIndex()));
    // The null check matters because onExit clears m_pageView, after which there is no page left
    // to fill.
    m_pageView->addEventListener([this](engine::Ref*, engine::ui::PageView::EventType) {
        if (m_pageView)
            fillPagesAround(static_cast<int>(m_pageView->getCurrentPageIndex()));
    });

    m_backButton = Assets::buttonCreate(
        "Back.png", "Back_hover.png", engine::Vec2(0.065f * w, 0.9f * h), kBackButtonTag,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
            menuCallback(sender, type);
        },
        this);

    // Popups find this layer by its name. It is added after the pages and the back button, so it
    // lies over siblings of the same z-order.
    engine::Layer* popupLayer = engine::Layer::create();
    popupLayer->setName(Utility::popupLayerName);
    addChild(popupLayer);

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::EventKeyboard::KeyCode code, engine::Event* event) {
        onKeyReleased(code, event);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    return true;
}

// Centres four columns of holders across the screen. With a width of 1280 and holders 250 wide,
// sum is 1000 and the page starts at x = 140. The same position results for each page, so the
// single m_pagePosition serves the buttons of them all. If the holder's frame is not cached its
// width counts as 0, and the columns start at mid-screen.
engine::ui::Layout* LevelSectionScene::createPage() {
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;
    engine::ui::Layout* page = engine::ui::Layout::create();
    page->setContentSize(engine::Size(w / 2, h / 2));
    float holderWidth = 0;
    if (engine::SpriteFrame* frame =
            engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("Btn_Holder.png")) {
        holderWidth = frame->getOriginalSize().width;
    }
    const int columns = m_levelsPerPage / 2;
    const float sum = holderWidth * static_cast<float>(columns);
    m_pagePosition = engine::Vec2(std::trunc((w - sum) * 0.5f), 0.2f * h);
    page->setPosition(m_pagePosition);
    return page;
}

void LevelSectionScene::fillPage(int pageIndex) {
    if (!m_pageView || pageIndex < 0 || pageIndex >= static_cast<int>(m_pageFilled.size()) ||
        m_pageFilled[static_cast<std::size_t>(pageIndex)])
        return;
    m_pageFilled[static_cast<std::size_t>(pageIndex)] = true;
    auto* page = dynamic_cast<engine::ui::Layout*>(
        m_pageView->getPages()[static_cast<std::size_t>(pageIndex)]);
    if (!page)
        return;
    const int columns = m_levelsPerPage / 2;
    const int count = static_cast<int>(m_levelList.size());
    m_nextRecord = pageIndex * m_levelsPerPage;
    // A page with fewer columns than a full one (a short last page) is centred as a whole.
    const int usedColumns = std::min(columns, (count - m_nextRecord + 1) / 2);
    float holderWidth = 0;
    if (engine::SpriteFrame* frame =
            engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("Btn_Holder.png")) {
        holderWidth = frame->getOriginalSize().width;
    }
    m_runningWidth = holderWidth * static_cast<float>(columns - usedColumns) / 2;
    for (int column = 0; column < columns && m_nextRecord < count; ++column) {
        nodeBtn(m_nextRecord, page, 0.8f);
        float bottomWidth = 0;
        if (m_nextRecord + 1 < count) {
            if (engine::ui::Button* bottom = nodeBtn(m_nextRecord + 1, page, 0.2f))
                bottomWidth = bottom->getContentSize().width;
        }
        m_nextRecord += 2;
        m_runningWidth += bottomWidth;
    }
    m_runningWidth = 0;
}

// The neighbours are filled as well, so a swipe uncovers finished pages. At either end of the list
// fillPage drops the page that does not exist.
void LevelSectionScene::fillPagesAround(int pageIndex) {
    for (int page = pageIndex - 1; page <= pageIndex + 1; ++page)
        fillPage(page);
}

// Builds just the page that holds the index: for index 19 that is page 2, without its neighbours.
engine::ui::Button* LevelSectionScene::getLevelButton(int index) {
    if (index < 0 || index >= static_cast<int>(m_levelButtons.size()))
        return nullptr;
    fillPage(index / m_levelsPerPage);
    return m_levelButtons[static_cast<std::size_t>(index)];
}

engine::ui::Button* LevelSectionScene::nodeBtn(int index, engine::ui::Layout* page,
                                               float rowFactor) {
    const auto& record = m_levelList[static_cast<std::size_t>(index)];
    LevelHandler* levels = LevelHandler::getInstance();
    auto* files = engine::FileUtils::getInstance();
    const int world = levels->getCurrentWorld();
    std::string picture = levels->getTotalLevelPath(record->status, record->l_num) + "levelBtn.png";
    std::string layout = levels->getTotalLevelPath(record->status, record->l_num) + "Level.csb";

    engine::ui::Button* button = Assets::buttonCreate(
        "Btn_Holder.png", "Btn_Holder.png", engine::Vec2::ZERO, index,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
            onlevelbtnClick(sender, type);
        },
        page);
    if (!button)
        return nullptr;
    m_levelButtons[static_cast<std::size_t>(index)] = button;
    const engine::Size buttonSize = button->getContentSize();
    const engine::Vec2 centre(buttonSize.width / 2, buttonSize.height / 2);

    if (!files->isFileExist(picture)) {
        char packaged[64];
        std::snprintf(packaged, sizeof packaged, "LEVELS/%d/Level_%d/", world, record->l_num);
        picture = std::string(packaged) + "levelBtn.png";
        layout = levels->getTotalLevelPath(0, record->l_num) + "Level.csb";
        if (!files->isFileExist(picture) && !files->isFileExist(layout)) {
            // Not on the device yet: a loading animation until the scene is built again.
            picture = kPlaceholderPicture;
            // Above the card's middle, a little smaller, so the word fits beneath it.
            if (engine::Node* loading = Assets::Loadcsbwitaction(button, "Loading.csb")) {
                loading->setPosition(centre.x, kSpinnerHeight * buttonSize.height);
                loading->setScale(kSpinnerScale);
            }
            tintGrey(button);
            button->setEnabled(false);
        }
    }

    // The picture is decoded off the main thread, so building a page never stalls a frame; the
    // button shows its holder until the picture arrives (the next frame on a virtual clock).
    engine::Sprite* sprite = engine::Sprite::create();
    sprite->setPosition(centre);
    button->addChild(sprite);
    engine::RefPtr<engine::Sprite> held(sprite);
    const float holderHeight = buttonSize.height;
    // A tall picture is drawn a little smaller, so that it stays inside its holder.
    const float contentScale = engine::Director::getInstance()->getContentScaleFactor();
    auto shownScale = [holderHeight, contentScale](int pixelsHigh) {
        return 0.9f * holderHeight < static_cast<float>(pixelsHigh) / contentScale ? 0.26f : 0.3f;
    };
    // The picture is kept at the size it is drawn at (a button picture is several times larger
    // than its thumbnail), scaled on the worker as the software drawing would scale it.
    engine::PixelMapping mapping;
    if (engine::GLView* view = engine::Director::getInstance()->getOpenGLView())
        mapping = view->getPixelMapping();
    auto drawnSize = [shownScale, contentScale, mapping](int pixelsWide, int pixelsHigh) {
        const double scale = static_cast<double>(shownScale(pixelsHigh)) / contentScale;
        // The drawing truncates to whole pixels; a size a float's error short of a whole number
        // is that number.
        auto whole = [](double pixels) {
            const double nearest = std::round(pixels);
            return static_cast<int>(std::fabs(pixels - nearest) < 1e-3 ? nearest
                                                                       : std::floor(pixels));
        };
        return std::pair<int, int>(whole(pixelsWide * scale * mapping.scaleX),
                                   whole(pixelsHigh * scale * mapping.scaleY));
    };
    char sizeName[96];
    std::snprintf(sizeName, sizeof sizeName, "thumbnail %gx%g %g %g", mapping.scaleX,
                  mapping.scaleY, contentScale, holderHeight);
    engine::TextureCache::getInstance()->addScaledImageAsync(
        picture, sizeName, drawnSize, [held, shownScale, picture](engine::Texture2D* texture) {
            if (!texture) {
                engine::logError("LevelSectionScene: no image \"%s\"", picture.c_str());
                return;
            }
            held->setTexture(texture);
            int pixelsWide = texture->getPixelsWide(), pixelsHigh = texture->getPixelsHigh();
            engine::TextureCache::getInstance()->getScaledFromSize(texture, pixelsWide, pixelsHigh);
            // Drawn at the picture's own size times the scale shown: its pixels 1:1. A hair
            // more, so that a float's error never truncates it a pixel short (scaled again).
            const float scale = shownScale(pixelsHigh) * kOneToOneMargin;
            held->setScale(scale * static_cast<float>(pixelsWide) /
                               static_cast<float>(texture->getPixelsWide()),
                           scale * static_cast<float>(pixelsHigh) /
                               static_cast<float>(texture->getPixelsHigh()));
        });
    if (picture == kPlaceholderPicture) {
        // The placeholder picture carries no words: "Loading" is written in the player's
        // language, small enough for the button.
        if (engine::Label* word = Assets::labelBMCre(
                kTitleFont, LocalizationHandler::textOr("Loading", "Loading..."),
                kPlaceholderFontSize, engine::Vec2(centre.x, kWordHeight * buttonSize.height),
                kTitleTag, button))
            CommonUtility::shrinkToWidth(word, kWordWidth * buttonSize.width);
    }

    bool playable = files->isFileExist(layout);
    if (playable) {
        const std::string problem = LevelContent::findProblem(record->status, record->l_num);
        if (!problem.empty()) {
            engine::logError("LevelSectionScene: %s", problem.c_str());
            playable = false;
        }
    }
    if (!playable) {
        tintGrey(sprite);
        tintGrey(button);
        button->setTag(kUnplayableTag);
    }

    button->setPosition(m_pagePosition.x + m_runningWidth + buttonSize.width / 2,
                        m_pagePosition.y + (m_visibleSize.height / 2) * rowFactor);
    return button;
}

void LevelSectionScene::onlevelbtnClick(engine::Ref* sender,
                                        engine::ui::Widget::TouchEventType type) {
    if (m_busy)
        return;
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (type != engine::ui::Widget::TouchEventType::ENDED || !button ||
        button->getTag() == kUnplayableTag)
        return;
    EffectPlayer::play("Sounds/button_1.mp3");
    LevelHandler::getInstance()->setCurrentLevel(button->getTag());
    // Not cleared again by the handlers: from here on this scene only waits to be replaced.
    m_busy = true;
    // The level's sheet (the one the game scene's pieces load) is decoded off the main thread
    // first, and the game scene then finds it loaded. A sheet that cannot load still opens the
    // scene, which reports the level.
    LevelHandler* levels = LevelHandler::getInstance();
    const int level = levels->getCurrentLevel();
    const int status = levels->getCurrentLevelModel(level)->status;
    ViewManager::showOnceLoaded(this, {}, {LevelContent::levelFilePath(status, level, ".plist")},
                                &GameScene::createScene);
}

void LevelSectionScene::menuCallback(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    // Runs before the busy check, so a button that was shrunk by a press still gets its later
    // touch events and can return to full size.
    CommonUtility::applyTouchEventScale(sender, type, kPressScale);
    if (type != engine::ui::Widget::TouchEventType::ENDED || m_busy)
        return;
    EffectPlayer::play("Sounds/button_1.mp3");
    m_busy = true;
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (button && button->getTag() == kBackButtonTag)
        MainMenuScene::showAfter(this);
}

void LevelSectionScene::onEnter() {
    engine::Scene::onEnter();
    SceneServices::showPlacement("OnLevels", this);
}

// Only init builds the children, so the scene cannot be entered a second time; a fresh one is
// created instead. The pointers are cleared with the children they pointed to, and the getters
// then report nothing rather than freed nodes.
void LevelSectionScene::onExit() {
    removeAllChildrenWithCleanup(true);
    m_pageView = nullptr;
    m_backButton = nullptr;
    m_levelButtons.clear();
    m_pageFilled.clear();
    engine::Scene::onExit();
}

void LevelSectionScene::onKeyReleased(engine::EventKeyboard::KeyCode code, engine::Event*) {
    if (code == engine::EventKeyboard::KeyCode::KEY_BACK)
        MainMenuScene::showAfter(this);
}
