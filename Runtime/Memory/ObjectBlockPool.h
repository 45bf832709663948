// ObjectBlockPool: the freed bucket blocks of the object label, kept per size class in a list per
// thread and in batches that any thread takes whole, so that the objects a loading thread makes
// reuse the blocks the main thread freed without a trip through the bucket pages.
#pragma once

#include "Runtime/Memory/BucketAllocator.h"

#include <cstddef>
#include <cstdint>

class ObjectBlockPool
{
public:
    // Classes: the small bucket allocator's element sizes (16-byte steps up to 128), then the
    // medium one's (32-byte steps up to 1 KiB). A kept block holds three words of links, so the
    // 16-byte class is never kept.
    static constexpr int kSmallClassCount = 8;
    static constexpr int kMediumClassCount = 32;
    static constexpr int kClassCount = kSmallClassCount + kMediumClassCount;
    static constexpr size_t kSmallGranularity = 16;
    static constexpr size_t kMediumGranularity = 32;
    static constexpr size_t kMinimumElementSize = 32;
    // A thread hands its list of a class on as a batch once it holds this many.
    static constexpr int kBatchSize = 32;
    // The most the shared batches of one class hold; further batches go back to their bucket.
    static constexpr size_t kMaxSharedBytesPerClass = 8 * 1024 * 1024;

    // A thread's lists; only the owning thread touches them.
    struct ThreadLists
    {
        void* heads[kClassCount];
        int counts[kClassCount];
        // Whether the thread's end hands the lists on (armed with the first kept block).
        bool armed;
    };

    // Over the process manager's two bucket allocators; with either null the pool serves nothing
    // (system-allocator mode, the sanitizer build's redzoned blocks).
    static void Initialize(BucketAllocator* small, BucketAllocator* medium);
    static bool IsEnabled() { return s_Medium != nullptr; }

    // A kept block for size bytes (alignment 16), of the class the bucket allocators would serve
    // the size from; null when the thread keeps none of it or the pool serves no such size. Inline
    // and without a call.
    static void* TryAllocateKept(size_t size);
    // After TryAllocateKept failed: a shared batch of the class, else a run of the bucket's
    // elements taken at once; null when the buckets have none (the caller then takes the usual path).
    static void* TryAllocateShared(size_t size);
    // Keeps p when it is an element of one of the buckets of a kept class; false: free it as usual.
    static bool TryFree(void* p);

    // The calling thread's lists become shared batches; run when a thread ends.
    static void ReleaseThreadLists();
    // Bytes of the blocks kept (in thread lists and batches): reserved by the buckets, counted
    // as not allocated there.
    static size_t GetKeptMemorySize();
    // Every shared batch and the calling thread's lists go back to the buckets.
    static void ReleaseAllForTests();

    static size_t ElementSizeOfClass(int index)
    {
        return index < kSmallClassCount ? kSmallGranularity * static_cast<size_t>(index + 1)
                                        : kMediumGranularity * static_cast<size_t>(index - kSmallClassCount + 1);
    }
    // The class of the bucket that serves size first: the small one up to its largest element,
    // then the medium one; -1 for the 16-byte class and sizes above 1 KiB.
    static int ClassOfRequest(size_t size)
    {
        if (size - (kSmallGranularity + 1) < kSmallGranularity * kSmallClassCount - kSmallGranularity)
            return static_cast<int>((size - 1) / kSmallGranularity);
        if (size - (kSmallGranularity * kSmallClassCount + 1) < kMediumGranularity * kMediumClassCount - kSmallGranularity * kSmallClassCount)
            return kSmallClassCount + static_cast<int>((size - 1) / kMediumGranularity);
        return -1;
    }

private:
    static BucketAllocator* OwnerOfClass(int index) { return index < kSmallClassCount ? s_Small : s_Medium; }
    static void AddKeptBytes(int index, intptr_t bytes) { OwnerOfClass(index)->AddBytesKeptByPool(bytes); }
    static void* TakeRun(ThreadLists& lists, int index);
    static void* RefillFromShared(ThreadLists& lists, int index);
    static void HandOn(ThreadLists& lists, int index);
    static void Arm(ThreadLists& lists);
    static void ReturnToBucket(void* first, int index);

    static inline BucketAllocator* s_Small = nullptr;
    static inline BucketAllocator* s_Medium = nullptr;
};

// Trivially destructible and constant-initialised: reading it needs no initialisation guard.
inline thread_local ObjectBlockPool::ThreadLists t_ObjectBlockPoolLists = {};

inline void* ObjectBlockPool::TryAllocateKept(size_t size)
{
    const int index = ClassOfRequest(size);
    if (__builtin_expect(index < 0, 0))
        return nullptr;
    ThreadLists& lists = t_ObjectBlockPoolLists;
    void* block = lists.heads[index];
    if (__builtin_expect(block == nullptr, 0))
        return nullptr;
    // A kept block's first word links the next one.
    lists.heads[index] = *static_cast<void**>(block);
    --lists.counts[index];
    AddKeptBytes(index, -static_cast<intptr_t>(ElementSizeOfClass(index)));
    return block;
}
