// The TempAlloc front: requests go to the calling thread's ThreadStackAllocator (held by a thread-local
// key); a slot table lets statistics and destruction reach the allocators of all threads.
#include "Runtime/Memory/TLSAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/ThreadStackAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <atomic>
#include <new>
#include <cstdint>
#include <pthread.h>

namespace
{
// Created on first use and never deleted: a thread may still bind its allocator while the static
// destructors of an exit() from another thread run (the runtime cleanup renews the key instead).
struct ThreadAllocatorKey
{
    pthread_key_t key;
    bool valid;

    ThreadAllocatorKey()
    {
        valid = pthread_key_create(&key, nullptr) == 0;
        // Also without a key, so that no default binding (generation 0) matches.
        TLSAllocator::AdvanceKeyGeneration();
    }
};

ThreadAllocatorKey& ThreadKey()
{
    alignas(ThreadAllocatorKey) static char storage[sizeof(ThreadAllocatorKey)];
    static ThreadAllocatorKey* key = new (storage) ThreadAllocatorKey();
    return *key;
}

// Never destroyed, for the same reason.
Mutex& SlotMutex()
{
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}
std::atomic<int> s_InstanceCount{0};

void SetThreadAllocator(ThreadStackAllocator* allocator)
{
    if (!ThreadKey().valid)
        return;
    pthread_setspecific(ThreadKey().key, allocator);
    TLSAllocator::t_ThreadBinding.allocator = allocator;
    // An unbound thread keeps generation 0, which no key has, so that a matching binding always
    // holds an allocator.
    TLSAllocator::t_ThreadBinding.keyGeneration = allocator != nullptr ? TLSAllocator::s_BindingKey.load(std::memory_order_relaxed) & TLSAllocator::kKeyGenerationMask : 0;
}

// At shutdown a fresh key replaces the old one, so that no thread can reach an allocator that
// the shutdown released.
void RenewThreadAllocatorKey(void*)
{
    if (ThreadKey().valid)
        pthread_key_delete(ThreadKey().key);
    ThreadKey().valid = pthread_key_create(&ThreadKey().key, nullptr) == 0;
    TLSAllocator::AdvanceKeyGeneration();
}

RegisterRuntimeInitializeAndCleanup s_RenewKeyAtShutdown(nullptr, RenewThreadAllocatorKey, -1000000);

void DestroyThreadAllocator(ThreadStackAllocator* allocator)
{
    KAVRI_DELETE(allocator, kMemManager);
}
} // namespace

void TLSAllocator::AdvanceKeyGeneration()
{
    uint32_t observed = s_BindingKey.load(std::memory_order_relaxed);
    for (;;)
    {
        // Generation 0 is skipped when the bits wrap: it marks unbound threads.
        uint32_t generation = (observed + 1) & kKeyGenerationMask;
        if (generation == 0)
            generation = 1;
        if (s_BindingKey.compare_exchange_weak(observed, (observed & ~kKeyGenerationMask) | generation, std::memory_order_relaxed))
            return;
    }
}

TLSAllocator::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    if (s_InstanceCount.load() > 0)
        ReportLogEntry("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, __FILE__, __LINE__, kLogModeError);
    s_InstanceCount.fetch_add(1);
    for (int i = 0; i < kMaxThreadTempAllocators; ++i)
        m_ThreadTempAllocators[i] = nullptr;
}

TLSAllocator::~TLSAllocator()
{
    {
        Mutex::AutoLock lock(SlotMutex());
        for (int i = 0; i < kMaxThreadTempAllocators; ++i)
        {
            if (m_ThreadTempAllocators[i] != nullptr)
            {
                DestroyThreadAllocator(m_ThreadTempAllocators[i]);
                m_ThreadTempAllocators[i] = nullptr;
            }
        }
    }
    s_InstanceCount.fetch_sub(1);
}

void* TLSAllocator::Allocate(size_t size, int alignment)
{
    ThreadStackAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr ? allocator->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* p, size_t size, int alignment)
{
    ThreadStackAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr ? allocator->Reallocate(p, size, alignment) : nullptr;
}

void TLSAllocator::Deallocate(void* p)
{
    if (ThreadStackAllocator* allocator = GetThreadAllocator())
        allocator->TryDeallocate(p);
}

bool TLSAllocator::TryDeallocate(void* p)
{
    ThreadStackAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr && allocator->TryDeallocate(p);
}

bool TLSAllocator::Contains(const void* p) const
{
    ThreadStackAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr && allocator->Contains(p);
}

size_t TLSAllocator::GetPtrSize(const void* p) const
{
    if (ThreadStackAllocator* allocator = GetThreadAllocator())
        return allocator->GetPtrSize(p);
    return static_cast<const uint32_t*>(p)[-1] >> 1;
}

bool TLSAllocator::IsActive() const
{
    return GetThreadAllocator() != nullptr;
}

// The sums hold the slot mutex so that no thread's allocator is destroyed while it is read;
// the counters themselves are read as they stand.
size_t TLSAllocator::GetAllocatedMemorySize() const
{
    Mutex::AutoLock lock(SlotMutex());
    size_t total = 0;
    for (const ThreadStackAllocator* allocator : m_ThreadTempAllocators)
        total += allocator != nullptr ? allocator->GetAllocatedMemorySize() : 0;
    return total;
}

size_t TLSAllocator::GetReservedMemorySize() const
{
    Mutex::AutoLock lock(SlotMutex());
    size_t total = 0;
    for (const ThreadStackAllocator* allocator : m_ThreadTempAllocators)
        total += allocator != nullptr ? allocator->GetReservedMemorySize() : 0;
    return total;
}

size_t TLSAllocator::GetBookkeepingMemorySize() const
{
    Mutex::AutoLock lock(SlotMutex());
    size_t total = 0;
    for (const ThreadStackAllocator* allocator : m_ThreadTempAllocators)
        total += allocator != nullptr ? allocator->GetBookkeepingMemorySize() : 0;
    return total;
}

void TLSAllocator::ThreadInitialize(BaseAllocator* allocator)
{
    // The memory manager hands every thread a ThreadStackAllocator.
    ThreadStackAllocator* threadAllocator = static_cast<ThreadStackAllocator*>(allocator);
    SetThreadAllocator(threadAllocator);
    Mutex::AutoLock lock(SlotMutex());
    for (int i = 0; i < kMaxThreadTempAllocators; ++i)
    {
        if (m_ThreadTempAllocators[i] == nullptr)
        {
            m_ThreadTempAllocators[i] = threadAllocator;
            break;
        }
    }
}

void TLSAllocator::ThreadCleanup()
{
    ThreadStackAllocator* allocator = GetThreadAllocator();
    if (allocator == nullptr)
        return;
    SetThreadAllocator(nullptr);
    Mutex::AutoLock lock(SlotMutex());
    for (int i = 0; i < kMaxThreadTempAllocators; ++i)
    {
        if (m_ThreadTempAllocators[i] == allocator)
        {
            m_ThreadTempAllocators[i] = nullptr;
            break;
        }
    }
    DestroyThreadAllocator(allocator);
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    if (ThreadStackAllocator* allocator = GetThreadAllocator())
        allocator->FrameMaintenance(cleanup);
}
