/*
 * Builds one screen that shows the engine's nodes at work: moving shapes, draggable squares, a
 * clipped loading bar, particles and a scroll view of tappable cards. init loads the sprite sheets
 * first, because the builders it calls next ask the frame cache what exists and leave out or
 * replace what is missing. update then drives the bar, its marker and the percentage from the
 * elapsed time, while the sliding, pulsing and swaying run as repeating actions. A tapped card
 * ends in pickCard, which changes the preview and the status line and fires two bursts.
 */
#include "DemoScene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"

using namespace engine;

namespace {

// The world cards shown in the scroll view: each has a sheet MainMenuBG/<name>.plist with a
// frame <name>_card.png.
const char* const kWorlds[] = {"Animals", "Food",     "Vehicles",  "Kitchen",
                               "Tools",   "Bathroom", "Furniture", "Christamas"};

// One full fill of the loading bar, then a short rest at 100 %.
constexpr float kFillSeconds = 4.0f;
// Together with the 4 s of filling this makes the bar start over every 4.8 s.
constexpr float kRestSeconds = 0.8f;
// Where the first frame's bar starts, so a short headless run already shows a fill.
constexpr float kStartProgress = 0.35f;

std::string cardFrame(const std::string& world) {
    return world + "_card.png";
}
std::string iconFrame(const std::string& world) {
    return world + "_icon.png";
}
// The packaged sheet names keep an old misspelling; people read the word.
std::string displayName(const std::string& world) {
    return world == "Christamas" ? "Christmas" : world;
}

// A world's icon sits on its card above the name plate.
void placeIcon(Sprite* icon, const Size& card) {
    // pickCard finds the preview's icon again by this name.
    icon->setName("icon");
    // The icon gets half the card's height: on a card 400 high, an icon 100 high is scaled by 2.
    // The floor of 1 keeps an empty picture from causing a division by zero.
    icon->setScale(card.height * 0.5f / std::max(1.0f, icon->getContentSize().height));
    icon->setPosition(Vec2(card.width / 2, card.height * 0.6f));
}

// A sprite of a sheet frame, or nullptr when the frame is not loaded (the sheet was missing and
// has been logged already), so callers can leave it out.
Sprite* frameSprite(const std::string& frame) {
    if (!SpriteFrameCache::getInstance()->getSpriteFrameByName(frame))
        return nullptr;
    return Sprite::createWithSpriteFrameName(frame);
}

// A square that follows the finger that picked it up, lifted above the others while held.
LayerColor* makeDraggableSquare(const Color4B& color, float side, const Vec2& position) {
    LayerColor* square = LayerColor::create(color, side, side);
    square->setPosition(position);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // The callbacks hold a bare pointer to the square, so they must not run after it is gone; the
    // listener is registered against that same node below.
    listener->onTouchBegan = [square](Touch* touch, Event*) {
        // In the square's own space the hit test is a plain rectangle from zero, wherever the
        // square has been dragged.
        const Vec2 local = square->convertTouchToNodeSpace(touch);
        if (!Rect(Vec2::ZERO, square->getContentSize()).containsPoint(local))
            return false;
        // One counter serves all the squares, so each pick-up gets a higher z-order than the one
        // before. The first is 11, which also lies above the bursts that burstAt adds at 5.
        static int s_lift = 10;
        square->setLocalZOrder(++s_lift);
        square->setOpacity(220);
        return true;
    };
    // Adding the finger's movement keeps the grabbed point under the finger; setting the touch
    // position itself would make the square jump to it.
    listener->onTouchMoved = [square](Touch* touch, Event*) {
        square->setPosition(square->getPosition() + touch->getDelta());
    };
    listener->onTouchEnded = [square](Touch*, Event*) { square->setOpacity(255); };
    // A cancelled touch has to restore the opacity as well, or the square would stay faded at 220.
    listener->onTouchCancelled = listener->onTouchEnded;
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                          square);
    return square;
}

}  // namespace

