// XXH32 with the engine's seed.
#include "Runtime/Utilities/Hash32.h"

#include <xxhash.h>

uint32_t ComputeHash32(const void* data, size_t length)
{
    return XXH32(data, length, kEngineHash32Seed);
}

uint32_t ComputeHash32(const void* data, size_t length, uint32_t seed)
{
    return XXH32(data, length, seed);
}
