/*
 * Keeps the percentage separate from the picture and turns it into a cut only when drawing, so
 * changing it never reloads or resizes anything.
 */
#include "engine/ui/LoadingBar.h"

#include <algorithm>

namespace engine::ui {

// A bar made this way starts at 100 percent, whereas the named overloads start at 0 unless told
// otherwise.
LoadingBar* LoadingBar::create() {
    return createAutoreleased<LoadingBar>();
}

LoadingBar* LoadingBar::create(const std::string& name, float percent) {
    return create(name, TextureResType::LOCAL, percent);
}

LoadingBar* LoadingBar::create(const std::string& name, TextureResType type, float percent) {
    LoadingBar* bar = create();
    if (bar) {
        bar->loadTexture(name, type);
        bar->setPercent(percent);
    }
    return bar;
}

bool LoadingBar::init() {
    return Widget::init();
}

void LoadingBar::loadTexture(const std::string& name, TextureResType type) {
    _image.load(name, type);
    setContentSize(_image.getSize());
}

// Keeps draw()'s fraction within 0 to 1: 150 is stored as 100 and -5 as 0.
void LoadingBar::setPercent(float percent) {
    // NaN counts as empty.
    _percent = percent > 0 ? std::min(percent, 100.0f) : 0.0f;
}

void LoadingBar::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    const Color3B& c = getDisplayedColor();
    // At 25 percent the fraction is 0.25 and one quarter is drawn; at 0 the slot draws nothing, at
    // 100 the picture is uncut.
    _image.draw(renderer, this, nodeToWorld, _contentSize, Color4B(c, getDisplayedOpacity()), 1,
                _percent / 100,
                _direction == Direction::LEFT ? ImageSlot::Cut::LEFT : ImageSlot::Cut::RIGHT);
}

}  // namespace engine::ui
