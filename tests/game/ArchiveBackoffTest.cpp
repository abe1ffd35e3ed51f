#include <gtest/gtest.h>

#include "Levels/ArchiveBackoff.h"

namespace {

// Waits after each failure double from 2 s and stop at 5 minutes; a success starts over; each
// archive counts on its own.
TEST(ArchiveBackoff, WaitsDoubleToFiveMinutesPerArchiveAndResetOnSuccess) {
    ArchiveBackoff backoff;
    const double expected[] = {2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
    double now = 0;
    for (double wait : expected) {
        ASSERT_TRUE(backoff.mayFetch("a", now));
        EXPECT_EQ(backoff.noteFailure("a", now), wait);
        EXPECT_FALSE(backoff.mayFetch("a", now + wait - 0.01));
        EXPECT_TRUE(backoff.mayFetch("b", now));
        now += wait;
    }
    EXPECT_EQ(backoff.failures("a"), 10);
    backoff.noteSuccess("a");
    EXPECT_TRUE(backoff.mayFetch("a", now));
    EXPECT_EQ(backoff.noteFailure("a", now), 2);
}

}  // namespace
