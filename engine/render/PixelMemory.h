// PixelMemory: memory for software textures made ready off the main thread. Creating an SDL
// software texture allocates and zero-fills its pixels, and on fresh memory the page faults of
// that first touch cost most of an upload. The image worker maps and populates a block of the
// texture's size after decoding; when SDL next asks for that much on the main thread it gets
// the block, already resident. Everything else passes through to SDL's own allocator.
#pragma once

#include <cstddef>

namespace engine {

class PixelMemory {
  public:
    // Main thread, before pictures are uploaded; idempotent. Routes SDL's allocations through
    // this class (all but the prepared blocks go to SDL's original functions unchanged).
    static void install();
    static bool isInstalled();
    // Any thread: maps and populates a block for a texture of `pixelBytes` pixel bytes. Only a
    // few blocks wait at once; preparing more drops the oldest.
    static void prepare(std::size_t pixelBytes);
    // Drops the oldest prepared block that no allocation has taken (its picture was uploaded
    // without it), or every one.
    static void dropOldest();
    static void dropUnused();
    static std::size_t preparedCount();
    // Allocations served from prepared blocks so far.
    static std::size_t servedCount();
};

}  // namespace engine
