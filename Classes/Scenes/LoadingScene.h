// LoadingScene: the first scene of every launch. It shows the game logo, a progress bar (a
// bar that slides in behind a mask, or a fill bar with a moving marker, as the layout file
// chooses), the percentage and a status line, until the main menu replaces it.
#pragma once

#include <functional>
#include <string>

#include "engine/scene/Scene.h"
#include "engine/ui/Widget.h"

namespace engine {
class Label;
namespace ui {
class Button;
class LoadingBar;
class TextBMFont;
}  // namespace ui
}  // namespace engine

class LoadingScene : public engine::Scene {
  public:
    using CloseCallback = std::function<void()>;

    static constexpr const char* kLayoutFile = "LoadingLayer.csb";
    static constexpr const char* kStatusFont = "fonts/Font_2-export.fnt";
    static constexpr int kStatusLabelTag = 564;
    static constexpr const char* kConnectionMessage = "Please check Active Internet Connection";
    static constexpr const char* kSpinnerImage = "Loading_Spinner.png";

    // nullptr when the layout cannot be loaded or names no known bar style.
    static LoadingScene* create(engine::Node* logo, const CloseCallback& closeCallback);

    // Moves the bar or marker to `percent` and shows text + " " + the whole percent + "%".
    void setProgress(float percent, const std::string& text);
    void showCloseButton();
    void closeButtonPressed(engine::Ref* sender, engine::ui::Widget::TouchEventType event);
    void onExit() override;
    // Drops the layout and lets its textures go at once (with what the drawing derived from
    // them), for a next scene that is built before this one is drawn again. Nothing is drawn
    // afterwards.
    void releaseArt();

    // For tests and the desktop trace.
    float getLeft() const { return m_left; }
    float getStep() const { return m_step; }
    engine::Node* getMoveBar() const { return m_moveBar; }
    engine::Node* getMarker() const { return m_marker; }
    engine::ui::LoadingBar* getFillBar() const { return m_fillBar; }
    engine::ui::TextBMFont* getProgressText() const { return m_progressText; }
    engine::Label* getStatusLabel() const { return m_statusLabel; }
    engine::ui::Button* getCloseButton() const { return m_closeButton; }
    // Turns all the time; none when the resource root has no spinner image.
    engine::Node* getSpinner() const { return m_spinner; }

  protected:
    explicit LoadingScene(CloseCallback closeCallback)
        : m_closeCallback(std::move(closeCallback)) {}
    bool initWithLogo(engine::Node* logo);

  private:
    CloseCallback m_closeCallback;
    engine::ui::Button* m_closeButton = nullptr;
    engine::Node* m_spinner = nullptr;
    float m_left = 0;
    float m_step = 0;
    engine::Node* m_moveBar = nullptr;
    engine::Node* m_marker = nullptr;
    engine::ui::LoadingBar* m_fillBar = nullptr;
    engine::ui::TextBMFont* m_progressText = nullptr;
    engine::Label* m_statusLabel = nullptr;
};
