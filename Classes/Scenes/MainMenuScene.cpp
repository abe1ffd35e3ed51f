/*
 * Builds and runs the hub screen: a scrolling strip with a button per catalogue world, a pulsing
 * lock button and, when promotion is on, a row of other apps. init creates the nodes and keeps
 * plain pointers to them; onExit removes the nodes and clears the pointers, so a menu that has
 * been left has nothing to show on a second entry, and createScene or showAfter makes a new one. A
 * world tap stores the world and moves on to the level selection, while the lock and the app
 * buttons go through the parents' gate. Both tap handlers share m_busy, so one accepted tap shuts
 * out the next.
 */
#include "Scenes/MainMenuScene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/Assets.h"
#include "Common/BridgeContract.h"
#include "Common/CommonUtility.h"
#include "Common/EffectPlayer.h"
#include "Common/NativeBridge.h"
#include "Common/ScreenFit.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/Localization/SceneTextLocalizer.h"
#include "CommonModule/Popups/PopupFactory.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelHandler.h"
#include "Scenes/LevelSectionScene.h"
#include "Scenes/ParentalScene.h"
#include "Scenes/SceneServices.h"
#include "Scenes/ViewManager.h"
#include "engine/base/Log.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/view/Application.h"
#include "engine/view/GLView.h"

namespace {

// The hook lives in a function-local static that is constructed at the first call, so
// setEnteredHook works at whatever point of start-up it is called. There is one slot: a second
// hook replaces the first, and an empty function switches it off, because onEnter tests it before
// calling.
std::function<void(MainMenuScene*)>& enteredHook() {
    static std::function<void(MainMenuScene*)> hook;
    return hook;
}

// The store-update popup, on the menu's popup layer; its positive button opens the store page.
// False when no main menu is on screen to show it.
bool showStoreUpdatePopup() {
    if (!ViewManager::isMainMenuSceneLoaded()) {
        return false;
    }
    if (auto* popup = PopupFactory::createVersionUpdatePopup(ViewManager::getPopupLayer())) {
        // Captures nothing, so the press does not depend on the menu still existing, and the
        // address is read at the moment of the press.
        popup->m_callback = [](NormalPopup::PressedButtonType pressed) {
            if (pressed == NormalPopup::POSITIVE) {
                engine::Application::openURL(Utility::storeUrl);
            }
        };
    }
    return true;
}

}  // namespace

// These strings are file names: name + ".plist" is a world's sheet and name + ".csb" its layout. A
// spelling changed here, odd or not, needs the files renamed with it. The position in the list has
// to match the button's tag, which is the world's place in the catalogue.
const char* const MainMenuScene::kWorldNames[kWorldArtworkCount] = {
    "Animals", "Food", "Bathroom", "Kitchen", "Furniture", "Vehicles", "Tools", "Christamas"};

// Queues the sheets from the highest world down, the reverse of the order in which
// showWorldArtNearTheView walks the buttons, so that the worker and a menu being built start from
// opposite ends of the same list.
void MainMenuScene::prefetchWorldArt() {
    auto* frames = engine::SpriteFrameCache::getInstance();
    const std::vector<int> near = worldsNearTheCurrentOne();
    for (auto world = near.rbegin(); world != near.rend(); ++world)
        frames->prefetchSheetImage(std::string(kWorldNames[*world]) + ".plist");
}

std::vector<int> MainMenuScene::worldsNearTheCurrentOne() {
    // Three buttons show at 16:9 around the current one; one more each side is what a first
    // small drag uncovers.
    constexpr int kReach = 2;
    // The current world counts from 1, positions count from 0. World 1 gives 0, 1, 2; world 5
    // gives 2 to 6; world 8 gives 5, 6, 7. For world 11 and beyond the loop starts past the last
    // drawn world and the list stays empty.
    const int current = std::max(0, LevelHandler::getInstance()->getCurrentWorld() - 1);
    std::vector<int> near;
    for (int world = std::max(0, current - kReach);
         world <= std::min(kWorldArtworkCount - 1, current + kReach); ++world)
        near.push_back(world);
    return near;
}

