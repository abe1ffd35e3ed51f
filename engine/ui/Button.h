// Button: a widget with normal, pressed and disabled pictures (image files or sprite frames)
// and an optional title label centred on it. It reports touches like any widget; while
// pressed it shows the pressed picture and, with the pressed action on, zooms it.
#pragma once

#include <string>

#include "engine/ui/ImageSlot.h"
#include "engine/ui/Widget.h"

namespace engine {

class Label;

namespace ui {

class Button : public Widget {
  public:
    Button() = default;  // use create()
    static Button* create();
    // Empty pressed or disabled names reuse the normal picture.
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "",
                          TextureResType type = TextureResType::LOCAL);
    bool init() override;
    ~Button() override;

    void loadTextures(const std::string& normal, const std::string& pressed,
                      const std::string& disabled, TextureResType type = TextureResType::LOCAL);
    // Also sets the content size to the picture's size.
    void loadTextureNormal(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);

    // The title is a bitmap-font label child at the button's centre, made on first use.
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleFontName(const std::string& fntFile);
    void setTitleFontSize(float size);
    void setTitleColor(const Color3B& color);
    Label* getTitleRenderer() const { return _title; }

    void setPressedActionEnabled(bool enabled) { _pressedAction = enabled; }
    bool isPressedActionEnabled() const { return _pressedAction; }
    // Extra scale while pressed: 0.1 draws the picture 10 % larger.
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    // The picture currently shown, by state.
    enum class Look { NORMAL, PRESSED, DISABLED };
    Look getCurrentLook() const;
    const ImageSlot& getImage(Look look) const;

    void setContentSize(const Size& size) override;
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

  protected:
    void ensureTitle();
    void centreTitle();

    ImageSlot _normal;
    ImageSlot _pressed;
    ImageSlot _disabled;
    Label* _title = nullptr;  // a child; not retained separately
    std::string _titleFont;
    bool _pressedAction = false;
    float _zoomScale = 0.1f;
};

}  // namespace ui
}  // namespace engine
