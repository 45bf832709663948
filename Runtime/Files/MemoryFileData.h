// Reference-counted byte stores behind memory files: chunked (files of the memory tree),
// contiguous (a caller's buffer) and streaming (a bounded pipe from one writer to readers).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class MemoryFileData
{
public:
    MemoryFileData(MemLabel objectLabel, MemLabel dataLabel);
    virtual ~MemoryFileData();
    MemoryFileData(const MemoryFileData&) = delete;
    MemoryFileData& operator=(const MemoryFileData&) = delete;

    // A contiguous view of every byte, valid until Unlock.
    virtual bool Lock(void** out) = 0;
    virtual void Unlock(void* pointer) = 0;
    // The bytes copied; 0 from the end onwards. Nothing is reported.
    virtual uint64_t Read(uint64_t position, uint64_t size, void* destination) = 0;
    // The bytes stored, fewer (or 0) when the store cannot grow that far. Nothing is reported.
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t GetSize() = 0;
    // A new object (one reference) with a copy of the bytes, or null.
    virtual MemoryFileData* Clone() = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder that drops the last reference destroys and frees the object.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabel GetObjectLabel() const { return m_ObjectLabel; }
    MemLabel GetDataLabel() const { return m_DataLabel; }

protected:
    MemLabel m_ObjectLabel;
    std::atomic<int> m_RefCount;
    MemLabel m_DataLabel;
    Mutex m_Mutex;
};

class ChunkedMemoryData : public MemoryFileData
{
public:
    static constexpr uint32_t kDefaultChunkSize = 8192;

    ChunkedMemoryData(MemLabel label, uint32_t chunkSize = kDefaultChunkSize);
    ~ChunkedMemoryData() override;

    bool Lock(void** out) override;
    void Unlock(void* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

    uint32_t GetChunkSize() const { return m_ChunkSize; }

private:
    void FreeChunksFrom(size_t first);

    uint32_t m_ChunkSize;
    dynamic_array<uint8_t*> m_Chunks;
    uint64_t m_Size;
    // The temporary copy that Lock hands out for a file of more than one chunk.
    uint8_t* m_LockCopy;
};

class ContiguousMemoryData : public MemoryFileData
{
public:
    // Empty and owned.
    explicit ContiguousMemoryData(MemLabel label);
    // Over the caller's buffer without copying; with takeOwnership the buffer (allocated with label) is freed with the object.
    ContiguousMemoryData(MemLabel label, void* buffer, uint64_t size, bool takeOwnership);
    ~ContiguousMemoryData() override;

    bool Lock(void** out) override;
    void Unlock(void* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

private:
    bool IsBorrowed() const;

    dynamic_array<uint8_t> m_Bytes;
    // A caller's buffer handed over to this object; freed with it.
    void* m_AdoptedBuffer;
};

class StreamingMemoryData : public MemoryFileData
{
public:
    static constexpr uint32_t kDefaultBlockSize = 32768;
    static constexpr uint32_t kDefaultAllowedBlocks = 4;

    explicit StreamingMemoryData(MemLabel label);
    ~StreamingMemoryData() override;

    bool Lock(void** out) override { return false; }
    void Unlock(void* pointer) override {}
    // Blocks while no data is available; returns fewer bytes only once readers are released or writing has finished.
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    // The position is ignored: the stream is written in order.
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override {}
    uint64_t GetSize() override;
    MemoryFileData* Clone() override { return nullptr; }

    void FinishWriting();
    // Hands the blocks that end at or before position back to the pool.
    void DiscardBefore(uint64_t position);
    // Wakes every waiting reader and writer; they return what they have.
    void Release();
    void Reset();

    void SetUnlimited(bool unlimited);
    // Only before the first block exists.
    bool SetBlockSize(uint32_t blockSize);
    void EnsureAllowedBlocks(uint32_t count);

    size_t GetAllocatedBlockCount();

private:
    uint8_t* GetWriteBlock();
    void FreeAllBlocks();

    uint32_t m_BlockSize;
    uint32_t m_AllowedBlocks;
    uint8_t* m_WriteBlock;
    uint32_t m_WriteFill;
    dynamic_array<uint8_t*> m_FullBlocks;
    dynamic_array<uint8_t*> m_Pool;
    size_t m_AllocatedBlocks;
    uint64_t m_FirstKeptPosition;
    uint64_t m_BytesHeld;
    Mutex m_BlocksMutex;
    Mutex m_PoolMutex;
    Semaphore* m_SpaceSemaphore;
    Semaphore* m_DataSemaphore;
    std::atomic<bool> m_Unlimited;
    std::atomic<bool> m_WritingFinished;
    std::atomic<bool> m_WritersReleased;
    std::atomic<bool> m_ReadersReleased;
};