void MainMenuScene::showWorldArtNearTheView() {
    if (!m_scrollView)
        return;
    // The inner container moves left as the strip scrolls, so its negated x is the left edge of
    // the visible part in button coordinates. At x = -300 with a view 800 wide, 300 to 1100 is
    // visible; a button 200 wide then gets its artwork if it ends at 100 or later and starts at
    // 1300 or earlier.
    const float left = -m_scrollView->getInnerContainerPosition().x;
    const float right = left + m_scrollView->getContentSize().width;
    auto* frames = engine::SpriteFrameCache::getInstance();
    for (engine::ui::Button* button : m_worldButtons) {
        const int world = button->getTag();
        // The tag is the catalogue position. Tags beyond the flag list belong to worlds without
        // artwork, so this range test also keeps kWorldNames from being read past its end.
        if (world < 0 || world >= static_cast<int>(m_worldArtAsked.size()) ||
            m_worldArtAsked[static_cast<std::size_t>(world)])
            continue;
        const engine::Rect box = button->getBoundingBox();
        const float reach = box.size.width;
        if (box.getMaxX() < left - reach || box.getMinX() > right + reach)
            continue;
        // Set before the request goes out: scroll events come in while the sheet is still
        // decoding, and without the flag they would ask for the same artwork again and stack it on
        // the button.
        m_worldArtAsked[static_cast<std::size_t>(world)] = true;
        const std::string name = kWorldNames[world];
        // The reference keeps the button alive until the sheet arrives, even if the menu is gone
        // by then; its missing parent then tells the callback not to build anything.
        engine::RefPtr<engine::ui::Button> held(button);
        frames->addSpriteFramesWithFileAsync(name + ".plist", [held, name](bool) {
            auto* cache = engine::SpriteFrameCache::getInstance();
            // A menu left meanwhile has taken its buttons down: the sheet goes unused.
            if (held->getParent()) {
                if (engine::Node* artwork = Assets::Loadcsbwitaction(held.get(), name + ".csb")) {
                    const engine::Size size = held->getContentSize();
                    artwork->setPosition(size.width / 2, size.height / 2);
                    SceneTextLocalizer::localize(artwork);
                }
            }
            // The frames serve just to build the layout above, so they leave the cache here
            // whether or not the artwork was built.
            cache->removeSpriteFramesFromFile(name + ".plist");
        });
    }
}

void MainMenuScene::showAfter(engine::Scene* from) {
    std::vector<std::string> sheets;
    for (int world : worldsNearTheCurrentOne())
        sheets.push_back(std::string(kWorldNames[world]) + ".plist");
    // Passes the factory, not a finished menu, so that construction waits for the art. The new
    // menu then asks for the same world sheets through showWorldArtNearTheView, which is what
    // hangs the artwork on the buttons.
    ViewManager::showOnceLoaded(from, {kBackgroundImage, kLogoImage}, sheets, &createScene);
}

