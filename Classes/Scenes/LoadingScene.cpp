/*
 * Builds a progress screen from a layout file and moves its bar as percentages are reported.
 * Creation looks up nodes by name, and a missing required one makes it fail with null. A style
 * string on the layout's root picks one of two bars: a piece sliding inside a clipping shape, or a
 * fill with a marker riding along it. Both styles come down to a left edge and a step per percent,
 * which setProgress turns into a position. Once releaseArt has dropped the nodes and their
 * pointers, progress calls and the delayed close button change nothing on screen.
 */
#include "Scenes/LoadingScene.h"

#include <cmath>
#include <memory>

#include "Common/Assets.h"
#include "Common/CommonModuleUtils.h"
#include "Common/ScreenFit.h"
#include "Common/Utility.h"
#include "CommonModule/Localization/LocalizationHandler.h"
#include "engine/base/Log.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scenefile/ComponentExtensionData.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/TextBMFont.h"
#include "engine/view/GLView.h"

namespace {

constexpr float kCloseButtonDelay = 10.0f;
constexpr float kClippingAlphaThreshold = 0.05f;
constexpr int kMarkerZOrder = 1000;
constexpr float kSpinnerInset = 110;  // from the bottom right corner, design units
constexpr float kSpinnerScale = 0.6f;
constexpr float kSpinnerTurnSeconds = 1.2f;

// Accepts a null parent and logs the missing name either way, so callers can look up several nodes
// first and test the results together.
engine::Node* requireChild(engine::Node* parent, const char* name) {
    engine::Node* child = parent ? parent->getChildByName(name) : nullptr;
    if (!child) {
        engine::logError("LoadingScene: %s: node \"%s\" missing under \"%s\"",
                         LoadingScene::kLayoutFile, name,
                         parent ? parent->getName().c_str() : "(none)");
    }
    return child;
}

}  // namespace

LoadingScene* LoadingScene::create(engine::Node* logo, const CloseCallback& closeCallback) {
    auto* scene = new LoadingScene(closeCallback);
    if (scene->initWithLogo(logo)) {
        scene->autorelease();
        return scene;
    }
    // A scene that failed to initialise was never autoreleased, so it is deleted directly.
    delete scene;
    return nullptr;
}

bool LoadingScene::initWithLogo(engine::Node* logo) {
    if (!engine::Scene::init())
        return false;
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 centre = origin + engine::Vec2(visible.width / 2, visible.height / 2);

    engine::Node* root = Assets::Loadcsb(this, kLayoutFile);
    if (!root)
        return false;

    engine::Node* background = requireChild(root, "background");
    engine::Node* centerContainer = requireChild(root, "centerContainer");
    if (!background || !centerContainer)
        return false;
    // Covers the window evenly; stretched to the visible size it would distort.
    ScreenFit::coverFrame(background);
    centerContainer->setPosition(centre);

    engine::Node* loadingNode = requireChild(centerContainer, "loadingNode");
    engine::Node* logoHolder = requireChild(centerContainer, "levelButtonNode");
    if (!loadingNode || !logoHolder)
        return false;
    // The logo is optional; without one the holder stays as the layout has it.
    if (logo)
        logoHolder->addChild(logo);

    // Without a callback the button is neither looked up nor wired. A layout lacking the button
    // still loads, since only the missing node is logged.
    if (m_closeCallback) {
        m_closeButton = dynamic_cast<engine::ui::Button*>(requireChild(root, "btnClose"));
        if (m_closeButton) {
            m_closeButton->setVisible(false);
            m_closeButton->addTouchEventListener(
                [this](engine::Ref* sender, engine::ui::Widget::TouchEventType event) {
                    closeButtonPressed(sender, event);
                });
            // The delay runs on the scene rather than on the button, so it can still fire after
            // the button is gone; showCloseButton therefore checks the pointer.
            runAction(
                engine::Sequence::create(engine::DelayTime::create(kCloseButtonDelay),
                                         engine::CallFunc::create([this] { showCloseButton(); })));
        }
    }

    engine::Node* barBackground = requireChild(loadingNode, "progressBarBg");
    // The cast also yields null when the node exists but is not a bitmap font text, and that fails
    // the initialisation too.
    m_progressText =
        dynamic_cast<engine::ui::TextBMFont*>(requireChild(loadingNode, "txtLoadingProgress"));
    if (!barBackground || !m_progressText)
        return false;
    // The bounding box includes the background's own scale, so this is its width in the
    // coordinates of "loadingNode".
    const float barWidth = barBackground->getBoundingBox().size.width;

    m_statusLabel = Assets::labelBMCre(
        kStatusFont, LocalizationHandler::textOr("Loading", "Loading..."), 20,
        engine::Vec2(visible.width / 2, 0.1f * visible.height), kStatusLabelTag, root);

    // Turns for as long as the scene is shown, also while start-up waits for a slow server and
    // the bar stands still: the child sees that the game is alive.
    if (engine::FileUtils::getInstance()->isFileExist(kSpinnerImage)) {
        m_spinner = Assets::spriteCre(
            kSpinnerImage, engine::Vec2(visible.width - kSpinnerInset, kSpinnerInset), 0, root);
        if (m_spinner) {
            m_spinner->setScale(kSpinnerScale);
            m_spinner->runAction(
                engine::RepeatForever::create(engine::RotateBy::create(kSpinnerTurnSeconds, 360)));
        }
    }

    // The style is part of the layout's data, so a layout must name one of the two known styles or
    // the scene is not created.
    const std::string style = engine::getCustomProperty(root);
    if (style.empty()) {
        engine::logError("LoadingScene: %s: the root has no bar style (userData)", kLayoutFile);
        return false;
    }
    if (CommonModuleUtils::strIcompare(style, "bar_move")) {
        engine::Node* moveBar = requireChild(loadingNode, "progressMoveBar");
        if (!moveBar)
            return false;
        // Holds a reference while the bar has no parent, since removal could otherwise release the
        // last one.
        engine::RefPtr<engine::Node> keep(moveBar);
        moveBar->removeFromParentAndCleanup(false);
        // The background's shape serves as the stencil: the bar shows only where it overlaps that
        // shape.
        engine::ClippingNode* clipper = engine::ClippingNode::create(barBackground);
        if (!clipper)
            return false;
        clipper->setAlphaThreshold(kClippingAlphaThreshold);
        loadingNode->addChild(clipper);
        clipper->addChild(moveBar);
        m_moveBar = moveBar;
        // The bar's place in the layout is its position at 100 percent, and 0 puts it on the
        // background's left edge. With a background 400 wide centred at x 300 and the bar at 300,
        // the left edge is 100 and the step 2, so 50 percent gives x 200.
        m_left = barBackground->getPositionX() - barWidth / 2;
        m_step = (moveBar->getPositionX() - m_left) / 100;
    } else if (CommonModuleUtils::strIcompare(style, "bar_fill")) {
        m_fillBar =
            dynamic_cast<engine::ui::LoadingBar*>(requireChild(loadingNode, "progressFillBar"));
        m_marker = requireChild(barBackground, "progressMarker");
        if (!m_fillBar || !m_marker)
            return false;
        // A child of the bar background is drawn before the fill, its later sibling, whatever
        // its own z-order: the marker moves to a layer over everything in "loadingNode" that
        // repeats the background's placement, so it keeps the background's coordinates.
        engine::Node* markerLayer = engine::Node::create();
        markerLayer->setAnchorPoint(barBackground->getAnchorPoint());
        markerLayer->setContentSize(barBackground->getContentSize());
        markerLayer->setPosition(barBackground->getPosition());
        markerLayer->setScale(barBackground->getScaleX(), barBackground->getScaleY());
        markerLayer->setRotation(barBackground->getRotation());
        loadingNode->addChild(markerLayer, kMarkerZOrder);
        engine::RefPtr<engine::Node> keep(m_marker);
        m_marker->removeFromParentAndCleanup(false);
        markerLayer->addChild(m_marker);
        // The marker's x counts from the left edge of its layer, so the start is 0. A width of 400
        // gives a step of 4, and 25 percent puts the marker at 100.
        m_left = 0;
        m_step = barWidth / 100;
    } else {
        engine::logError("LoadingScene: %s: unknown bar style \"%s\"", kLayoutFile, style.c_str());
        return false;
    }

    // Comes last because it needs the bar pointers, left edge and step chosen above.
    setProgress(0, LocalizationHandler::textOr("Loading", "Loading..."));
    return true;
}

