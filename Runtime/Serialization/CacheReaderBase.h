// The block cache interfaces behind the cached binary streams: readers and writers see their
// backing store as a row of equal-size blocks that they lock one at a time.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class MemoryCacheReader;
class MemoryCacheWriter;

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
    // The memory cache this is, if it is one: a cursor then locks its blocks by direct calls, and
    // copies a range that leaves a block in one piece, its blocks being one buffer.
    virtual MemoryCacheReader* GetMemoryCacheReader() { return nullptr; }
};

// What a read cursor asks its cache before each range; fixed for the cache's life, so a reader
// of many ranges of one cache (a file's objects) asks once.
struct CacheReaderBinding
{
    CacheReaderBase* cache = nullptr;
    // The cache when it is the memory cache, else null.
    MemoryCacheReader* memoryCache = nullptr;
    uint32_t cacheSize = 0;

    static CacheReaderBinding Of(CacheReaderBase& reader)
    {
        CacheReaderBinding binding;
        binding.cache = &reader;
        binding.memoryCache = reader.GetMemoryCacheReader();
        binding.cacheSize = reader.GetCacheSize();
        return binding;
    }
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
    // As CacheReaderBase::GetMemoryCacheReader, for the memory writer.
    virtual MemoryCacheWriter* GetMemoryCacheWriter() { return nullptr; }
};

// Copies any byte range through LockCacheBlock/UnlockCacheBlock. Bytes past a block's valid end
// are not written: the caller checks the range against GetFileLength first.
void ReadFromCache(CacheReaderBase& cache, void* destination, size_t position, size_t size);

// A piece of Word's size up to twice it, as two accesses that overlap in its middle; both loads
// come first, and the stored piece of exactly Word's size is the value as one store.
template<class Word>
inline void CopyOverlappingPiece(uint8_t* destination, const uint8_t* source, size_t size)
{
    Word head;
    Word tail;
    memcpy(&head, source, sizeof(Word));
    memcpy(&tail, source + size - sizeof(Word), sizeof(Word));
    memcpy(destination + size - sizeof(Word), &tail, sizeof(Word));
    memcpy(destination, &head, sizeof(Word));
}

// Copies the piece of a value or range that lies in one block. Whole values go in one access, so
// that a load of the value just copied is forwarded from one store; other short pieces as two
// overlapping accesses (a library copy of a few bytes of varying length, or a byte loop, costs more
// than the value it moves).
inline void CopyBlockPiece(uint8_t* destination, const uint8_t* source, size_t size)
{
    if (size > 16)
        memcpy(destination, source, size);
    else if (size >= 8)
        CopyOverlappingPiece<uint64_t>(destination, source, size);
    else if (size >= 4)
        CopyOverlappingPiece<uint32_t>(destination, source, size);
    else if (size >= 2)
        CopyOverlappingPiece<uint16_t>(destination, source, size);
    else if (size == 1)
        destination[0] = source[0];
}
