/*
 * Runs the parents' gate: a multiplication question with a keypad that has to be solved before a
 * pending action runs or the parents' panel opens. openWhenLoaded brings in the two sheets and
 * then builds the scene; init wires the layout, the keys and the lock check. Key taps flow through
 * keypadCallback, which either passes the gate or calls wrongAnswer, and a delayed step then puts
 * up the next question or the lock. The lockout state is held in the shared GateLockout, outside
 * the scene, so leaving and reopening the gate does not reset it. onExit empties the scene and
 * releases its sheets.
 */
#include "Scenes/ParentalScene.h"

#include <algorithm>
#include <memory>

#include "Common/Assets.h"
#include "Common/BridgeContract.h"
#include "Common/NativeBridge.h"
#include "Common/ScreenFit.h"
#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/Localization/LocalizationHandler.h"
#include "CommonModule/Localization/SceneTextLocalizer.h"
#include "CommonModule/Placements/PlacementHandler.h"
#include "CommonModule/Popups/BasicPopup.h"
#include "Scenes/GateLockout.h"
#include "Scenes/MainMenuScene.h"
#include "Scenes/ParentsPanelPopup.h"
#include "Scenes/ViewManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/RandomHelper.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/view/Application.h"

// Empty unless set from outside; goToMainMenu then falls back to MainMenuScene::createScene.
std::function<engine::Scene*()> ParentalScene::mainMenuFactory;
// Replaceable, and may be set to an empty function: openStorePage tests it before each use and
// then skips the delayed look.
std::function<uint64_t()> ParentalScene::failedOpenCount = [] {
    return engine::Application::failedOpenCount();
};

namespace {
constexpr float kFontSize = 30;
constexpr const char* kReplaceQuestionKey = "removeAndCreateLAyer";
constexpr float kNoticeSeconds = 2.5f;
constexpr float kOpenCheckSeconds = 1.5f;
constexpr const char* kOpenCheckKey = "storePageCheck";
// Above the parents' panel and anything else on the popup layer.
constexpr int kNoticeZOrder = 10000;
constexpr const char* kLockKey = "keypadLock";
// Well under a second, so the countdown in the answer box changes close to the moment the number
// does.
constexpr float kLockCheckSeconds = 0.1f;
constexpr const char* kBackground = "Mainmenu_BG.png";
const engine::Color3B kWrongColor(235, 60, 60);
const engine::Color3B kLockedKeyColor(120, 120, 120);
// The answer box shakes sideways once after a wrong answer.
constexpr int kShakeActionTag = 7201;
}  // namespace

engine::Scene* ParentalScene::createScene() {
    return create();
}

// Both requests share one counter through the shared pointer, and whichever finishes last builds
// the gate. The counter starts at 2 before the first request, so a request answered at once brings
// it to 1 and cannot build the gate early. show receives nullptr when the scene cannot be created.
void ParentalScene::openWhenLoaded(std::function<void(engine::Scene*)> show) {
    // A sheet that failed to load was logged; the gate is built all the same, as before.
    auto waiting = std::make_shared<int>(2);
    auto arrived = [waiting, show = std::move(show)](bool) {
        if (--*waiting == 0 && show)
            show(createScene());
    };
    auto* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFileAsync(BasicPopup::kSheet, arrived);
    frames->addSpriteFramesWithFileAsync(kSheet, arrived);
}

void ParentalScene::releaseSheets() {
    auto* frames = engine::SpriteFrameCache::getInstance();
    frames->removeSpriteFramesFromFile(kSheet);
    frames->removeSpriteFramesFromFile(BasicPopup::kSheet);
}

