/*
 * Builds buttons, sprites and labels in one call, and loads and hooks up nodes that come from
 * scene files. The two button builders differ only in the texture type they hand to makeButton,
 * and every builder ends in place, which positions the node and attaches it. A failed build comes
 * back as nullptr, so a caller checks the result before using it. For scene files, Loadcsb
 * attaches the loaded root first; csbButton then searches direct children only, so it must be
 * given the node right above the button.
 */
#include "Common/Assets.h"

#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/CSLoader.h"
#include "engine/ui/Button.h"

namespace {

// Null passes straight through, which lets the sprite builders hand over a failed create without
// returning early themselves. Without a parent the node is still positioned and returned, and
// attaching it is left to the caller.
template <typename T>
T* place(T* node, const engine::Vec2& position, engine::Node* parent) {
    if (!node)
        return nullptr;
    node->setPosition(position);
    if (parent)
        parent->addChild(node);
    return node;
}

engine::ui::Button* makeButton(const std::string& normal, const std::string& pressed,
                               const engine::Vec2& position, int tag,
                               const Assets::TouchCallback& callback, engine::Node* parent,
                               engine::ui::Widget::TextureResType type) {
    engine::ui::Button* button = engine::ui::Button::create(normal, pressed, pressed, type);
    if (!button) {
        engine::logError("Assets: button \"%s\" could not be made", normal.c_str());
        return nullptr;
    }
    button->setTag(tag);
    // With an empty callback the button is left without a listener; its tag and position are set
    // all the same.
    if (callback)
        button->addTouchEventListener(callback);
    return place(button, position, parent);
}

}  // namespace

engine::ui::Button* Assets::buttonCreate(const std::string& normal, const std::string& pressed,
                                         const engine::Vec2& position, int tag,
                                         const TouchCallback& callback, engine::Node* parent) {
    return makeButton(normal, pressed, position, tag, callback, parent,
                      engine::ui::Widget::TextureResType::PLIST);
}

engine::ui::Button* Assets::buttonCre(const std::string& normal, const std::string& pressed,
                                      const engine::Vec2& position, int tag,
                                      const TouchCallback& callback, engine::Node* parent) {
    return makeButton(normal, pressed, position, tag, callback, parent,
                      engine::ui::Widget::TextureResType::LOCAL);
}

engine::Sprite* Assets::spriteCreate(const std::string& frameName, const engine::Vec2& position,
                                     int /*number*/, engine::Node* parent) {
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(frameName);
    // Only the log depends on the null check; place turns the null sprite into a null result.
    if (!sprite)
        engine::logError("Assets::spriteCreate: no sprite frame \"%s\"", frameName.c_str());
    return place(sprite, position, parent);
}

engine::Sprite* Assets::spriteCre(const std::string& file, const engine::Vec2& position,
                                  int /*number*/, engine::Node* parent) {
    engine::Sprite* sprite = engine::Sprite::create(file);
    if (!sprite)
        engine::logError("Assets::spriteCre: no image \"%s\"", file.c_str());
    return place(sprite, position, parent);
}

engine::Label* Assets::labelBMCre(const std::string& fntFile, const std::string& text, float size,
                                  const engine::Vec2& position, int tag, engine::Node* parent) {
    engine::Label* label = engine::Label::createWithBMFont(fntFile, text);
    // Unlike the sprite builders this one has to return here, because the setters below use the
    // label before place could catch a null.
    if (!label) {
        engine::logError("Assets::labelBMCre: font \"%s\" could not be used", fntFile.c_str());
        return nullptr;
    }
    label->setBMFontSize(size);
    label->setTag(tag);
    return place(label, position, parent);
}

engine::ui::Button* Assets::csbButton(const std::string& name, const TouchCallback& callback,
                                      int tag, engine::Node* parent) {
    // The cast also gives null when a child of that name exists but is not a button, so the log
    // line below covers three cases: no parent, no such child, and a child of another type.
    auto* button =
        parent ? dynamic_cast<engine::ui::Button*>(parent->getChildByName(name)) : nullptr;
    if (!button) {
        engine::logError("Assets::csbButton: no button \"%s\" directly under \"%s\"", name.c_str(),
                         parent ? parent->getName().c_str() : "(none)");
        return nullptr;
    }
    if (callback)
        button->addTouchEventListener(callback);
    // Replaces whatever tag the button had before.
    button->setTag(tag);
    return button;
}

engine::Node* Assets::Loadcsb(engine::Node* parent, const std::string& sceneFile) {
    engine::Node* root = engine::CSLoader::createNode(sceneFile);
    if (!root)
        return nullptr;  // the loader has logged the file and member
    if (parent)
        parent->addChild(root);
    return root;
}

// A non-null result says only that the scene was loaded. Without a parent, or when no timeline can
// be made, the root is returned with no animation running.
engine::Node* Assets::Loadcsbwitaction(engine::Node* parent, const std::string& sceneFile) {
    engine::Node* root = Loadcsb(parent, sceneFile);
    if (!root || !parent)
        return root;
    engine::ActionTimeline* timeline = engine::CSLoader::createTimeline(sceneFile);
    if (!timeline)
        return root;
    parent->runAction(timeline);
    timeline->gotoFrameAndPlay(0, true);
    return root;
}
