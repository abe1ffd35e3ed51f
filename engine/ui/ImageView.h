// ImageView: a widget showing one picture (an image file or a sprite frame), sized to it.
#pragma once

#include <string>

#include "engine/ui/ImageSlot.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

class ImageView : public Widget {
  public:
    ImageView() = default;  // use create()
    static ImageView* create();
    static ImageView* create(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool init() override;
    // Also sets the content size to the picture's size.
    void loadTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const ImageSlot& getImage() const { return _image; }
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

  protected:
    ImageSlot _image;
};

}  // namespace engine::ui
