/*
 * Parses a scene file into a description and builds the node tree from it depth first: create the
 * node for its type, apply the common properties, then build and attach the children. A nested
 * file gets its own builder and its tree hangs below a holder node, while all builders share the
 * list of open files that stops loops and deep nesting. Problems inside a nested file are logged
 * and leave the holder empty, but a node that cannot be created fails the tree of the file it
 * belongs to. Timelines are created separately from the same description and need a node to run
 * on.
 */
#include "engine/scenefile/CSLoader.h"

#include <algorithm>
#include <vector>

#include "engine/base/Log.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scenefile/ActionTimeline.h"
#include "engine/scenefile/ComponentExtensionData.h"
#include "engine/scenefile/SceneDocument.h"
#include "engine/scenefile/SceneFileParser.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextBMFont.h"

namespace engine {

namespace {

using ui::Widget;

Widget::TextureResType resType(bool spriteFrames) {
    return spriteFrames ? Widget::TextureResType::PLIST : Widget::TextureResType::LOCAL;
}

// Must run before a node is created from a frame name, since the name is looked up among the
// loaded frames. Calling it for each node that uses the same sheet is fine: a loaded file is not
// read again.
void loadSheet(const SceneNodeDesc& desc) {
    // The cache logs a missing or malformed sheet itself; the frames then stay unknown.
    if (!desc.plist.empty())
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(desc.plist);
}

// The image of a Sprite, ImageView or LoadingBar: its name and where it comes from.
std::pair<std::string, Widget::TextureResType> imageOf(const SceneNodeDesc& desc) {
    // A frame name wins over a file when both are given.
    if (!desc.frame.empty())
        return {desc.frame, Widget::TextureResType::PLIST};
    return {desc.file, Widget::TextureResType::LOCAL};
}

// Builds one file's tree. `openFiles` are the files being loaded, outermost first, so nested
// files can neither loop nor nest without bound.
class TreeBuilder {
  public:
    // Keeps a reference, so the list must outlive the builder, and nested builders see and extend
    // the same one.
    explicit TreeBuilder(std::vector<std::string>& openFiles) : _openFiles(openFiles) {}

    Node* build(const SceneDocument& document) {
        _fileName = document.fileName;
        return buildNode(document.root);
    }

  private:
    std::vector<std::string>& _openFiles;
    std::string _fileName;

    // Returns nullptr as soon as this node or anything below it cannot be created, which passes up
    // to build and gives up the file's whole tree.
    Node* buildNode(const SceneNodeDesc& desc) {
        Node* node = createForType(desc);
        if (!node)
            return nullptr;
        applyCommon(desc, node);
        for (const SceneNodeDesc& childDesc : desc.children) {
            Node* child = buildNode(childDesc);
            if (!child)
                return nullptr;
            if (desc.type == SceneNodeType::PageView) {
                // The parser lets only Layouts be pages.
                static_cast<ui::PageView*>(node)->addPage(static_cast<Widget*>(child));
                // addPage takes no order, so the file's value is set again once the page is in
                // place.
                child->setLocalZOrder(childDesc.zOrder);
            } else {
                // A ScrollView puts it into its inner container.
                node->addChild(child, childDesc.zOrder);
            }
        }
        return node;
    }

    // Type-specific properties are set here, before applyCommon. A null result means that a create
    // call failed.
    Node* createForType(const SceneNodeDesc& desc) {
        switch (desc.type) {
            case SceneNodeType::Node:
                return Node::create();
            case SceneNodeType::Sprite:
                return createSprite(desc);
            case SceneNodeType::ImageView: {
                loadSheet(desc);
                const auto [name, type] = imageOf(desc);
                // With neither a frame nor a file the view is created without a picture, so no
                // load of an unnamed image is tried.
                return name.empty() ? ui::ImageView::create() : ui::ImageView::create(name, type);
            }
            case SceneNodeType::Button:
                return createButton(desc);
            case SceneNodeType::TextBMFont:
                return ui::TextBMFont::create(desc.text, desc.font);
            case SceneNodeType::LoadingBar: {
                loadSheet(desc);
                const auto [name, type] = imageOf(desc);
                ui::LoadingBar* bar = ui::LoadingBar::create(name, type, desc.percent);
                if (bar)
                    bar->setDirection(desc.barFromRight ? ui::LoadingBar::Direction::RIGHT
                                                        : ui::LoadingBar::Direction::LEFT);
                return bar;
            }
            case SceneNodeType::Layout: {
                ui::Layout* layout = ui::Layout::create();
                if (layout)
                    applyContainer(desc, layout);
                return layout;
            }
            case SceneNodeType::ScrollView:
                return createScrollView(desc);
            case SceneNodeType::PageView: {
                ui::PageView* pages = ui::PageView::create();
                if (pages) {
                    applyContainer(desc, pages);
                    // applyCommon leaves out the size of a PageView, so it is set here, before the
                    // pages are added.
                    if (desc.size)
                        pages->setContentSize(*desc.size);
                }
                return pages;
            }
            case SceneNodeType::Particle: {
                // A missing or unusable particle file is logged by the particle system; an
                // empty node keeps the tree's names and positions intact.
                if (ParticleSystemQuad* particles = ParticleSystemQuad::create(desc.file))
                    return particles;
                return Node::create();
            }
            case SceneNodeType::SceneFile:
                return createNested(desc);
        }
        return nullptr;
    }

