// The packaged files read through the resource reader, from a folder and from a zip file: the
// same lookups, reads and streams, a missing file, a path that climbs out of the root, and a
// damaged zip refused.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/ResourceReader.h"
#include "tests/support/ProcessState.h"

using engine::FileUtils;
using engine::ResourceReader;

namespace {

const std::string kPicture(100000, 'p');  // large enough to be deflated in the zip

// The same tree as a folder root and as a zip root; `outside.txt` sits beside the root.
class ResourceRootTest : public ::testing::TestWithParam<bool> {
  protected:
    // Builds the tree, then for the zip run packs it and points the root at the archive. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        scratch.write("root/a.txt", "alpha");
        scratch.write("root/HD/pic.bin", kPicture);
        scratch.write("root/HD/deep/c.txt", "see");
        scratch.write("outside.txt", "not packaged");
        root = scratch / "root/";
        if (zipped()) {
            root = scratch.zip("root", "res.zip");
            ASSERT_FALSE(root.empty()) << "the zip tool failed";
            // With the loose files gone, whatever the tests find must come from the zip.
            std::filesystem::remove_all(scratch / "root");
            std::filesystem::create_directories(scratch / "root");  // an empty decoy
            // Both kinds of root end in a slash, so the tests can form full paths as root +
            // "a.txt" for either.
            root += "/";
        }
        files = FileUtils::getInstance();
        // FileUtils is one shared instance, so search paths set by an earlier test are cleared
        // before the root is set.
        files->setSearchPaths({});
        files->setResourceRoot(root);
    }
    // Runs before the fixture's members are destroyed, so the engine state is reset while the
    // scratch folder still exists.
    void TearDown() override { tandorix::test::resetEngineState(); }
    bool zipped() const { return GetParam(); }

    ScratchFolder scratch;
    std::string root;
    FileUtils* files = nullptr;
};

TEST_P(ResourceRootTest, LooksUpListsAndReadsAlike) {
    EXPECT_EQ(files->getResourceRoot(), root);
    files->setSearchPaths({"HD"});
    EXPECT_EQ(files->fullPathForFilename("pic.bin"), root + "HD/pic.bin");
    // Not under the HD search path, so the lookup falls back to the root itself.
    EXPECT_EQ(files->fullPathForFilename("a.txt"), root + "a.txt");
    // The dots are resolved to find the file, but the returned path keeps the spelling that was
    // asked for.
    EXPECT_EQ(files->fullPathForFilename("HD/./deep/../pic.bin"), root + "HD/./deep/../pic.bin");
    EXPECT_TRUE(files->isFileExist("deep/c.txt"));
    EXPECT_TRUE(files->isFileExist(root + "HD/deep/c.txt"));
    EXPECT_FALSE(files->isFileExist("HD"));
    EXPECT_TRUE(files->isDirectoryExist("HD"));
    EXPECT_TRUE(files->isDirectoryExist("deep"));
    EXPECT_FALSE(files->isDirectoryExist("a.txt"));
    // The size is that of the content, 100000 bytes, not the packed size in the zip.
    EXPECT_EQ(files->getFileSize("pic.bin"), static_cast<int64_t>(kPicture.size()));
    // Only direct children are listed, by bare name and folders included: c.txt inside deep does
    // not appear.
    EXPECT_EQ(files->listFiles("HD"), (std::vector<std::string>{"deep", "pic.bin"}));
    // The order is by byte value, so the capital H comes before the small a.
    EXPECT_EQ(files->listFiles(root), (std::vector<std::string>{"HD", "a.txt"}));
    EXPECT_EQ(files->getStringFromFile("a.txt"), "alpha");
    const std::vector<uint8_t> picture = files->getDataFromFile("pic.bin");
    EXPECT_EQ(std::string(picture.begin(), picture.end()), kPicture);

    // A stream seeks and reads like a file's.
    SDL_RWops* rw = files->openFile("deep/c.txt");
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(SDL_RWsize(rw), 3);
    EXPECT_EQ(SDL_RWseek(rw, 1, RW_SEEK_SET), 1);
    char bytes[4] = {};
    // Four bytes are asked for, but from offset 1 of "see" only two remain. The zeroed array ends
    // the string for the next check.
    EXPECT_EQ(SDL_RWread(rw, bytes, 1, sizeof bytes), 2u);
    EXPECT_STREQ(bytes, "ee");
    EXPECT_EQ(SDL_RWwrite(rw, "x", 1, 1), 0u);  // packaged files are read-only
    // The caller owns the stream that openFile returns and must close it.
    SDL_RWclose(rw);
}

