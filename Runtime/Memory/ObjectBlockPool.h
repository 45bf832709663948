// ObjectBlockPool: runs of the bucket allocators' elements that a thread takes whole for the object
// label, one list per size class, so that the objects a loading thread makes are handed out by a
// pop without the manager's label and size checks or a trip into the bucket per object.
#pragma once

#include "Runtime/Memory/BucketAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class ObjectBlockPool
{
public:
    // Classes: the small bucket allocator's element sizes (16-byte steps up to 128), then the
    // medium one's (32-byte steps up to 1 KiB).
    static constexpr int kSmallClassCount = 8;
    static constexpr int kMediumClassCount = 32;
    static constexpr int kClassCount = kSmallClassCount + kMediumClassCount;
    static constexpr size_t kSmallGranularity = 16;
    static constexpr size_t kMediumGranularity = 32;

    // A thread's lists; only the owning thread touches them. A kept block's first word links the
    // next one.
    struct ThreadLists
    {
        void* heads[kClassCount];
        // Blocks kept per class: written only by the owning thread (plain load and store, no
        // shared cache line), read by the statistics of any thread.
        std::atomic<int32_t> counts[kClassCount];
        // Whether the thread's end gives the lists back (armed with the first run taken), and the
        // next armed thread's lists (under the registry lock).
        bool armed;
        ThreadLists* next;
    };

    // Over the process manager's two bucket allocators; with either null the pool serves nothing
    // (system-allocator mode, the sanitizer build's redzoned blocks).
    static void Initialize(BucketAllocator* small, BucketAllocator* medium);
    static bool IsEnabled() { return s_Medium != nullptr; }

    // A kept block for size bytes (alignment 16), of the class the bucket allocators would serve
    // the size from; null when the thread keeps none of it or the pool serves no such size. Inline
    // and without a call.
    static void* TryAllocateKept(size_t size);
    // After TryAllocateKept failed: the bucket's cached run of the class, taken whole (refilled
    // first, in the bucket's own address order); null when the buckets have none, or the pool is
    // closed (the caller then takes the usual path).
    static void* TryAllocateRun(size_t size);

    // The calling thread's kept blocks go back to their buckets; run when a thread ends, before
    // its lists leave the statistics.
    static void ReleaseThreadLists();
    static void UnregisterThreadLists();
    // Bytes of the blocks the threads keep (of one bucket, or of both): reserved by the buckets,
    // counted as not allocated there.
    static size_t GetKeptMemorySize(const BucketAllocator* owner);
    static size_t GetKeptMemorySize();

    static size_t ElementSizeOfClass(int index)
    {
        return index < kSmallClassCount ? kSmallGranularity * static_cast<size_t>(index + 1)
                                        : kMediumGranularity * static_cast<size_t>(index - kSmallClassCount + 1);
    }
    // The class of the bucket that serves size first: the small one up to its largest element,
    // then the medium one; -1 for 0 and for sizes above 1 KiB.
    static int ClassOfRequest(size_t size)
    {
        if (size - 1 < kSmallGranularity * kSmallClassCount)
            return static_cast<int>((size - 1) / kSmallGranularity);
        if (size - (kSmallGranularity * kSmallClassCount + 1) < kMediumGranularity * kMediumClassCount - kSmallGranularity * kSmallClassCount)
            return kSmallClassCount + static_cast<int>((size - 1) / kMediumGranularity);
        return -1;
    }

private:
    static BucketAllocator* OwnerOfClass(int index) { return index < kSmallClassCount ? s_Small : s_Medium; }
    static void* TakeRun(ThreadLists& lists, int index);
    static size_t KeptMemoryOf(const BucketAllocator* owner);
    static void Arm(ThreadLists& lists);
    static void AddKept(ThreadLists& lists, int index, int32_t blocks)
    {
        std::atomic<int32_t>& count = lists.counts[index];
        count.store(count.load(std::memory_order_relaxed) + blocks, std::memory_order_relaxed);
    }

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
    lists.heads[index] = *static_cast<void**>(block);
    AddKept(lists, index, -1);
    return block;
}
