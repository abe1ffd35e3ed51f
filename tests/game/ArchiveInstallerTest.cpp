/*
 * Builds small zip archives and installs them into a level folder, checking what ends up on disk.
 * An install either replaces the folder with a new version or leaves the old one as it was, and
 * most tests here plant an old file first to prove the second case. Refused means the archive
 * itself is unacceptable, while WriteFailed means the disk did not take the bytes.
 * HttpDownloader::readZipandExtract wraps the install with a completion callback and removes the
 * archive on success. The new version is assembled in a ".staging" folder beside the level folder,
 * which must be gone afterwards.
 */
#include <signal.h>
#include <sys/resource.h>

#include "Common/ArchiveInstaller.h"
#include "Common/HttpDownloader.h"
#include "GameTestEnvironment.h"

namespace fs = std::filesystem;

namespace {

class ArchiveInstallerTest : public GameTestEnvironment {
  protected:
    std::string archive() const { return writable + "Level_1_1.zip"; }
    // Ends in a slash because file names are appended to it directly. The working folders are
    // siblings named after it without the slash, such as Level_1.staging.
    std::string destination() const { return writable + "QX7/LEVELS/1/Level_1/"; }
};

TEST(ArchiveNames, FolderRuleAndSafety) {
    // A path is a folder when the part after its last slash has no dot. In "x/y.z/abc" the dot
    // belongs to a parent, so the path is still a folder, and "a/b/README" counts as one too. An
    // empty last part, as in "a/b/" or "", also has no dot.
    const struct {
        const char* path;
        bool folder;
    } folders[] = {
        {"", true},     {"abc", true},        {"x/y.z/abc", true},     {"x/abc.png", false},
        {"a/b/", true}, {"a/b/README", true}, {"a/b/Level.csb", false}};
    for (const auto& c : folders) {
        EXPECT_EQ(HttpDownloader::isDirectory(c.path), c.folder) << c.path;
    }
    // Names are judged part by part. ".." is refused as a whole part, yet "a..b.png" merely
    // contains the dots and passes. A leading slash, a backslash or a colon refuses the name, and
    // one part may have at most 255 characters: 255 passes and 256 does not.
    const struct {
        std::string name;
        bool safe;
    } names[] = {{"Level.csb", true},
                 {"Level_3/Level.csb", true},
                 {"a..b.png", true},
                 {"/etc/passwd", false},
                 {"../x.png", false},
                 {"a/../../x.png", false},
                 {"a\\b.png", false},
                 {"C:evil.png", false},
                 {"..", false},
                 {std::string(255, 'a') + "/b.png", true},
                 {std::string(256, 'a') + "/b.png", false},
                 {std::string(300, 'a') + ".png", false}};
    for (const auto& c : names) {
        EXPECT_EQ(ArchiveInstaller::isSafeEntryName(c.name), c.safe) << c.name;
    }
}

TEST_F(ArchiveInstallerTest, UnpacksFoldersAndFilesThenRemovesTheArchive) {
    // The text is Python run by makeZip, with z as the open archive. "data/readme" has content but
    // no dot in its name, so by the folder rule it becomes a folder and its bytes are dropped.
    makeZip(archive(),
            "z.writestr(\"Level_3/\", b\"\")\nz.writestr(\"Level_3/Level.csb\", b\"{}\")\n"
            "z.writestr(\"data/readme\", b\"not a file\")\nz.writestr(\"Level.plist\", b\"p\")");
    int calls = 0;
    HttpDownloader downloader(" ", " ", " ");
    EXPECT_TRUE(downloader.readZipandExtract(archive(), destination(), [&](int code, bool ok) {
        ++calls;
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(ok);
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(readFile(destination() + "Level_3/Level.csb"), "{}");
    EXPECT_EQ(readFile(destination() + "Level.plist"), "p");
    EXPECT_TRUE(fs::is_directory(destination() + "data/readme"));
    EXPECT_FALSE(fs::exists(archive()));
}

TEST_F(ArchiveInstallerTest, CorruptArchiveLogsAndStays) {
    // Starts with the signature of a zip entry but has no central directory, so it cannot be
    // opened as an archive.
    writeFile(archive(), "PK\x03\x04 truncated");
    testing::internal::CaptureStderr();
    int calls = 0;
    HttpDownloader downloader(" ", " ", " ");
    EXPECT_FALSE(
        downloader.readZipandExtract(archive(), destination(), [&](int, bool) { ++calls; }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("zipss file corrupt"), std::string::npos);
    // Failure is told by the return value alone: the callback runs only on success. The archive
    // also stays on disk.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(fs::exists(archive()));
}

TEST_F(ArchiveInstallerTest, UnsafeEntriesRefuseTheWholeArchiveAndNothingIsWrittenOutside) {
    // Each body pairs a good Level.csb with one bad entry, so writing entries as they come would
    // already have replaced the old file. The backslash is escaped twice, once for C++ and once
    // for Python, giving the entry name a\b.png. The last body makes a symbolic link: system 3 is
    // Unix, and the upper 16 bits of external_attr hold the mode, where 0o120000 marks a link.
    const char* bodies[] = {
        "z.writestr(\"Level.csb\", b\"new\")\nz.writestr(\"../../escaped.png\", b\"x\")",
        "z.writestr(\"Level.csb\", b\"new\")\nz.writestr(\"/tmp/abs.png\", b\"x\")",
        "z.writestr(\"Level.csb\", b\"new\")\nz.writestr(\"a\\\\b.png\", b\"x\")",
        "z.writestr(\"Level.csb\", b\"new\")\nz.writestr(\"C:evil.png\", b\"x\")",
        "i = zipfile.ZipInfo(\"link.png\")\ni.create_system = 3\ni.external_attr = 0o120777 << 16\n"
        "z.writestr(i, \"/etc/passwd\")\nz.writestr(\"Level.csb\", b\"new\")",
    };
    writeFile(destination() + "Level.csb", "old");
    for (const char* body : bodies) {
        makeZip(archive(), body);
        int calls = 0;
        HttpDownloader downloader(" ", " ", " ");
        EXPECT_FALSE(downloader.readZipandExtract(archive(), destination(), [&](int, bool) {
            ++calls;
        })) << body;
        EXPECT_EQ(calls, 0) << body;
        // The old content shows that the good entry was not installed either: one bad name rejects
        // the archive as a whole.
        EXPECT_EQ(readFile(destination() + "Level.csb"), "old") << body;
    }
    EXPECT_FALSE(fs::exists(writable + "../escaped.png"));
    EXPECT_FALSE(fs::exists(writable + "QX7/escaped.png"));
    EXPECT_FALSE(fs::exists(destination() + "link.png"));
}

TEST_F(ArchiveInstallerTest, InflatedSizeIsCappedPerEntryAndPerArchive) {
    // The limits count unpacked bytes: two entries of 4000 make 8000, however small the repeated
    // zeros are when compressed.
    makeZip(archive(),
            "z.writestr(\"a.png\", b\"0\" * 4000)\nz.writestr(\"b.png\", b\"0\" * 4000)");
    ArchiveInstaller::Options perEntry;
    // The first limit is per entry and the second for the whole archive. Here 4000 exceeds 1000,
    // while the total of 8000 is far below 1 << 20.
    perEntry.limits = {1000, 1 << 20};
    EXPECT_EQ(ArchiveInstaller::install(archive(), destination(), perEntry),
              ArchiveInstaller::Result::Refused);
    ArchiveInstaller::Options perArchive;
    // Now each entry fits by itself, and only the sum, 8000 against 6000, refuses the archive.
    perArchive.limits = {1 << 20, 6000};
    EXPECT_EQ(ArchiveInstaller::install(archive(), destination(), perArchive),
              ArchiveInstaller::Result::Refused);
    EXPECT_FALSE(fs::exists(destination() + "a.png"));
    // The same archive installs under the default limits, so the two refusals came from the limits
    // and not from its content.
    EXPECT_EQ(ArchiveInstaller::install(archive(), destination()),
              ArchiveInstaller::Result::Installed);
    EXPECT_EQ(fs::file_size(destination() + "b.png"), 4000u);
}

TEST_F(ArchiveInstallerTest, NewVersionReplacesTheOldWholeAndKeepsTheButtonImage) {
    writeFile(destination() + "Level.csb", "v1");
    writeFile(destination() + "Level_v1_only.png", "old piece");
    // The archive has no levelBtn.png, so the new version must take this file over from the old
    // folder.
    writeFile(destination() + "levelBtn.png", "button");
    makeZip(archive(),
            "z.writestr(\"Level.csb\", b\"v2\")\nz.writestr(\"Level.plist\", b\"sheet\")");
    EXPECT_EQ(ArchiveInstaller::install(archive(), destination()),
              ArchiveInstaller::Result::Installed);
    EXPECT_EQ(readFile(destination() + "Level.csb"), "v2");
    EXPECT_EQ(readFile(destination() + "levelBtn.png"), "button");
    EXPECT_FALSE(fs::exists(writable + "QX7/LEVELS/1/Level_1.staging"));
    // Neither working folder may outlive a successful install, whether the one being built or the
    // old version moved aside.
    EXPECT_FALSE(fs::exists(writable + "QX7/LEVELS/1/Level_1.previous"));
}

TEST_F(ArchiveInstallerTest, DamagedEntryLeavesThePreviousVersionPlayable) {
    writeFile(destination() + "Level.csb", "v1");
    // A valid archive whose second entry's compressed bytes are then damaged in place.
    makeZip(
        archive(),
        "z.writestr(\"Level.csb\", b\"v2\")\nz.writestr(\"Level.png\", bytes(range(256)) * 64)");
    std::string bytes = readFile(archive());
    // The first match is the name in the entry's own header, ahead of its data. The name has 9
    // characters, so 40 lands 31 bytes past its end, inside the data. The directory at the end of
    // the archive stays intact, so the archive still opens and the damage shows only while
    // unpacking.
    const auto at = bytes.find("Level.png") + 40;
    for (std::size_t i = at; i < at + 64 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    writeFile(archive(), bytes);
    const auto result = ArchiveInstaller::install(archive(), destination());
    // Which failure is reported is left open. What counts is that Level.csb, a sound entry
    // unpacked before the damaged one, did not replace v1.
    EXPECT_NE(result, ArchiveInstaller::Result::Installed);
    EXPECT_EQ(readFile(destination() + "Level.csb"), "v1");
}

TEST_F(ArchiveInstallerTest, TooManyEntriesRefuseTheArchive) {
    makeZip(archive(), "for i in range(5): z.writestr(\"p%d.png\" % i, b\"x\")");
    ArchiveInstaller::Options fewEntries;
    // Five entries against a limit of four; the size limits keep their defaults, so the count
    // alone decides.
    fewEntries.limits.maxEntries = 4;
    EXPECT_EQ(ArchiveInstaller::install(archive(), destination(), fewEntries),
              ArchiveInstaller::Result::Refused);
    // The folder did not exist before, and a refusal must not leave an empty one behind.
    EXPECT_FALSE(fs::exists(destination()));
}

// The new version holds the archive, the files given with it and its marker; never the hidden
// temporary files an interrupted write or download left in the old folder.
TEST_F(ArchiveInstallerTest, NewVersionCarriesItsButtonAndMarkerButNoTemporaryFiles) {
    writeFile(destination() + "Level.csb", "v1");
    writeFile(destination() + "levelBtn.png", "button v1");
    writeFile(destination() + ".content-version", "1\n");
    writeFile(destination() + ".Level.csb.tmp-4242-3", "half a write");
    writeFile(destination() + ".Level.png.download-Ab12Cd", "half a download");
    makeZip(archive(), "z.writestr(\"Level.csb\", b\"v2\")");
    ArchiveInstaller::Options options;
    options.version = 2;
    options.resolutionClass = "HD";
    writeFile(writable + "Level_1.zip.button", "b2");  // fetched beside the archive
    // The pair is the name inside the level folder, then the file to move there. It takes
    // precedence over the old folder's levelBtn.png, which would otherwise be carried over: "b2"
    // replaces "button v1".
    options.movedFiles.push_back({"levelBtn.png", writable + "Level_1.zip.button"});
    ASSERT_EQ(ArchiveInstaller::install(archive(), destination(), options),
              ArchiveInstaller::Result::Installed);
    EXPECT_EQ(readFile(destination() + "Level.csb"), "v2");
    EXPECT_EQ(readFile(destination() + "levelBtn.png"), "b2");
    const ArchiveInstaller::Marker marker = ArchiveInstaller::readMarker(destination());
    // The old folder's marker said 1. It must not be carried over the new one, or the level would
    // look outdated after a good install.
    EXPECT_EQ(marker.version, 2);
    EXPECT_EQ(marker.resolutionClass, "HD");
    // Files that came with the archive but not inside it are listed in the marker by name.
    EXPECT_EQ(marker.filesBeside, std::vector<std::string>{"levelBtn.png"});
    EXPECT_FALSE(fs::exists(destination() + ".Level.csb.tmp-4242-3"));
    EXPECT_FALSE(fs::exists(destination() + ".Level.png.download-Ab12Cd"));
    EXPECT_FALSE(fs::exists(writable + "QX7/LEVELS/1/Level_1.staging"));
}

// Names no file system can hold fail the same way on every try: refused like unsafe ones, so
// the archive is not fetched again and again.
TEST_F(ArchiveInstallerTest, NamesTheFileSystemCannotHoldRefuseTheArchive) {
    // 296 letters and ".png" make 300 characters, above the 255 allowed for one part of a name.
    const std::string longName = std::string(296, 'a') + ".png";
    // The other two bodies use names that are fine alone but clash: Level.png is both a file and a
    // folder, and x.png is a file that a later entry needs as a parent folder.
    const std::string bodies[] = {
        "z.writestr(\"Level.csb\", b\"new\")\nz.writestr(\"" + longName + "\", b\"x\")",
        "z.writestr(\"Level.png\", b\"x\")\nz.writestr(\"Level.png/\", b\"\")",
        "z.writestr(\"x.png\", b\"x\")\nz.writestr(\"x.png/inner/\", b\"\")",
    };
    writeFile(destination() + "Level.csb", "old");
    for (const std::string& body : bodies) {
        makeZip(archive(), body);
        EXPECT_EQ(ArchiveInstaller::install(archive(), destination()),
                  ArchiveInstaller::Result::Refused)
            << body;
        EXPECT_EQ(readFile(destination() + "Level.csb"), "old") << body;
    }
}

// The old folder's own files go over to the new version; nothing is copied through a link, so
// a link to a large tree cannot fill the disk.
TEST_F(ArchiveInstallerTest, NothingIsCarriedOverThroughALink) {
    const std::string outside = root + "/outside/";
    writeFile(outside + "tree/deep/big.png", std::string(10000, 'x'));
    writeFile(outside + "levelBtn.png", "not this level's");
    writeFile(destination() + "Level.csb", "v1");
    writeFile(destination() + "kept.png", "its own");
    // Links are planted at three spots: a folder link and a file link at the top, and one inside a
    // real subfolder. The last shows that the check applies at every depth of the copy, not just
    // to the level folder's direct children.
    fs::create_directory_symlink(outside + "tree", destination() + "tree");
    fs::create_symlink(outside + "levelBtn.png", destination() + "levelBtn.png");
    writeFile(destination() + "folder/inner.png", "its own too");
    fs::create_directory_symlink(outside + "tree", destination() + "folder/tree");
    makeZip(archive(), "z.writestr(\"Level.csb\", b\"v2\")");
    ASSERT_EQ(ArchiveInstaller::install(archive(), destination()),
              ArchiveInstaller::Result::Installed);
    EXPECT_EQ(readFile(destination() + "Level.csb"), "v2");
    EXPECT_EQ(readFile(destination() + "kept.png"), "its own");
    EXPECT_EQ(readFile(destination() + "folder/inner.png"), "its own too");
    // symlink_status looks at the link itself instead of its target, so a link carried over as a
    // link would also be caught, even a broken one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination() + "tree")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination() + "levelBtn.png")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination() + "folder/tree")));
    EXPECT_EQ(fs::file_size(outside + "tree/deep/big.png"), 10000u);

    // A level folder that is itself a link carries nothing over either.
    makeZip(archive(), "z.writestr(\"Level.csb\", b\"v3\")");
    // Written without the final slash because this is the name of the link to create; the slash is
    // added when it is used as a folder.
    const std::string linked = writable + "QX7/LEVELS/1/Level_2";
    fs::create_directory_symlink(outside, linked);
    ASSERT_EQ(ArchiveInstaller::install(archive(), linked + "/"),
              ArchiveInstaller::Result::Installed);
    EXPECT_EQ(readFile(linked + "/Level.csb"), "v3");
    // The link pointed at a folder that does have a levelBtn.png. Its absence here, while the
    // outside file survives, shows that a real folder has taken the link's place.
    EXPECT_FALSE(fs::exists(linked + "/levelBtn.png"));
    EXPECT_EQ(readFile(outside + "levelBtn.png"), "not this level's");
}

// A disk that takes no more bytes (here a file size limit, which fails writes the way a full
// disk does) fails the install and leaves the old version whole.
TEST_F(ArchiveInstallerTest, AFailedWriteKeepsTheOldVersion) {
    writeFile(destination() + "Level.csb", "v1");
    makeZip(archive(),
            "z.writestr(\"Level.csb\", b\"v2\")\nz.writestr(\"Level.png\", b\"0\" * 20000)");
    struct sigaction ignore {
    }, previousAction{};
    // By default SIGXFSZ ends the process when a write passes the size limit. With the signal
    // ignored, the write returns an error that the installer can handle.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    rlimit previousLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit small = previousLimit;
    // Only the soft limit is lowered, since a process without privileges cannot raise a lowered
    // hard limit again. At 4096 bytes the 2-byte Level.csb fits and the 20000-byte Level.png does
    // not, so the failure comes partway through the install.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const auto result = ArchiveInstaller::install(archive(), destination());
    const std::string log = testing::internal::GetCapturedStderr();
    // Limit and signal handling apply to the whole process, so both are restored before the
    // checks, and no assertion that could leave the test stands in between.
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    EXPECT_EQ(result, ArchiveInstaller::Result::WriteFailed);
    EXPECT_NE(log.find("Level.png"), std::string::npos) << log;
    EXPECT_EQ(readFile(destination() + "Level.csb"), "v1");
    EXPECT_FALSE(fs::exists(destination() + "Level.png"));
    EXPECT_FALSE(fs::exists(writable + "QX7/LEVELS/1/Level_1.staging"));
}

}  // namespace
