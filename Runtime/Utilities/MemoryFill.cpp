// Pattern fill in whole words, then the last 0..3 bytes one by one.
#include "Runtime/Utilities/MemoryFill.h"

#include "Runtime/Memory/MemoryManager.h"

#include <cstring>

void FillMemoryWithPattern32(void* destination, uint32_t pattern, uint64_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t words = size / 4;
    for (uint64_t i = 0; i < words; ++i, out += 4)
        memcpy(out, &pattern, 4);
    const uint8_t* patternBytes = reinterpret_cast<const uint8_t*>(&pattern);
    for (uint64_t i = 0; i < size % 4; ++i)
        out[i] = patternBytes[i];
}

size_t GetTotalAllocatedMemory()
{
    return GetMemoryManager().GetTotalAllocatedMemory();
}
