// DecodeMemory: the PNG decoder's buffers (stb_image allocates through it). Picture-sized ones
// are mappings of their own, given back when freed as the allocator's fixed threshold gives
// back its own, and populated at once: a fresh 4 KiB page costs a fault at first touch, and a
// decode writes two picture-sized buffers (the inflated rows and the pixels), so in a fresh
// process those faults were a third of a decode's time. They start on huge-page bounds, so a
// kernel that gives huge pages to every mapping can use them; they are not asked for huge pages
// (MADV_HUGEPAGE): a kernel that then compacts memory to find them stalled the main thread's
// first frame for 40-80 ms. Smaller buffers come from malloc.
#pragma once

#include <cstddef>

namespace engine {

class DecodeMemory {
  public:
    // Buffers from this size get a mapping of their own.
    static constexpr std::size_t kOwnMappingBytes = 1u << 20;

    // Any thread; nullptr when the memory cannot be had. Aligned for any scalar type.
    static void* allocate(std::size_t bytes);
    // As realloc: the contents kept up to the smaller size, nullptr (the block kept) on failure.
    static void* reallocate(void* block, std::size_t bytes);
    // nullptr is ignored.
    static void release(void* block);
};

}  // namespace engine
