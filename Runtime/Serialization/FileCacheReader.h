// The block cache over a data file: two block buffers filled through the asynchronous read
// manager, with an optional read-ahead of the next block.
#pragma once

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

    // For tests: which block a slot holds and whether it is locked.
    uint32_t GetSlotBlock(int slot) const { return m_Slots[slot].block; }
    int32_t GetSlotLocked(int slot) const { return m_Slots[slot].locked; }
    const AsyncReadRequest& GetSlotRequest(int slot) const { return m_Requests[slot]; }

private:
    struct Slot
    {
        uint8_t* buffer;
        uint32_t block;
        int32_t locked;
    };

    // False when the block starts at or beyond the end of the file (nothing to read).
    bool PrepareRequest(int slot, uint32_t block);
    void Wait(int slot);

    MemLabel m_Label;
    uint32_t m_CacheSize;
    uint32_t m_FileSize;
    EngineString m_Path;
    bool m_ReadAhead;
    Slot m_Slots[2];
    AsyncReadRequest m_Requests[2];
};
