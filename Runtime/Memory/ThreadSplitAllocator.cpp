// A label served by a lock-free main-thread heap and a locking heap for other threads; main-heap
// blocks freed elsewhere wait in a queue until the main thread's next allocation or frame.
#include "Runtime/Memory/ThreadSplitAllocator.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/Mutex.h"

#include <cstring>

// Allocations try the bucket allocators first and then the heap of the calling thread, so the
// main-thread heap is changed by the main thread alone. A free asks the same allocators for the
// owner. When another thread frees a main-heap block, its pointer goes into this list, which is
// created on first need, guarded by its mutex and stored in an array from the other-threads heap.
// The main thread drains the list inside Allocate, FrameMaintenance and ThreadCleanup, and the
// last of these also takes the list down.
struct ThreadSplitAllocator::DeferredFreeList
{
    DeferredFreeList(BaseAllocator* mainThread, BaseAllocator* otherThreads)
        : blocks(nullptr), count(0), capacity(0), pending(false), mainThreadAllocator(mainThread), otherThreadsAllocator(otherThreads)
    {
    }

    // Array of count queued pointers with room for capacity; both fields and the array are changed
    // under the mutex.
    void** blocks;
    int count;
    int capacity;
    // Read without the mutex as a hint.
    std::atomic<bool> pending;
    BaseAllocator* mainThreadAllocator;
    BaseAllocator* otherThreadsAllocator;
    Mutex mutex;
};

namespace
{
constexpr int kMinDeferredFreeCapacity = 128;
Mutex s_DeferredFreeListCreationMutex;
} // namespace

ThreadSplitAllocator::ThreadSplitAllocator(const char* name, BaseAllocator* bucketAllocator,
    BaseAllocator* mainThreadAllocator, BaseAllocator* otherThreadsAllocator, BaseAllocator* mediumBucketAllocator)
    : BaseAllocator(name)
    , m_BucketAllocator(bucketAllocator)
    , m_MediumBucketAllocator(mediumBucketAllocator)
    , m_MainThreadAllocator(mainThreadAllocator)
    , m_OtherThreadsAllocator(otherThreadsAllocator)
    , m_DeferredFreeList(nullptr)
{
}

// Decides by the calling thread, not by a block's owner, so the result says where a new block goes
// and not where an existing one lives.
BaseAllocator* ThreadSplitAllocator::GetCurrentAllocator() const
{
    return CurrentThreadIsMainThread() ? m_MainThreadAllocator : m_OtherThreadsAllocator;
}

// Double-checked creation: the acquire load pairs with the release store below, so a thread that
// sees the pointer also sees the constructed list. After that the creation mutex is no longer
// touched on this path.
ThreadSplitAllocator::DeferredFreeList* ThreadSplitAllocator::GetOrCreateDeferredFreeList()
{
    DeferredFreeList* list = m_DeferredFreeList.load(std::memory_order_acquire);
    if (list != nullptr)
        return list;
    Mutex::AutoLock lock(s_DeferredFreeListCreationMutex);
    // Another thread may have created the list while this one waited for the mutex; without the
    // second look its list and the blocks in it would be lost.
    list = m_DeferredFreeList.load(std::memory_order_acquire);
    if (list == nullptr)
    {
        list = KAVRI_NEW(DeferredFreeList, kMemManager)(m_MainThreadAllocator, m_OtherThreadsAllocator);
        m_DeferredFreeList.store(list, std::memory_order_release);
    }
    return list;
}

void ThreadSplitAllocator::QueueDeferredFree(void* p)
{
    DeferredFreeList* list = GetOrCreateDeferredFreeList();
    if (list == nullptr)
        return;
    Mutex::AutoLock lock(list->mutex);
    if (list->count == list->capacity)
    {
        // Doubling with a floor: an empty list goes from 0 to 128, then to 256 and 512, so growth
        // stays rare in a burst of frees.
        int capacity = list->capacity * 2 > kMinDeferredFreeCapacity ? list->capacity * 2 : kMinDeferredFreeCapacity;
        // The array comes from the other-threads heap because queueing runs off the main thread,
        // where the main heap must not be changed. On the first growth blocks is null and the call
        // acts as a plain allocation.
        void* grown = list->otherThreadsAllocator->Reallocate(list->blocks, capacity * sizeof(void*), 16);
        // Without room the block stays allocated rather than being freed on the wrong thread.
        if (grown == nullptr)
            return;
        list->blocks = static_cast<void**>(grown);
        list->capacity = capacity;
    }
    list->blocks[list->count++] = p;
    // Raised after the pointer is stored. A main thread that still reads false merely leaves the
    // block for a later allocation or frame.
    list->pending.store(true, std::memory_order_release);
}

