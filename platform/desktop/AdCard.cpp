/*
 * Draws a simulated ad as a node and decides when it may be closed. Setup takes one of two paths:
 * a banner builds a strip and rebuilds it on each window resize, while the other kinds build a
 * dimmed panel with a close box, a countdown and a touch listener. The remaining time drives the
 * full-screen card: advance() lowers it, refreshCountdown() shows it, and close() refuses until it
 * reaches zero. A successful close drops the listener before the owner's handler is called, and
 * that handler may release the card.
 */
#include "platform/desktop/AdCard.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/scene/Label.h"
#include "engine/scene/LayerColor.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/GLView.h"

namespace {

// Before every scene-graph listener: the card sits above the whole scene.
constexpr int kTouchPriority = -100000;
const engine::Color4B kDim(0, 0, 0, 170);
const engine::Color4B kPanel(250, 246, 232, 255);
const engine::Color4B kBannerColour(40, 120, 200, 255);
const engine::Color4B kCloseWaiting(150, 150, 150, 255);
const engine::Color4B kCloseReady(210, 60, 60, 255);
const engine::Color3B kInk(40, 40, 60);
// The banner caption's widest share of the strip.
constexpr float kCaptionShare = 0.9f;
// A day: longer than anyone waits, far inside the range of the whole seconds shown.
constexpr double kMaxCountdownSeconds = 86400;

const char* kindName(AdCard::Kind kind) {
    switch (kind) {
        case AdCard::Kind::Video:
            return "Video ad";
        case AdCard::Kind::Interstitial:
            return "Interstitial ad";
        case AdCard::Kind::Banner:
            return "Banner ad";
    }
    return "Ad";
}

// Gives nullptr when the font file is missing or the label can't be made, so a card still works
// without any text. Callers that keep the result must check it; the label itself belongs to
// `parent`.
engine::Label* makeLabel(const std::string& text, float size, const engine::Vec2& position,
                         engine::Node* parent) {
    if (!engine::FileUtils::getInstance()->isFileExist(AdCard::kFont))
        return nullptr;
    engine::Label* label =
        engine::Label::createWithBMFont(AdCard::kFont, text, engine::TextHAlignment::CENTER);
    if (!label)
        return nullptr;
    label->setBMFontSize(size);
    label->setColor(kInk);
    label->setPosition(position);
    parent->addChild(label);
    return label;
}

}  // namespace

// The caller gets an autoreleased card that is in no scene yet, so it has to hold a reference or
// add the card to a parent. A failed initCard() deletes the half-built card and gives nullptr.
AdCard* AdCard::create(Kind kind, const std::string& network, double closeCountdown,
                       const engine::Size& bannerSize, std::function<void()> onClose) {
    auto* card = new AdCard();
    if (card->initCard(kind, network, closeCountdown, bannerSize, std::move(onClose))) {
        card->autorelease();
        return card;
    }
    delete card;
    return nullptr;
}

AdCard::~AdCard() {
    // The touch listener has a fixed priority and its lambdas capture this card, so it must not
    // outlive it. close() clears the pointer after removing the listener, which leaves nothing to
    // do here for a closed card. The check on the director covers a card destroyed during
    // shutdown.
    if (m_listener && engine::Director::ifRunning())
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(m_listener);
}

bool AdCard::initCard(Kind kind, const std::string& network, double closeCountdown,
                      const engine::Size& bannerSize, std::function<void()> onClose) {
    if (!engine::Node::init())
        return false;
    m_kind = kind;
    m_network = network;
    // Shown in whole seconds: kept within what the countdown label can count.
    m_remaining = std::clamp(closeCountdown, 0.0, kMaxCountdownSeconds);
    m_onClose = std::move(onClose);
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    setPosition(origin);

    if (kind == Kind::Banner) {
        m_bannerSize = bannerSize;
        layoutBanner();
        // A resized window changes both the pixels per design unit and where its bottom edge
        // lies; the strip follows, as an SDK's banner view does.
        auto* resized = engine::EventListenerCustom::create(
            engine::GLView::EVENT_FRAME_RESIZED, [this](engine::EventCustom*) { layoutBanner(); });
        // Registered against the card as its node and not kept in m_listener, so the destructor's
        // own removal covers just the touch listener.
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(resized, this);
        return true;
    }

    // The dim reaches into the window's borders too.
    const engine::Rect frame = director->getOpenGLView()
                                   ? director->getOpenGLView()->getFrameRectInDesign()
                                   : engine::Rect(origin, visible);
    engine::LayerColor* dim = engine::LayerColor::create(kDim, frame.size.width, frame.size.height);
    // The card stands at the visible origin, so children are placed relative to it. With a frame
    // starting at x = -50 and a visible origin at x = 0, the dim starts at -50 and reaches the
    // left border.
    dim->setPosition(frame.origin - origin);
    addChild(dim);
    const engine::Size panelSize(visible.width * 0.6f, visible.height * 0.6f);
    engine::LayerColor* panel =
        engine::LayerColor::create(kPanel, panelSize.width, panelSize.height);
    panel->setPosition(engine::Vec2((visible.width - panelSize.width) / 2,
                                    (visible.height - panelSize.height) / 2));
    addChild(panel);
    // The box scales with the panel. For a visible height of 1000 the panel is 600 high and the
    // box 84; its lower left corner lies 105 from the panel's top and right edges, which leaves a
    // margin of 21.
    const float box = panelSize.height * 0.14f;
    m_closeBox = engine::LayerColor::create(kCloseWaiting, box, box);
    m_closeBox->setPosition(
        engine::Vec2(panelSize.width - box * 1.25f, panelSize.height - box * 1.25f));
    panel->addChild(m_closeBox);
    makeLabel("X", box * 0.8f, engine::Vec2(box / 2, box / 2), m_closeBox);
    makeLabel(kindName(kind), panelSize.height * 0.12f,
              engine::Vec2(panelSize.width / 2, panelSize.height * 0.62f), panel);
    makeLabel("(simulated) " + network, panelSize.height * 0.08f,
              engine::Vec2(panelSize.width / 2, panelSize.height * 0.45f), panel);
    m_countdown = makeLabel("", panelSize.height * 0.08f,
                            engine::Vec2(panelSize.width / 2, panelSize.height * 0.25f), panel);
    // The countdown label was made with empty text, so it is filled here, before the first
    // advance(). A countdown of 0 makes the card closable at once.
    refreshCountdown();

    m_listener = engine::EventListenerTouchOneByOne::create();
    m_listener->setSwallowTouches(true);
    // Claims a touch wherever it lands, not just on the box; together with swallowing, this keeps
    // touches from the scene below while the card is open.
    m_listener->onTouchBegan = [this](engine::Touch*, engine::Event*) { return !m_closed; };
    // The point of release decides, so a press that starts elsewhere and ends on the box counts.
    // During the countdown close() turns the click down and the card stays.
    m_listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) {
        if (getCloseBox().containsPoint(touch->getLocation()))
            close();
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(m_listener, kTouchPriority);
    return true;
}

