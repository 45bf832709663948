// The base block caches' shared operations and the block-wise range copy.
#include "Runtime/Serialization/CacheReaderBase.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

void ReadFromCache(CacheReaderBase& cache, void* destination, size_t position, size_t size)
{
    if (size == 0)
        return;
    const uint64_t blockSize = cache.GetCacheSize();
    const uint64_t begin = position;
    const uint64_t end = begin + size;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint64_t block = begin / blockSize; block <= (end - 1) / blockSize; ++block)
    {
        uint8_t* blockStart = nullptr;
        uint8_t* blockEnd = nullptr;
        cache.LockCacheBlock(static_cast<uint32_t>(block), &blockStart, &blockEnd);
        const uint64_t blockBegin = block * blockSize;
        const uint64_t validEnd = blockBegin + static_cast<uint64_t>(blockEnd - blockStart);
        const uint64_t from = begin > blockBegin ? begin : blockBegin;
        const uint64_t to = end < validEnd ? end : validEnd;
        if (to > from)
            memcpy(out + (from - begin), blockStart + (from - blockBegin), static_cast<size_t>(to - from));
        cache.UnlockCacheBlock(static_cast<uint32_t>(block));
    }
}
