// The main of every test program that links the test support: one engine per test, started
// before it and stopped (after the game's teardown) when it ends.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/ProcessState.h"

namespace {

class EngineAroundEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { tandorix::test::startDefaultEngine(); }
    void OnTestEnd(const ::testing::TestInfo&) override { tandorix::test::runTeardownAfterTest(); }
};

}  // namespace

int main(int argc, char** argv) {
    // A death test's child gets no listener events: it runs its one statement in an engine of
    // its own, started here.
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        deathTestChild =
            deathTestChild || std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (deathTestChild)
        tandorix::test::startDefaultEngine();
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineAroundEachTest);
    return RUN_ALL_TESTS();
}
