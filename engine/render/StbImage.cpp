// stb_image's implementation, compiled here (PNG only) so that its buffers come from
// DecodeMemory; every other file includes the header for its declarations alone.
#include "engine/render/DecodeMemory.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MALLOC(bytes) engine::DecodeMemory::allocate(bytes)
#define STBI_REALLOC(block, bytes) engine::DecodeMemory::reallocate(block, bytes)
#define STBI_FREE(block) engine::DecodeMemory::release(block)
#include <stb_image.h>
