// The block cache over a data file: two block buffers filled through the asynchronous read
// manager, with an optional read-ahead of the next block. Without read-ahead, a run of blocks
// missed in order is served straight out of one larger sequential read (the span) instead of one
// read each. A block locked by one reader is never refilled under it: another reader's miss takes
// the other buffer, or an extra one while both are locked.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialization/CacheReaderBase.h"

class FileCacheReader : public CacheReaderBase
{
public:
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    FileCacheReader(MemLabel label, const EngineString& path, uint32_t cacheSize, bool readAhead);
    ~FileCacheReader() override;
    FileCacheReader(const FileCacheReader&) = delete;
    FileCacheReader& operator=(const FileCacheReader&) = delete;

    void DirectRead(void* destination, size_t position, size_t size) override;
    void LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd) override;
    void UnlockCacheBlock(uint32_t block) override;
    uint32_t GetCacheSize() const override { return m_CacheSize; }
    EngineString GetPathName() const override { return m_Path; }
    uint32_t GetFileLength() const override { return m_FileSize; }

    // For tests: which block a slot holds and how many locks it has.
    uint32_t GetSlotBlock(int slot) const { return m_Slots[slot].block; }
    int32_t GetSlotLocked(int slot) const { return m_Slots[slot].locked; }
    // For tests: the extra buffers made while both slots were locked.
    size_t GetExtraSlotCount() const { return m_Extra.size(); }
    const AsyncReadRequest& GetSlotRequest(int slot) const { return m_Requests[slot]; }
    // For tests: how many reads of the file the blocks have cost so far (span reads included).
    uint32_t GetFileReadCount() const { return m_FileReadCount; }

    // The most one span read moves; block sizes above half of it read every block alone.
    static constexpr uint32_t kSpanBytes = 32 * 7168;

private:
    struct Slot
    {
        uint8_t* buffer;
        // What the slot hands out: its own buffer, or its block's bytes inside the span.
        uint8_t* data;
        uint32_t block;
        // Lock count: readers of one cache may hold the same block.
        int32_t locked;
    };
    // A block read alone while both slots were locked; kept for reuse once unlocked.
    struct ExtraSlot
    {
        uint8_t* buffer;
        uint32_t block;
        uint32_t size;
        int32_t locked;
    };

    // False when the block starts at or beyond the end of the file (nothing to read).
    bool PrepareRequest(int slot, uint32_t block);
    void Wait(int slot);
    // Points the slot's prepared request at its block inside the span when the span holds it,
    // refilling the span first when the block continues a sequential run. False when the block
    // must be read alone.
    bool FillFromSpan(int slot, uint32_t block);
    bool IsInSpan(const Slot& slot) const;
    // Slots whose block lies in the span forget it (the span is about to change); false when one
    // of them is locked, and so must keep it.
    bool ReleaseSpanSlots();
    void FreeSpan();
    void ReadBlock(int slot);
    // The slot a missed block is read into: never a locked one; -1 when both are locked.
    int SlotForMiss();
    // Serves a block out of an extra buffer, reading it there when no extra one holds it.
    void LockExtraBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd);
    bool HoldsExtraBlock(uint32_t block) const;
    bool UnlockExtraBlock(uint32_t block);

    MemLabel m_Label;
    uint32_t m_CacheSize;
    uint32_t m_FileSize;
    EngineString m_Path;
    bool m_ReadAhead;
    Slot m_Slots[2];
    AsyncReadRequest m_Requests[2];

    // Allocated at the first sequential run; kNoBlock while it holds nothing.
    uint8_t* m_Span = nullptr;
    AsyncReadRequest m_SpanRequest;
    uint32_t m_SpanFirstBlock = kNoBlock;
    uint32_t m_SpanBlockCount = 0;
    // The last block read into a slot, and whether that read succeeded.
    uint32_t m_LastMissedBlock = kNoBlock;
    bool m_LastMissSucceeded = false;
    // Set once a span read fails: from then on every block is read alone, as it always was.
    bool m_SpanDisabled = false;
    // The run has reached the end of the file: the span goes once no slot hands out its bytes.
    bool m_SpanFinished = false;
    uint32_t m_FileReadCount = 0;
    dynamic_array<ExtraSlot> m_Extra;
};
