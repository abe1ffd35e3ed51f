#include "engine/render/PixelMemory.h"

#include <SDL.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace engine {

namespace {

// SDL adds its alignment and a pointer to a surface's pixel bytes; a block this much larger
// serves that request and no much smaller one.
constexpr std::size_t kSlack = 4096;
// Smaller requests are not worth a mapping of their own.
constexpr std::size_t kMinBytes = 1u << 20;
// Blocks waiting at once: pictures decoded ahead are capped as well (TextureCache).
constexpr std::size_t kMaxPrepared = 3;

struct Block {
    void* address;
    std::size_t length;
};

struct State {
    std::mutex mutex;
    std::vector<Block> prepared;  // oldest first
    std::vector<Block> handedOut;
    SDL_malloc_func malloc = nullptr;
    SDL_calloc_func calloc = nullptr;
    SDL_realloc_func realloc = nullptr;
    SDL_free_func free = nullptr;
    std::atomic<bool> installed{false};
    std::atomic<std::size_t> served{0};
};

State& state() {
    static State* s = new State();  // lives on past static destruction: SDL may free late
    return *s;
}

std::size_t pageRounded(std::size_t bytes) {
    const std::size_t page = 4096;
    return (bytes + page - 1) / page * page;
}

// A prepared block for `size` bytes, now handed out; nullptr when none fits.
void* takeBlock(std::size_t size) {
    if (size < kMinBytes)
        return nullptr;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.prepared.begin(); it != s.prepared.end(); ++it) {
        if (it->length >= size && it->length - size < 2 * kSlack) {
            s.handedOut.push_back(*it);
            void* address = it->address;
            s.prepared.erase(it);
            ++s.served;
            return address;
        }
    }
    return nullptr;
}

// The length of a handed-out block at `address` (taken off the list), or 0.
std::size_t releaseBlock(void* address) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find_if(s.handedOut.begin(), s.handedOut.end(),
                           [address](const Block& b) { return b.address == address; });
    if (it == s.handedOut.end())
        return 0;
    const std::size_t length = it->length;
    s.handedOut.erase(it);
    return length;
}

std::size_t handedOutLength(void* address) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Block& b : s.handedOut)
        if (b.address == address)
            return b.length;
    return 0;
}

void* SDLCALL hookMalloc(std::size_t size) {
    if (void* block = takeBlock(size))
        return block;
    return state().malloc(size);
}

void* SDLCALL hookCalloc(std::size_t count, std::size_t size) {
    // A fresh mapping is zero already.
    if (count != 0 && size <= SIZE_MAX / count)
        if (void* block = takeBlock(count * size))
            return block;
    return state().calloc(count, size);
}

void SDLCALL hookFree(void* memory) {
    if (!memory)
        return;
    if (const std::size_t length = releaseBlock(memory)) {
        munmap(memory, length);
        return;
    }
    state().free(memory);
}

void* SDLCALL hookRealloc(void* memory, std::size_t size) {
    const std::size_t length = memory ? handedOutLength(memory) : 0;
    if (length == 0)
        return state().realloc(memory, size);
    void* moved = state().malloc(size);
    if (!moved)
        return nullptr;
    SDL_memcpy(moved, memory, std::min(length, size));
    hookFree(memory);
    return moved;
}

}  // namespace

void PixelMemory::install() {
    State& s = state();
    if (s.installed.exchange(true))
        return;
    SDL_GetMemoryFunctions(&s.malloc, &s.calloc, &s.realloc, &s.free);
    SDL_SetMemoryFunctions(hookMalloc, hookCalloc, hookRealloc, hookFree);
}

bool PixelMemory::isInstalled() {
    return state().installed.load();
}

void PixelMemory::prepare(std::size_t pixelBytes) {
    if (!isInstalled() || pixelBytes < kMinBytes)
        return;
    const std::size_t length = pageRounded(pixelBytes + kSlack);
    // MAP_POPULATE faults every page in here, on the calling (worker) thread.
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (address == MAP_FAILED)
        return;
    Block dropped{nullptr, 0};
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.prepared.size() >= kMaxPrepared) {
            dropped = s.prepared.front();
            s.prepared.erase(s.prepared.begin());
        }
        s.prepared.push_back(Block{address, length});
    }
    if (dropped.address)
        munmap(dropped.address, dropped.length);
}

void PixelMemory::dropOldest() {
    Block oldest{nullptr, 0};
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.prepared.empty())
            return;
        oldest = s.prepared.front();
        s.prepared.erase(s.prepared.begin());
    }
    munmap(oldest.address, oldest.length);
}

void PixelMemory::dropUnused() {
    std::vector<Block> unused;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        unused.swap(s.prepared);
    }
    for (const Block& b : unused)
        munmap(b.address, b.length);
}

std::size_t PixelMemory::preparedCount() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.prepared.size();
}

std::size_t PixelMemory::servedCount() {
    return state().served.load();
}

}  // namespace engine
