// PageView: a horizontal row of pages of the view's size, in the order they were added. A drag
// moves the row; on release it settles on a page: the next or previous one after a swipe or a
// drag past a quarter of the width, otherwise the current one again. Settling animates;
// setCurrentPageIndex jumps. A page-turning event is reported when a settle ends on a page.
#pragma once

#include <functional>

#include "engine/ui/ScrollView.h"

namespace engine::ui {

class PageView : public ScrollView {
  public:
    PageView() = default;  // use create()
    enum class EventType { TURNING };
    using ccPageViewCallback = std::function<void(Ref* sender, EventType type)>;

    // Speed (design units per second) above which a release turns the page the way it moved.
    static constexpr float kSwipeSpeed = 600;
    static constexpr float kPageTurnSeconds = 0.3f;

    static PageView* create();
    bool init() override;

    // The page is given the view's size and placed after the previous ones.
    void addPage(Widget* page);
    void insertPage(Widget* page, int index);
    void removePage(Widget* page);
    void removePageAtIndex(long index);
    void removeAllPages();
    const std::vector<Widget*>& getPages() const { return _pages; }
    Widget* getPage(long index) const;

    // Jumps without animation; out-of-range indices are clamped.
    void setCurrentPageIndex(long index);
    // Animates to the page.
    void scrollToPage(long index);
    void scrollToPage(long index, float seconds);
    long getCurrentPageIndex() const { return _currentPage; }

    void addEventListener(const ccPageViewCallback& callback) { _pageCallback = callback; }

    void setContentSize(const Size& size) override;
    void update(float dt) override;

  protected:
    void handleRelease(const Vec2& worldPoint) override;
    void layoutPages();
    Vec2 positionForPage(long index) const;

    std::vector<Widget*> _pages;  // children of the inner container
    long _currentPage = 0;
    long _settlingTo = -1;
    ccPageViewCallback _pageCallback;
};

}  // namespace engine::ui