engine::Scene* MainMenuScene::createScene() {
    auto* scene = new MainMenuScene();
    // A scene whose init fails has not been given to autorelease yet, so it is deleted here and
    // the caller has to expect nullptr.
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

// Finds the scroll position that centres a button. With a view 800 wide and 1800 of content the
// range is 1000, so a button at x = 900 gives (900 - 400) * 100 / 1000 = 50. A button at 300 would
// give -10 and is held at 0. Content no wider than the view cannot scroll, and the early return
// also avoids dividing by zero.
float MainMenuScene::scrollPercentFor(float buttonX, float viewWidth, float innerWidth) {
    const float range = innerWidth - viewWidth;
    if (range <= 0)
        return 0;
    return std::clamp((buttonX - viewWidth / 2) * 100 / range, 0.0f, 100.0f);
}

bool MainMenuScene::init() {
    if (!engine::Scene::init())
        return false;
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;
    m_busy = false;
    m_keyReleases = 0;

    // The server may have changed its tables since launch: every build of the menu asks for
    // the table sizes again, with the other start-up calls. The sizes in use stay until the
    // new ones are applied, so nothing read meanwhile finds empty tables.
    ViewManager::initmethods();
    if (Utility::m_isfirstload) {
        // Cleared before the check starts, so menus built later in the run skip it while the flag
        // stays false.
        Utility::m_isfirstload = false;
        ViewManager::updateStoreChecker();
    }
    LevelHandler::getInstance()->setCurrentLevel(0);

    if (engine::Node* root = Assets::Loadcsbwitaction(this, "MainScene.csb")) {
        SceneTextLocalizer::localize(root);  // the logo's words
        if (engine::Node* container = root->getChildByName("containerNode")) {
            container->setPosition(w / 2, h / 2);
            // Covers the window evenly; stretched to the visible size it would distort.
            ScreenFit::coverFrame(container->getChildByName("Main_Menu_BG_1"));
            m_scrollView = container->getChildByName<engine::ui::ScrollView*>("ScrollView_1");
        }
    }
    // A layout without the scroll view is logged but does not fail init: the menu still opens with
    // its lock button, and showWorldArtNearTheView returns early on the null pointer.
    if (m_scrollView) {
        m_scrollView->setScrollBarEnabled(false);
        buildWorldButtons();
    } else {
        engine::logError("MainMenuScene: MainScene.csb lacks containerNode/ScrollView_1");
    }

    m_lockButton = Assets::buttonCreate(
        "Lock.png", "Lock.png", engine::Vec2(0.065f * w, 0.9f * h), kLockButtonTag,
        [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
            menuCallback(sender, type);
        },
        this);
    if (m_lockButton) {
        m_lockButton->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::ScaleTo::create(0.5f, 1.1f), engine::ScaleTo::create(0.5f, 1.0f))));
    }

    engine::Layer* popupLayer = engine::Layer::create();
    popupLayer->setName(Utility::popupLayerName);
    addChild(popupLayer);

    if (SceneServices::isPromotionOn())
        buildPromotionRow();

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::EventKeyboard::KeyCode code, engine::Event* event) {
        onKeyReleased(code, event);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    return true;
}

// Without a catalogue the list stays empty and the strip has no buttons. The order below matters:
// the buttons set the content width, the width sets the scroll percentage, and the jump has to be
// done before the artwork near the view is chosen.
void MainMenuScene::buildWorldButtons() {
    LevelHandler* levels = LevelHandler::getInstance();
    LevelDownloaderHandler::Records worlds;
    if (LevelDownloaderHandler* catalogue = levels->getWorldCatalogue())
        worlds = catalogue->getLevelModels();

    const float gap = std::trunc(0.1f * m_visibleSize.height);
    float x = 0.01f * m_visibleSize.width;
    float y = 0;
    m_worldArtAsked.assign(kWorldArtworkCount, false);  // artwork comes near the view
    for (int i = 0; i < static_cast<int>(worlds.size()); ++i) {
        engine::ui::Button* button = Assets::buttonCre(
            "menu_holder_trans_btn.png", "menu_holder_trans_btn.png", engine::Vec2::ZERO, i,
            [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
                worldBtnClickCallback(sender, type);
            },
            m_scrollView);
        if (!button)
            continue;
        m_worldButtons.push_back(button);
        const engine::Size size = button->getContentSize();
        if (i >= kWorldArtworkCount) {
            // No artwork exists for this world: an empty grey holder that cannot be chosen.
            engine::logError("MainMenuScene: world %d has no artwork (only %d worlds are drawn)",
                             i + 1, kWorldArtworkCount);
            button->setColor(engine::Color3B::GRAY);
            button->setEnabled(false);
        }
        // The first button moves back by one gap, the others forward. At 960 x 640 the gap is 64
        // and x starts at 9.6, so buttons 200 wide land at 145.6, 409.6, 673.6 and so on.
        x = x + size.width + (i == 0 ? -gap : gap);
        y = size.height / 2;
        button->setPosition(x, y);
    }
    m_scrollView->setBounceEnabled(true);
    // After the loop x is the last button's position; the extra 14 percent leaves room to its
    // right.
    m_scrollView->setInnerContainerSize(engine::Size(1.14f * x, y));

    // With no buttons the clamp below would get an upper bound of -1, under its lower bound of 0,
    // which std::clamp does not allow.
    if (m_worldButtons.empty())
        return;
    // A current world beyond the strip shows its last button.
    const int wanted = levels->getCurrentWorld() - 1;
    const int index = std::clamp(wanted, 0, static_cast<int>(m_worldButtons.size()) - 1);
    m_scrollPercent = scrollPercentFor(
        m_worldButtons[static_cast<std::size_t>(index)]->getPositionX(),
        m_scrollView->getContentSize().width, m_scrollView->getInnerContainerSize().width);
    m_scrollView->jumpToPercentHorizontal(m_scrollPercent);
    showWorldArtNearTheView();
    m_scrollView->addEventListener(
        [this](engine::Ref*, engine::ui::ScrollView::EventType) { showWorldArtNearTheView(); });
}

