/*
 * Runs the screen on which a level is played and decides where the child goes next. init puts the
 * puzzle over the background and adds the two ways out, the slider and the back key, which both
 * end in leaveLevel. The puzzle reports each snap to onGameOverCallback; at 0 remaining that
 * starts the celebration, whose own callback leads to GameOver and on to the next level, the level
 * selection or the main menu. leaveLevel and GameOver share m_leaving, so whichever comes first
 * decides and the other does nothing.
 */
#include "Scenes/GameScene.h"

#include <cstdio>

#include "Common/Assets.h"
#include "Common/EffectPlayer.h"
#include "Common/ScreenFit.h"
#include "Common/Utility.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelHandler.h"
#include "Puzzle/LevelContent.h"
#include "Puzzle/ParticalObjects.h"
#include "Puzzle/SplitObjects.h"
#include "Scenes/LevelSectionScene.h"
#include "Scenes/MainMenuScene.h"
#include "Scenes/SceneServices.h"
#include "Scenes/ViewManager.h"
#include "engine/base/Log.h"
#include "engine/base/RandomHelper.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/CSLoader.h"
#include "engine/storage/FileUtils.h"

namespace {}  // namespace

GameScene::GameScene() {
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
}

engine::Scene* GameScene::createScene() {
    return create();
}

GameScene* GameScene::create() {
    auto* scene = new GameScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool GameScene::init() {
    if (!engine::Scene::init())
        return false;
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;

    engine::Sprite* background = engine::Sprite::create("Mainmenu_BG.png");
    background->setPosition(w / 2, h / 2);
    addChild(background, 0);
    // Covers the window evenly; stretched to the visible size it would distort.
    ScreenFit::coverFrame(background);

    // The callback holds a bare pointer to this scene, so the puzzle must not outlive it; the
    // destructor removes the children first for that reason.
    m_pieces = SplitObjects::create(
        [this](int remaining, bool matched) { onGameOverCallback(remaining, matched); });
    if (m_pieces) {
        m_pieces->setPosition(w / 2, h / 2);
        addChild(m_pieces, 10);
    }

    // Popups get a layer that can be found by its name. It shares order 0 with the background and
    // lies below the puzzle at 10.
    engine::Layer* popupLayer = engine::Layer::create();
    popupLayer->setName(Utility::popupLayerName);
    addChild(popupLayer, 0);

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::EventKeyboard::KeyCode code, engine::Event* event) {
        onKeyReleased(code, event);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    // The scene is valid without a slider: if buildSlider gives up, m_knob stays null, no knob
    // listener exists, and the back key still leads out.
    buildSlider();
    return true;
}

// Sets up the knob that the child drags from its start to the end marker to leave the level. The
// start and end positions are taken from the layout, so moving the nodes there changes the length
// of the slide.
void GameScene::buildSlider() {
    engine::Node* root = Assets::Loadcsb(this, "Back.csb");
    if (!root)
        return;
    m_knob = root->getChildByName("Back_Start");
    engine::Node* container = root->getChildByName("containerNode");
    engine::Node* end = container ? container->getChildByName("Back_End") : nullptr;
    if (!m_knob || !end) {
        engine::logError(
            "GameScene: Back.csb lacks \"Back_Start\" or \"containerNode\"/\"Back_End\"");
        m_knob = nullptr;
        return;
    }
    // Places the slider from its own measures. With the end marker at x 400 and 100 wide, the root
    // goes to 200 + 190 = 390; with a knob 100 high on a view 768 high, it goes to y 768 - 88 =
    // 680.
    root->setPosition(end->getPositionX() * 0.5f + end->getContentSize().width * 1.9f,
                      m_visibleSize.height - 0.88f * m_knob->getContentSize().height);
    m_sliderStartX = m_knob->getPositionX();
    // The knob's x is compared directly with this one although the marker sits inside
    // containerNode, so that container must not shift it sideways.
    m_sliderEndX = end->getPositionX();

    m_sliderTimeline = engine::CSLoader::createTimeline("Back.csb");
    // The animation is optional: the touch handlers test the timeline again, and the knob slides
    // without it.
    if (m_sliderTimeline) {
        root->runAction(m_sliderTimeline);
        m_sliderTimeline->play("Disappear", false);
    }

    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(false);
    listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) {
        return onKnobTouchBegan(t, e);
    };
    listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onKnobTouchMoved(t, e); };
    listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onKnobTouchEnded(t, e); };
    // A cancelled touch is treated like a released one, so the knob does not stay halfway.
    listener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) {
        onKnobTouchEnded(t, e);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, m_knob);
}