void DemoScene::useFullSizePictures() {
    FileUtils* files = FileUtils::getInstance();
    // Without a resource root there is nothing to search in, so the search paths stay as they are.
    if (!files->getResourceRoot().empty())
        files->addSearchPath(kPictureClass, true);
}

bool DemoScene::init() {
    if (!Scene::init())
        return false;
    // Missing sheets log one line each; the nodes that need them are left out.
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    FileUtils* files = FileUtils::getInstance();
    for (const char* sheet : {kLoadingSheet, kHudSheet}) {
        if (files->isFileExist(sheet))
            frames->addSpriteFramesWithFile(sheet);
        else
            logWarning("demo: the sheet %s is not in the resource root", sheet);
    }
    // Checked once and kept for burstAt, so a missing effect is logged a single time and not on
    // each of the repeated bursts.
    _hasBurst = files->isFileExist(kBurst);
    if (!_hasBurst)
        logWarning("demo: the particle effect %s is not in the resource root", kBurst);
    for (const char* world : kWorlds) {
        const std::string sheet = std::string("MainMenuBG/") + world + ".plist";
        // A missing world sheet is passed over silently; addCardScroller then makes a plain card
        // with a title for that world.
        if (files->isFileExist(sheet))
            frames->addSpriteFramesWithFile(sheet);
    }

    // At -2 the background stays behind the sliding bar, which is added at -1.
    addChild(LayerColor::create(Color4B(34, 40, 64, 255)), -2);
    addShapes();
    addHeader();
    addLoadingBar();
    addPreview();
    addCardScroller();
    scheduleUpdate();
    // A step of zero seconds puts the bar, marker and percentage at their starting progress before
    // a first frame is drawn. It has to follow addLoadingBar, which creates them and sets the
    // width they are measured by.
    update(0);
    return true;
}

void DemoScene::addShapes() {
    const Size size = getContentSize();
    const Vec2 origin = Director::getInstance()->getVisibleOrigin();
    // Turns fractions of the scene's size into a position, so at(0.5f, 0.5f) is its middle.
    auto at = [&](float fx, float fy) {
        return Vec2(origin.x + size.width * fx, origin.y + size.height * fy);
    };

    // A bar that slides from side to side, behind the pictures.
    LayerColor* slider =
        LayerColor::create(Color4B(250, 200, 60, 255), size.width * 0.2f, size.height * 0.05f);
    slider->setName("slider");
    slider->setPosition(at(0.05f, 0.66f));
    addChild(slider, -1);
    // The two moves cancel each other, so the bar is back at its start every 4 s and does not
    // wander off. Its left edge goes from 0.05 to 0.75 of the width; being 0.2 wide, it stops at
    // 0.95, still on screen.
    slider->runAction(RepeatForever::create(
        Sequence::create(EaseInOut::create(MoveBy::create(2.0f, Vec2(size.width * 0.7f, 0)), 2),
                         EaseInOut::create(MoveBy::create(2.0f, Vec2(-size.width * 0.7f, 0)), 2))));

    // A square that breathes and turns about its middle.
    const float pulseSide = size.height * 0.14f;
    LayerColor* pulse = LayerColor::create(Color4B(90, 200, 120, 255), pulseSide, pulseSide);
    pulse->setName("pulse");
    // A layer is otherwise placed by its lower left corner; with this off and the middle anchor,
    // the position means the centre.
    pulse->setIgnoreAnchorPointForPosition(false);
    pulse->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    pulse->setPosition(at(0.09f, 0.46f));
    addChild(pulse);
    pulse->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(0.8f, 1.3f), ScaleTo::create(0.8f, 1.0f))));
    // Runs beside the pulsing without disturbing it, since one action changes only the scale and
    // the other only the rotation.
    pulse->runAction(RepeatForever::create(RotateBy::create(4.0f, 360)));

    // Squares to drag around; the last added sits on top and takes the touch first.
    const Color4B colours[] = {Color4B(230, 80, 80, 255), Color4B(80, 140, 240, 255),
                               Color4B(240, 140, 220, 255)};
    Vec2 position = at(0.17f, 0.33f);
    int index = 0;
    for (const Color4B& colour : colours) {
        LayerColor* square = makeDraggableSquare(colour, size.height * 0.14f, position);
        square->setName("square" + std::to_string(index++));
        addChild(square);
        // The step across is 0.1 of the height while a square is 0.14 wide, so neighbours overlap
        // and the order they were added in shows.
        position += Vec2(size.height * 0.1f, size.height * 0.05f);
    }
}

