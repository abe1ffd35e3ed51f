#include "engine/render/DecodeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

constexpr std::size_t kHugePage = 2u << 20;
constexpr std::size_t kPage = 4096;

// Before every block: where it came from. 64 bytes, so that the data of a mapped block starts
// on a cache line and that of a malloc block keeps malloc's alignment.
struct Header {
    void* mapping;  // nullptr for a malloc block
    std::size_t mappingBytes;
    std::size_t bytes;  // what was asked for
    unsigned char unused[64 - sizeof(void*) - 2 * sizeof(std::size_t)];
};
static_assert(sizeof(Header) == 64);

std::size_t roundUp(std::size_t value, std::size_t unit) {
    return (value + unit - 1) / unit * unit;
}

Header* headerOf(void* block) {
    return static_cast<Header*>(block) - 1;
}

void* mapped(std::size_t bytes) {
    if (bytes > SIZE_MAX / 4)
        return nullptr;
    const std::size_t used = roundUp(sizeof(Header) + bytes, kPage);
    // Mapped with room to start on a huge-page bound (see the header); what lies outside is
    // given back at once.
    const bool huge = used >= kHugePage;
    const std::size_t reserved = huge ? used + kHugePage : used;
    void* raw =
        ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<uint8_t*>(raw);
    if (huge) {
        const auto address = reinterpret_cast<uintptr_t>(raw);
        auto* aligned = reinterpret_cast<uint8_t*>(roundUp(address, kHugePage));
        if (aligned > start)
            ::munmap(start, static_cast<std::size_t>(aligned - start));
        const std::size_t after = reserved - static_cast<std::size_t>(aligned - start) - used;
        if (after > 0)
            ::munmap(aligned + used, after);
        start = aligned;
    }
    // Every byte of it is written next: its pages made at once, not one fault each (advice
    // too; kernels before 5.14 refuse it and fault as usual).
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
    ::madvise(start, used, MADV_POPULATE_WRITE);
    auto* header = reinterpret_cast<Header*>(start);
    header->mapping = start;
    header->mappingBytes = used;
    header->bytes = bytes;
    return header + 1;
}

void* fromMalloc(std::size_t bytes) {
    if (bytes > SIZE_MAX - sizeof(Header))
        return nullptr;
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
    if (!header)
        return nullptr;
    header->mapping = nullptr;
    header->mappingBytes = 0;
    header->bytes = bytes;
    return header + 1;
}

}  // namespace

void* DecodeMemory::allocate(std::size_t bytes) {
    return bytes >= kOwnMappingBytes ? mapped(bytes) : fromMalloc(bytes);
}

void* DecodeMemory::reallocate(void* block, std::size_t bytes) {
    if (!block)
        return allocate(bytes);
    Header* header = headerOf(block);
    if (!header->mapping && bytes < kOwnMappingBytes) {
        auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + bytes));
        if (!moved)
            return nullptr;
        moved->bytes = bytes;
        return moved + 1;
    }
    if (header->mapping && bytes >= kOwnMappingBytes &&
        sizeof(Header) + bytes <= header->mappingBytes) {
        header->bytes = bytes;  // still fits its mapping
        return block;
    }
    void* grown = allocate(bytes);
    if (!grown)
        return nullptr;
    std::memcpy(grown, block, header->bytes < bytes ? header->bytes : bytes);
    release(block);
    return grown;
}

void DecodeMemory::release(void* block) {
    if (!block)
        return;
    Header* header = headerOf(block);
    if (header->mapping)
        ::munmap(header->mapping, header->mappingBytes);
    else
        std::free(header);
}

}  // namespace engine