void GameScene::onEnter() {
    engine::Scene::onEnter();
    SceneServices::hideBannerAd();
    SceneServices::showPlacement("GameScene", this);
}

GameScene::~GameScene() {
    // The puzzle's nodes go before the scene's own members, which their callbacks reach.
    removeAllChildrenWithCleanup(true);
}

void GameScene::onExit() {
    EffectPlayer::stopAll();
    // The nodes stay until the scene is released, a frame later: their teardown (the level's
    // pictures among them) is kept out of the frame that shows the next scene.
    m_pieces = nullptr;
    m_celebration = nullptr;
    m_levelPicture = nullptr;
    m_knob = nullptr;
    m_sliderTimeline = nullptr;
    engine::Scene::onExit();
}

// Accepts only touches that start on the knob itself, and none once the scene is on its way out.
bool GameScene::onKnobTouchBegan(engine::Touch* touch, engine::Event*) {
    if (m_leaving)
        return false;
    const engine::Vec2 local = m_knob->convertTouchToNodeSpace(touch);
    const engine::Size& size = m_knob->getContentSize();
    if (!engine::Rect(0, 0, size.width, size.height).containsPoint(local))
        return false;
    if (m_sliderTimeline)
        m_sliderTimeline->play("Appear", true);
    return true;
}

// Keeps the knob between its two ends and leaves as soon as it reaches the far one, without
// waiting for the finger to lift. With the end at 400, a knob at 380 moved by 30 would reach 410;
// it is set to 400 and leaveLevel runs.
void GameScene::onKnobTouchMoved(engine::Touch* touch, engine::Event*) {
    if (m_leaving)
        return;
    const float x = m_knob->getPositionX() + touch->getDelta().x;
    if (x <= m_sliderStartX) {
        m_knob->setPositionX(m_sliderStartX);
    } else if (x >= m_sliderEndX) {
        m_knob->setPositionX(m_sliderEndX);
        leaveLevel();
    } else {
        m_knob->setPositionX(x);
    }
}

// Sends the knob back to its start within 0.1 seconds, so a slide that stopped short has to begin
// anew.
void GameScene::onKnobTouchEnded(engine::Touch*, engine::Event*) {
    if (m_sliderTimeline)
        m_sliderTimeline->play("Disappear", false);
    m_knob->runAction(
        engine::MoveTo::create(0.1f, engine::Vec2(m_sliderStartX, m_knob->getPositionY())));
}

void GameScene::onKeyReleased(engine::EventKeyboard::KeyCode code, engine::Event*) {
    if (code == engine::EventKeyboard::KeyCode::KEY_BACK)
        leaveLevel();
}

// Asks the puzzle for the path, since it remembers the level it was built for, whatever
// LevelHandler now holds as current.
void GameScene::removeLevelSheet() const {
    if (m_pieces) {
        engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(
            m_pieces->loadfilepath(".plist"));
    }
}

void GameScene::leaveLevel() {
    if (m_leaving)
        return;
    // Set before anything else: more knob moves, a back key or the celebration's callback may
    // still arrive while the next scene is being prepared.
    m_leaving = true;
    removeLevelSheet();
    LevelHandler* levels = LevelHandler::getInstance();
    levels->setCurrentLevel(levels->getCurrentLevel());
    LevelSectionScene::showAfter(this);
}

