/*
 * Exercises path lookup, folder handling, whole-file writes and property list parsing against real
 * files in scratch folders. Each test fills a folder on disk, then asks the shared FileUtils for
 * an answer and compares it with what was written. Failures are expected as values (an empty path,
 * -1, false or an empty map), so the tests check returns and catch no exceptions. Search paths and
 * the resource root are state of the shared object, set afresh before each test and reset after
 * it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "ScratchFolder.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/ProcessState.h"

using engine::FileUtils;
using engine::Value;

namespace {

class FileUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        files = FileUtils::getInstance();
        files->setSearchPaths({});
        files->setResourceRoot(root.path());
    }
    void TearDown() override { tandorix::test::resetEngineState(); }

    // Both folders are fixture members, so they outlive TearDown and the engine is reset while
    // they still exist.
    ScratchFolder root;
    ScratchFolder elsewhere;
    FileUtils* files = nullptr;
};

TEST_F(FileUtilsTest, SearchPathsResolveInOrderThenTheResourceRoot) {
    root.write("a.txt", "root a");
    root.write("only-root.txt", "root");
    root.write("hd/a.txt", "hd a");
    root.write("sd/a.txt", "sd a");
    root.write("sd/b.txt", "sd b");
    elsewhere.write("c.txt", "abs c");
    files->setSearchPaths({"hd", "sd/", elsewhere.path()});

    // The getter gives resolved folders: "hd" and "sd/" both come back under the root with exactly
    // one trailing slash, while the absolute path is kept as it is.
    EXPECT_EQ(files->getSearchPaths(),
              (std::vector<std::string>{root / "hd/", root / "sd/", elsewhere.path()}));
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"a.txt", root / "hd/a.txt"},
        {"b.txt", root / "sd/b.txt"},
        {"c.txt", elsewhere / "c.txt"},
        {"only-root.txt", root / "only-root.txt"},
        {"missing.txt", ""},
        {elsewhere / "c.txt", elsewhere / "c.txt"},  // absolute stands as given
        {elsewhere / "missing.txt", ""},
        {"", ""},
    };
    // a.txt exists in hd, sd and the root, and hd wins because it is listed first. b.txt misses in
    // hd and is found in sd; only-root.txt misses in all three paths and falls back to the root.
    // An empty name gives an empty path, not the root folder.
    for (const Case& c : cases) {
        EXPECT_EQ(files->fullPathForFilename(c.name), c.expected) << c.name;
    }
    EXPECT_EQ(files->getStringFromFile("a.txt"), "hd a");

    // Now sd comes before hd, so the name that just resolved to hd/a.txt must resolve differently;
    // an answer remembered from the earlier lookup would fail here.
    files->addSearchPath("sd", /*front=*/true);
    EXPECT_EQ(files->fullPathForFilename("a.txt"), root / "sd/a.txt");

    // Relative search paths follow a later change of the resource root.
    elsewhere.write("hd/a.txt", "moved");
    files->setSearchPaths({"hd"});
    files->setResourceRoot(elsewhere.path());
    EXPECT_EQ(files->getStringFromFile("a.txt"), "moved");
    // Both checks resolve relative names, but a folder does not count as a file.
    EXPECT_TRUE(files->isDirectoryExist("hd"));
    EXPECT_FALSE(files->isFileExist("hd"));
    EXPECT_TRUE(files->isFileExist("a.txt"));
}

TEST_F(FileUtilsTest, WritablePathEndsWithASlashAndExists) {
    // Neither data nor w exists yet, so setting the path has to create both levels as well as
    // append the slash.
    files->setWritablePath(root / "data/w");
    EXPECT_EQ(files->getWritablePath(), root / "data/w/");
    EXPECT_TRUE(std::filesystem::is_directory(root / "data/w"));
}

TEST_F(FileUtilsTest, FoldersAreCreatedWithParentsAndRemovedRecursively) {
    ASSERT_TRUE(files->createDirectory(root / "x/y/z"));
    root.write("x/y/z/f.bin", "1");
    root.write("x/g.bin", "22");
    // The listing holds bare names of files and folders, one level deep: z and f.bin further down
    // do not appear. The comparison is exact, so the order matters too.
    EXPECT_EQ(files->listFiles(root / "x"), (std::vector<std::string>{"g.bin", "y"}));
    EXPECT_EQ(files->getFileSize(root / "x/g.bin"), 2);
    // -1 keeps a missing file distinct from an empty one, whose size would be 0.
    EXPECT_EQ(files->getFileSize(root / "x/none"), -1);
    ASSERT_TRUE(files->removeDirectory(root / "x"));
    EXPECT_FALSE(files->isDirectoryExist(root / "x"));
    root.write("file", "");
    EXPECT_FALSE(files->createDirectory(root / "file/sub"));  // a file is in the way
}

