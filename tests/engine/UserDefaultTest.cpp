#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ScratchFolder.h"
#include "engine/core/Engine.h"
#include "engine/storage/UserDefault.h"
#include "tests/support/ProcessState.h"
#include "tests/support/SqliteFaultVfs.h"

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

    // Files moved aside, by name.
    std::vector<std::string> setAside() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("UserDefault.sqlite.corrupt-", 0) == 0 &&
                name.find("-wal") == std::string::npos) {
                names.push_back(name);
            }
        }
        return names;
    }

    // Runs SQL on the store's file with a connection of its own.
    void execute(const std::string& sql) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databasePath.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    void patchByte(std::streamoff offset, char value) const {
        std::fstream file(databasePath, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.put(value);
    }

    static int countOf(const std::string& text, const std::string& part) {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    ScratchFolder folder;
    // Built from the folder, so it must stay declared after it: members are initialised in order
    // of declaration.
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
    EXPECT_FALSE(store()->isPersistent());
    EXPECT_TRUE(std::filesystem::exists(folder / "file"));  // nothing was moved aside
}

// A sound database that is no store of ours is set aside like a damaged one, once: with it in
// place every start would fall back to memory and lose every value set.
TEST_F(UserDefaultTest, AForeignOrUnwritableFileIsSetAsideAndPersistenceComesBack) {
    const struct {
        const char* what;
        std::function<void()> spoil;
        bool valuesKept;  // the old file's values could still be read into the fresh store
    } cases[] = {
        {"a header that says read-only", [this] { patchByte(18, 3); }, true},
        {"unsupported file format", [this] { patchByte(47, 5); }, false},
        {"a data table of another shape",
         [this] { execute("DROP TABLE data; CREATE TABLE data(k, v);"); }, false},
        {"a trigger that drops inserts",
         [this] {
             execute(
                 "CREATE TRIGGER keep_out BEFORE INSERT ON data BEGIN SELECT RAISE(IGNORE); "
                 "END;");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            std::filesystem::remove_all(entry.path());
        }
        store()->setIntegerForKey("FirstTimeLoad", 1);
        reopen();
        c.spoil();

        testing::internal::CaptureStderr();
        store()->setIntegerForKey("fresh", 9);
        EXPECT_TRUE(store()->isPersistent());
        reopen();
        EXPECT_EQ(store()->getIntegerForKey("fresh"), 9);
        EXPECT_EQ(store()->getIntegerForKey("FirstTimeLoad"), c.valuesKept ? 1 : 0);
        reopen();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(countOf(log, "] UserDefault: "), 1) << log;
        EXPECT_EQ(setAside().size(), 1u) << log;
    }
}

// SQLite opens the file read-only when it cannot open it for writing (as when its first create
// failed). Said once; the run goes on from a copy in memory, so what it sets reads back.
TEST_F(UserDefaultTest, AStoreThatOpensReadOnlyRunsFromMemoryAndSaysSoOnce) {
    store()->setIntegerForKey("FirstTimeLoad", 1);
    reopen();
    testsupport::SqliteFaultVfs vfs;
    vfs.faults().openMainReadOnly = true;

    testing::internal::CaptureStderr();
    EXPECT_EQ(store()->getIntegerForKey("FirstTimeLoad"), 1);
    for (int i = 0; i < 20; ++i) {
        store()->setIntegerForKey("LEVELS_Version_1_1", 3);
        store()->setStringForKey("name", "value");
    }
    EXPECT_EQ(store()->getIntegerForKey("LEVELS_Version_1_1"), 3);
    EXPECT_EQ(store()->getStringForKey("name"), "value");
    EXPECT_FALSE(store()->isPersistent());
    reopen();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(log, "] UserDefault: "), 1) << log;
    EXPECT_TRUE(setAside().empty());
}

// A disk that refuses writes mid-run: said once, and an integer set meanwhile reads back as set
// for the rest of the run, so nothing waiting on it starts over.
TEST_F(UserDefaultTest, WritesTheDiskRefusesAreSaidOnceAndReadBackForTheRun) {
    store()->setIntegerForKey("kept", 1);
    testsupport::SqliteFaultVfs vfs;
    reopen();  // reopened through the faulty layer
    EXPECT_EQ(store()->getIntegerForKey("kept"), 1);

    vfs.faults().failWrites = true;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i) {
        store()->setIntegerForKey("LEVELS_Version_1_" + std::to_string(i), 2);
    }
    store()->deleteValueForKey("kept");
    EXPECT_EQ(store()->getIntegerForKey("LEVELS_Version_1_7"), 2);
    EXPECT_EQ(store()->getIntegerForKey("kept", -1), -1);
    EXPECT_EQ(store()->keysWithPrefix("LEVELS_").size(), 20u);
    EXPECT_FALSE(store()->isPersistent());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(log, "] UserDefault: "), 1) << log;

    vfs.faults().failWrites = false;
    store()->setIntegerForKey("later", 5);
    EXPECT_TRUE(store()->isPersistent());
    reopen();
    EXPECT_EQ(store()->getIntegerForKey("later"), 5);
    reopen();  // closed while the faulty layer is still there
}

}  // namespace