// Lays the apps out in equal slots by list position. An app that is switched off or has no usable
// sheet leaves its slot empty and its entry nullptr, so the others keep their places.
void MainMenuScene::buildPromotionRow() {
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;
    engine::LayerColor* row = engine::LayerColor::create(engine::Color4B(0, 0, 0, 0));
    // The row itself is a see-through black: neither its zero opacity nor its black may pass
    // down to the icons.
    row->setCascadeOpacityEnabled(false);
    row->setCascadeColorEnabled(false);
    row->setPosition(0, 0.05f * h);
    addChild(row);
    const std::vector<SceneServices::PromotedApp> apps = SceneServices::promotedApps();
    if (apps.empty())
        return;
    // For a width of 960 and three apps a slot is 320 wide, and the centres fall at 160, 480 and
    // 800.
    const float slot = w / static_cast<float>(apps.size());
    auto* frames = engine::SpriteFrameCache::getInstance();
    auto* files = engine::FileUtils::getInstance();
    m_promotionButtons.assign(apps.size(), nullptr);
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const SceneServices::PromotedApp& app = apps[i];
        if (!app.enabled)
            continue;
        const std::string folder = SceneServices::promotionFolder(app.index);
        const std::string sheet = folder + "UI-1.plist";
        if (!files->isFileExist(sheet) || !frames->addSpriteFramesWithFile(sheet))
            continue;
        const engine::Vec2 position(slot / 2 + slot * static_cast<float>(i), kPromotionRowY * h);
        engine::Node* layout = Assets::Loadcsbwitaction(row, folder + "Promotional.csb");
        SceneTextLocalizer::localize(layout);  // the app's short name
        engine::ui::Button* button = Assets::buttonCre(
            "MoreBtnOuterTrans.png", "MoreBtnOuterTrans.png", position, kPromotionTag,
            [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
                menuCallback(sender, type);
            },
            row);
        if (button) {
            button->setScale(0.4f);
            // The button is invisible and just takes the touch; the picture comes from the layout
            // placed at the same position.
            button->setOpacity(0);
            if (app.installed) {
                // The name carries what menuCallback needs later: the package to launch for an
                // installed app, otherwise the store link. The tag tells it which of the two it
                // is.
                button->setName(app.packageName);
                button->setTag(kInstalledPromotionTag);
            } else {
                button->setName(app.storeLink);
            }
            m_promotionButtons[i] = button;
        }
        if (layout) {
            layout->setPosition(position);
            layout->setScale(0.35f);
        }
        // Dropped at the end of the app's turn, before the next app's sheet is loaded.
        frames->removeSpriteFramesFromFile(sheet);
    }
}

void MainMenuScene::worldBtnClickCallback(engine::Ref* sender,
                                          engine::ui::Widget::TouchEventType type) {
    if (type != engine::ui::Widget::TouchEventType::ENDED || m_busy)
        return;
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button)
        return;
    m_busy = true;
    EffectPlayer::play("button_1.mp3");
    // The tag is a position counted from 0, whereas the readers in this class subtract 1 from
    // getCurrentWorld to get such a position.
    LevelHandler::getInstance()->setCurrentWorld(button->getTag());
    LevelSectionScene::showAfter(this);
}

