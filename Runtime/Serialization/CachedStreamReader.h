// The read cursor of the binary streams: reads through one locked block of a CacheReaderBase,
// with inline in-block fast paths and a once-reported, zero-yielding out-of-range state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheReaderBase;
struct ResourceImage;

enum ResourceImageKind
{
    kResourceImageGPU = 0, // "resG"
    kResourceImageDefault = 1, // "res"
    kResourceImageStreamed = 2, // "resS"
    kResourceImageKindCount = 3
};

struct ResourceImageGroup
{
    ResourceImage* resourceImages[kResourceImageKindCount] = {nullptr, nullptr, nullptr};
};

class CachedStreamReader
{
public:
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    CachedStreamReader() {}

    void Init(CacheReaderBase& cache, uint32_t startPosition, uint32_t size);
    // Must be called: releases the locked block. Returns the absolute position reached.
    uint32_t End();

    // The out-of-line path of a read of at most one block.
    void Read(void* destination, size_t size);
    // A read of any length.
    void ReadBytes(void* destination, size_t size);

    template<class T>
    void ReadValue(T& value)
    {
        // Compared as a distance: an empty range has null pointers, which admit no offsetting.
        if (BytesLeftInBlock() >= sizeof(T))
        {
            memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            Read(&value, sizeof(T));
    }
    void ReadInt32(int32_t* value) { ReadValue(*value); }

    void Skip(size_t size);
    void SetAbsolutePosition(uint32_t position);
    void Align();
    uint32_t GetAbsolutePosition() const;

    void SetResourceImageGroup(const ResourceImageGroup& group) { m_ResourceImageGroup = group; }
    const ResourceImageGroup& GetResourceImageGroup() const { return m_ResourceImageGroup; }
    void* GetResourceImageData(int kind, uint32_t offset);

    // Locks the current block again after a caller released it.
    void LockCurrentBlock();
    // Reports and sets the error flag for each failing check; true when the flag is still clear.
    bool ValidateRange(uint64_t position, uint64_t size);

    bool HasReadOutOfBounds() const { return m_OutOfBoundsRead; }
    CacheReaderBase* GetCacheReader() const { return m_Cache; }
    uint32_t GetBlockIndex() const { return m_Block; }
    uint32_t GetStartPosition() const { return m_MinimumPosition; }
    uint32_t GetEndPosition() const { return m_MaximumPosition; }

private:
    void LockBlock(uint32_t block);
    void MoveTo(uint32_t position);
    void CloseFastPaths();
    size_t BytesLeftInBlock() const { return m_Cursor <= m_BlockEnd ? size_t(m_BlockEnd - m_Cursor) : 0; }

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Cache = nullptr;
    uint32_t m_Block = kNoBlock;
    uint32_t m_CacheSize = 0;
    uint32_t m_MinimumPosition = 0;
    uint32_t m_MaximumPosition = 0;
    bool m_OutOfBoundsRead = false;
    ResourceImageGroup m_ResourceImageGroup;
};
