// ClientDeviceRegistry and StreamBlockPool.
#include "Runtime/GfxDevice/Threaded/ClientDeviceRegistry.h"

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/PagedStreamBuffer.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>

// Hands out two kinds of recycled object: client devices and the memory blocks of paged streams. A
// client moves from the in-use list to the free list when it is released, both guarded by one
// mutex, and its paged stream is reset on the way. Streams set up through UseStreamBlockPool draw
// their blocks from the pool, which keeps returned blocks of the configured size on a lock-free
// stack and passes other sizes straight to the allocator. DestroyAll deletes the clients and then
// trims the pool, and the registered runtime cleanup trims it as well.
static const uint32_t kMinimumBlockSize = 65536;

ClientDeviceRegistry::ClientDeviceRegistry()
    : m_InUse(kMemGfxDevice)
    , m_Free(kMemGfxDevice)
{
}

ClientDeviceRegistry::~ClientDeviceRegistry()
{
    // Only the pointer arrays are freed here. The clients are deleted by DestroyAll, so that has
    // to run first.
    m_InUse.clear_dealloc();
    m_Free.clear_dealloc();
}

ClientDeviceRegistry& GetClientDeviceRegistry()
{
    static ClientDeviceRegistry registry;
    return registry;
}

GfxDeviceClient* ClientDeviceRegistry::AcquireClientDevice(GfxDeviceWorker* worker)
{
    GfxDeviceClient* client = nullptr;
    m_Mutex.Lock();
    if (!m_Free.empty())
    {
        client = m_Free.back();
        m_Free.pop_back();
    }
    m_Mutex.Unlock();
    // Construction runs outside the lock, so other threads can acquire and release meanwhile.
    // Until the push below, the new or reused client is in neither list.
    if (client == nullptr)
    {
        client = KAVRI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, kGfxClientSharesWorker, 0);
        client->SetWorker(worker);
        client->AttachBackendDevice(worker->GetDevice());
    }
    m_Mutex.Lock();
    m_InUse.push_back(client);
    m_Mutex.Unlock();
    return client;
}

void ClientDeviceRegistry::ReleaseClientDevice(GfxDeviceClient* client)
{
    // The client is looked up before it is touched: an unknown pointer is only reported.
    Mutex::AutoLock lock(m_Mutex);
    size_t index = 0;
    while (index < m_InUse.size() && m_InUse[index] != client)
        ++index;
    if (index == m_InUse.size())
    {
        ErrorString("Didn't find device in ReleaseClientDevice()");
        return;
    }
    // Only the thread that executed the client's stream gives it back.
    if (CurrentThreadIsMainThread() && client->GetWorker() != nullptr && client->GetWorker()->IsThreaded())
        return;
    // The reset comes before the push and under the lock, so the client cannot be acquired while
    // its paged stream is still being reset.
    if (client->GetMainStream() != nullptr && client->GetMainStream()->GetMode() == StreamRingBuffer::kModePaged)
        client->GetMainStream()->Reset();
    m_Free.push_back(client);
    m_InUse.erase(m_InUse.begin() + index);
}

void ClientDeviceRegistry::DestroyAll(GfxDeviceClient*)
{
    Mutex::AutoLock lock(m_Mutex);
    for (GfxDeviceClient* client : m_Free)
        KAVRI_DELETE(client, kMemGfxDevice);
    for (GfxDeviceClient* client : m_InUse)
        KAVRI_DELETE(client, kMemGfxDevice);
    m_Free.clear_dealloc();
    m_InUse.clear_dealloc();
    // Trimmed last, so that blocks returned while the clients are deleted are freed too.
    GetStreamBlockPool().Trim();
}

size_t ClientDeviceRegistry::GetInUseCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_InUse.size();
}

size_t ClientDeviceRegistry::GetFreeCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Free.size();
}

StreamBlockPool::StreamBlockPool()
    : m_FillOnAllocate(false)
    , m_FillOnFree(false)
    , m_BlockSize(131072)
{
}

StreamBlockPool::~StreamBlockPool()
{
    Trim();
}

// A size below 65536 is raised to it: 4096 gives 65536, 200000 stays. Call this before blocks
// circulate, because Allocate and Free both compare against m_BlockSize to choose between the
// cache and the plain allocator.
void StreamBlockPool::Init(bool fillOnAllocate, bool fillOnFree, uint32_t blockSize)
{
    m_FillOnAllocate = fillOnAllocate;
    m_FillOnFree = fillOnFree;
    m_BlockSize = blockSize < kMinimumBlockSize ? kMinimumBlockSize : blockSize;
}

void* StreamBlockPool::Allocate(uint32_t size)
{
    void* block = nullptr;
    if (size == m_BlockSize)
    {
        // Block and node are separate allocations. The emptied node waits on the spare stack for a
        // later Free, so blocks going round need no new nodes.
        if (BlockNode* node = static_cast<BlockNode*>(m_FreeBlocks.Pop()))
        {
            block = node->block;
            node->block = nullptr;
            m_SpareNodes.Push(node);
        }
        else
            block = KavriMalloc(size, 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__);
    }
    else
        block = KavriMalloc(size, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    if (block != nullptr && m_FillOnAllocate)
        std::memset(block, 0xA9, size);
    return block;
}

void StreamBlockPool::Free(void* block, uint32_t size)
{
    if (block == nullptr)
        return;
    // Filled before the block is pushed or freed; afterwards another thread may already own it.
    if (m_FillOnFree)
        std::memset(block, 0xDE, size);
    // The size must be the one passed to Allocate: it alone tells which memory label the block
    // came from.
    if (size != m_BlockSize)
    {
        KAVRI_FREE(kMemTempJobAlloc, block);
        return;
    }
    BlockNode* node = static_cast<BlockNode*>(m_SpareNodes.Pop());
    if (node == nullptr)
        node = static_cast<BlockNode*>(KavriMalloc(sizeof(BlockNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    node->block = block;
    m_FreeBlocks.Push(node);
}

void StreamBlockPool::FreeCachedBlocks()
{
    while (BlockNode* node = static_cast<BlockNode*>(m_FreeBlocks.Pop()))
    {
        KAVRI_FREE(kMemGfxThread, node->block);
        KAVRI_FREE(kMemThread, node);
    }
}

void StreamBlockPool::Trim()
{
    FreeCachedBlocks();
    while (LockFreeNode* node = m_SpareNodes.Pop())
        KAVRI_FREE(kMemThread, node);
}

StreamBlockPool& GetStreamBlockPool()
{
    static StreamBlockPool pool;
    return pool;
}

static void* AllocateStreamBlock(uint32_t size)
{
    return GetStreamBlockPool().Allocate(size);
}

static void FreeStreamBlock(void* block, uint32_t size)
{
    GetStreamBlockPool().Free(block, size);
}

void UseStreamBlockPool(PagedStreamBuffer& stream)
{
    stream.Setup(GetStreamBlockPool().GetBlockSize(), AllocateStreamBlock, FreeStreamBlock);
}

static void TrimStreamBlockPool(void*)
{
    GetStreamBlockPool().Trim();
}

static RegisterRuntimeInitializeAndCleanup s_StreamBlockPoolCleanup(nullptr, TrimStreamBlockPool);
