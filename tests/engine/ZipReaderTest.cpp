/*
 * Exercises ZipReader against archives built by the real zip tool, then against copies of them
 * with single header fields or data bytes altered. The fixture leaves t.zip in a scratch folder
 * and its bytes in memory; tests open either the bytes or the file, and read entries by their
 * position in the archive. Those positions follow the order in which SetUp adds the files, so
 * adding or reordering files there shifts the indexes used throughout. Altered archives show which
 * faults are refused on opening and which surface only when the entry is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "ScratchFolder.h"
#include "engine/storage/ZipReader.h"
#include "tests/support/ChildProcess.h"

using engine::ZipReader;

namespace {

// A file that cannot be opened gives an empty vector, not an error, because the stream iterator
// then equals the end iterator at once.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t readU32(const std::vector<uint8_t>& b, std::size_t at) {
    // Zip fields are little-endian. The top byte is widened to unsigned before the shift, since a
    // value of 0x80 or more shifted by 24 would not fit a signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

void writeU32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offset of the header with signature `sig` (local "PK\3\4" or central "PK\1\2") whose name
// is `name`; its name starts at `nameOffset` within the header.
std::size_t findHeader(const std::vector<uint8_t>& b, const char* sig, std::size_t nameOffset,
                       const std::string& name) {
    // The bound keeps both comparisons inside the buffer, and an empty buffer skips the loop. Only
    // the leading bytes of the stored name are compared, so a search for "a.txt" would also stop
    // at a longer name that starts that way.
    for (std::size_t i = 0; i + nameOffset + name.size() <= b.size(); ++i) {
        if (std::memcmp(&b[i], sig, 4) == 0 &&
            std::memcmp(&b[i + nameOffset], name.data(), name.size()) == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// Fixtures are made by the `zip` tool at test time: a text, a folder, a large compressible
// file (deflated), a symbolic link and an entry forced to be stored.
class ZipReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.write("a.txt", "alpha");
        folder.write("sub/b.bin", std::string(100000, 'b'));
        folder.write("stored.txt", "kept as is");
        // The target is relative, so the archive stores the five characters "a.txt" as the link's
        // content.
        std::filesystem::create_symlink("a.txt", folder / "link");
        // Two runs are needed because -0 applies to the whole command. The second run adds to the
        // same archive, which puts stored.txt last, at index 4.
        if (zip({"-r", "--symlinks", "t.zip", "a.txt", "sub", "link"}) != 0 ||
            zip({"-0", "t.zip", "stored.txt"}) != 0) {
            GTEST_SKIP() << "the zip tool is not available";
        }
        archive = readBytes(folder / "t.zip");
    }

    // Takes the bytes by value, so a test that passes `archive` keeps its own copy to alter or
    // open again.
    std::unique_ptr<ZipReader> open(std::vector<uint8_t> bytes, std::string* error) {
        return ZipReader::openFromBuffer(std::move(bytes), error);
    }

    // Runs the zip tool in the scratch folder, quietly and without extra file attributes.
    int zip(std::vector<std::string> args) {
        // The common switches go in front of the caller's arguments: {"-0", "t.zip", "stored.txt"}
        // runs as zip -q -X -0 t.zip stored.txt.
        args.insert(args.begin(), {"zip", "-q", "-X"});
        testsupport::ChildProcess::Options options;
        options.workingDirectory = folder.path();
        return testsupport::runToExit(args, nullptr, options);
    }

    ScratchFolder folder;
    // Each test has a fresh fixture, so a test may alter these bytes in place without affecting
    // another.
    std::vector<uint8_t> archive;
};

TEST_F(ZipReaderTest, ListsEntriesInArchiveOrderAndReadsThem) {
    std::string error;
    auto zip = open(archive, &error);
    ASSERT_TRUE(zip) << error;
    const auto& entries = zip->entries();
    // Must stop the test on a mismatch: the loop below is bounded by the entries found and would
    // run past the five expected rows if there were more.
    ASSERT_EQ(entries.size(), 5u);
    struct Expected {
        const char* name;
        uint64_t size;
        uint16_t method;
        bool directory, symlink;
    } expected[] = {
        {"a.txt", 5, 0, false, false},  // too small to gain from deflate
        {"sub/", 0, 0, true, false},         {"sub/b.bin", 100000, 8, false, false},
        {"link", 5, 0, false, true},  // the link's target text
        {"stored.txt", 10, 0, false, false},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].uncompressedSize, expected[i].size);
        EXPECT_EQ(entries[i].method, expected[i].method);
        EXPECT_EQ(entries[i].isDirectory, expected[i].directory);
        EXPECT_EQ(entries[i].isSymlink, expected[i].symlink);
    }
    EXPECT_LT(entries[2].compressedSize, 1000u);

    std::vector<uint8_t> data;
    // The cap is inclusive: 100000 bytes pass under a cap of 100000, while the next test has 99999
    // refused.
    ASSERT_TRUE(zip->readEntry(2, data, 100000, &error)) << error;
    EXPECT_EQ(data, std::vector<uint8_t>(100000, 'b'));
    ASSERT_TRUE(zip->readEntry(4, data, 1 << 20, &error)) << error;
    EXPECT_EQ(std::string(data.begin(), data.end()), "kept as is");
    ASSERT_TRUE(zip->readEntry(1, data, 0, &error)) << error;
    EXPECT_TRUE(data.empty());
    // Index 5 is one past the last entry and must fail cleanly rather than read out of range.
    EXPECT_FALSE(zip->readEntry(5, data, 100, &error));
}

TEST_F(ZipReaderTest, ReadingStopsPastTheCap) {
    std::string error;
    auto zip = open(archive, &error);
    ASSERT_TRUE(zip) << error;
    std::vector<uint8_t> data;
    EXPECT_FALSE(zip->readEntry(2, data, 99999, &error));
    EXPECT_NE(error.find("cap"), std::string::npos) << error;
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(zip->readEntry(4, data, 9, &error));  // stored entries too
}

// The archive claims 10 bytes for an entry that inflates to 100000: the reader must not hand
// out more than the cap, whatever the headers say.
TEST_F(ZipReaderTest, ASizeThatLiesIsCaughtWhileInflating) {
    std::size_t local = findHeader(archive, "PK\3\4", 30, "sub/b.bin");
    std::size_t central = findHeader(archive, "PK\1\2", 46, "sub/b.bin");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    // Confirms that offset 22 really holds the uncompressed size before it is overwritten; an
    // archive written as a stream may leave that field zero in the local header.
    ASSERT_EQ(readU32(archive, local + 22), 100000u);
    writeU32(archive, local + 22, 10);
    writeU32(archive, central + 24, 10);
    std::string error;
    auto zip = open(archive, &error);
    ASSERT_TRUE(zip) << error;
    EXPECT_EQ(zip->entries()[2].uncompressedSize, 10u);
    std::vector<uint8_t> data;
    // The cap of 1000 lies between the claimed 10 and the real 100000, so a check of the headers
    // alone would let the entry through and only the inflated output gives it away.
    EXPECT_FALSE(zip->readEntry(2, data, 1000, &error));
    EXPECT_TRUE(data.empty());
}

TEST_F(ZipReaderTest, DamagedArchivesAreRefused) {
    std::string error;
    // Not an archive, empty, cut short.
    EXPECT_FALSE(open(std::vector<uint8_t>(500, 'x'), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(open({}, &error));
    // Without an archive comment the end record takes 22 bytes, so cutting 30 removes all of it
    // and the last 8 bytes of the central directory.
    EXPECT_FALSE(open(std::vector<uint8_t>(archive.begin(), archive.end() - 30), &error));

    // The local header disagrees with the central directory: the consistency check refuses it.
    std::vector<uint8_t> mismatched = archive;
    std::size_t local = findHeader(mismatched, "PK\3\4", 30, "sub/b.bin");
    ASSERT_NE(local, std::string::npos);
    mismatched[local + 30] = 'X';
    // Cleared first, so that the text found afterwards can only come from this refusal.
    error.clear();
    EXPECT_FALSE(open(mismatched, &error));
    EXPECT_FALSE(error.empty());

    // Damaged compressed data opens (the directory is sound) but fails when read.
    std::vector<uint8_t> flipped = archive;
    // Compressed data follows the 30 fixed bytes, the 9 of the name "sub/b.bin" and an extra field
    // whose length sits at offset 28. `local` was found in another copy, but it holds here because
    // that copy had the same layout.
    std::size_t dataStart = local + 30 + 9 + (flipped[local + 28] | (flipped[local + 29] << 8));
    flipped[dataStart + 20] ^= 0x55;
    auto zip = open(flipped, &error);
    ASSERT_TRUE(zip) << error;
    std::vector<uint8_t> data;
    EXPECT_FALSE(zip->readEntry(2, data, 1 << 20, &error));
    EXPECT_TRUE(data.empty());
}

// The installer's path: the archive mapped from its file, each entry handed to a sink. Every
// way an entry can be wrong is caught before Ok, on both the whole-buffer (libdeflate) and the
// streaming (large entry) road.
TEST_F(ZipReaderTest, EntriesReachTheSinkWholeAndCheckedOnBothRoads) {
    folder.write("big/zeros.bin", std::string(ZipReader::kWholeEntryBytes + 4096, '\0'));
    // Has to run before the local variable `zip` below hides the fixture's method. The new entry
    // is appended, so indexes 0 to 4 stay valid and the big one is last.
    ASSERT_EQ(zip({"t.zip", "big/zeros.bin"}), 0);
    // The bytes read in SetUp lack the new entry, and the damage offsets below are searched for in
    // this copy.
    archive = readBytes(folder / "t.zip");

    // Gathers an entry's chunks into `out`, cleared on each call. `largestChunk` is only ever
    // raised, so the caller sets it to zero first.
    auto collect = [](ZipReader& zip, std::size_t index, uint64_t cap, std::string& out,
                      std::size_t* largestChunk = nullptr) {
        std::string error;
        out.clear();
        return zip.readEntryTo(
            index, cap,
            [&](const uint8_t* data, std::size_t size) {
                out.append(reinterpret_cast<const char*>(data), size);
                if (largestChunk)
                    *largestChunk = std::max(*largestChunk, size);
                return true;
            },
            &error);
    };
    std::string error;
    auto zip = ZipReader::openFile(folder / "t.zip", &error);
    ASSERT_TRUE(zip) << error;
    std::string out;
    EXPECT_EQ(collect(*zip, 0, 1 << 20, out), ZipReader::ReadResult::Ok);
    EXPECT_EQ(out, "alpha");
    EXPECT_EQ(collect(*zip, 2, 1 << 20, out), ZipReader::ReadResult::Ok);
    EXPECT_EQ(out, std::string(100000, 'b'));
    zip->releaseMappedPages();  // read again from the file afterwards
    EXPECT_EQ(collect(*zip, 2, 1 << 20, out), ZipReader::ReadResult::Ok);
    EXPECT_EQ(out, std::string(100000, 'b'));
    EXPECT_EQ(collect(*zip, 4, 1 << 20, out), ZipReader::ReadResult::Ok);
    EXPECT_EQ(out, "kept as is");
    std::size_t largestChunk = 0;
    const std::size_t big = zip->entries().size() - 1;
    EXPECT_EQ(collect(*zip, big, 64 << 20, out, &largestChunk), ZipReader::ReadResult::Ok);
    EXPECT_EQ(out.size(), ZipReader::kWholeEntryBytes + 4096);
    EXPECT_LE(largestChunk, 1u << 20) << "a large entry must stream, not sit in one buffer";
    EXPECT_EQ(collect(*zip, 2, 99999, out), ZipReader::ReadResult::TooLarge);
    // The cap of 100 is well above the 5 bytes of a.txt, so the sink's refusal is the only thing
    // that can end this read.
    EXPECT_EQ(zip->readEntryTo(
                  0, 100, [](const uint8_t*, std::size_t) { return false; }, &error),
              ZipReader::ReadResult::SinkFailed);

    // Damage written into the file, each case on its own copy.
    const std::size_t localB = findHeader(archive, "PK\3\4", 30, "sub/b.bin");
    const std::size_t centralB = findHeader(archive, "PK\1\2", 46, "sub/b.bin");
    const std::size_t localS = findHeader(archive, "PK\3\4", 30, "stored.txt");
    const std::size_t centralS = findHeader(archive, "PK\1\2", 46, "stored.txt");
    const std::size_t localZ = findHeader(archive, "PK\3\4", 30, "big/zeros.bin");
    const std::size_t centralZ = findHeader(archive, "PK\1\2", 46, "big/zeros.bin");
    ASSERT_NE(localZ, std::string::npos);
    const struct {
        const char* what;
        std::size_t index;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"size that lies", 2,
         [&](std::vector<uint8_t>& b) {
             writeU32(b, localB + 22, 10);
             writeU32(b, centralB + 24, 10);
         }},
        {"flipped deflate data", 2,
         [&](std::vector<uint8_t>& b) { b[localB + 30 + 9 + 20] ^= 0x55; }},
        {"stored entry with a wrong CRC", 4,
         [&](std::vector<uint8_t>& b) {
             // Flipping one bit guarantees a different CRC. Both headers get the same change, so
             // they still agree and the archive opens; the mismatch shows only against the data.
             writeU32(b, localS + 14, readU32(b, localS + 14) ^ 1);
             writeU32(b, centralS + 16, readU32(b, centralS + 16) ^ 1);
         }},
        {"streamed entry with a wrong CRC", big,
         [&](std::vector<uint8_t>& b) {
             // A CRC covers the whole entry, so it can be settled only after the last byte. On the
             // streaming road a sink must not rely on what it received until Ok comes back.
             writeU32(b, localZ + 14, readU32(b, localZ + 14) ^ 1);
             writeU32(b, centralZ + 16, readU32(b, centralZ + 16) ^ 1);
         }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = archive;
        c.damage(bytes);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is opened. The previous case's reader is already destroyed when its file is
        // overwritten.
        std::ofstream(folder / "damaged.zip", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        auto damaged = ZipReader::openFile(folder / "damaged.zip", &error);
        ASSERT_TRUE(damaged) << c.what << ": " << error;
        // The cap of 64 MiB is far above the real sizes, so the result must be Damaged and cannot
        // be TooLarge, even for the entry that claims 10 bytes.
        EXPECT_EQ(collect(*damaged, c.index, 64 << 20, out), ZipReader::ReadResult::Damaged)
            << c.what;
    }
    EXPECT_FALSE(ZipReader::openFile(folder / "missing.zip", &error));
}

}  // namespace