void LoadingScene::setProgress(float percent, const std::string& text) {
    if (m_statusLabel) {
        m_statusLabel->setVisible(true);
        // The counter is shared through Utility. At 20 or more it starts again from 0 and the
        // label changes to the connection message; later calls here do not bring the earlier text
        // back.
        if (Utility::callCount > 19) {
            Utility::callCount = 0;
            m_statusLabel->setString(kConnectionMessage);
        }
    }
    // A value out of range is only logged: it still moves the bar and appears in the text.
    if (percent < 0 || percent > 100) {
        engine::logError("LoadingScene::setProgress: percent %g outside 0..100", percent);
    }
    // One formula serves both styles, as each has set its own left edge and step; the pointers of
    // the style not in use are null and skipped.
    const float x = m_left + m_step * percent;
    if (m_marker && m_marker->isVisible())
        m_marker->setPositionX(x);
    if (m_fillBar && m_fillBar->isVisible())
        m_fillBar->setPercent(percent);
    if (m_moveBar && m_moveBar->isVisible())
        m_moveBar->setPositionX(x);
    if (m_progressText) {
        // Truncated toward zero; a value that no integer holds shows as 0.
        const long long whole = std::isfinite(percent) && std::fabs(percent) < 1e15f
                                    ? static_cast<long long>(percent)
                                    : 0;
        // With the text "Loading..." and 42.9 percent this shows "Loading... 42%".
        m_progressText->setString(text + " " + std::to_string(whole) + "%");
    }
}

void LoadingScene::showCloseButton() {
    if (m_closeButton)
        m_closeButton->setVisible(true);
}

void LoadingScene::closeButtonPressed(engine::Ref* /*sender*/,
                                      engine::ui::Widget::TouchEventType event) {
    // Acts on a completed press only. The pointer is cleared after the callback, so later presses
    // end here.
    if (event != engine::ui::Widget::TouchEventType::ENDED || !m_closeButton)
        return;
    if (m_closeCallback)
        m_closeCallback();
    m_closeButton = nullptr;
}

void LoadingScene::releaseArt() {
    // The nodes go before the caches are emptied, so that they no longer hold on to the artwork.
    // The pointers below would otherwise refer to removed nodes, and setProgress relies on null to
    // skip them.
    removeAllChildren();
    m_closeButton = nullptr;
    m_moveBar = nullptr;
    m_marker = nullptr;
    m_fillBar = nullptr;
    m_progressText = nullptr;
    m_statusLabel = nullptr;
    m_spinner = nullptr;
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile("Loading.plist");
    engine::Director* director = engine::Director::getInstance();
    if (engine::GLView* view = director->getOpenGLView())
        view->releaseDrawingCaches();
    director->purgeCachedData();
}

void LoadingScene::onExit() {
    // Repeats the removal done in releaseArt, so the sheet's frames also go when the scene exits
    // without that call.
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile("Loading.plist");
    engine::Scene::onExit();
}
