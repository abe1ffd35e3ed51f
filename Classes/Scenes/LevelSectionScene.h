// LevelSectionScene: the levels of the current world as picture buttons, eight to a page in a
// horizontally paging view under the world's title. A level on the device opens its puzzle;
// one still downloading shows a loading animation; one whose content is broken is grey.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Widget.h"

namespace engine::ui {
class Button;
class Layout;
class PageView;
}  // namespace engine::ui
class LevelDownloaderModel;

class LevelSectionScene : public engine::Scene {
  public:
    static constexpr int kBackButtonTag = 999;
    // A level that cannot be played (its layout is missing or breaks the level rules).
    static constexpr int kUnplayableTag = 9999;
    // Buttons shrink to this while pressed.
    static constexpr float kPressScale = 0.9f;
    static constexpr int kTitleTag = 56;
    static constexpr const char* kTitleFont = "fonts/Font_2-export.fnt";
    static constexpr float kTitleFontSize = 56;
    static constexpr float kPlaceholderFontSize = 30;
    // A level still arriving: the spinner's centre and the word "Loading" under it, as shares
    // of the card's height, the spinner's scale, and the widest the word may be (a share of
    // the card's width, inside its frame).
    static constexpr float kSpinnerHeight = 0.63f;
    static constexpr float kSpinnerScale = 0.7f;
    static constexpr float kWordHeight = 0.2f;
    static constexpr float kWordWidth = 0.6f;
    static constexpr const char* kPlaceholderPicture = "LoadingText.png";
    // The world's name in the player's language (English while the text table lacks it).
    static std::string worldTitle(int world);

    static engine::Scene* createScene();
    // Decodes the scene's background off the main thread, then builds the scene and replaces
    // `from` with it, unless `from` is no longer the running scene by then. The tap that asks
    // for the scene then costs no frame beyond the budget.
    static void showAfter(engine::Scene* from);
    bool init() override;
    void onEnter() override;
    void onExit() override;
    virtual void onKeyReleased(engine::EventKeyboard::KeyCode code, engine::Event* event);

    // An empty page; fillPage gives it its buttons.
    engine::ui::Layout* createPage();
    engine::ui::Button* nodeBtn(int index, engine::ui::Layout* page, float rowFactor);
    // Builds the buttons of one page (once), or of the pages next to it too.
    void fillPage(int pageIndex);
    void fillPagesAround(int pageIndex);
    void onlevelbtnClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void menuCallback(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    engine::ui::PageView* getPageView() const { return m_pageView; }
    // The level buttons in the order of the level list; nullptr where the page is not built
    // yet (the current page and its neighbours always are).
    const std::vector<engine::ui::Button*>& getLevelButtons() const { return m_levelButtons; }
    // The button of one level, its page built first when needed; nullptr outside the list.
    engine::ui::Button* getLevelButton(int index);
    int getLevelCount() const { return static_cast<int>(m_levelButtons.size()); }
    engine::ui::Button* getBackButton() const { return m_backButton; }
    bool isBusy() const { return m_busy; }

  private:
    LevelSectionScene();

    bool m_busy = false;
    std::vector<std::shared_ptr<LevelDownloaderModel>> m_levelList;
    float m_runningWidth = 0;
    int m_nextRecord = 0;
    int m_levelsPerPage = 8;
    engine::ui::PageView* m_pageView = nullptr;
    engine::ui::Button* m_backButton = nullptr;
    std::vector<engine::ui::Button*> m_levelButtons;
    std::vector<bool> m_pageFilled;
    engine::Vec2 m_pagePosition;
    engine::Size m_visibleSize;
};