void ThreadSplitAllocator::FreeDeferredBlocks()
{
    DeferredFreeList* list = m_DeferredFreeList.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    Mutex::AutoLock lock(list->mutex);
    for (int i = 0; i < list->count; ++i)
        list->mainThreadAllocator->Deallocate(list->blocks[i]);
    list->count = 0;
    // Relaxed is enough here: the mutex orders the array's contents, and the flag just decides
    // whether taking it is worthwhile.
    list->pending.store(false, std::memory_order_relaxed);
}

int ThreadSplitAllocator::GetDeferredFreeCount() const
{
    DeferredFreeList* list = m_DeferredFreeList.load(std::memory_order_acquire);
    if (list == nullptr)
        return 0;
    Mutex::AutoLock lock(list->mutex);
    return list->count;
}

void* ThreadSplitAllocator::Allocate(size_t size, int alignment)
{
    // Alignments above 16 skip both bucket allocators. A null from either one is no failure yet,
    // as the request moves on to the next allocator and finally to the heap.
    if (m_BucketAllocator != nullptr && alignment <= 16)
    {
        void* p = m_BucketAllocator->Allocate(size, alignment);
        if (p != nullptr)
            return p;
    }
    if (m_MediumBucketAllocator != nullptr && alignment <= 16)
    {
        void* p = m_MediumBucketAllocator->Allocate(size, alignment);
        if (p != nullptr)
            return p;
    }
    BaseAllocator* current = GetCurrentAllocator();
    if (current == m_MainThreadAllocator)
    {
        // Draining before allocating lets this request reuse the memory just freed. The pending
        // flag spares main-thread allocations the mutex while nothing is queued.
        DeferredFreeList* list = m_DeferredFreeList.load(std::memory_order_acquire);
        if (list != nullptr && list->pending.load(std::memory_order_acquire))
            FreeDeferredBlocks();
    }
    return current->Allocate(size, alignment);
}

bool ThreadSplitAllocator::TryDeallocate(void* p)
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->TryDeallocate(p))
        return true;
    if (m_MediumBucketAllocator != nullptr && m_MediumBucketAllocator->TryDeallocate(p))
        return true;
    // The main thread may free from both heaps directly, since the other-threads heap does its own
    // locking; nothing needs queueing here.
    if (CurrentThreadIsMainThread())
        return m_MainThreadAllocator->TryDeallocate(p) || m_OtherThreadsAllocator->TryDeallocate(p);

    if (m_OtherThreadsAllocator->TryDeallocate(p))
        return true;
    // Only a block the main-thread heap really holds is queued for it; anything else is left
    // to the caller's owner search.
    if (!m_MainThreadAllocator->Contains(p))
        return false;
    QueueDeferredFree(p);
    return true;
}

void ThreadSplitAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* ThreadSplitAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }

    // The bucket is passed along with this allocator, so a block that outgrows its bucket can be
    // placed through the normal Allocate order.
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return ReallocateBucketBlock(*m_BucketAllocator, *this, p, size, alignment);
    if (m_MediumBucketAllocator != nullptr && m_MediumBucketAllocator->Contains(p))
        return ReallocateBucketBlock(*m_MediumBucketAllocator, *this, p, size, alignment);

    BaseAllocator* current = GetCurrentAllocator();
    // The block already lives in this thread's heap, which can resize it in place or move it
    // within itself.
    if (current->Contains(p))
        return current->Reallocate(p, size, alignment);

    BaseAllocator* other = current == m_MainThreadAllocator ? m_OtherThreadsAllocator : m_MainThreadAllocator;
    // Neither heap owns the pointer: null is returned and the block is left untouched.
    if (!other->Contains(p))
        return nullptr;
    size_t oldSize = other->GetPtrSize(p);
    void* q = current->Allocate(size, alignment);
    // The new block is taken before the old one is released, so on failure the caller still holds
    // valid data.
    if (q == nullptr)
        return nullptr;
    // Copies the smaller size: a block reported as 1008 bytes that grows to 3000 copies 1008, and
    // one that shrinks to 500 copies 500.
    memcpy(q, p, oldSize < size ? oldSize : size);
    // Goes through the owner search, so a main-heap block moved by a worker is queued rather than
    // freed here.
    Deallocate(p);
    return q;
}