// Serves the lock and the app buttons. The lock matches no case, so passedAction stays empty and
// the gate shows the parents' panel after a right answer; an app button hands its action to the
// gate, which runs it instead.
void MainMenuScene::menuCallback(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    if (type != engine::ui::Widget::TouchEventType::ENDED || m_busy)
        return;
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button)
        return;
    EffectPlayer::play("button_1.mp3");
    // A promoted app leaves the child's part of the game: an adult opens it, behind the gate.
    std::function<void()> passedAction;
    switch (button->getTag()) {
        case kPromotionTag:
            // Without a link there is nothing to open; leaving before m_busy is set keeps the menu
            // usable.
            if (button->getName().empty())
                return;
            passedAction = [url = button->getName()] { engine::Application::openURL(url); };
            break;
        case kInstalledPromotionTag:
            passedAction = [package = button->getName()] {
                engine::ValueMap parameters;
                parameters[BridgeContract::kPackageNameKey] = engine::Value(package);
                NativeBridge::sendMessage(BridgeContract::kLaunchApp,
                                          engine::Value(std::move(parameters)),
                                          BridgeContract::kInstallationGroup);
            };
            break;
        default:
            break;
    }
    // Blocks further taps while the gate loads. The callback captures a counted reference to the
    // menu, so the comparison with the running scene below works on a live object even if the menu
    // has been replaced.
    m_busy = true;
    // The gate's sheet decodes off the main thread; the menu stays until it is in.
    SceneServices::openParentalScene([menu = engine::RefPtr<MainMenuScene>(this),
                                      passedAction = std::move(passedAction)](engine::Scene* gate) {
        engine::Director* director = engine::Director::getInstance();
        if (director->getRunningScene() != menu.get()) {
            // The menu has been left meanwhile: the gate and its sheets go unused.
            ParentalScene::releaseSheets();
            return;
        }
        if (!gate) {
            menu->m_busy = false;  // no parents' area yet: the menu stays usable
            return;
        }
        if (auto* parental = dynamic_cast<ParentalScene*>(gate); parental && passedAction)
            parental->setPassedAction(passedAction);
        ViewManager::showScene(gate);
    });
}

void MainMenuScene::setEnteredHook(std::function<void(MainMenuScene*)> hook) {
    enteredHook() = std::move(hook);
}

void MainMenuScene::onEnter() {
    engine::Scene::onEnter();
    // Registered while the menu is on screen and withdrawn in onExit, because the popup needs the
    // menu's popup layer.
    UpdateVersion::setUpdateAlertPresenter(&showStoreUpdatePopup);
    if (const auto& hook = enteredHook()) {
        hook(this);
    }
    SceneServices::hideBannerAd();
    SceneServices::showPlacement("MainMenu", this);
}

void MainMenuScene::onExit() {
    UpdateVersion::setUpdateAlertPresenter(nullptr);
    // Taking the buttons down also tells artwork requests still under way to build nothing, since
    // they look at the button's parent. The plain pointers own nothing and are cleared with the
    // nodes.
    removeAllChildrenWithCleanup(true);
    m_scrollView = nullptr;
    m_lockButton = nullptr;
    m_worldButtons.clear();
    m_promotionButtons.clear();
    engine::Scene::onExit();
}

void MainMenuScene::onKeyReleased(engine::EventKeyboard::KeyCode code, engine::Event*) {
    // Counts releases of whatever key, not just Back. Back as the first release shows the
    // placement; Back at a count of 2 or more ends the game and returns before another placement
    // is asked for.
    m_keyReleases += 1;
    if (code == engine::EventKeyboard::KeyCode::KEY_BACK && m_keyReleases > 1) {
        SceneServices::reportUserInactive();
        engine::Director::getInstance()->end();
        return;
    }
    SceneServices::showPlacement("MainMenu", this);
}
