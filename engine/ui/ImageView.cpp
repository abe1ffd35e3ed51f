/*
 * Passes its single image slot the content size as box and the displayed colour and opacity as
 * tint.
 */
#include "engine/ui/ImageView.h"

namespace engine::ui {

ImageView* ImageView::create() {
    return createAutoreleased<ImageView>();
}

ImageView* ImageView::create(const std::string& name, TextureResType type) {
    ImageView* view = create();
    if (view)
        view->loadTexture(name, type);
    return view;
}

bool ImageView::init() {
    return Widget::init();
}

void ImageView::loadTexture(const std::string& name, TextureResType type) {
    _image.load(name, type);
    // A failed load leaves a zero size. Resizing the view afterwards recentres the picture without
    // stretching it.
    setContentSize(_image.getSize());
}

void ImageView::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    const Color3B& c = getDisplayedColor();
    _image.draw(renderer, this, nodeToWorld, _contentSize, Color4B(c, getDisplayedOpacity()));
}

}  // namespace engine::ui