bool ThreadSplitAllocator::Contains(const void* p) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return true;
    if (m_MediumBucketAllocator != nullptr && m_MediumBucketAllocator->Contains(p))
        return true;
    BaseAllocator* current = GetCurrentAllocator();
    BaseAllocator* other = current == m_MainThreadAllocator ? m_OtherThreadsAllocator : m_MainThreadAllocator;
    return current->Contains(p) || other->Contains(p);
}

// A bucket allocator answers 0 for a block it does not hold, which sends the question onward. The
// heaps are asked for ownership first, and 0 at the end means nobody here owns the pointer.
size_t ThreadSplitAllocator::GetPtrSize(const void* p) const
{
    if (m_BucketAllocator != nullptr)
    {
        size_t size = m_BucketAllocator->GetPtrSize(p);
        if (size != 0)
            return size;
    }
    if (m_MediumBucketAllocator != nullptr)
    {
        size_t size = m_MediumBucketAllocator->GetPtrSize(p);
        if (size != 0)
            return size;
    }
    BaseAllocator* current = GetCurrentAllocator();
    BaseAllocator* other = current == m_MainThreadAllocator ? m_OtherThreadsAllocator : m_MainThreadAllocator;
    if (current->Contains(p))
        return current->GetPtrSize(p);
    if (other->Contains(p))
        return other->GetPtrSize(p);
    return 0;
}

// Off the main thread just the other-threads heap is checked, because the main heap may be
// changing without a lock. The main check stands left of && so that it runs even after the first
// one failed.
bool ThreadSplitAllocator::CheckIntegrity()
{
    bool valid = m_OtherThreadsAllocator->CheckIntegrity();
    if (CurrentThreadIsMainThread())
        valid = m_MainThreadAllocator->CheckIntegrity() && valid;
    return valid;
}

// Sums the two heaps; blocks served by the bucket allocators are not part of this figure.
size_t ThreadSplitAllocator::GetAllocatedMemorySize() const
{
    return m_MainThreadAllocator->GetAllocatedMemorySize() + m_OtherThreadsAllocator->GetAllocatedMemorySize();
}

size_t ThreadSplitAllocator::GetReservedMemorySize() const
{
    return m_MainThreadAllocator->GetReservedMemorySize() + m_OtherThreadsAllocator->GetReservedMemorySize();
}

size_t ThreadSplitAllocator::GetBookkeepingMemorySize() const
{
    return m_MainThreadAllocator->GetBookkeepingMemorySize() + m_OtherThreadsAllocator->GetBookkeepingMemorySize();
}

void ThreadSplitAllocator::ThreadCleanup()
{
    if (!CurrentThreadIsMainThread())
        return;
    DeferredFreeList* list = m_DeferredFreeList.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    FreeDeferredBlocks();
    {
        // Unpublished under the creation mutex, so a later free from another thread starts a new
        // list through GetOrCreateDeferredFreeList.
        Mutex::AutoLock lock(s_DeferredFreeListCreationMutex);
        m_DeferredFreeList.store(nullptr, std::memory_order_release);
    }
    // The array is already null when FrameMaintenance has released it before calling here.
    if (list->blocks != nullptr)
        list->otherThreadsAllocator->Deallocate(list->blocks);
    KAVRI_DELETE(list, kMemManager);
}

void ThreadSplitAllocator::FrameMaintenance(bool cleanup)
{
    // The queued blocks belong to the main-thread heap, which only the main thread may change.
    if (!CurrentThreadIsMainThread())
        return;
    DeferredFreeList* list = m_DeferredFreeList.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    FreeDeferredBlocks();
    if (cleanup)
    {
        {
            // Clearing the pointer and the capacity keeps ThreadCleanup from releasing the same
            // array a second time.
            Mutex::AutoLock lock(list->mutex);
            list->otherThreadsAllocator->Deallocate(list->blocks);
            list->blocks = nullptr;
            list->capacity = 0;
        }
        ThreadCleanup();
    }
}