void AdCard::layoutBanner() {
    // Each layout builds a new strip. The caption is a child of the old one and goes with it, so
    // both pointers are cleared together; the caption may stay null if the font is missing.
    if (m_strip) {
        m_strip->removeFromParent();
        m_strip = nullptr;
        m_caption = nullptr;
    }
    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = director->getOpenGLView();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Rect frame =
        view ? view->getFrameRectInDesign() : engine::Rect(origin, director->getVisibleSize());
    // Banner sizes come in device pixels; the strip is drawn in design units, at most as wide
    // as the window, on its bottom edge and centred.
    const float scale = std::fmax(view ? view->getScaleY() : 1.0f, 0.01f);
    const float width = std::fmin(frame.size.width, m_bannerSize.width / scale);
    const float height = std::fmin(frame.size.height, m_bannerSize.height / scale);
    m_strip = engine::LayerColor::create(kBannerColour, width, height);
    m_strip->setPosition(
        engine::Vec2(frame.origin.x + (frame.size.width - width) / 2, frame.origin.y) - origin);
    addChild(m_strip);
    m_caption = makeLabel(std::string(kindName(m_kind)) + " - " + m_network, height * 0.45f,
                          engine::Vec2(width / 2, height / 2), m_strip);
    if (m_caption) {
        // Long network names shrink to the strip, with a margin on either side.
        const float textWidth = m_caption->getContentSize().width;
        // Scales the font by the ratio of allowed to measured width. On a strip 300 wide the text
        // may take 270, so a caption measuring 540 gets half its font size.
        if (textWidth > width * kCaptionShare)
            m_caption->setBMFontSize(m_caption->getBMFontSize() * width * kCaptionShare /
                                     textWidth);
    }
}

engine::Rect AdCard::getCloseBox() const {
    if (!m_closeBox)
        return engine::Rect();
    const engine::Size size = m_closeBox->getContentSize();
    // Converting two opposite corners takes in the position and scale of the parents, so the
    // result can be compared with a touch location. This holds as long as nothing above the box is
    // rotated.
    const engine::Vec2 low = m_closeBox->convertToWorldSpace(engine::Vec2(0, 0));
    const engine::Vec2 high =
        m_closeBox->convertToWorldSpace(engine::Vec2(size.width, size.height));
    return engine::Rect(low.x, low.y, high.x - low.x, high.y - low.y);
}

void AdCard::advance(double delta) {
    if (m_closed || m_kind == Kind::Banner || m_remaining <= 0)
        return;
    // Stops at exactly 0, the value from which isClosable() is true; later calls return early and
    // leave the label alone.
    m_remaining = std::fmax(0.0, m_remaining - delta);
    refreshCountdown();
}

void AdCard::refreshCountdown() {
    if (m_closeBox)
        m_closeBox->setColor(
            isClosable() ? engine::Color3B(kCloseReady.r, kCloseReady.g, kCloseReady.b)
                         : engine::Color3B(kCloseWaiting.r, kCloseWaiting.g, kCloseWaiting.b));
    if (m_countdown) {
        // Rounds up, so 4.2 seconds left reads "Close in 5" and the last second reads 1. Zero is
        // not shown as a number, because the card is closable by then.
        m_countdown->setString(
            isClosable() ? "Click the red box to close"
                         : "Close in " + std::to_string(static_cast<int>(std::ceil(m_remaining))));
    }
}

bool AdCard::close() {
    if (m_closed || !isClosable())
        return false;
    // Set before the handler runs, so a second close() from inside it returns false and the
    // handler can't be called twice.
    m_closed = true;
    if (m_listener) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(m_listener);
        m_listener = nullptr;
    }
    // Held: the close handler removes the card from its parent.
    engine::RefPtr<AdCard> keep(this);
    if (m_onClose)
        m_onClose();
    return true;
}