TEST_F(FileUtilsTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    std::string target = root / "save.json";
    ASSERT_TRUE(files->writeStringToFile("old", target));
    // The zero byte in the middle shows that the length comes from the data and not from a
    // terminator.
    ASSERT_TRUE(files->writeDataToFile({'n', 'e', 'w', '\0', '!'}, target));
    EXPECT_EQ(files->getDataFromFile(target), (std::vector<uint8_t>{'n', 'e', 'w', '\0', '!'}));
    EXPECT_EQ(files->listFiles(root.path()), (std::vector<std::string>{"save.json"}));
    // Writing does not create missing parent folders; the caller has to do that first.
    EXPECT_FALSE(files->writeStringToFile("x", root / "no/such/folder/f"));
    // A new file's usual mode, not a private temporary's 0600.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // With a mask of 022, for example, this expects 0644.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

// A crash mid-write leaves only a temporary sibling behind; the target stays whole, and the
// next write still succeeds.
TEST_F(FileUtilsTest, InterruptedWriteLeavesTheOldFileWhole) {
    std::string target = root / "cache.plist";
    const std::string old(10000, 'o');
    ASSERT_TRUE(files->writeStringToFile(old, target));
    root.write(".cache.plist.tmp-ABC123", "half writ");
    EXPECT_EQ(files->getStringFromFile(target), old);

    // A write that fails half way (the file size limit stops it at 4 KiB) in a child process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process when it passes the size limit. Ignored, it lets
        // the write call fail with an error, which is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        // The limit is set after the fork, so it binds only the child: 100000 bytes cannot fit in
        // 4096, while the parent can still write later.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool written =
            FileUtils::getInstance()->writeStringToFile(std::string(100000, 'n'), target);
        // Leaves at once, so the child never runs the remaining checks or the fixture's teardown.
        // The code is 0 when the write failed, as it should.
        _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write reported success";
    EXPECT_EQ(files->getStringFromFile(target), old);
    // Only the sibling planted above remains, so the failed write removed its own temporary and
    // left the other alone.
    EXPECT_EQ(files->listFiles(root.path()),
              (std::vector<std::string>{".cache.plist.tmp-ABC123", "cache.plist"}));

    ASSERT_TRUE(files->writeStringToFile("fresh", target));
    EXPECT_EQ(files->getStringFromFile(target), "fresh");
}

TEST_F(FileUtilsTest, PropertyListsReadEveryKind) {
    root.write("all.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string>Fish &amp; chips</string>
  <key>space</key><string> </string>
  <key>empty</key><string/>
  <key>count</key><integer>-42</integer>
  <key>big</key><integer>9000000000</integer>
  <key>ratio</key><real>0.25</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>when</key><date>2024-01-02T03:04:05Z</date>
  <key>blob</key><data>
    SGVs
    bG8=
  </data>
  <key>levels</key>
  <array>
    <dict><key>id</key><integer>1</integer></dict>
    <string>two</string>
    <array/>
  </array>
</dict>
</plist>)");
    engine::ValueMap map = files->getValueMapFromFile("all.plist");
    // Counts top-level keys only; the id inside levels belongs to a nested map.
    ASSERT_EQ(map.size(), 11u);
    EXPECT_EQ(map["name"], Value("Fish & chips"));
    EXPECT_EQ(map["space"], Value(" "));
    EXPECT_EQ(map["empty"], Value(""));
    EXPECT_EQ(map["count"].asInt(), -42);
    // Beyond the 32-bit maximum of 2147483647, so it must be read through the 64-bit getter.
    EXPECT_EQ(map["big"].asInt64(), 9000000000);
    EXPECT_EQ(map["ratio"], Value(0.25));
    EXPECT_EQ(map["on"], Value(true));
    EXPECT_EQ(map["off"], Value(false));
    EXPECT_EQ(map["when"], Value("2024-01-02T03:04:05Z"));
    // The encoded text is split over two indented lines, so whitespace inside it has to be
    // skipped.
    EXPECT_EQ(map["blob"], Value("Hello"));
    const engine::ValueVector& levels = map["levels"].asValueVector();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].asValueMap().at("id").asInt(), 1);
    EXPECT_EQ(levels[1], Value("two"));
    EXPECT_EQ(levels[2].getType(), Value::Type::VECTOR);

    const std::string list = "<plist><array><integer>7</integer><true/></array></plist>";
    root.write("list.plist", list);
    EXPECT_EQ(files->getValueVectorFromFile("list.plist"),
              (engine::ValueVector{Value(int64_t{7}), Value(true)}));
    EXPECT_TRUE(files->getValueMapFromFile("list.plist").empty());  // wrong root kind
    EXPECT_EQ(files->getValueMapFromData(list.data(), list.size()).size(), 0u);
}

TEST_F(FileUtilsTest, MalformedPropertyListsGiveNothing) {
    const char* bad[] = {
        "<plist><dict><key>a</key><string>x</string>",     // not well-formed
        "<plist><dict><key>a</key></dict></plist>",        // key without value
        "<plist><dict><string>x</string></dict></plist>",  // value without key
        "<plist><dict><key>a</key><integer>12x</integer></dict></plist>",
        "<plist><dict><key>a</key><real>fast</real></dict></plist>",
        "<plist><dict><key>a</key><data>!!!</data></dict></plist>",
        "<plist><dict><key>a</key><banana/></dict></plist>",
        "",
    };
    for (const char* text : bad) {
        EXPECT_TRUE(files->getValueMapFromData(text, std::strlen(text)).empty()) << text;
    }
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep = "<array>" + deep + "</array>";
    deep = "<plist><dict><key>a</key>" + deep + "</dict></plist>";
    // This document is well-formed and its key has a value, so it is the 200 nested arrays that
    // make the parser refuse it.
    EXPECT_TRUE(files->getValueMapFromData(deep.data(), deep.size()).empty());
    EXPECT_TRUE(files->getValueMapFromFile("missing.plist").empty());
}

}  // namespace