TEST_P(ResourceRootTest, MissingFilesAndPathsOutOfTheRootAreRefused) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(files->fullPathForFilename("missing.txt"), "");
    EXPECT_FALSE(files->isFileExist("HD/missing.bin"));
    EXPECT_EQ(files->getStringFromFile("missing.txt"), "");
    EXPECT_EQ(files->openFile("missing.txt"), nullptr);
    // Minus one tells a missing file from an empty one, whose size is 0.
    EXPECT_EQ(files->getFileSize("missing.txt"), -1);
    EXPECT_TRUE(files->listFiles("nothing").empty());
    // outside.txt does exist beside the root, so an empty answer means refusal, not absence. The
    // second path goes down one folder and up two, ending one level above the root.
    for (const std::string escape : {"../outside.txt", "HD/../../outside.txt"}) {
        EXPECT_EQ(files->fullPathForFilename(escape), "") << escape;
        // Putting the root in front must not get the path through as a plain full path.
        EXPECT_EQ(files->getStringFromFile(root + escape), "") << escape;
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("file not found: missing.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("'../outside.txt' leaves the resource root; refused"), std::string::npos)
        << log;
    // Files outside the root are still plain files.
    EXPECT_EQ(files->getStringFromFile(scratch / "outside.txt"), "not packaged");
}

// Bool() runs each test with false and then true; the lambda names the runs Folder and Zip.
INSTANTIATE_TEST_SUITE_P(FolderAndZip, ResourceRootTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Zip" : "Folder"; });

TEST(ResourceReaderZip, ADamagedOrTruncatedZipIsRefusedWithOneLine) {
    ScratchFolder scratch;
    scratch.write("root/a.txt", std::string(5000, 'a'));
    const std::string good = scratch.zip("root", "good.zip");
    ASSERT_FALSE(good.empty());
    std::ifstream in(good, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A zip keeps its directory of entries at the end, so the first half has lost it.
    const std::string truncated = scratch.write("truncated.zip", bytes.substr(0, bytes.size() / 2));
    const std::string garbage = scratch.write("garbage.zip", "PK this is no zip");
    FileUtils* files = FileUtils::getInstance();
    for (const std::string& bad : {truncated, garbage, scratch / "absent.zip"}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ResourceReader::open(bad), nullptr) << bad;
        files->setResourceRoot(bad);
        // After a refused root no lookup may succeed, not even from a root set earlier.
        EXPECT_FALSE(files->isFileExist("a.txt")) << bad;
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("the resource root " + bad + " is refused"), std::string::npos) << log;
    }
    // Refusals must leave the shared FileUtils able to take a good root afterwards.
    files->setResourceRoot(good);
    EXPECT_EQ(files->getStringFromFile("a.txt"), std::string(5000, 'a'));
    // There is no fixture here to reset the shared state, so the test does it itself, before the
    // scratch folder goes.
    tandorix::test::resetEngineState();
}

TEST(ResourceReaderPaths, NormaliseKeepsNamesInsideTheRoot) {
    // "a/../b.png" goes down one and back up, so it stays inside; "a/../../b.png" climbs one too
    // far. A leading slash or a backslash is refused outright.
    struct Case {
        const char* relative;
        bool accepted;
        // Empty for refused names but also for the accepted empty name, so only the return value
        // tells a refusal.
        const char* clean;
    } cases[] = {
        {"a/b.png", true, "a/b.png"},  {"./a//b.png", true, "a/b.png"},
        {"a/../b.png", true, "b.png"}, {"", true, ""},
        {"../b.png", false, ""},       {"a/../../b.png", false, ""},
        {"/etc/passwd", false, ""},    {"a\\..\\b", false, ""},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        // A fresh string for each case keeps one result from passing as the next.
        std::string clean;
        EXPECT_EQ(ResourceReader::normalise(c.relative, clean), c.accepted) << c.relative;
        EXPECT_EQ(clean, c.clean) << c.relative;
    }
    ::testing::internal::GetCapturedStderr();
}

}  // namespace
