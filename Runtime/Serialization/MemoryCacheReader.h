// Block caches over a byte vector in memory (256-byte blocks unless asked for larger ones) and
// over a list of equal-size memory blocks.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/CacheReaderBase.h"

class CachedStreamWriter;

class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr uint32_t kCacheSize = 256;
    // Bytes in memory need no small window: a reader that locks blocks this large changes block
    // once per 64 KiB instead of every 256 bytes (each change is two virtual calls and a slow path).
    static constexpr uint32_t kLargeCacheSize = 64 * 1024;

    // blockSize: a multiple of 4; any other (0 included) gives kCacheSize.
    explicit MemoryCacheReader(dynamic_array<uint8_t>* bytes, uint32_t blockSize = kCacheSize)
        : m_Bytes(bytes), m_BlockSize(ValidBlockSize(blockSize, kCacheSize)), m_LockCount(0) {}

    void DirectRead(void* destination, size_t position, size_t size) override;
    // Final and inline: a cursor that knows the cache calls them directly at every block change.
    void LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd) final
    {
        const uint64_t offset = uint64_t(block) * m_BlockSize;
        const size_t length = m_Bytes->size();
        if (offset < length)
        {
            const uint64_t left = length - offset;
            *blockStart = m_Bytes->data() + offset;
            *blockEnd = *blockStart + (left < m_BlockSize ? left : m_BlockSize);
        }
        else
        {
            // An empty block: nothing lies here, so no byte of it may be read.
            *blockStart = nullptr;
            *blockEnd = nullptr;
        }
        ++m_LockCount;
    }
    void UnlockCacheBlock(uint32_t) final { --m_LockCount; }
    // One lock over all the bytes, for a cursor that reads them as one window; UnlockCacheBlock
    // releases it. Only while the bytes are not empty.
    uint8_t* LockWholeBuffer()
    {
        ++m_LockCount;
        return m_Bytes->data();
    }
    uint32_t GetCacheSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return EngineString("MemoryStream"); }
    uint32_t GetFileLength() const override { return static_cast<uint32_t>(m_Bytes->size()); }
    void* GetAddressOfMemory() override { return m_Bytes->data(); }
    MemoryCacheReader* GetMemoryCacheReader() final { return this; }

    int32_t GetLockCount() const { return m_LockCount; }

    // The cursors align by block offsets, so blocks must be a multiple of 4 bytes.
    static constexpr uint32_t ValidBlockSize(uint32_t blockSize, uint32_t fallback)
    {
        return blockSize != 0 && blockSize % 4 == 0 ? blockSize : fallback;
    }

private:
    dynamic_array<uint8_t>* m_Bytes;
    uint32_t m_BlockSize;
    int32_t m_LockCount;
};

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint32_t kCacheSize = 256;
    // The largest block a writer takes (its scratch block holds one): 16 times fewer block changes
    // than kCacheSize, while a small write still asks for no more than 4 KiB before its trim.
    static constexpr uint32_t kLargeCacheSize = 4096;

    // blockSize: a multiple of 4 up to kLargeCacheSize; any other gives kCacheSize.
    explicit MemoryCacheWriter(dynamic_array<uint8_t>* bytes, uint32_t blockSize = kCacheSize)
        : m_Bytes(bytes), m_BlockSize(blockSize <= kLargeCacheSize ? MemoryCacheReader::ValidBlockSize(blockSize, kCacheSize) : kCacheSize), m_LockCount(0),
          m_GivenCapacity(bytes->owns_data() ? bytes->capacity() : 0) {}
    // A writing left unfinished still leaves its bytes in the buffer.
    ~MemoryCacheWriter() override;

    bool CompleteWriting(size_t finalSize) override;
    // Final and inline, as the reader's: only a block past the capacity calls out.
    void LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd) final
    {
        ++m_LockCount;
        const uint64_t needed = (uint64_t(block) + 1) * m_BlockSize;
        if (__builtin_expect(needed > m_Bytes->capacity(), 0) && !LockBlockPastCapacity(needed, blockStart, blockEnd))
            return;
        HandOutHeldBlock(block, blockStart, blockEnd);
    }
    void UnlockCacheBlock(uint32_t) final { --m_LockCount; }
    uint32_t GetCacheSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return EngineString("MemoryStream"); }
    void* GetAddressOfMemory() override { return m_Bytes->data(); }
    MemoryCacheWriter* GetMemoryCacheWriter() final { return this; }

    int32_t GetLockCount() const { return m_LockCount; }
    // True when the buffer already holds the block: locking it then moves no byte, so it lies
    // right after the block before it.
    bool HoldsBlock(uint32_t block) const { return (uint64_t(block) + 1) * m_BlockSize <= m_Bytes->capacity(); }
    // LockCacheBlock of a block that HoldsBlock.
    void LockHeldBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd)
    {
        ++m_LockCount;
        HandOutHeldBlock(block, blockStart, blockEnd);
    }
    // LockCacheBlock as a write cursor asks for it: the block that runs past the end of the room
    // the buffer came with (or starts at it) is kept in the scratch block until the writing ends
    // or a later block needs the room, so that a writing that ends inside that room (as the one
    // that sized it did) neither grows the buffer nor trims it. CompleteWriting, or the
    // destructor of an unfinished writing, puts its bytes in place.
    void LockBlockOfCursor(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd)
    {
        if (__builtin_expect(!HoldsBlock(block), 0))
        {
            LockBlockOfCursorPastCapacity(block, blockStart, blockEnd);
            return;
        }
        LockHeldBlock(block, blockStart, blockEnd);
    }

    // A write cursor's window over every block the buffer holds, its start standing for block 0:
    // false, nothing changed, unless the cursor's locked block (at blockStart) is one of them and
    // no other cursor holds the window. The window's blocks count as locked as the cursor reaches
    // them: the cursor tells where it stopped when it closes the window.
    bool OpenCursorWindow(CachedStreamWriter& writer, uint32_t block, const uint8_t* blockStart, uint8_t** windowStart, uint8_t** windowEnd)
    {
        if ((m_WindowWriter != nullptr && m_WindowWriter != &writer) || !HoldsBlock(block) || blockStart != m_Bytes->data() + size_t(block) * m_BlockSize)
            return false;
        m_WindowWriter = &writer;
        *windowStart = m_Bytes->data();
        *windowEnd = *windowStart + m_Bytes->capacity() / m_BlockSize * m_BlockSize;
        return true;
    }
    // block: the held block the cursor stands in as it leaves the window; the buffer then holds
    // the bytes up to its end, as locking it would have made it.
    void CloseCursorWindow(const CachedStreamWriter& writer, uint32_t block)
    {
        if (m_WindowWriter == &writer)
            m_WindowWriter = nullptr;
        AccountForBlockOfWindow(block);
    }
    void AccountForBlockOfWindow(uint32_t block)
    {
        const size_t needed = (size_t(block) + 1) * m_BlockSize;
        if (needed > m_Bytes->size())
            m_Bytes->resize_uninitialized(needed);
    }