    // The picture comes from the frame if named, else from the file, else the sprite stays empty.
    static Node* createSprite(const SceneNodeDesc& desc) {
        loadSheet(desc);
        // Sprite logs a missing file or frame and still yields an empty sprite.
        Sprite* sprite = !desc.frame.empty()  ? Sprite::createWithSpriteFrameName(desc.frame)
                         : !desc.file.empty() ? Sprite::create(desc.file)
                                              : Sprite::create();
        if (sprite) {
            sprite->setFlippedX(desc.flipX);
            sprite->setFlippedY(desc.flipY);
        }
        return sprite;
    }

    static Node* createButton(const SceneNodeDesc& desc) {
        loadSheet(desc);
        // One flag covers all three pictures: they are either all sprite frames or all files.
        ui::Button* button = ui::Button::create(desc.normal, desc.pressed, desc.disabled,
                                                resType(desc.framesAreSpriteFrames));
        if (!button)
            return nullptr;
        button->setEnabled(desc.enabled);
        button->setZoomScale(desc.zoomScale);
        button->setPressedActionEnabled(desc.pressedAction);
        if (desc.hasTitle) {
            button->setTitleFontName(desc.titleFont);
            // A size of zero or below keeps the button's own default.
            if (desc.titleFontSize > 0)
                button->setTitleFontSize(desc.titleFontSize);
            button->setTitleText(desc.titleText);
            if (desc.titleColor)
                button->setTitleColor(*desc.titleColor);
        }
        return button;
    }

    // Both values are optional, and one that the file does not give leaves the widget's default
    // alone.
    static void applyContainer(const SceneNodeDesc& desc, ui::Layout* layout) {
        if (desc.backgroundColor)
            layout->setBackGroundColor(*desc.backgroundColor);
        if (desc.clipping)
            layout->setClippingEnabled(*desc.clipping);
    }

    static Node* createScrollView(const SceneNodeDesc& desc) {
        ui::ScrollView* view = ui::ScrollView::create();
        if (!view)
            return nullptr;
        applyContainer(desc, view);
        view->setDirection(desc.horizontal ? ui::ScrollView::Direction::HORIZONTAL
                                           : ui::ScrollView::Direction::VERTICAL);
        if (desc.size)
            view->setContentSize(*desc.size);
        // Without an inner size the visible size is used, so the content size has to be set first:
        // a 300 x 200 view then gets a 300 x 200 inner container.
        view->setInnerContainerSize(desc.innerSize.value_or(view->getContentSize()));
        view->setBounceEnabled(desc.bounce);
        view->setInertiaScrollEnabled(desc.inertia);
        view->setScrollBarEnabled(desc.scrollBar);
        return view;
    }

