/*
 * Shows a text by drawing a label that it holds but does not add to the scene tree. A change of
 * font or text goes to that label, whose resulting size becomes the widget's own. init creates the
 * label and the setters use it unchecked, so init has to succeed first.
 */
#include "engine/ui/TextBMFont.h"

#include "engine/scene/Label.h"

namespace engine::ui {

TextBMFont* TextBMFont::create() {
    return createAutoreleased<TextBMFont>();
}

TextBMFont* TextBMFont::create(const std::string& text, const std::string& fntFile) {
    TextBMFont* widget = create();
    if (widget) {
        widget->setFntFile(fntFile);
        widget->setString(text);
    }
    return widget;
}

bool TextBMFont::init() {
    if (!Widget::init())
        return false;
    _label = Label::create();
    if (!_label)
        return false;
    // No parent holds the label, so this reference keeps it alive until the destructor.
    _label->retain();
    _label->setHorizontalAlignment(TextHAlignment::CENTER);
    return true;
}

TextBMFont::~TextBMFont() {
    if (_label)
        _label->release();
}

void TextBMFont::setFntFile(const std::string& fntFile) {
    _fntFile = fntFile;
    _label->setBMFontFilePath(fntFile);
    updateSize();
}

void TextBMFont::setString(const std::string& text) {
    _label->setString(text);
    updateSize();
}

const std::string& TextBMFont::getString() const {
    return _label->getString();
}

std::size_t TextBMFont::getStringLength() const {
    // Counts code points, not bytes.
    std::size_t count = 0;
    for (unsigned char ch : _label->getString()) {
        // UTF-8 continuation bytes have the top bits 10 and are skipped: C3 A9 counts once.
        if ((ch & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

void TextBMFont::updateSize() {
    setContentSize(_label->getContentSize());
}

void TextBMFont::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    // The label is not in the tree, so hand it this widget's displayed colour and opacity.
    _label->setColor(getDisplayedColor());
    _label->setOpacity(getDisplayedOpacity());
    _label->draw(renderer, nodeToWorld);
}

}  // namespace engine::ui
