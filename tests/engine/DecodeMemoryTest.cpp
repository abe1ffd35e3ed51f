// The decoder's buffers: a block keeps its contents as it grows from the heap into a mapping of
// its own (past a huge page) and shrinks back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/render/DecodeMemory.h"

using engine::DecodeMemory;

TEST(DecodeMemory, ABlockKeepsItsContentsAcrossTheMappingThreshold) {
    constexpr std::size_t kSizes[] = {
        100, DecodeMemory::kOwnMappingBytes + 1, 3u << 20, 5u << 20, 4u << 20, 64};
    auto* block = static_cast<uint8_t*>(DecodeMemory::allocate(16));
    ASSERT_NE(block, nullptr);
    std::size_t filled = 16;
    for (std::size_t at = 0; at < filled; ++at)
        block[at] = static_cast<uint8_t>(at * 7);
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        block = static_cast<uint8_t*>(DecodeMemory::reallocate(block, size));
        ASSERT_NE(block, nullptr);
        const std::size_t kept = filled < size ? filled : size;
        for (std::size_t at = 0; at < kept; ++at)
            ASSERT_EQ(block[at], static_cast<uint8_t>(at * 7)) << at;
        for (std::size_t at = kept; at < size; ++at)
            block[at] = static_cast<uint8_t>(at * 7);  // every byte of it is writable
        filled = size;
    }
    DecodeMemory::release(block);
    DecodeMemory::release(nullptr);
}
