// One memory label served by two heaps: one for the main thread (no lock) and one for all other
// threads. Main-heap blocks freed on other threads are queued and freed later by the main thread.
#pragma once

#include "Runtime/Memory/BaseAllocator.h"

#include <atomic>

class ThreadSplitAllocator : public BaseAllocator
{
public:
    // bucketAllocator and mediumBucketAllocator may be null; the heaps belong to the caller. The
    // medium one, tried after the bucket allocator, serves the blocks up to its own maximum size
    // that would otherwise go to a heap, without a lock.
    ThreadSplitAllocator(const char* name, BaseAllocator* bucketAllocator, BaseAllocator* mainThreadAllocator,
        BaseAllocator* otherThreadsAllocator, BaseAllocator* mediumBucketAllocator = nullptr);
    ~ThreadSplitAllocator() override {}

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookkeepingMemorySize() const override;

    // On the main thread: frees the queued blocks and releases the queue.
    void ThreadCleanup() override;
    // On the main thread: frees the queued blocks; with cleanup also releases the queue.
    void FrameMaintenance(bool cleanup) override;

    BaseAllocator* GetMainThreadAllocator() const { return m_MainThreadAllocator; }
    BaseAllocator* GetOtherThreadsAllocator() const { return m_OtherThreadsAllocator; }
    // Blocks waiting for the main thread.
    int GetDeferredFreeCount() const;

    struct DeferredFreeList;

private:
    BaseAllocator* GetCurrentAllocator() const;
    DeferredFreeList* GetOrCreateDeferredFreeList();
    void FreeDeferredBlocks();
    void QueueDeferredFree(void* p);

    BaseAllocator* m_BucketAllocator;
    BaseAllocator* m_MediumBucketAllocator;
    BaseAllocator* m_MainThreadAllocator;
    BaseAllocator* m_OtherThreadsAllocator;
    std::atomic<DeferredFreeList*> m_DeferredFreeList;
};