ParentalScene* ParentalScene::create() {
    auto* scene = new ParentalScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

// The key listener's callback holds a plain pointer to this scene, so it must not stay registered
// after the scene is gone.
ParentalScene::~ParentalScene() {
    if (_keyboardListener && engine::Director::ifRunning())
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(
            _keyboardListener);
}

void ParentalScene::playEffect(const std::string& file) {
    if (Utility::getSoundEnable())
        engine::AudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

// Returns false when the layout, the answer box or one of the ten digit keys is missing; create
// then deletes the scene and returns nullptr. A missing backdrop is tolerated.
bool ParentalScene::init() {
    if (!engine::Scene::init())
        return false;
    engine::Director* director = engine::Director::getInstance();
    _visibleSize = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    _entry.str("");
    _busy = false;
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    // After openWhenLoaded the sheet is normally in memory already; a scene made directly through
    // create loads it here, on this thread.
    if (!frames->isSpriteFramesWithFileLoaded(kSheet) &&
        engine::FileUtils::getInstance()->isFileExist(kSheet))
        frames->addSpriteFramesWithFile(kSheet);

    // The same backdrop as the other screens, under everything else.
    _background = Assets::spriteCre(
        kBackground,
        engine::Vec2(origin.x + _visibleSize.width / 2, origin.y + _visibleSize.height / 2), 0,
        this);
    if (_background) {
        _background->setLocalZOrder(-1);
        ScreenFit::coverFrame(_background);
    }

    engine::Node* root = Assets::Loadcsb(this, "ParentalAccess.csb");
    if (!root) {
        engine::logError("ParentalScene: ParentalAccess.csb could not be loaded");
        return false;
    }
    root->setTag(kRootTag);
    SceneTextLocalizer::localize(root);
    engine::Node* center = root->getChildByName("CenterContainer");
    engine::Node* panel = center ? center->getChildByName("PopupBG2") : nullptr;
    engine::Node* keys = panel ? panel->getChildByName("NumNode") : nullptr;
    engine::Node* box = panel ? panel->getChildByName("Box_4") : nullptr;
    if (!keys || !box) {
        engine::logError(
            "ParentalScene: ParentalAccess.csb lacks CenterContainer/PopupBG2 with NumNode and "
            "Box_4");
        return false;
    }
    center->setPosition(
        engine::Vec2(origin.x + _visibleSize.width / 2, origin.y + _visibleSize.height / 2));
    const engine::Size centerSize = center->getContentSize();
    // Each axis is scaled on its own to fill the visible size: a 1024 x 768 container on a 1280 x
    // 720 screen gets 1.25 and 0.9375. An empty size is skipped, as it would divide by zero.
    if (centerSize.width > 0 && centerSize.height > 0)
        center->setScale(_visibleSize.width / centerSize.width,
                         _visibleSize.height / centerSize.height);

    _answerBox = box;
    // The resting place to which showWrongAnswer returns the box before each shake.
    _answerBoxHome = box->getPosition();
    _keypad = keys;
    const engine::Size boxSize = box->getContentSize();
    _answerLabel =
        Assets::labelBMCre(kFont, kEmptyAnswer, kFontSize,
                           engine::Vec2(boxSize.width / 2, boxSize.height / 2), kLabelTag, box);

    auto onMenu = [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
        menuCloseCallback1(sender, type);
    };
    // Both looks are frames of the HUD sheet that start-up loads, as on the level selection.
    _backButton =
        Assets::buttonCreate("Back.png", "Back_hover.png",
                             engine::Vec2(0.065f * _visibleSize.width, 0.9f * _visibleSize.height),
                             kBackTag, onMenu, this);

    for (int digit = 0; digit <= 9; ++digit) {
        auto* key = dynamic_cast<engine::ui::Button*>(keys->getChildByName(std::to_string(digit)));
        if (!key) {
            engine::logError("ParentalScene: ParentalAccess.csb has no key \"%d\"", digit);
            return false;
        }
        // The tag is the digit that keypadCallback appends to the entry. The keys are found by
        // their names "0" to "9" in the layout.
        key->setTag(digit);
        key->addTouchEventListener(
            [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
                keypadCallback(sender, type);
            });
        const engine::Size keySize = key->getContentSize();
        Assets::labelBMCre(kFont, std::to_string(digit), kFontSize,
                           engine::Vec2(keySize.width / 2, keySize.height / 2), kLabelTag, key);
    }

    drawNewQuestion();

    engine::Layer* popupLayer = engine::Layer::create();
    popupLayer->setName(Utility::popupLayerName);
    // Above every question, also those drawn after a wrong answer (added later).
    addChild(popupLayer, kPopupLayerZOrder);

    _keyboardListener = engine::EventListenerKeyboard::create();
    _keyboardListener->onKeyReleased = [this](engine::EventKeyboard::KeyCode key,
                                              engine::Event* event) { onKeyReleased(key, event); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_keyboardListener, this);

    // A gate left while locked is still locked when it is opened again.
    if (GateLockout::shared().isLocked(now()))
        showLocked(true);
    // The end of a lock is noticed by polling: updateLock compares the clock with the lockout and
    // redraws when the state has changed.
    schedule([this](float dt) { updateLock(dt); }, kLockCheckSeconds, kLockKey);
    return true;
}

// The lockout, the quiet time before an answer and the question's start are measured on this one
// clock, so their values can be compared.
double ParentalScene::now() {
    return engine::Director::getInstance()->getScheduler()->getElapsedTime();
}

bool ParentalScene::isKeypadLocked() const {
    return GateLockout::shared().isLocked(now());
}

// Question and lock picture share one tag, so removing by tag clears whichever is up. The new
// start time makes the quiet period before the first digit begin again.
void ParentalScene::drawNewQuestion() {
    removeChildByTag(kQuestionLayerTag);
    engine::Layer* question = engine::Layer::create();
    addChild(question, 0, kQuestionLayerTag);
    createParentAuth(question);
    _questionShownAt = now();
}

// Switches the whole look between locked and open. Opening empties the entry but draws no
// question; updateLock does that right after.
void ParentalScene::showLocked(bool locked) {
    _showingLock = locked;
    if (_keypad)
        for (engine::Node* key : _keypad->getChildren())
            key->setColor(locked ? kLockedKeyColor : engine::Color3B::WHITE);
    if (!_answerLabel)
        return;
    _answerLabel->setColor(engine::Color3B::WHITE);
    if (locked) {
        // No question to answer while locked: a lock stands where it was, and the box shows
        // the seconds left.
        removeChildByTag(kQuestionLayerTag);
        engine::Layer* layer = engine::Layer::create();
        addChild(layer, 0, kQuestionLayerTag);
        if (engine::Sprite* lock = Assets::spriteCreate(
                "Lock.png", engine::Vec2(0.45f * _visibleSize.width, 0.7f * _visibleSize.height), 0,
                layer))
            lock->setScale(0.6f);
        _answerLabel->setString(std::to_string(GateLockout::shared().secondsLeft(now())));
    } else {
        clearEntry();
    }
}

// Brings the screen in line with the lockout: newly locked shows the lock, still locked refreshes
// the seconds, newly open restores the keypad and draws a question. keypadCallback also calls it
// directly, so a lock appears at once and not at the next check.
void ParentalScene::updateLock(float) {
    if (_passed)
        return;
    const bool locked = isKeypadLocked();
    // A wrong answer's own moment (red entry, shake) runs its course first.
    if (_showingWrong && locked)
        return;
    if (locked) {
        if (!_showingLock)
            showLocked(true);
        else if (_answerLabel)
            _answerLabel->setString(std::to_string(GateLockout::shared().secondsLeft(now())));
    } else if (_showingLock) {
        showLocked(false);
        drawNewQuestion();
    }
}

// Draws two factors from 1 to 9 until their product reaches kSmallestAnswer. That limit must not
// exceed 81, the largest product, or the loop would not end. With 7 and 8 the label reads "7 x 8
// =", the answer is 56 and its length 2.
void ParentalScene::createParentAuth(engine::Node* layer) {
    int a = 0;
    int b = 0;
    do {
        a = engine::RandomHelper::randomInt(1, 9);
        b = engine::RandomHelper::randomInt(1, 9);
    } while (a * b < kSmallestAnswer);
    const std::string text = std::to_string(a) + " x " + std::to_string(b) + " =";
    engine::Label* label = Assets::labelBMCre(
        kFont, text, kFontSize,
        engine::Vec2(0.41f * _visibleSize.width, 0.7f * _visibleSize.height), kLabelTag, layer);
    if (label)
        label->setAnchorPoint(engine::Vec2(0, 0.5f));
    _answer = a * b;
    _answerLength = static_cast<int>(std::to_string(_answer).size());
}

void ParentalScene::clearEntry() {
    // str("") empties the text, and clear() resets the stream's state flags, which str leaves
    // alone.
    _entry.str("");
    _entry.clear();
    // An empty box shows "?" again, as at the start, so the adult sees where the answer goes.
    if (_answerLabel) {
        _answerLabel->setString(kEmptyAnswer);
        _answerLabel->setColor(engine::Color3B::WHITE);
    }
}

// Handles a finished tap on a digit key. A locked keypad is dealt with first, then taps that come
// without a pause before them, and what is left is typed and compared. For the answer 56, a 5 is
// accepted and waits for more, a following 6 passes the gate, and a 4 as the first digit is wrong
// at once.
void ParentalScene::keypadCallback(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    if (type != engine::ui::Widget::TouchEventType::ENDED || _busy)
        return;
    auto* key = dynamic_cast<engine::Node*>(sender);
    if (!key || _passed)
        return;
    GateLockout& lockout = GateLockout::shared();
    if (lockout.isLocked(now())) {
        // Tapping the locked keypad only makes the wait start again.
        lockout.onTapWhileLocked(now());
        updateLock(0);
        return;
    }
    // The pause is asked for before the first digit only; once something has been typed, the next
    // digit may follow quickly.
    if (_entry.str().empty() && !_touchAfterQuiet) {
        // Drumming on the keys: nothing is typed, and enough of it counts as a wrong answer.
        if (++_drummedTaps >= kDrummedTapsPerWrongAnswer) {
            // The count starts over, so the next penalty takes another full
            // kDrummedTapsPerWrongAnswer of such taps.
            _drummedTaps = 0;
            lockout.onWrongAnswer(now());
            updateLock(0);
        }
        return;
    }
    playEffect("Sounds/button_1.mp3");
    // A tap on a full box empties it and is not typed itself.
    if (_entry.str().size() >= 3) {
        clearEntry();
        return;
    }
    _busy = true;
    _entry << key->getTag();
    const std::string entry = _entry.str();
    if (_answerLabel)
        _answerLabel->setString(entry);

    const std::string answer = std::to_string(_answer);
    if (entry.size() == answer.size()) {
        if (entry == answer && !_passed) {
            // Set before anything else happens, as later key taps, the lock check and the delayed
            // question step test it and leave the passed gate alone.
            _passed = true;
            lockout.onRightAnswer();
            playEffect("Sounds/Popup_1.mp3");
            // The question has been answered: it must not print over the panel's title.
            removeChildByTag(kQuestionLayerTag);
            if (_passedAction) {
                // Moved into a local and cleared before the call, so the action runs once and does
                // not depend on the member while it runs.
                std::function<void()> action = std::move(_passedAction);
                _passedAction = nullptr;
                action();
                _leaving = true;
                goToMainMenu();
            } else {
                showParentsPanel();
            }
        } else {
            wrongAnswer();
        }
        _busy = false;
    } else if (entry.size() < answer.size()) {
        // Comparing with the first digit is enough: the answer has at most two digits, so a
        // shorter entry is one digit long.
        if (entry == answer.substr(0, 1))
            _busy = false;
        else if (!_passed)
            wrongAnswer();  // busy until the next question is up
    }
}

// The lockout hears of the mistake first and may lock at once. _showingWrong keeps updateLock from
// covering the red digits with the lock until the delayed step clears it.
void ParentalScene::wrongAnswer() {
    playEffect("Sounds/wrong.wav");
    GateLockout::shared().onWrongAnswer(now());
    _showingWrong = true;
    showWrongAnswer();
    removeAndCreateLAyer();
}

void ParentalScene::showWrongAnswer() {
    // The typed digits turn red and the box shakes until the next question comes.
    if (_answerLabel)
        _answerLabel->setColor(kWrongColor);
    if (!_answerBox)
        return;
    // A shake cut short must not leave the box off its place.
    _answerBox->stopActionByTag(kShakeActionTag);
    _answerBox->setPosition(_answerBoxHome);
    // The four moves add up to zero, so the box ends where it began. At a width of 200 the step is
    // 4 and the box goes to -4, +4, -4 and back to 0 in 0.3 seconds.
    const float step = 0.02f * _answerBox->getContentSize().width;
    engine::Action* shake =
        engine::Sequence::create(engine::MoveBy::create(0.05f, engine::Vec2(-step, 0)),
                                 engine::MoveBy::create(0.1f, engine::Vec2(2 * step, 0)),
                                 engine::MoveBy::create(0.1f, engine::Vec2(-2 * step, 0)),
                                 engine::MoveBy::create(0.05f, engine::Vec2(step, 0)));
    shake->setTag(kShakeActionTag);
    _answerBox->runAction(shake);
}

// After kWrongAnswerDelay it frees the keypad, empties the entry and takes the old question down.
// What follows depends on the lockout at that moment: a lock if the mistake brought one, otherwise
// a new question.
void ParentalScene::removeAndCreateLAyer() {
    scheduleOnce(
        [this](float) {
            _busy = false;
            _showingWrong = false;
            clearEntry();
            removeChildByTag(kQuestionLayerTag);
            if (_passed)
                return;
            if (isKeypadLocked()) {
                showLocked(true);
                return;
            }
            drawNewQuestion();
        },
        kWrongAnswerDelay, kReplaceQuestionKey);
}

// The panel's buttons get their meaning here: each one found receives a tag and the shared handler
// menuCloseCallback1, which acts on that tag. A button missing from the layout is logged and
// skipped, and the others still work.
void ParentalScene::showParentsPanel() {
    ParentsPanelPopup* panel = ParentsPanelPopup::create();
    if (!panel)
        return;
    auto onMenu = [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
        menuCloseCallback1(sender, type);
    };
    const std::pair<const char*, int> buttons[] = {{"likeBtn", kLikeTag},
                                                   {"shareBtn", kShareTag},
                                                   {"moreBtn", kMoreTag},
                                                   {"btn_Close", kCloseTag}};
    for (const auto& [name, tag] : buttons) {
        engine::ui::Widget* button = panel->findButton(name);
        if (!button) {
            engine::logWarning("ParentalScene: the parents' panel has no \"%s\"", name);
            continue;
        }
        button->setTag(tag);
        button->addTouchEventListener(onMenu);
    }
    panel->onBack = [this] { goToMainMenu(); };
    panel->setTouchGuard(kPanelGuardSeconds);
    _panel = panel;
    engine::Node* layer = getChildByName(Utility::popupLayerName);
    // Without a popup layer the panel is shown on the scene itself.
    panel->showPopup(layer ? layer : this);
}

// An empty address counts as a failed open, so openStorePage answers it with the notice.
bool ParentalScene::openURL(const std::string& url) {
    if (url.empty())
        return false;
    return engine::Application::openURL(url);
}

void ParentalScene::openStorePage(const std::string& url) {
    const std::string notice = LocalizationHandler::textOr("StorePageUnavailable",
                                                           "The store page cannot be opened here.");
    // Read before opening, so a failure counted during the call itself is noticed too. If the
    // count is 2 here and 3 after kOpenCheckSeconds, the notice appears.
    const uint64_t failedBefore = failedOpenCount ? failedOpenCount() : 0;
    if (!openURL(url)) {
        showNotice(notice);
        return;
    }
    // The opener may still fail once started (no program for the address): look again a
    // moment later. A newer press replaces the look.
    if (!failedOpenCount)
        return;
    scheduleOnce(
        [this, failedBefore, notice](float) {
            if (failedOpenCount && failedOpenCount() > failedBefore)
                showNotice(notice);
        },
        kOpenCheckSeconds, kOpenCheckKey);
}

void ParentalScene::showNotice(const std::string& text) {
    // A notice still on screen goes first, so two texts do not lie over each other.
    if (_notice)
        _notice->removeFromParent();
    _notice = Assets::labelBMCre(
        kFont, text, kFontSize,
        engine::Vec2(0.5f * _visibleSize.width, 0.12f * _visibleSize.height), kNoticeTag, nullptr);
    if (!_notice)
        return;
    _notice->setAlignment(engine::TextHAlignment::CENTER);
    // A long translation wraps inside the screen rather than running off it.
    _notice->setMaxLineWidth(0.9f * _visibleSize.width);
    addChild(_notice, kNoticeZOrder);
    // The label to which this sequence belongs. The pointer is cleared before RemoveSelf takes the
    // label away, and only if _notice still means this label, so a newer notice keeps its pointer.
    engine::Label* notice = _notice;
    _notice->runAction(engine::Sequence::create(engine::DelayTime::create(kNoticeSeconds),
                                                engine::CallFunc::create([this, notice] {
                                                    if (_notice == notice)
                                                        _notice = nullptr;
                                                }),
                                                engine::RemoveSelf::create()));
}

// The common way out for Back, the panel's close button and a passed action. When no menu can be
// made, the gate stays on screen.
void ParentalScene::goToMainMenu() {
    engine::Scene* menu = mainMenuFactory ? mainMenuFactory() : MainMenuScene::createScene();
    if (!menu) {
        engine::logError("ParentalScene: no main menu scene to return to");
        return;
    }
    ViewManager::showScene(menu);
}

// Shared by the Back button and the panel's buttons, which it tells apart by tag. _leaving stops a
// second tap from building another menu while the scene is being replaced.
void ParentalScene::menuCloseCallback1(engine::Ref* sender,
                                       engine::ui::Widget::TouchEventType type) {
    if (type != engine::ui::Widget::TouchEventType::ENDED || _leaving)
        return;
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (!node)
        return;
    // Back always answers, also while a wrong answer is shown or the keypad is locked.
    if (node->getTag() == kBackTag) {
        _leaving = true;
        playEffect("Sounds/button_1.mp3");
        goToMainMenu();
        return;
    }
    if (_busy)
        return;
    // Held while the chosen action runs, so a tap arriving in the middle of it is dropped; each
    // case gives it back.
    _busy = true;
    switch (node->getTag()) {
        case kLikeTag:
            openStorePage(Utility::storeUrl);
            _busy = false;
            break;
        case kShareTag: {
            engine::ValueMap parameters;
            parameters[BridgeContract::kShareKey] = engine::Value(kShareText);
            // Sharing goes out through the native bridge with the fixed text as its one parameter;
            // no answer is waited for here.
            NativeBridge::sendMessage(BridgeContract::kShare, engine::Value(std::move(parameters)),
                                      BridgeContract::kAdsGroup);
            _busy = false;
            break;
        }
        case kMoreTag:
            openStorePage(Utility::otherGameUrl);
            _busy = false;
            break;
        case kCloseTag:
            _leaving = true;
            goToMainMenu();
            _busy = false;
            break;
        default:
            _busy = false;
            break;
    }
}

void ParentalScene::onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event*) {
    if (key == engine::EventKeyboard::KeyCode::KEY_BACK)
        goToMainMenu();
}

void ParentalScene::onEnter() {
    engine::Scene::onEnter();
    _touchWatcher = engine::EventListenerTouchOneByOne::create();
    _touchWatcher->onTouchBegan = [this](engine::Touch*, engine::Event*) {
        const double at = now();
        // Measures the pause since the later of the previous touch and the question's appearance.
        // With the question up at 10.0, a touch at 10.4 and this one at 11.0, the pause is 0.6
        // seconds, which is compared with kQuietBeforeAnswer. Touches anywhere count, not just
        // those on keys.
        _touchAfterQuiet = at - std::max(_lastTouch, _questionShownAt) >= kQuietBeforeAnswer;
        _lastTouch = at;
        // The touch is not claimed, so it goes on to the keys and buttons.
        return false;
    };
    // The negative priority puts the watcher ahead of the buttons, which could otherwise take the
    // touch before it is timed.
    getEventDispatcher()->addEventListenerWithFixedPriority(_touchWatcher, -1);
    AdsHandler::getInstance()->hideBannerAd(false);
    PlacementHandler::showPlacementAt(
        "OnLoad", getChildByName(Utility::popupLayerName),
        [] { /* onPlacementEnd: nothing to do, and the chain may outlive the scene */ });
}

void ParentalScene::onExit() {
    engine::Scene::onExit();
    if (_touchWatcher) {
        // A fixed-priority listener is not tied to a node, so it has to be removed by hand; its
        // callback uses this scene.
        getEventDispatcher()->removeEventListener(_touchWatcher);
        _touchWatcher = nullptr;
    }
    if (!Utility::isReviewPopupShown) {
        // Set before the call, so leaving a gate again does not ask for the review while the flag
        // stays true.
        Utility::isReviewPopupShown = true;
        ViewManager::writeReview();
    }
    removeAllChildren();
    // The textures go with the scene's last sprites (the director drops unused textures).
    releaseSheets();
    // These pointers own nothing, and their nodes went with the children above. The scene is
    // filled in init, so a gate that has been left must be created anew.
    _answerLabel = nullptr;
    _answerBox = nullptr;
    _keypad = nullptr;
    _background = nullptr;
    _backButton = nullptr;
    _notice = nullptr;
    _panel = nullptr;
}
