// ClientVertexLayoutCache: the shared instance with its reference count, and the client records.
#include "Runtime/GfxDevice/Threaded/ClientVertexLayoutCache.h"

#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

// Clients are made and destroyed on the thread that creates devices; the lock keeps the first
// creation and the last release whole all the same.
static Mutex s_CacheLock;
static std::atomic<ClientVertexLayoutCache*> s_Cache(nullptr);

ClientVertexLayoutCache& ClientVertexLayoutCache::Acquire()
{
    Mutex::AutoLock lock(s_CacheLock);
    ClientVertexLayoutCache* cache = s_Cache.load(std::memory_order_acquire);
    if (cache == nullptr)
    {
        cache = KAVRI_NEW(ClientVertexLayoutCache, kMemGfxDevice)();
        s_Cache.store(cache, std::memory_order_release);
    }
    cache->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return *cache;
}

void ClientVertexLayoutCache::Release()
{
    Mutex::AutoLock lock(s_CacheLock);
    ClientVertexLayoutCache* cache = s_Cache.load(std::memory_order_acquire);
    if (cache == nullptr)
        return;
    // No merge here: other clients may be looking declarations up (the merge waits for
    // SyncGraphicsJobs; the last release clears everything).
    if (cache->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    s_Cache.store(nullptr, std::memory_order_release);
    KAVRI_DELETE(cache, kMemGfxDevice);
}

ClientVertexLayoutCache* ClientVertexLayoutCache::Get()
{
    return s_Cache.load(std::memory_order_acquire);
}

ClientVertexLayoutCache::~ClientVertexLayoutCache()
{
    Clear();
}

VertexDeclaration* ClientVertexLayoutCache::CreateVertexDeclaration(const void* layout)
{
    ClientVertexDeclaration* record = KAVRI_NEW(ClientVertexDeclaration, kMemGfxThread)();
    record->backend = nullptr;
    std::memcpy(record->layout, layout, kClientVertexLayoutSize);
    return record;
}

void ClientVertexLayoutCache::DeleteVertexDeclaration(VertexDeclaration* declaration)
{
    KAVRI_DELETE(static_cast<ClientVertexDeclaration*>(declaration), kMemGfxThread);
}
