#include "engine/storage/Sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "ScratchFolder.h"

namespace {

// The published test vectors (FIPS 180-2): the digests must not depend on the crypto library.
TEST(Sha256Test, BytesAndFilesGiveThePublishedDigests) {
    EXPECT_EQ(engine::Sha256::ofBytes("", 0),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(engine::Sha256::ofBytes("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million 'a': read in several blocks.
    ScratchFolder folder;
    const std::string path = folder.write("million", std::string(1000000, 'a'));
    EXPECT_EQ(engine::Sha256::ofFile(path),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(engine::Sha256::ofFile(folder / "missing"), "");
}

}  // namespace
