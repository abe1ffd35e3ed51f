#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "ScratchFolder.h"
#include "engine/core/Engine.h"
#include "engine/storage/UserDefault.h"
#include "tests/support/ProcessState.h"

using engine::UserDefault;

namespace {

class UserDefaultTest : public ::testing::Test {
  protected:
    void SetUp() override { UserDefault::setDatabasePath(databasePath); }
    void TearDown() override { tandorix::test::resetEngineState(); }
    // A second launch on the same store.
    void reopen() {
        tandorix::test::restartEngineKeepingFolders();
        UserDefault::setDatabasePath(databasePath);
    }
    static UserDefault* store() { return UserDefault::getInstance(); }

    ScratchFolder folder;
    std::string databasePath = folder / "UserDefault.sqlite";
};

TEST_F(UserDefaultTest, TypedValuesSurviveReopening) {
    EXPECT_EQ(store()->getIntegerForKey("missing", 7), 7);
    EXPECT_EQ(store()->getStringForKey("missing", "dflt"), "dflt");
    EXPECT_FALSE(store()->hasKey("missing"));

    store()->setBoolForKey("sound", true);
    store()->setIntegerForKey("stars", -3);
    store()->setFloatForKey("volume", 0.5f);
    store()->setDoubleForKey("time", 1234.125);
    // Keys and values are bound, never spliced into SQL.
    store()->setStringForKey("it's; DROP TABLE data;--", std::string("a\0b'\"", 5));
    store()->setIntegerForKey("stars", 5);  // overwrite
    store()->setIntegerForKey("gone", 1);
    store()->deleteValueForKey("gone");
    store()->flush();

    reopen();
    EXPECT_TRUE(store()->getBoolForKey("sound"));
    EXPECT_EQ(store()->getIntegerForKey("stars"), 5);
    EXPECT_FLOAT_EQ(store()->getFloatForKey("volume"), 0.5f);
    EXPECT_DOUBLE_EQ(store()->getDoubleForKey("time"), 1234.125);
    EXPECT_EQ(store()->getStringForKey("it's; DROP TABLE data;--"), std::string("a\0b'\"", 5));
    EXPECT_FALSE(store()->hasKey("gone"));
    EXPECT_EQ(store()->getIntegerForKey("gone", -1), -1);
}

// A child process sets a value and is killed the moment the setter returns; the parent opens
// the store afterwards and finds it.
// Every set lives in the write-ahead log until the store closes; the engine's orderly exit
// folds it back, so the database file alone holds every value.
TEST_F(UserDefaultTest, AnOrderlyExitFoldsTheLogBackIntoTheFile) {
    for (int i = 0; i < 50; ++i) {
        store()->setIntegerForKey("key" + std::to_string(i), i);
    }
    const std::string log = databasePath + "-wal";
    ASSERT_GT(std::filesystem::file_size(log), 0u);

    tandorix::test::restartEngineKeepingFolders();
    std::error_code ec;
    EXPECT_EQ(std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0u, 0u);
    const std::string fileAlone = folder / "copy.sqlite";
    std::filesystem::copy_file(databasePath, fileAlone, ec);
    ASSERT_FALSE(ec) << ec.message();
    UserDefault::setDatabasePath(fileAlone);
    EXPECT_EQ(store()->getIntegerForKey("key49", -1), 49);
}

TEST_F(UserDefaultTest, AValueSetSurvivesAKillRightAfter) {
    store()->setIntegerForKey("before", 1);
    reopen();  // the child must not share the parent's connection

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UserDefault::getInstance()->setStringForKey("unlocked", "world-3");
        kill(getpid(), SIGKILL);
        _exit(3);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    EXPECT_EQ(store()->getStringForKey("unlocked"), "world-3");
    EXPECT_EQ(store()->getIntegerForKey("before"), 1);
}

TEST_F(UserDefaultTest, ACorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
    folder.write("UserDefault.sqlite", std::string(4096, 'x'));
    EXPECT_FALSE(store()->hasKey("anything"));
    store()->setIntegerForKey("fresh", 9);
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("fresh"), 9);

    int asideCount = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind("UserDefault.sqlite.corrupt-", 0) == 0) {
            ++asideCount;
            EXPECT_EQ(std::filesystem::file_size(entry.path()), 4096u);  // kept as it was
        }
    }
    EXPECT_EQ(asideCount, 1);
}

TEST_F(UserDefaultTest, AnUnopenableLocationStillGivesAWorkingStoreForTheRun) {
    folder.write("file", "");
    UserDefault::setDatabasePath(folder / "file/UserDefault.sqlite");
    store()->setIntegerForKey("k", 4);
    EXPECT_EQ(store()->getIntegerForKey("k"), 4);
    EXPECT_TRUE(std::filesystem::exists(folder / "file"));  // nothing was moved aside
}

}  // namespace