void DemoScene::addHeader() {
    const Size size = getContentSize();
    const Vec2 origin = Director::getInstance()->getVisibleOrigin();

    Sprite* logo = Sprite::create(kLogo);
    logo->setName("logo");
    logo->setScale(0.6f);
    logo->setPosition(origin + Vec2(size.width * 0.19f, size.height * 0.86f));
    addChild(logo);
    logo->runAction(RepeatForever::create(
        Sequence::create(EaseSineInOut::create(MoveBy::create(1.5f, Vec2(0, 14))),
                         EaseSineInOut::create(MoveBy::create(1.5f, Vec2(0, -14))))));

    // Balloons from the game's sheet, drifting up and down out of step.
    for (int i = 0; i < 3; ++i) {
        // Uses the frames balloon_0, balloon_2 and balloon_4; the first one missing ends the row.
        Sprite* balloon = frameSprite("balloon_" + std::to_string(i * 2) + ".png");
        if (!balloon)
            break;
        balloon->setName("balloon" + std::to_string(i));
        balloon->setScale(0.7f);
        balloon->setPosition(
            origin + Vec2(size.width * (0.42f + 0.07f * i), size.height * (0.5f + 0.04f * i)));
        balloon->setRotation(-8.0f + 8.0f * i);
        addChild(balloon);
        // Height and duration both grow with i: the first balloon rises 30 units in 1.2 s, the
        // last 50 units in 1.8 s. The differing durations are what take them out of step.
        const float rise = 30.0f + 10.0f * i;
        balloon->runAction(RepeatForever::create(Sequence::create(
            EaseSineInOut::create(MoveBy::create(1.2f + 0.3f * i, Vec2(0, rise))),
            EaseSineInOut::create(MoveBy::create(1.2f + 0.3f * i, Vec2(0, -rise))))));
    }

    Label* title = Label::createWithBMFont(kFont, "Tandorix engine demo", TextHAlignment::CENTER);
    title->setName("title");
    title->setPosition(origin + Vec2(size.width * 0.7f, size.height * 0.92f));
    addChild(title);

    _status =
        Label::createWithBMFont(kFont, "Drag the squares, tap a card", TextHAlignment::CENTER);
    _status->setName("status");
    _status->setBMFontSize(26);
    _status->setColor(Color3B(255, 226, 120));
    _status->setPosition(origin + Vec2(size.width * 0.7f, size.height * 0.84f));
    addChild(_status);
}

