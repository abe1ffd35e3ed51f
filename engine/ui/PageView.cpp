/*
 * Lays pages side by side in the scroll view's inner node and shows one by moving that node left
 * by whole page widths. A turn is split in two: scrollToPage() records the target in _settlingTo
 * and starts the scroll, then update() makes it the current page and fires the callback once the
 * scroll has ended. Changes to the page list or size, and setCurrentPageIndex(), cancel a pending
 * turn and jump without a callback.
 */
#include "engine/ui/PageView.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

PageView* PageView::create() {
    return createAutoreleased<PageView>();
}

bool PageView::init() {
    if (!ScrollView::init())
        return false;
    setDirection(Direction::HORIZONTAL);
    setBounceEnabled(true);
    setInertiaScrollEnabled(false);
    setScrollBarEnabled(false);  // pages need no bar
    return true;
}

void PageView::addPage(Widget* page) {
    insertPage(page, static_cast<int>(_pages.size()));
}

void PageView::insertPage(Widget* page, int index) {
    // Null and pages already present are ignored, so each page appears once in _pages.
    if (!page || std::find(_pages.begin(), _pages.end(), page) != _pages.end())
        return;
    const auto at = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(_pages.size())));
    _inner->addChild(page);
    _pages.insert(_pages.begin() + static_cast<std::ptrdiff_t>(at), page);
    layoutPages();
}

void PageView::removePage(Widget* page) {
    auto it = std::find(_pages.begin(), _pages.end(), page);
    if (it == _pages.end())
        return;
    _pages.erase(it);
    _inner->removeChild(page, true);
    layoutPages();
}

void PageView::removePageAtIndex(long index) {
    // An index out of range yields null, which is never in _pages, so nothing is removed.
    removePage(getPage(index));
}

void PageView::removeAllPages() {
    while (!_pages.empty())
        removePage(_pages.back());
}

Widget* PageView::getPage(long index) const {
    if (index < 0 || index >= static_cast<long>(_pages.size()))
        return nullptr;
    return _pages[static_cast<std::size_t>(index)];
}

void PageView::setContentSize(const Size& size) {
    ScrollView::setContentSize(size);
    if (_inner)
        layoutPages();
}

void PageView::layoutPages() {
    const Size page = _contentSize;
    for (std::size_t i = 0; i < _pages.size(); ++i) {
        Widget* w = _pages[i];
        w->setContentSize(page);
        // Sized first, because the anchor offset depends on the size. Adding it puts the page's
        // left edge at i * width whatever its anchor: page 2, 300 wide and anchored in the middle,
        // goes to x = 750.
        w->setPosition(Vec2(static_cast<float>(i) * page.width, 0) + w->getAnchorPointInPoints());
    }
    const float count = static_cast<float>(std::max<std::size_t>(1, _pages.size()));
    _inner->setContentSize(Size(page.width * count, page.height));
    // Keeps the index valid after a removal: on page 2 of 0..2, losing one page gives 1. With no
    // pages it is 0.
    _currentPage =
        std::clamp<long>(_currentPage, 0, std::max<long>(0, static_cast<long>(_pages.size()) - 1));
    stopAutoScroll();
    _settlingTo = -1;
    _inner->setPosition(positionForPage(_currentPage));
}

Vec2 PageView::positionForPage(long index) const {
    return Vec2(-static_cast<float>(index) * _contentSize.width, 0);
}

void PageView::setCurrentPageIndex(long index) {
    if (_pages.empty())
        return;
    stopAutoScroll();
    _settlingTo = -1;
    _currentPage = std::clamp<long>(index, 0, static_cast<long>(_pages.size()) - 1);
    _inner->setPosition(positionForPage(_currentPage));
}

void PageView::scrollToPage(long index) {
    scrollToPage(index, kPageTurnSeconds);
}

void PageView::scrollToPage(long index, float seconds) {
    if (_pages.empty())
        return;
    _settlingTo = std::clamp<long>(index, 0, static_cast<long>(_pages.size()) - 1);
    startAutoScroll(positionForPage(_settlingTo), seconds, true);
    if (_autoMode == AutoMode::NONE)
        update(0);  // a zero-length turn ends at once
}

void PageView::handleRelease(const Vec2& worldPoint) {
    if (!_dragging)
        return;
    // Takes in the final point while the drag is still active, so the offset and velocity below
    // include it.
    handleMove(worldPoint);
    _dragging = false;
    if (_pages.empty())
        return;
    // A swipe, or a drag past a quarter of the width, turns one page the way the finger went;
    // anything less settles back on the current page.
    const float offset = _inner->getPosition().x - positionForPage(_currentPage).x;
    // With width 400, page 1 rests at x = -400; released at -520 the offset is -120, past -100, so
    // the target is page 2. A target beyond either end is clamped by scrollToPage(), which settles
    // back.
    long target = _currentPage;
    if (_velocity.x < -kSwipeSpeed || offset < -_contentSize.width / 4)
        target = _currentPage + 1;
    else if (_velocity.x > kSwipeSpeed || offset > _contentSize.width / 4)
        target = _currentPage - 1;
    scrollToPage(target);
}

void PageView::update(float dt) {
    // Runs first so that a scroll ending in this step is noticed at once.
    ScrollView::update(dt);
    if (_settlingTo >= 0 && _autoMode == AutoMode::NONE && !_dragging) {
        _currentPage = _settlingTo;
        // Cleared before the callback so that the handler can start another turn without it being
        // overwritten.
        _settlingTo = -1;
        if (_pageCallback) {
            // The local copy stays alive even if the handler replaces _pageCallback.
            ccPageViewCallback callback = _pageCallback;
            callback(this, EventType::TURNING);
        }
    }
}

}  // namespace engine::ui
