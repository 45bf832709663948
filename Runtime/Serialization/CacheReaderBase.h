// The block cache interfaces behind the cached binary streams: readers and writers see their
// backing store as a row of equal-size blocks that they lock one at a time.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Copies size bytes at an absolute position, bypassing the blocks.
    virtual void DirectRead(void* destination, size_t position, size_t size) = 0;
    // blockEnd is one past the block's last valid byte.
    virtual void LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd) = 0;
    virtual void UnlockCacheBlock(uint32_t block) = 0;
    virtual uint32_t GetCacheSize() const = 0;
    virtual EngineString GetPathName() const = 0;
    virtual uint32_t GetFileLength() const = 0;
    // Only caches that keep their data in one piece support this.
    virtual void* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    virtual bool CompleteWriting(size_t finalSize) = 0;
    // No writer cache overrides this; kept so that the operations keep their places.
    virtual bool WriteHeaderAndCloseFile() { return false; }
    // Locking a block makes it exist.
    virtual void LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd) = 0;
    virtual void UnlockCacheBlock(uint32_t block) = 0;
    virtual uint32_t GetCacheSize() const = 0;
    virtual EngineString GetPathName() const = 0;
    virtual void* GetAddressOfMemory();
};

// Copies any byte range through LockCacheBlock/UnlockCacheBlock. Bytes past a block's valid end
// are not written: the caller checks the range against GetFileLength first.
void ReadFromCache(CacheReaderBase& cache, void* destination, size_t position, size_t size);

// Copies the piece of a value or range that lies in one block. Whole values go in one access, so
// that a load of the value just copied is forwarded from one store; other short pieces byte by
// byte, since a library copy of a few bytes of varying length costs more than the loop.
inline void CopyBlockPiece(uint8_t* destination, const uint8_t* source, size_t size)
{
    switch (size)
    {
    case 0: return;
    case 2: memcpy(destination, source, 2); return;
    case 4: memcpy(destination, source, 4); return;
    case 8: memcpy(destination, source, 8); return;
    default: break;
    }
    if (size > 16)
    {
        memcpy(destination, source, size);
        return;
    }
    for (size_t i = 0; i < size; ++i)
        destination[i] = source[i];
}