void DemoScene::addLoadingBar() {
    const Size size = getContentSize();
    const Vec2 origin = Director::getInstance()->getVisibleOrigin();

    Node* bar = Node::create();
    bar->setName("loadingBar");
    bar->setPosition(origin + Vec2(size.width * 0.7f, size.height * 0.75f));
    addChild(bar);

    Sprite* background = frameSprite("Loading_bar_bg.png");
    Sprite* shape = frameSprite("Loading_bar_fill.png");
    // The fill picture sets the size of the whole bar. Without it 900 by 70 is used, so that the
    // clip, the marker and the percentage still have something to measure from.
    const Size barSize = shape ? shape->getContentSize() : Size(900, 70);
    _barWidth = barSize.width;
    const Vec2 barLeft(-barSize.width / 2, -barSize.height / 2);
    if (background)
        bar->addChild(background);

    // The fill's own picture shapes the bar (its rounded ends); inside it a plain rectangle
    // as wide as the progress limits the fill and its moving stripes.
    Node* outline = shape ? static_cast<Node*>(shape)
                          : LayerColor::create(Color4B::WHITE, barSize.width, barSize.height);
    // A sprite is centred on the bar's node already; the plain layer begins at its lower left
    // corner and has to be moved there.
    if (!shape)
        outline->setPosition(barLeft);
    ClippingNode* shaped = ClippingNode::create(outline);
    shaped->setName("barClip");
    // The picture's alpha decides what counts as outline: parts less than half opaque are cut
    // away, which gives the fill its rounded ends.
    shaped->setAlphaThreshold(0.5f);
    bar->addChild(shaped);

    // Starts with no width, and update widens it with the progress. It serves as a stencil, so its
    // area matters and its white does not show.
    _barReach = LayerColor::create(Color4B::WHITE, 0, barSize.height);
    _barReach->setPosition(barLeft);
    ClippingNode* reach = ClippingNode::create(_barReach);
    // Nesting one clip in the other shows the fill only where it is inside both the rounded
    // outline and the width reached so far.
    shaped->addChild(reach);

    // The sprite made from this frame above is used up as the stencil, so the visible fill needs
    // one of its own.
    if (Sprite* fill = frameSprite("Loading_bar_fill.png")) {
        fill->setName("barFill");
        reach->addChild(fill);
    } else {
        LayerColor* plain =
            LayerColor::create(Color4B(120, 210, 90, 255), barSize.width, barSize.height);
        plain->setName("barFill");
        plain->setPosition(barLeft);
        reach->addChild(plain);
    }
    if (Sprite* stripes = frameSprite("Loading_bar_move.png")) {
        // Twice the bar's width: sliding it by half and starting over looks endless.
        stripes->setName("barStripes");
        // With stripes 1800 wide on a bar of 900, shift is 900 and the centre travels from 450 to
        // -450. The stripes then span -450 to 1350 at the start and -1350 to 450 at the end, so
        // the bar, from -450 to 450, stays covered throughout.
        const float shift = stripes->getContentSize().width / 2;
        stripes->setPosition(Vec2(shift / 2, 0));
        stripes->setOpacity(150);
        reach->addChild(stripes);
        // The second move takes no time, so the stripes return in one step; the picture has to
        // repeat after half its width for this to go unnoticed.
        stripes->runAction(RepeatForever::create(Sequence::create(
            MoveBy::create(1.5f, Vec2(-shift, 0)), MoveBy::create(0, Vec2(shift, 0)))));
    }

    _barMarker = frameSprite("Loading_marker.png");
    // An empty node takes the marker's place when its picture is missing, so the sparks still have
    // a parent that update moves.
    if (!_barMarker)
        _barMarker = Node::create();
    _barMarker->setName("barMarker");
    bar->addChild(_barMarker, 2);

    // An endless trail of sparks behind the marker, made from the packaged burst.
    const std::string burstPath = FileUtils::getInstance()->fullPathForFilename(kBurst);
    if (!burstPath.empty()) {
        // The changes below are made to this local copy; burstAt builds its effects from the file
        // itself and keeps the packaged values.
        ValueMap trail = FileUtils::getInstance()->getValueMapFromFile(burstPath);
        trail["duration"] = Value(-1.0);
        trail["emissionRate"] = Value(60.0);
        trail["speed"] = Value(140.0);
        trail["speedVariance"] = Value(60.0);
        trail["angle"] = Value(150.0);
        trail["angleVariance"] = Value(40.0);
        trail["startParticleSize"] = Value(30.0);
        trail["maxParticles"] = Value(60);
        if (ParticleSystemQuad* sparks =
                ParticleSystemQuad::createWithDictionary(trail, burstPath)) {
            sparks->setName("barSparks");
            // As children of the marker the sparks' emitter follows it without any code in update,
            // and -1 draws them behind its picture.
            _barMarker->addChild(sparks, -1);
            sparks->setPosition(_barMarker->getContentSize().width / 2,
                                _barMarker->getContentSize().height / 2);
        }
    }

    _percent = Label::createWithBMFont(kFont, "0 %", TextHAlignment::CENTER);
    _percent->setName("percent");
    _percent->setBMFontSize(22);
    _percent->setPosition(Vec2(0, -barSize.height * 1.1f));
    bar->addChild(_percent);
}