private:
    static constexpr uint32_t kNoTailBlock = 0xFFFFFFFFu;
    void HandOutHeldBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd)
    {
        const uint64_t needed = (uint64_t(block) + 1) * m_BlockSize;
        // The capacity holds the block: no growth path to save registers for in what follows.
        if (m_Bytes->capacity() < needed)
            __builtin_unreachable();
        if (needed > m_Bytes->size())
            m_Bytes->resize_uninitialized(size_t(needed));
        *blockStart = m_Bytes->data() + size_t(block) * m_BlockSize;
        *blockEnd = *blockStart + m_BlockSize;
    }
    // Grows the buffer for a block past its capacity; false, with the block handed out in the
    // scratch block, when the capacity could not be had. Out of line, so that a block the capacity
    // already holds (most of them, with doubling) is locked without saving registers for it.
    bool LockBlockPastCapacity(uint64_t needed, uint8_t** blockStart, uint8_t** blockEnd);
    void LockBlockOfCursorPastCapacity(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd);
    // Grows the buffer for the tail block and copies it there; false, the writing failed, when the
    // capacity could not be had.
    bool MoveTailIntoBuffer();

    dynamic_array<uint8_t>* m_Bytes;
    uint32_t m_BlockSize;
    int32_t m_LockCount;
    // The room of its own the buffer came with (none for a foreign one, which moves anyway).
    size_t m_GivenCapacity;
    // Set when a block could not be made to exist; CompleteWriting then fails.
    bool m_OutOfMemory = false;
    // The block that LockBlockOfCursor keeps in the scratch block, if any.
    uint32_t m_TailBlock = kNoTailBlock;
    // The cursor whose window is open over the buffer, if any.
    CachedStreamWriter* m_WindowWriter = nullptr;
    // Takes the writes meant for such a block, or those of the tail block.
    uint8_t m_ScratchBlock[kLargeCacheSize];
};

class BlockListCacheReader : public CacheReaderBase
{
public:
    BlockListCacheReader(uint8_t* const* blocks, uint32_t dataLength, uint32_t blockSize) : m_Blocks(blocks), m_DataLength(dataLength), m_BlockSize(blockSize) {}

    void DirectRead(void* destination, size_t position, size_t size) override { ReadFromCache(*this, destination, position, size); }
    void LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd) override;
    void UnlockCacheBlock(uint32_t) override {}
    uint32_t GetCacheSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return EngineString("none"); }
    uint32_t GetFileLength() const override { return m_DataLength; }
    void* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    uint8_t* const* m_Blocks;
    uint32_t m_DataLength;
    uint32_t m_BlockSize;
};