void GameScene::onGameOverCallback(int remaining, bool) {
    // A last snap while the child is already on the way out celebrates nothing.
    if (remaining != 0 || m_celebration || m_leaving)
        return;
    // The frames can leave the cache now, as both groups were hidden by the last snap.
    removeLevelSheet();
    // The hidden pieces and their sheet go once the touch that placed the last one is over,
    // before the child asks for the next level, whose sheet is decoded beside this scene.
    if (m_pieces) {
        // A local copy is captured because onExit sets the member to nullptr. The release is put
        // off as an action since this callback runs inside snap, which is still handling the last
        // piece. The purge follows the release, when the pieces no longer hold their pictures.
        SplitObjects* pieces = m_pieces;
        runAction(engine::CallFunc::create([pieces] {
            pieces->releaseFinishedPieces();
            engine::Director::getInstance()->purgeCachedData();
        }));
    }

    char jingle[32];
    std::snprintf(jingle, sizeof jingle, "Completed_%d.mp3", engine::RandomHelper::randomInt(1, 8));
    EffectPlayer::play(jingle);
    runAction(engine::Sequence::create(
        engine::DelayTime::create(1.5f),
        engine::CallFunc::create([] { EffectPlayer::play("levelCompleted.mp3"); })));

    LevelHandler* levels = LevelHandler::getInstance();
    const auto record = levels->getCurrentLevelModel(levels->getCurrentLevel());
    // GameOver is reached only through this callback. If no celebration can be created, the child
    // leaves by the slider or the back key.
    m_celebration = ParticalObjects::create([this](int, bool) { GameOver(); }, record->l_num);
    if (m_celebration) {
        m_celebration->setPosition(0, 0);
        addChild(m_celebration, 10);
    }

    auto* files = engine::FileUtils::getInstance();
    // The picture is looked for at the place given by the record's status first, then at the one
    // for status 0.
    std::string picture = levels->getTotalLevelPath(record->status, record->l_num) + "levelBtn.png";
    if (!files->isFileExist(picture))
        picture = levels->getTotalLevelPath(0, record->l_num) + "levelBtn.png";
    // Without a picture the celebration alone is shown.
    if (!files->isFileExist(picture)) {
        engine::logError("GameScene: level %d of world %d has no picture %s", record->l_num,
                         levels->getCurrentWorld(), picture.c_str());
        return;
    }
    engine::Sprite* sprite = engine::Sprite::create(picture);
    sprite->setPosition(m_visibleSize.width / 2, m_visibleSize.height / 2);
    addChild(sprite, 0);
    // One pulse lasts 0.7 seconds, 0.4 growing and 0.3 shrinking, and repeats for as long as the
    // picture is there.
    sprite->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::ScaleTo::create(0.4f, 1.1f), engine::ScaleTo::create(0.3f, 1.0f))));
    m_levelPicture = sprite;
    // The child's finished picture stays in view beside the level-complete panel.
    if (m_celebration)
        m_celebration->setFinishedPicture(sprite);
}

// Picks the screen after a finished level: the main menu after the last one, the next level if its
// files are present and pass the check, and otherwise the level selection.
void GameScene::GameOver() {
    if (m_leaving)
        return;
    m_leaving = true;
    LevelHandler* levels = LevelHandler::getInstance();
    const int world = levels->getCurrentWorld();
    const int level = levels->getCurrentLevel();
    // Stays empty without a catalogue, and the test on the next level then leads to the main menu.
    LevelDownloaderHandler::Records list;
    if (LevelDownloaderHandler* catalogue = levels->getLevelCatalogue())
        list = catalogue->getByCategoryModels(world);
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(levels->currentLevelSheet);

    // Levels are counted from 0 as indices into the list: of 10 levels, finishing level 8 goes on
    // to 9, while finishing 9 makes next 10 and ends at the menu.
    const int next = level + 1;
    if (next >= static_cast<int>(list.size())) {
        MainMenuScene::showAfter(this);
        return;
    }
    const auto& record = list[static_cast<std::size_t>(next)];
    auto* files = engine::FileUtils::getInstance();
    const bool atRecordPlace =
        files->isFileExist(levels->getTotalLevelPath(record->status, record->l_num) +
                           "Level.csb") &&
        files->isFileExist(levels->getTotalLevelPath(record->status, next) + "levelBtn.png");
    // The layout and the button picture must both exist for the status 0 place to count.
    const bool packaged = files->isFileExist(levels->getTotalLevelPath(0, next) + "Level.csb") &&
                          files->isFileExist(levels->getTotalLevelPath(0, next) + "levelBtn.png");
    // A next level whose content breaks the level rules is shown grey on the level selection.
    if ((atRecordPlace || packaged) && LevelContent::findProblem(record->status, next).empty()) {
        // Has to come before the new scene is created, because the SplitObjects constructor reads
        // the current level from LevelHandler and would otherwise set up the finished level again.
        levels->setCurrentLevel(next);
        // The next level's sheet decodes off the main thread first (see the level selection).
        const int status = levels->getCurrentLevelModel(next)->status;
        // The path is built from the same record status and level number that SplitObjects uses,
        // so the sheet loaded ahead is the one its init asks for. The scene is passed as a
        // function, to be built later.
        ViewManager::showOnceLoaded(this, {}, {LevelContent::levelFilePath(status, next, ".plist")},
                                    &GameScene::createScene);
        return;
    }
    // The current level is left unchanged on this way out.
    LevelSectionScene::showAfter(this);
}
