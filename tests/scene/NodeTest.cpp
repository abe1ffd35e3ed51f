/*
 * Checks the scene graph's nodes: where transforms put points, how children are sorted and looked
 * up, how colour and opacity pass down, who holds references, and what happens when the tree
 * changes while it is drawn or updated. The geometry, order and colour cases need no frame. The
 * two cases about changing trees build on a running scene and then step frames, since the walk and
 * the scheduled callbacks run there. Nodes come from the autorelease pool, so a raw pointer stays
 * good while the pool, a parent or a RefPtr holds the node.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Touch.h"
#include "engine/render/Renderer.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "tests/support/HeadlessFixture.h"

using namespace engine;

namespace {

class NodeTest : public tandorix::test::HeadlessFixture {};

// Rotation is in degrees, positive turning clockwise. The node belongs to the pool, so it needs a
// parent or a RefPtr to outlive the pool's next clearing.
Node* makeNode(const Vec2& position, const Size& size, const Vec2& anchor, float scale = 1,
               float rotation = 0) {
    Node* node = Node::create();
    node->setPosition(position);
    node->setContentSize(size);
    node->setAnchorPoint(anchor);
    node->setScale(scale);
    node->setRotation(rotation);
    return node;
}

TEST_F(NodeTest, LocalTransformsPlaceTheAnchorAndTurnClockwise) {
    struct Case {
        const char* what;
        Vec2 anchor;
        float scaleX, scaleY, rotation;
        bool ignoreAnchor;
        Vec2 local, expectedParent;
    };
    // In the third row the anchor lies at (20,10) in the 40 x 20 content, so the corner is
    // (-20,-10) from it; scaled by 2 and 3 that is (-40,-30), and the position (100,50) makes it
    // (60,20). In the last row the ignored anchor moves the pivot to (120,60), and twice (-20,-10)
    // from there lands on (80,40).
    const Case cases[] = {
        {"anchor at position", {0.5f, 0.5f}, 1, 1, 0, false, {20, 10}, {100, 50}},
        {"corner with bottom-left anchor", {0, 0}, 1, 1, 0, false, {0, 0}, {100, 50}},
        {"scale about the anchor", {0.5f, 0.5f}, 2, 3, 0, false, {0, 0}, {60, 20}},
        {"90 degrees is clockwise", {0, 0}, 1, 1, 90, false, {10, 0}, {100, 40}},
        {"rotation about the anchor", {0.5f, 0.5f}, 1, 1, 180, false, {40, 20}, {80, 40}},
        {"ignore anchor puts the corner at the position",
         {0.5f, 0.5f},
         1,
         1,
         0,
         true,
         {0, 0},
         {100, 50}},
        {"ignore anchor still scales about it", {0.5f, 0.5f}, 2, 2, 0, true, {0, 0}, {80, 40}},
    };
    for (const Case& c : cases) {
        Node* node = makeNode({100, 50}, {40, 20}, c.anchor);
        // Replaces makeNode's uniform scale, because the cases need separate factors for x and y.
        node->setScale(c.scaleX, c.scaleY);
        node->setRotation(c.rotation);
        node->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        const Vec2 got = node->getNodeToParentTransform().apply(c.local);
        EXPECT_TRUE(got.fuzzyEquals(c.expectedParent, 1e-3f))
            << c.what << ": got " << got.x << "," << got.y;
    }
}

TEST_F(NodeTest, PointsConvertThroughScaledAndRotatedParents) {
    Scene* scene = runEmptyScene();
    Node* parent = makeNode({100, 50}, {40, 20}, {0.5f, 0.5f}, 2, 90);
    Node* child = makeNode({10, 0}, {10, 10}, {0, 0}, 0.5f, -90);
    scene->addChild(parent);
    parent->addChild(child);

    // (10,0) less the parent's anchor (20,10), doubled, turned a quarter clockwise, moved.
    EXPECT_TRUE(child->convertToWorldSpace({0, 0}).fuzzyEquals({80, 70}, 1e-3f));
    // The child's turns cancel and its scale halves the parent's: its x axis is world x.
    EXPECT_TRUE(child->convertToWorldSpace({10, 0}).fuzzyEquals({90, 70}, 1e-3f));
    for (const Vec2 world : {Vec2(0, 0), Vec2(80, 70), Vec2(123.5f, -7)}) {
        EXPECT_TRUE(
            child->convertToWorldSpace(child->convertToNodeSpace(world)).fuzzyEquals(world, 1e-3f));
    }
    // The child's anchor is its corner, so the anchor-relative origin is the same point as (0,0)
    // above.
    EXPECT_TRUE(child->convertToWorldSpaceAR({0, 0}).fuzzyEquals({80, 70}, 1e-3f));
    RefPtr<Touch> touch(new Touch(3, {90, 70}));
    // The new touch starts with one reference and the RefPtr adds its own; giving up the first
    // leaves the RefPtr as sole owner.
    touch->release();
    EXPECT_TRUE(child->convertTouchToNodeSpace(touch.get()).fuzzyEquals({10, 0}, 1e-3f));
    EXPECT_EQ(child->convertTouchToNodeSpace(nullptr), Vec2::ZERO);
    // Relative to the anchor (20,10) instead of the corner.
    EXPECT_TRUE(parent->convertToNodeSpaceAR(parent->convertToWorldSpace({5, 5}))
                    .fuzzyEquals({-15, -5}, 1e-3f));
}

TEST_F(NodeTest, BoundingBoxCoversTheTurnedContentInTheParentsSpace) {
    Node* node = makeNode({100, 50}, {40, 20}, {0.5f, 0.5f}, 1, 90);
    // A quarter turn about the centre (100,50) swaps the sides to 20 wide and 40 tall, hence x
    // from 90 to 110 and y from 30 to 70.
    const Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), 90, 1e-3);
    EXPECT_NEAR(box.getMaxX(), 110, 1e-3);
    EXPECT_NEAR(box.getMinY(), 30, 1e-3);
    EXPECT_NEAR(box.getMaxY(), 70, 1e-3);
}

TEST_F(NodeTest, ChildrenAreOrderedByZThenArrival) {
    Node* parent = Node::create();
    std::vector<Node*> made;
    // Names are the arrival numbers 0 to 4. By z, child 1 comes first, then 2 and 4 at zero, then
    // 0 and 3 at one, which gives 12403.
    for (int z : {1, -1, 0, 1, 0}) {
        Node* child = Node::create();
        child->setName(std::to_string(made.size()));
        parent->addChild(child, z);
        made.push_back(child);
    }
    auto names = [&] {
        std::string out;
        for (Node* child : parent->getChildren())
            out += child->getName();
        return out;
    };
    EXPECT_EQ(names(), "12403");
    // Child 1 moves from first to last and the others keep their order. The change must show on
    // the next read, without a frame in between.
    made[1]->setLocalZOrder(5);
    EXPECT_EQ(names(), "24031");
    EXPECT_EQ(parent->getChildByName("4"), made[4]);
    made[2]->setTag(7);
    EXPECT_EQ(parent->getChildByTag(7), made[2]);
    // INVALID_TAG must not match the four children that were never given a tag.
    EXPECT_EQ(parent->getChildByTag(Node::INVALID_TAG), nullptr);
    // Lookups stop at direct children.
    Node* grandchild = Node::create();
    grandchild->setName("deep");
    made[0]->addChild(grandchild);
    EXPECT_EQ(parent->getChildByName("deep"), nullptr);
    // A second parent or a cycle is refused.
    parent->addChild(grandchild);
    EXPECT_EQ(grandchild->getParent(), made[0]);
    grandchild->addChild(parent);
    EXPECT_EQ(parent->getParent(), nullptr);
}

TEST_F(NodeTest, OpacityAndColourCascadeToChildren) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(128);
    // Opacities multiply as fractions of 255: 128 x 128 / 255 is 64.25, shown as 64. Colour does
    // the same per channel, so red below is 255 x 128 / 255 = 128.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    parent->setColor(Color3B(255, 128, 0));
    child->setColor(Color3B(128, 255, 255));
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 128, 0));
    // Switching the cascade off must refresh the child at once, back to its own 128. Colour still
    // passes down, as the late child below shows.
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getOpacity(), 128);
    // A child added later takes the parent's colour at once.
    Node* late = Node::create();
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedColor(), Color3B(255, 128, 0));
}

TEST_F(NodeTest, UserObjectIsRetainedUntilReplacedOrTheNodeGoes) {
    RefPtr<Node> object(Node::create());
    {
        RefPtr<Node> holder(Node::create());
        holder->setUserObject(object.get());
        EXPECT_EQ(object->getReferenceCount(), 3u);  // ours, the pool's, the holder's
        // Clearing drops the pool's references to both nodes and leaves the holder to its RefPtr
        // alone. The holder therefore dies at the end of the block and gives up the object, taking
        // the count from 2 to 1.
        AutoreleasePool::getInstance().clear();
        EXPECT_EQ(object->getReferenceCount(), 2u);
    }
    EXPECT_EQ(object->getReferenceCount(), 1u);
}

// Draws by calling a hook, so a test can change the tree from inside the walk.
class HookNode : public Node {
  public:
    static HookNode* create(const std::string& name, std::function<void(HookNode*)> hook) {
        auto* node = new HookNode();
        node->setName(name);
        node->_hook = std::move(hook);
        node->autorelease();
        return node;
    }
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override {
        // The hook may detach this node, yet the quad is still added afterwards: a node that
        // removes itself is drawn one last time, and must stay alive until this call returns.
        if (_hook)
            _hook(this);
        renderer->addQuad(this, nullptr,
                          Renderer::makeQuad(nodeToWorld, Rect(0, 0, 1, 1), Color4B::WHITE));
    }

  private:
    std::function<void(HookNode*)> _hook;
};

TEST_F(NodeTest, TreeChangesDuringTheWalkTakeEffectWithoutBreakingIt) {
    Scene* scene = runEmptyScene();
    Node* victim = nullptr;
    bool removedSelf = false;
    // victim is captured by reference because it is still null here and is set once that node
    // exists.
    scene->addChild(HookNode::create("first", [&](HookNode* self) {
        // Removes a later sibling, itself, and adds a new child: none of it breaks this walk.
        if (victim) {
            victim->removeFromParent();
            victim = nullptr;
        }
        scene->addChild(HookNode::create("added", nullptr));
        if (!removedSelf) {
            removedSelf = true;
            self->removeFromParent();
        }
    }));
    Node* keep = HookNode::create("keep", nullptr);
    scene->addChild(keep);
    victim = HookNode::create("victim", nullptr);
    scene->addChild(victim);
    director->getRenderer()->setRecording(true);
    stepFrames(1);
    std::vector<std::string> drawn;
    for (const DrawRecord& record : director->getRenderer()->getRecords())
        drawn.push_back(record.nodeName);
    // first is drawn though it left the scene, victim is gone before its turn, and added waits for
    // the next frame.
    EXPECT_EQ(drawn, (std::vector<std::string>{"first", "keep"}));
    stepFrames(1);
    drawn.clear();
    for (const DrawRecord& record : director->getRenderer()->getRecords())
        drawn.push_back(record.nodeName);
    // The records cover the latest frame, so first is missing now. Its hook did not run again
    // either, which is why there is a single added node.
    EXPECT_EQ(drawn, (std::vector<std::string>{"keep", "added"}));
    EXPECT_EQ(keep->getDrawOrder() < scene->getChildren().back()->getDrawOrder(), true);
}

TEST_F(NodeTest, RemovingAllChildrenFromAnUpdateIsSafe) {
    Scene* scene = runEmptyScene();
    for (int i = 0; i < 5; ++i) {
        Node* child = Node::create();
        // The first callback to run detaches all the children, itself included, so the scheduler
        // must cope with entries that vanish while it goes through them.
        child->schedule([scene](float) { scene->removeAllChildrenWithCleanup(true); }, "wipe");
        scene->addChild(child);
    }
    stepFrames(2);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

}  // namespace