void DemoScene::addPreview() {
    const Size size = getContentSize();
    const Vec2 origin = Director::getInstance()->getVisibleOrigin();
    _preview = frameSprite(cardFrame(kWorlds[0]));
    // An empty sprite stands in for a missing card, so pickCard can use _preview without a null
    // check and give it a picture later.
    if (!_preview)
        _preview = Sprite::create();
    _preview->setName("preview");
    if (Sprite* icon = frameSprite(iconFrame(kWorlds[0]))) {
        placeIcon(icon, _preview->getContentSize());
        _preview->addChild(icon);
    }
    _preview->setPosition(origin + Vec2(size.width * 0.78f, size.height * 0.47f));
    _preview->setScale(0.8f);
    addChild(_preview);
    _preview->runAction(
        RepeatForever::create(Sequence::create(EaseSineInOut::create(RotateTo::create(1.6f, 5)),
                                               EaseSineInOut::create(RotateTo::create(1.6f, -5)))));

    // The packaged burst over the picked card, again every few seconds.
    const Vec2 point = _preview->getPosition();
    burstAt(point);
    // The action runs on the scene itself, so it does not outlive the captured this; the point is
    // captured by value because the local is gone by then.
    runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(2.5f), CallFunc::create([this, point]() { burstAt(point); }))));
}

void DemoScene::addCardScroller() {
    const Size size = getContentSize();
    const Vec2 origin = Director::getInstance()->getVisibleOrigin();
    const float margin = size.width * 0.03f;
    const Size viewSize(size.width - 2 * margin, size.height * 0.26f);
    const float cardSide = viewSize.height * 0.82f;
    const float gap = cardSide * 0.18f;

    ui::ScrollView* scroller = ui::ScrollView::create();
    scroller->setName("cards");
    scroller->setDirection(ui::ScrollView::Direction::HORIZONTAL);
    scroller->setContentSize(viewSize);
    scroller->setPosition(origin + Vec2(margin, size.height * 0.03f));
    scroller->setBackGroundColor(Color4B(255, 255, 255, 36));
    scroller->setBounceEnabled(true);
    scroller->setClippingEnabled(true);
    const int count = static_cast<int>(std::size(kWorlds));
    // One gap leads the row and one follows each card. In a scene of 2048 by 1152 a card is about
    // 246 wide and a gap 44, so eight cards need about 2363 units against a view of 1925, and the
    // row scrolls.
    scroller->setInnerContainerSize(Size(gap + count * (cardSide + gap), viewSize.height));
    addChild(scroller);

    // x is the centre of a card, because the cards are anchored at their middle.
    float x = gap + cardSide / 2;
    for (const char* world : kWorlds) {
        const std::string name = world;
        ui::Button* card = ui::Button::create();
        card->setName("card" + name);
        const bool pictured =
            SpriteFrameCache::getInstance()->getSpriteFrameByName(cardFrame(name)) != nullptr;
        if (pictured)
            card->loadTextures(cardFrame(name), "", "", ui::Widget::TextureResType::PLIST);
        else
            card->setContentSize(Size(cardSide, cardSide));
        // Card pictures of different sizes all come out cardSide wide; a card without a picture
        // already has that size and keeps a scale of 1.
        const float scale = cardSide / std::max(1.0f, card->getContentSize().width);
        card->setScale(scale);
        card->setPressedActionEnabled(true);
        card->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        card->setPosition(Vec2(x, viewSize.height / 2));
        if (Sprite* icon = frameSprite(iconFrame(name))) {
            placeIcon(icon, card->getContentSize());
            card->addChild(icon);
        }
        // The card pictures carry their names; a card without its picture shows a title.
        if (!pictured) {
            card->setTitleFontName(kFont);
            card->setTitleText(displayName(name));
        }
        card->addTouchEventListener([this, card, name](Ref*, ui::Widget::TouchEventType type) {
            // The other touch events are ignored. Converting zero relative to the anchor gives the
            // card's middle in world coordinates, wherever the row has been scrolled to, so the
            // burst appears over the card.
            if (type == ui::Widget::TouchEventType::ENDED)
                pickCard(name, card->convertToWorldSpaceAR(Vec2::ZERO));
        });
        scroller->addChild(card);
        x += cardSide + gap;
    }
    scroller->jumpToPercentHorizontal(0);
}

