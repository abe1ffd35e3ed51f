/*
 * Draws one of three pictures by state, with a title label created as a child only when a title
 * setter needs it. The normal picture sets the content size, which in turn places the title and is
 * the box the pictures are centred in. State is not cached: each draw works out the look afresh
 * from the widget's flags, so a state change needs no call here.
 */
#include "engine/ui/Button.h"

#include "engine/scene/Label.h"

namespace engine::ui {

Button* Button::create() {
    return createAutoreleased<Button>();
}

Button* Button::create(const std::string& normal, const std::string& pressed,
                       const std::string& disabled, TextureResType type) {
    Button* button = create();
    if (button)
        button->loadTextures(normal, pressed, disabled, type);
    return button;
}

bool Button::init() {
    if (!Widget::init())
        return false;
    setTouchEnabled(true);
    return true;
}

Button::~Button() = default;

void Button::loadTextures(const std::string& normal, const std::string& pressed,
                          const std::string& disabled, TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

void Button::loadTextureNormal(const std::string& name, TextureResType type) {
    _normal.load(name, type);
    // Goes through the override below, so a title that already exists is centred again. An empty
    // or failed picture gives a zero size.
    setContentSize(_normal.getSize());
}

void Button::loadTexturePressed(const std::string& name, TextureResType type) {
    if (name.empty())
        _pressed.clear();
    else
        _pressed.load(name, type);
}

void Button::loadTextureDisabled(const std::string& name, TextureResType type) {
    if (name.empty())
        _disabled.clear();
    else
        _disabled.load(name, type);
}

// Safe to repeat: an existing label is kept. If creation fails, _title stays null, so the setters
// test it again after calling this.
void Button::ensureTitle() {
    if (_title)
        return;
    _title = Label::create();
    if (!_title)
        return;
    _title->setHorizontalAlignment(TextHAlignment::CENTER);
    _title->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    if (!_titleFont.empty())
        _title->setBMFontFilePath(_titleFont);
    addChild(_title);
    centreTitle();
}

void Button::centreTitle() {
    if (_title)
        _title->setPosition(_contentSize.width / 2, _contentSize.height / 2);
}

void Button::setTitleText(const std::string& text) {
    ensureTitle();
    if (_title)
        _title->setString(text);
}

std::string Button::getTitleText() const {
    return _title ? _title->getString() : std::string();
}

void Button::setTitleFontName(const std::string& fntFile) {
    // Stored before ensureTitle() so that a label made now, or by a later call, picks the font up.
    _titleFont = fntFile;
    ensureTitle();
    if (_title)
        _title->setBMFontFilePath(fntFile);
}

void Button::setTitleFontSize(float size) {
    ensureTitle();
    if (_title)
        _title->setBMFontSize(size);
}

void Button::setTitleColor(const Color3B& color) {
    ensureTitle();
    if (_title)
        _title->setColor(color);
}

void Button::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    // The label's position is absolute, so each resize must recompute it: a 120 x 40 button puts
    // it at (60, 20).
    centreTitle();
}

Button::Look Button::getCurrentLook() const {
    // Disabled or not bright wins over highlighted, so such a button doesn't show the pressed
    // picture even while held.
    if (!_enabled || !_bright)
        return Look::DISABLED;
    return _highlighted ? Look::PRESSED : Look::NORMAL;
}

// Falls back to the normal picture when the wanted slot has no texture, which covers both an unset
// name and a failed load.
const ImageSlot& Button::getImage(Look look) const {
    switch (look) {
        case Look::PRESSED:
            return _pressed.isEmpty() ? _normal : _pressed;
        case Look::DISABLED:
            return _disabled.isEmpty() ? _normal : _disabled;
        case Look::NORMAL:
            break;
    }
    return _normal;
}

void Button::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    const Look look = getCurrentLook();
    // Zoom affects only the drawn picture: a scale of 0.1 gives 1.1, while the content size and
    // title stay as they are.
    const float zoom = look == Look::PRESSED && _pressedAction ? 1 + _zoomScale : 1;
    const Color3B& c = getDisplayedColor();
    getImage(look).draw(renderer, this, nodeToWorld, _contentSize,
                        Color4B(c, getDisplayedOpacity()), zoom);
}

}  // namespace engine::ui
