/*
 * Counts live objects to check that clearing the pool destroys an autoreleased object unless a
 * retain still holds it.
 */
#include <gtest/gtest.h>

#include "engine/base/Ref.h"

namespace {

struct Counted : engine::Ref {
    static int alive;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    bool init() { return true; }
};
int Counted::alive = 0;

TEST(Ref, AutoreleasedObjectLivesUntilThePoolDrainsUnlessRetained) {
    auto* kept = engine::createAutoreleased<Counted>();
    auto* dropped = engine::createAutoreleased<Counted>();
    kept->retain();
    EXPECT_EQ(Counted::alive, 2);
    engine::AutoreleasePool::getInstance().clear();
    EXPECT_EQ(Counted::alive, 1);
    // Creation and the retain made two references; the pool gave back one.
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(Counted::alive, 0);
    (void)dropped;
}

}  // namespace
