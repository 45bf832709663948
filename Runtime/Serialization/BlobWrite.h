// Writing relocatable constant-data blobs: the writer's pointer-size and byte-order rules, its
// pointer-sized values and offset pointers, and a linear allocator over zero-filled blocks.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

// Targets whose blobs carry 8-byte offset pointers and pointer-sized values.
bool UsesWidePointers(int targetPlatform);

class ConstantBlobWriter
{
public:
    enum { kBigEndianFlag = 0x200 };
    // Offset pointers written as null carry this in all three fields of their relocation record.
    static constexpr uint32_t kNullRelocation = 0xfffff;

    // One element being written: where it starts in the blob and how far its fields have got.
    struct PendingElement
    {
        uint32_t offset;
        uint32_t cursor;
        const void* source;
        uint32_t byteCount;
    };

    // What an offset-pointer write hands to deduplication: where the pointer lies, where its
    // pointee will go and the blob length before the pointee.
    struct Relocation
    {
        uint32_t pointerPosition;
        uint32_t targetOffset;
        uint32_t blobLengthBeforePointee;
    };

    // targetPlatform -2: not known to the caller (narrow pointers).
    ConstantBlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int targetPlatform);
    ConstantBlobWriter(const ConstantBlobWriter&) = delete;
    ConstantBlobWriter& operator=(const ConstantBlobWriter&) = delete;

    void WritePointerSizedValue(uint32_t blobPosition, uint32_t lowWord, uint32_t highWord);
    // Returns the pointer size (4 or 8); 0 when no element is being written.
    int WriteOffsetPointer(bool notNull, Relocation* relocation, uint32_t alignment);

    // The innermost element is the last; entering and leaving elements belongs to the pushing code.
    void PushPendingElement(const PendingElement& element) { m_PendingElements.push_back(element); }
    void PopPendingElement() { m_PendingElements.pop_back(); }
    size_t GetPendingElementCount() const { return m_PendingElements.size(); }
    const PendingElement& GetCurrentElement() const { return m_PendingElements.back(); }

    uint32_t GetFlags() const { return m_Flags; }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    bool IsPointeePending() const { return m_PointeePending != 0; }
    void ClearPointeePending() { m_PointeePending = 0; }
    bool GetShareIdenticalData() const { return m_ShareIdenticalData != 0; }
    void SetShareIdenticalData(bool share) { m_ShareIdenticalData = share ? 1 : 0; }
    bool HasWidePointers() const { return m_WidePointers != 0; }
    bool SwapsBytes() const { return m_SwapBytes != 0; }
    int GetPointerSize() const { return m_WidePointers ? 8 : 4; }
    dynamic_array<uint8_t>& GetOutput() { return *m_Output; }

private:
    bool StoreWord(uint32_t position, uint32_t value);

    uint32_t m_Flags;
    int32_t m_Reserved[2];
    dynamic_array<uint8_t>* m_Output;
    int32_t m_TargetPlatform;
    uint8_t m_PointeePending;
    uint8_t m_ShareIdenticalData;
    uint8_t m_WidePointers;
    uint8_t m_SwapBytes;
    dynamic_array<PendingElement> m_PendingElements;
};

// A linear allocator over a list of zero-filled blocks whose blob positions follow each other
// without gaps; alignment holds relative to the start of the whole blob. Nothing is freed singly.
class ChunkedBlobAllocator
{
public:
    struct Block
    {
        uint8_t* buffer;
        uint32_t blobPosition;
        uint32_t usedBytes;
        uint32_t bufferSize;
    };

    ChunkedBlobAllocator(MemLabel label, uint32_t blockSize);
    virtual ~ChunkedBlobAllocator();
    ChunkedBlobAllocator(const ChunkedBlobAllocator&) = delete;
    ChunkedBlobAllocator& operator=(const ChunkedBlobAllocator&) = delete;

    // alignment is a power of two; null when the memory cannot be had.
    virtual void* Allocate(uint32_t size, uint32_t alignment);
    virtual void Free(void* pointer);

    uint32_t GetBlobLength() const;
    size_t GetBlockCount() const { return m_Blocks.size(); }
    const Block& GetBlock(size_t index) const { return m_Blocks[index]; }
    // The used bytes of blocks 0 to lastBlock.
    uint32_t GetUsedBytesUpTo(size_t lastBlock) const;
    // 0 when no block holds the pointer.
    uint32_t GetBlobPosition(const void* pointer) const;
    void CopyTo(dynamic_array<uint8_t>& output) const;
    // The buffer must hold GetBlobLength() bytes.
    void CopyTo(void* buffer) const;
    bool AppendBlock(uint32_t size, uint32_t blobPosition);

private:
    uint32_t m_BlockSize;
    dynamic_array<Block> m_Blocks;
};
