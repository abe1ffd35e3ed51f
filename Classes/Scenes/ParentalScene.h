// ParentalScene: the parental gate. It asks a multiplication of two one-digit numbers, takes
// the answer from an on-screen keypad, and on a correct answer opens the parents' panel, whose
// buttons lead out of the child's part of the game. Back, the back key and the panel's close
// button return to the main menu.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include "engine/core/Event.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Widget.h"

namespace engine {
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Label;
class Layer;
namespace ui {
class Button;
}
}  // namespace engine
class ParentsPanelPopup;

class ParentalScene : public engine::Scene {
  public:
    static constexpr int kRootTag = 555;
    static constexpr int kBackTag = 11;
    static constexpr int kQuestionLayerTag = 999;
    static constexpr int kLabelTag = 55;
    static constexpr int kLikeTag = 44;
    static constexpr int kShareTag = 55;
    static constexpr int kMoreTag = 66;
    static constexpr int kCloseTag = 422;
    static constexpr int kNoticeTag = 77;
    static constexpr int kPopupLayerZOrder = 1;
    static constexpr float kWrongAnswerDelay = 1.0f;
    // How long the parents' panel ignores touches once it has appeared: taps that were aimed
    // at the keypad must not land on its buttons.
    static constexpr float kPanelGuardSeconds = 1.5f;
    // The first digit of an answer counts only after the keypad has been left alone this long
    // since the question came and since the last tap: an adult reads the question first, a
    // child drumming on the keys never stops that long.
    static constexpr double kQuietBeforeAnswer = 0.6;
    // Taps that drum on the keys this many times count as one wrong answer towards the lock.
    static constexpr int kDrummedTapsPerWrongAnswer = 5;
    // Questions whose product has fewer digits are drawn again: a one-digit answer is found by
    // a random tap one time in ten.
    static constexpr int kSmallestAnswer = 10;
    static constexpr const char* kFont = "fonts/Font-export.fnt";
    static constexpr const char* kEmptyAnswer = "?";
    static constexpr const char* kShareText = "Kids Games - Pebblewood: ";
    // The gate's sprite sheet: loaded when the gate opens (openWhenLoaded) and dropped when it
    // closes, so its texture is not resident while the child plays.
    static constexpr const char* kSheet = "Parental/Parental-0.plist";

    // Builds the gate at once; its sheet is loaded first (decoded on this thread) when it is not
    // yet in the sprite-frame cache.
    static engine::Scene* createScene();
    static ParentalScene* create();
    // Decodes the gate's sheet, and the popups' sheet its parents' panel uses, off the main
    // thread and then calls `show` with the new gate (nullptr when it cannot be built), so
    // opening it costs no long frame.
    static void openWhenLoaded(std::function<void(engine::Scene*)> show);
    // Drops both sheets' frames; their textures go with the last sprites showing them.
    static void releaseSheets();
    bool init() override;
    ~ParentalScene() override;

    void menuCloseCallback1(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void keypadCallback(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void createParentAuth(engine::Node* layer);
    void removeAndCreateLAyer();
    void onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event* event);
    void onPlacementEnd() {}

    void onEnter() override;
    void onExit() override;

    // Builds the scene that "back" leads to: a new main menu unless replaced (tests).
    static std::function<engine::Scene*()> mainMenuFactory;
    // Opens a store page: the engine's URL opener unless replaced (tests).

    // How many started openings failed later: the engine's count unless replaced (tests).
    static std::function<uint64_t()> failedOpenCount;

    // What a right answer leads to instead of the parents' panel (a promoted app's page, say):
    // it runs, and the gate returns to the main menu.
    void setPassedAction(std::function<void()> action) { _passedAction = std::move(action); }

    bool isBusy() const { return _busy; }
    bool isPassed() const { return _passed; }
    int getAnswer() const { return _answer; }
    int getAnswerLength() const { return _answerLength; }
    std::string getEntry() const { return _entry.str(); }
    engine::Label* getAnswerLabel() const { return _answerLabel; }
    engine::ui::Button* getBackButton() const { return _backButton; }
    engine::Label* getNotice() const { return _notice; }
    ParentsPanelPopup* getParentsPanel() const { return _panel; }
    // The keypad waits out a lock after too many wrong answers (GateLockout); the answer box
    // counts the seconds down meanwhile.
    bool isKeypadLocked() const;
    engine::Node* getKeypad() const { return _keypad; }
    engine::Node* getBackground() const { return _background; }

  protected:
    ParentalScene() = default;

  private:
    void showParentsPanel();
    void wrongAnswer();
    void showWrongAnswer();
    // Shows the countdown while the keypad is locked, and a new question when it ends.
    void updateLock(float dt);
    void showLocked(bool locked);
    void drawNewQuestion();
    static double now();
    void clearEntry();
    void goToMainMenu();
    // False when there is no address or the platform cannot open it.
    static bool openURL(const std::string& url);
    // Opens the page; says briefly on screen when it cannot, at once or a moment later.
    void openStorePage(const std::string& url);
    // A short line at the bottom of the screen that goes away by itself.
    void showNotice(const std::string& text);
    static void playEffect(const std::string& file);

    engine::Size _visibleSize;
    bool _busy = false;
    bool _passed = false;
    bool _leaving = false;
    bool _showingLock = false;
    bool _showingWrong = false;
    double _questionShownAt = 0;
    double _lastTouch = -1e9;
    // Whether the touch now under way began after a quiet spell (kQuietBeforeAnswer).
    bool _touchAfterQuiet = false;
    int _drummedTaps = 0;
    // Sees every touch on the screen before the buttons do.
    engine::EventListenerTouchOneByOne* _touchWatcher = nullptr;
    int _answer = 0;
    int _answerLength = 0;
    std::ostringstream _entry;
    engine::Label* _answerLabel = nullptr;
    engine::Node* _answerBox = nullptr;
    engine::Vec2 _answerBoxHome;
    engine::Node* _keypad = nullptr;
    engine::Node* _background = nullptr;
    engine::ui::Button* _backButton = nullptr;
    engine::Label* _notice = nullptr;
    ParentsPanelPopup* _panel = nullptr;
    std::function<void()> _passedAction;
    engine::EventListenerKeyboard* _keyboardListener = nullptr;
};