    // The returned holder takes the outer file's name, position and tags through applyCommon,
    // while the nested root below it keeps the values from its own file.
    Node* createNested(const SceneNodeDesc& desc) {
        Node* holder = Node::create();
        if (!holder)
            return nullptr;
        const std::string where = _fileName + ": " + desc.path + ".file";
        // Looks through the whole chain, not just the direct parent, so A including B including A
        // is caught at the second A. Names are compared as written.
        if (std::find(_openFiles.begin(), _openFiles.end(), desc.file) != _openFiles.end()) {
            logError("CSLoader: %s: \"%s\" includes itself; the node stays empty", where.c_str(),
                     desc.file.c_str());
            return holder;
        }
        // The list includes the outermost file, so the limit counts all open files: if it were 3,
        // then A, B and C could be open and a file inside C would be refused.
        if (static_cast<int>(_openFiles.size()) >= CSLoader::kMaxNesting) {
            logError("CSLoader: %s: scene files nested more than %d deep; the node stays empty",
                     where.c_str(), CSLoader::kMaxNesting);
            return holder;
        }
        std::string error;
        std::optional<SceneDocument> inner = SceneFileParser::parseFile(desc.file, error);
        if (!inner) {
            logError("CSLoader: %s: nested file refused (%s); the node stays empty", where.c_str(),
                     error.c_str());
            return holder;
        }
        _openFiles.push_back(desc.file);
        // A builder of its own keeps _fileName unchanged here, so later messages about this file
        // still name it.
        Node* root = TreeBuilder(_openFiles).build(*inner);
        // Taken off before any return below, so the list holds only the ancestors and the same
        // file may appear again beside this one.
        _openFiles.pop_back();
        if (!root) {
            logError("CSLoader: %s: nested file \"%s\" could not be built; the node stays empty",
                     where.c_str(), desc.file.c_str());
            return holder;
        }
        // Timelines of the outer file skip this root and all below it when they collect tags, so
        // equal action tags in the two files do not clash.
        ComponentExtensionData::obtain(root)->setNestedFileRoot(true);
        holder->addChild(root);
        if (!desc.playAnimation.empty()) {
            ActionTimeline* timeline = ActionTimeline::create(inner->timeline);
            if (timeline && timeline->IsAnimationInfoExists(desc.playAnimation)) {
                // The timeline must have its target before play, which shows the start frame at
                // once and would otherwise change no node.
                root->runAction(timeline);
                timeline->play(desc.playAnimation, desc.playLoop);
            } else {
                logError("CSLoader: %s: \"%s\" has no animation \"%s\"", where.c_str(),
                         desc.file.c_str(), desc.playAnimation.c_str());
            }
        }
        return holder;
    }

    // Runs for every type once the node exists and before its children are attached. Optional
    // values that are not given leave what the create call set.
    static void applyCommon(const SceneNodeDesc& desc, Node* node) {
        node->setName(desc.name);
        node->setTag(desc.tag);
        if (desc.anchor)
            node->setAnchorPoint(*desc.anchor);
        // Replaces the image's or text's size; the picture itself is not stretched.
        if (desc.size && desc.type != SceneNodeType::ScrollView &&
            desc.type != SceneNodeType::PageView)
            node->setContentSize(*desc.size);
        node->setPosition(desc.position);
        node->setScale(desc.scale.x, desc.scale.y);
        node->setRotation(desc.rotation);
        node->setVisible(desc.visible);
        // The cast needs an opacity from 0 to 255; 256 would wrap to 0.
        node->setOpacity(static_cast<uint8_t>(desc.opacity));
        node->setColor(desc.color);
        node->setLocalZOrder(desc.zOrder);
        if (desc.touchEnabled) {
            // Nodes that are not widgets ignore the setting.
            if (auto* widget = dynamic_cast<Widget*>(node))
                widget->setTouchEnabled(*desc.touchEnabled);
        }
        // The extension data is obtained only when there is something to store. The action tag in
        // it is what timelines find the node by.
        if (desc.userData || desc.actionTag) {
            ComponentExtensionData* data = ComponentExtensionData::obtain(node);
            if (desc.userData)
                data->setCustomProperty(*desc.userData);
            if (desc.actionTag)
                data->setActionTag(*desc.actionTag);
        }
    }
};

}  // namespace

// The parser hands back its error as text, and this is where it is logged, once. A parsed document
// goes on to the overload below.
Node* CSLoader::createNode(const std::string& fileName) {
    std::string error;
    std::optional<SceneDocument> document = SceneFileParser::parseFile(fileName, error);
    if (!document) {
        logError("CSLoader: %s", error.c_str());
        return nullptr;
    }
    return createNode(*document);
}

Node* CSLoader::createNode(const SceneDocument& document) {
    // Starting the list with the document's own name lets a file that directly includes itself be
    // caught at the first nested node.
    std::vector<std::string> openFiles{document.fileName};
    Node* root = TreeBuilder(openFiles).build(document);
    if (!root)
        logError("CSLoader: %s: the node tree could not be built", document.fileName.c_str());
    return root;
}

// Parses the file on its own, so a caller that wants both tree and timeline saves a second parse
// by using the overloads that take a document.
ActionTimeline* CSLoader::createTimeline(const std::string& fileName) {
    std::string error;
    std::optional<SceneDocument> document = SceneFileParser::parseFile(fileName, error);
    if (!document) {
        logError("CSLoader: %s", error.c_str());
        return nullptr;
    }
    return createTimeline(*document);
}

// The timeline copies the description, so the document may go away afterwards. It moves nothing
// until it runs on a node holding the file's tree and a play call is made.
ActionTimeline* CSLoader::createTimeline(const SceneDocument& document) {
    return ActionTimeline::create(document.timeline);
}

}  // namespace engine