void DemoScene::pickCard(const std::string& world, const Vec2& worldPoint) {
    _pickedCard = world;
    _status->setString(displayName(world) + "!");
    // A world whose card frame is not loaded leaves the previous picture in the preview, although
    // the status line names the new one.
    if (SpriteFrameCache::getInstance()->getSpriteFrameByName(cardFrame(world)))
        _preview->setSpriteFrame(cardFrame(world));
    // The preview has an icon only if the first world's icon frame was loaded when it was built,
    // so the child is checked as well as the new frame.
    if (auto* icon = _preview->getChildByName<Sprite*>("icon");
        icon && SpriteFrameCache::getInstance()->getSpriteFrameByName(iconFrame(world)))
        icon->setSpriteFrame(iconFrame(world));
    // Ends the pop of an earlier tap, as two of them would pull at the scale together after quick
    // taps. The swaying carries no such tag and goes on.
    _preview->stopActionByTag(1);
    // The preview rests at the scale of 0.8 set in addPreview, so the pop has to end on that same
    // value or the preview would change size with the first tap.
    Action* pop = Sequence::create(ScaleTo::create(0.08f, 0.95f),
                                   EaseElasticOut::create(ScaleTo::create(0.6f, 0.8f)));
    pop->setTag(1);
    _preview->runAction(pop);
    burstAt(worldPoint);
    burstAt(_preview->getPosition());
}

void DemoScene::burstAt(const Vec2& point) {
    if (!_hasBurst)
        return;
    ParticleSystemQuad* burst = ParticleSystemQuad::create(kBurst);
    if (!burst)
        return;
    burst->setName("burst");
    // Without this each finished burst would stay a child of the scene, and the repeating action
    // adds another every 2.5 s.
    burst->setAutoRemoveOnFinish(true);
    burst->setPosition(convertToNodeSpace(point));
    addChild(burst, 5);
}

void DemoScene::update(float dt) {
    _elapsed += dt;
    // Counted in fills, not seconds: 1 + 0.8 / 4 = 1.2, so a phase between 1 and 1.2 is the rest
    // at 100 %.
    const float cycle = 1 + kRestSeconds / kFillSeconds;
    // The phase begins at 0.35, so the first fill is complete after 2.6 s, rests until 3.4 s and
    // then starts again from zero.
    const float phase = std::fmod(kStartProgress + _elapsed / kFillSeconds, cycle);
    _barProgress = std::min(1.0f, phase);
    // Only the width follows the progress; the height is read back unchanged.
    if (_barReach)
        _barReach->setContentSize(
            Size(_barWidth * _barProgress, _barReach->getContentSize().height));
    if (_barMarker) {
        // The bar's node sits at its middle, so the marker runs from minus half the width to plus
        // half: at 25 % of a bar 900 wide it stands at -225.
        _barMarker->setPosition(Vec2(-_barWidth / 2 + _barWidth * _barProgress, 0));
    }
    // Rounding gives the nearest percent: 0.357 shows as 36 %, where a plain cast would show 35 %.
    if (_percent)
        _percent->setString(std::to_string(static_cast<int>(std::lround(_barProgress * 100))) +
                            " %");
}
