// The recycling of secondary device clients (parallel recording) and the pool of stream blocks
// their block-chained streams write into. Both are process-wide.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/LockFree.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class GfxDeviceClient;
class GfxDeviceWorker;
class PagedStreamBuffer;

class ClientDeviceRegistry
{
public:
    ClientDeviceRegistry();
    ~ClientDeviceRegistry();

    // A free secondary client of the worker, or a new one sharing the worker's backend device.
    GfxDeviceClient* AcquireClientDevice(GfxDeviceWorker* worker);
    // Run by the worker once it has executed the client's stream; the stream's blocks go back.
    void ReleaseClientDevice(GfxDeviceClient* client);
    // Destroys every secondary client (their last deletions recorded into the main client's
    // stream) and trims the block pool; before the main device goes.
    void DestroyAll(GfxDeviceClient* mainClient);

    size_t GetInUseCount();
    size_t GetFreeCount();

private:
    Mutex m_Mutex;
    dynamic_array<GfxDeviceClient*> m_InUse;
    dynamic_array<GfxDeviceClient*> m_Free;
};

ClientDeviceRegistry& GetClientDeviceRegistry();

// Fixed-size blocks cached on a lock-free stack; other sizes are allocated and freed at once.
class StreamBlockPool
{
public:
    StreamBlockPool();
    ~StreamBlockPool();

    void Init(bool fillOnAllocate, bool fillOnFree, uint32_t blockSize);
    void* Allocate(uint32_t size);
    void Free(void* block, uint32_t size);
    void FreeCachedBlocks();
    void Trim();
    uint32_t GetBlockSize() const { return m_BlockSize; }

private:
    struct BlockNode : LockFreeNode
    {
        void* block;
    };

    LockFreeStack m_FreeBlocks;
    LockFreeStack m_SpareNodes;
    bool m_FillOnAllocate;
    bool m_FillOnFree;
    uint32_t m_BlockSize;
};

StreamBlockPool& GetStreamBlockPool();
// Gives a block-chained stream the global pool's block size and its allocate and free operations.
void UseStreamBlockPool(PagedStreamBuffer& stream);
