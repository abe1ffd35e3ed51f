// TextBMFont: a widget showing a text in a bitmap font (.fnt); its content size follows the
// text.
#pragma once

#include <string>

#include "engine/ui/Widget.h"

namespace engine {

class Label;

namespace ui {

class TextBMFont : public Widget {
  public:
    TextBMFont() = default;  // use create()
    static TextBMFont* create();
    static TextBMFont* create(const std::string& text, const std::string& fntFile);
    bool init() override;
    ~TextBMFont() override;

    void setFntFile(const std::string& fntFile);
    const std::string& getFntFile() const { return _fntFile; }
    void setString(const std::string& text);
    const std::string& getString() const;
    std::size_t getStringLength() const;
    Label* getLabel() const { return _label; }

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

  protected:
    void updateSize();

    Label* _label = nullptr;  // drawn by this widget, not a child
    std::string _fntFile;
};

}  // namespace ui
}  // namespace engine
