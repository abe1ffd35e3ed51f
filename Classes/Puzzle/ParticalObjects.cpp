/*
 * Runs a timed show: balloons are made one after another by delayed actions, a per-frame callback
 * lifts them, and touches burst them. The last balloon starts the delay that ends in the panel,
 * whose button reports back through the callback. Lifting and popping share one list of unretained
 * balloons, so both take a balloon off the list before removing it from the node. A finished
 * picture has to be set before the panel comes, or the panel simply stays centred.
 */
#include "Puzzle/ParticalObjects.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "Common/Assets.h"
#include "Common/EffectPlayer.h"
#include "Common/Utility.h"
#include "CommonModule/Localization/SceneTextLocalizer.h"
#include "engine/base/Log.h"
#include "engine/base/RandomHelper.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/CSLoader.h"
#include "engine/ui/Button.h"

namespace {

std::string formatted(const char* format, int value) {
    char buffer[64];
    // Text beyond 63 characters is cut rather than written past the buffer.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

ParticalObjects::ParticalObjects(Callback callback, int level)
    : m_callback(std::move(callback)), m_level(level) {
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
}

ParticalObjects* ParticalObjects::create(const Callback& callback, int level) {
    // menuCloseCallback calls the callback without testing it, and calling an empty std::function
    // throws.
    if (!callback)
        return nullptr;
    auto* node = new ParticalObjects(callback, level);
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool ParticalObjects::init() {
    if (!engine::Node::init())
        return false;
    m_busy = false;
    m_balloonsMade = 0;
    generateBallons();
    schedule([this](float dt) { schedulerMoveBallons(dt); }, "moveBalloons");
    auto* listener = engine::EventListenerTouchOneByOne::create();
    // onTouchBegan claims every touch, so swallowing would keep touches from the listeners behind
    // this one.
    listener->setSwallowTouches(false);
    listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) {
        return onTouchBegan(t, e);
    };
    listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

void ParticalObjects::generateBallons() {
    const int kind = engine::RandomHelper::randomInt(0, 5);
    engine::Sprite* balloon =
        engine::Sprite::createWithSpriteFrameName(formatted("balloon_%d.png", kind));
    // An empty sprite stands in for a missing frame, so the list never holds null and the count
    // still reaches its end.
    if (!balloon)
        balloon = engine::Sprite::create();
    // Uniform over [0.1 W, 0.9 W): never in the last tenth on either side.
    std::uniform_real_distribution<float> across(0.1f * m_visibleSize.width,
                                                 0.9f * m_visibleSize.width);
    balloon->setPosition(across(engine::RandomHelper::engine()), -0.01f * m_visibleSize.height);
    // The tag carries the kind to popBalloonsAt: balloon_3.png bursts with
    // Particles/balloon_3.plist.
    balloon->setTag(kind);
    m_balloons.push_back(balloon);
    addChild(balloon);

    const int before = m_balloonsMade;
    m_balloonsMade = before + 1;
    // before is the count without this balloon: 0 to 18 lead to another one, 19 leads to the
    // panel.
    if (before < kBalloonCount - 1) {
        runAction(
            engine::Sequence::create(engine::DelayTime::create(kBalloonInterval),
                                     engine::CallFunc::create([this] { generateBallons(); })));
    } else {
        runAction(engine::Sequence::create(
            engine::DelayTime::create(kPanelDelay),
            engine::CallFunc::create([this] { showLevelCompletePanel(); })));
    }
}

void ParticalObjects::showLevelCompletePanel() {
    const std::string file = Utility::getCachepath() + "LevelUp1.csb";
    engine::Node* root = engine::CSLoader::createNode(file);
    if (!root) {
        engine::logError("ParticalObjects: level-complete panel %s could not be loaded",
                         file.c_str());
        return;
    }
    SceneTextLocalizer::localize(root);
    root->setPosition(m_visibleSize.width / 2, m_visibleSize.height / 2);
    addChild(root, 500, kPanelTag);
    // Without a timeline the panel is still shown, only without its appear animation.
    if (engine::ActionTimeline* timeline = engine::CSLoader::createTimeline(file)) {
        root->runAction(timeline);
        timeline->play("appear", false);
    }
    engine::Node* centre = root->getChildByName("CenterContainer");
    engine::Node* background = centre ? centre->getChildByName("PopupBG_1") : nullptr;
    if (background) {
        m_nextButton = Assets::csbButton(
            "BtnNext",
            [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
                menuCloseCallback(sender, type);
            },
            kNextButtonTag, background);
    }
    if (!m_nextButton)
        engine::logError("ParticalObjects: %s has no CenterContainer/PopupBG_1/BtnNext",
                         file.c_str());
    // The result is not needed: a refused placement has changed nothing, so the panel stays
    // centred at its own size.
    if (m_picture && background)
        placeBesidePicture(root, centre, background);
}

// Shares the width between picture and panel, and makes all its checks before it moves anything.
// Take a 1000 by 600 view, a 500 by 400 panel centred on the root and a picture 500 wide: the
// margin is 30, the pulsing picture needs 550, and the room left is 360. The scale is then 0.72,
// the picture's middle goes to x 305 and the root to 790, so the picture spans 30 to 580 and the
// panel 610 to 970.
bool ParticalObjects::placeBesidePicture(engine::Node* root, engine::Node* centre,
                                         engine::Node* background) {
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;
    const float margin = 0.03f * w;
    // The panel's extent around the root once it has grown to its full size.
    const engine::Rect box = background->getBoundingBox();
    // The box is in the coordinates of centre, its parent; adding centre's x turns it into offsets
    // from the root.
    const float left = centre->getPositionX() + box.getMinX();
    const float right = centre->getPositionX() + box.getMaxX();
    const float panelWidth = right - left;
    const float panelHeight = box.size.height;
    const float pictureWidth =
        m_picture->getContentSize().width * m_picture->getScaleX() * kPicturePulse;
    if (panelWidth <= 0 || panelHeight <= 0 || pictureWidth <= 0)
        return false;
    // Three margins: left of the picture, between the two, and right of the panel. Negative room
    // gives a negative scale, which the lower limit below also refuses.
    const float room = w - pictureWidth - 3 * margin;
    const float scale = std::min({1.0f, room / panelWidth, 0.9f * h / panelHeight});
    // Below this the Next button would be too small for a child's finger.
    if (scale < 0.4f)
        return false;
    const float pictureX = margin + pictureWidth / 2;
    const float panelRight = w - margin;
    root->setScale(scale);
    root->setPositionX(panelRight - scale * right);
    m_picture->runAction(engine::EaseSineInOut::create(
        engine::MoveTo::create(0.4f, engine::Vec2(pictureX, m_picture->getPositionY()))));
    return true;
}

// The time step is ignored, so the speed follows the frame rate. The loop runs over a copy because
// erasing from the list would invalidate its iterators.
void ParticalObjects::schedulerMoveBallons(float) {
    // Every balloon in the list at the start of the frame rises exactly once.
    const std::vector<engine::Sprite*> rising = m_balloons;
    for (engine::Sprite* balloon : rising) {
        balloon->setPositionY(balloon->getPositionY() + kBalloonRise);
        const float width = balloon->getContentSize().width;
        const float x = balloon->getPositionX();
        // In a view 640 high a balloon starts at -6.4 and is dropped above 768, which takes 78
        // frames.
        if (x > m_visibleSize.width + width || x < -width ||
            balloon->getPositionY() > 1.2f * m_visibleSize.height) {
            // Erased first: the list does not retain the balloon, and removal from the parent may
            // destroy it.
            m_balloons.erase(std::find(m_balloons.begin(), m_balloons.end(), balloon));
            balloon->removeFromParent();
        }
    }
}

// Works in the parent's coordinates from the unscaled content size. A 100 by 200 balloon at (300,
// 400) gives x 250 to 350 and y 320 to 560.
engine::Rect ParticalObjects::touchArea(const engine::Node* balloon) {
    const engine::Vec2& p = balloon->getPosition();
    const engine::Size& s = balloon->getContentSize();
    return engine::Rect(p.x - 0.5f * s.width, p.y - 0.4f * s.height, s.width, 1.2f * s.height);
}

// Pops every balloon under the point, not just the topmost. The point must be in this node's
// space, like the balloons' positions, which is why the touch handlers convert it first.
void ParticalObjects::popBalloonsAt(const engine::Vec2& point) {
    const std::vector<engine::Sprite*> candidates = m_balloons;
    for (engine::Sprite* balloon : candidates) {
        if (!touchArea(balloon).containsPoint(point))
            continue;
        // The burst is a child of this node, not of the balloon, which is removed below. A burst
        // that cannot be created does not stop the balloon from popping.
        if (auto* burst = engine::ParticleSystemQuad::create(
                formatted("Particles/balloon_%d.plist", balloon->getTag()))) {
            burst->setPosition(balloon->getPosition());
            burst->setAutoRemoveOnFinish(true);
            addChild(burst);
        }
        EffectPlayer::play("Sounds/Ballon_Blast.wav");
        m_balloons.erase(std::find(m_balloons.begin(), m_balloons.end(), balloon));
        balloon->removeFromParent();
    }
}

bool ParticalObjects::onTouchBegan(engine::Touch* touch, engine::Event*) {
    popBalloonsAt(convertTouchToNodeSpace(touch));
    // Claimed even over empty sky, so that a swipe goes on popping what it passes.
    return true;
}

void ParticalObjects::onTouchMoved(engine::Touch* touch, engine::Event*) {
    popBalloonsAt(convertTouchToNodeSpace(touch));
}

void ParticalObjects::onTouchEnded(engine::Touch*, engine::Event*) {}

void ParticalObjects::menuCloseCallback(engine::Ref* sender,
                                        engine::ui::Widget::TouchEventType type) {
    if (type != engine::ui::Widget::TouchEventType::ENDED || m_busy)
        return;
    EffectPlayer::play("Sounds/button_1.mp3");
    // Set before the callback and not cleared here, so further taps on Next cannot report a second
    // time.
    m_busy = true;
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (node && node->getTag() == kNextButtonTag)
        m_callback(0, true);
}
