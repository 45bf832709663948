// ObjectBlockPool: per-thread lists and shared batches of freed object-label bucket blocks.
#include "Runtime/Memory/ObjectBlockPool.h"

#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <new>

namespace
{
// A kept block's first word links the blocks of its list or batch; in the first block of a shared
// batch the second word links the next batch and the third holds the batch's count.
struct KeptBlock
{
    KeptBlock* next;
    KeptBlock* nextBatch;
    intptr_t count;
};
static_assert(sizeof(KeptBlock) <= ObjectBlockPool::kMinimumElementSize, "a kept block holds its links");

struct SharedBatches
{
    Mutex lock;
    size_t bytes[ObjectBlockPool::kClassCount] = {};
};

// The first batch of each class: written under the shared lock, read without it to see whether a
// class has a batch at all (constant-initialised, so that a miss reads no guard).
std::atomic<KeptBlock*> s_Batches[ObjectBlockPool::kClassCount] = {};

// Never destroyed: threads may end after the static destructors have run.
SharedBatches& Shared()
{
    alignas(SharedBatches) static char storage[sizeof(SharedBatches)];
    static SharedBatches* shared = new (storage) SharedBatches();
    return *shared;
}

// Its destructor hands the thread's lists on when the thread ends; touched once per thread.
struct ThreadListsReaper
{
    bool armed = false;
    ~ThreadListsReaper() { ObjectBlockPool::ReleaseThreadLists(); }
};
thread_local ThreadListsReaper t_ThreadListsReaper;
}

void ObjectBlockPool::Initialize(BucketAllocator* small, BucketAllocator* medium)
{
    if (small == nullptr || medium == nullptr)
    {
        s_Small = nullptr;
        s_Medium = nullptr;
        return;
    }
    (void)Shared();
    s_Small = small;
    s_Medium = medium;
}

void* ObjectBlockPool::TryAllocateShared(size_t size)
{
    int index = ClassOfRequest(size);
    if (s_Medium == nullptr || index < 0)
        return nullptr;
    ThreadLists& lists = t_ObjectBlockPoolLists;
    KeptBlock* block = static_cast<KeptBlock*>(lists.heads[index]);
    if (block == nullptr)
        block = static_cast<KeptBlock*>(RefillFromShared(lists, index));
    if (block == nullptr)
        block = static_cast<KeptBlock*>(TakeRun(lists, index));
    if (block == nullptr && index < kSmallClassCount)
    {
        // The small class is used up: the medium bucket serves the size, as for the usual path.
        index = kSmallClassCount + static_cast<int>((size - 1) / kMediumGranularity);
        block = static_cast<KeptBlock*>(lists.heads[index]);
        if (block == nullptr)
            block = static_cast<KeptBlock*>(RefillFromShared(lists, index));
        if (block == nullptr)
            block = static_cast<KeptBlock*>(TakeRun(lists, index));
    }
    if (block == nullptr)
        return nullptr;
    lists.heads[index] = block->next;
    --lists.counts[index];
    AddKeptBytes(index, -static_cast<intptr_t>(ElementSizeOfClass(index)));
    return block;
}

// The bucket's cached elements of the class, taken whole into the thread's list: one refill of the
// bucket serves many objects.
void* ObjectBlockPool::TakeRun(ThreadLists& lists, int index)
{
    const size_t elementSize = ElementSizeOfClass(index);
    int count = 0;
    void* run = OwnerOfClass(index)->AllocateCachedRun(elementSize, count);
    if (run == nullptr)
        return nullptr;
    if (!lists.armed)
        Arm(lists);
    AddKeptBytes(index, static_cast<intptr_t>(elementSize) * count);
    lists.heads[index] = run;
    lists.counts[index] = count;
    return run;
}

bool ObjectBlockPool::TryFree(void* p)
{
    if (__builtin_expect(s_Medium == nullptr, 0) || p == nullptr)
        return false;
    // The first large block of each bucket is asked without a call (most objects lie in the
    // medium one's); the further blocks through GetPtrSize.
    bool medium = true;
    size_t elementSize = s_Medium->ElementSizeInFirstBlock(p);
    if (elementSize == 0)
    {
        medium = false;
        elementSize = s_Small->ElementSizeInFirstBlock(p);
        if (elementSize == 0)
        {
            elementSize = s_Medium->BucketAllocator::GetPtrSize(p);
            medium = elementSize != 0;
            if (!medium)
                elementSize = s_Small->BucketAllocator::GetPtrSize(p);
        }
    }
    if (elementSize < kMinimumElementSize)
        return false;
    const int index = medium ? kSmallClassCount + static_cast<int>(elementSize / kMediumGranularity) - 1
                             : static_cast<int>(elementSize / kSmallGranularity) - 1;
    ThreadLists& lists = t_ObjectBlockPoolLists;
    if (__builtin_expect(!lists.armed, 0))
        Arm(lists);
    KeptBlock* block = static_cast<KeptBlock*>(p);
    block->next = static_cast<KeptBlock*>(lists.heads[index]);
    lists.heads[index] = block;
    AddKeptBytes(index, static_cast<intptr_t>(elementSize));
    if (__builtin_expect(++lists.counts[index] >= kBatchSize, 0))
        HandOn(lists, index);
    return true;
}

void ObjectBlockPool::Arm(ThreadLists& lists)
{
    t_ThreadListsReaper.armed = true;
    lists.armed = true;
}

void* ObjectBlockPool::RefillFromShared(ThreadLists& lists, int index)
{
    if (s_Batches[index].load(std::memory_order_relaxed) == nullptr)
        return nullptr;
    SharedBatches& shared = Shared();
    KeptBlock* batch;
    {
        Mutex::AutoLock lock(shared.lock);
        batch = s_Batches[index].load(std::memory_order_relaxed);
        if (batch == nullptr)
            return nullptr;
        s_Batches[index].store(batch->nextBatch, std::memory_order_relaxed);
        shared.bytes[index] -= static_cast<size_t>(batch->count) * ElementSizeOfClass(index);
    }
    if (!lists.armed)
        Arm(lists);
    lists.heads[index] = batch;
    lists.counts[index] = static_cast<int>(batch->count);
    return batch;
}

// The thread's whole list of the class becomes one shared batch, or goes back to its bucket when
// the shared batches of the class already hold their most.
void ObjectBlockPool::HandOn(ThreadLists& lists, int index)
{
    KeptBlock* first = static_cast<KeptBlock*>(lists.heads[index]);
    const int count = lists.counts[index];
    lists.heads[index] = nullptr;
    lists.counts[index] = 0;
    if (first == nullptr)
        return;
    const size_t bytes = static_cast<size_t>(count) * ElementSizeOfClass(index);
    SharedBatches& shared = Shared();
    {
        Mutex::AutoLock lock(shared.lock);
        if (shared.bytes[index] + bytes <= kMaxSharedBytesPerClass)
        {
            first->nextBatch = s_Batches[index].load(std::memory_order_relaxed);
            first->count = count;
            s_Batches[index].store(first, std::memory_order_relaxed);
            shared.bytes[index] += bytes;
            return;
        }
    }
    ReturnToBucket(first, index);
}

void ObjectBlockPool::ReturnToBucket(void* blocks, int index)
{
    KeptBlock* first = static_cast<KeptBlock*>(blocks);
    BucketAllocator* owner = OwnerOfClass(index);
    const intptr_t elementSize = static_cast<intptr_t>(ElementSizeOfClass(index));
    while (first != nullptr)
    {
        KeptBlock* next = first->next;
        AddKeptBytes(index, -elementSize);
        owner->Deallocate(first);
        first = next;
    }
}

void ObjectBlockPool::ReleaseThreadLists()
{
    if (s_Medium == nullptr)
        return;
    ThreadLists& lists = t_ObjectBlockPoolLists;
    for (int i = 0; i < kClassCount; ++i)
        HandOn(lists, i);
}

void ObjectBlockPool::ReleaseAllForTests()
{
    if (s_Medium == nullptr)
        return;
    ThreadLists& lists = t_ObjectBlockPoolLists;
    for (int i = 0; i < kClassCount; ++i)
    {
        ReturnToBucket(static_cast<KeptBlock*>(lists.heads[i]), i);
        lists.heads[i] = nullptr;
        lists.counts[i] = 0;
    }
    SharedBatches& shared = Shared();
    for (int i = 0; i < kClassCount; ++i)
    {
        KeptBlock* batches;
        {
            Mutex::AutoLock lock(shared.lock);
            batches = s_Batches[i].load(std::memory_order_relaxed);
            s_Batches[i].store(nullptr, std::memory_order_relaxed);
            shared.bytes[i] = 0;
        }
        while (batches != nullptr)
        {
            KeptBlock* nextBatch = batches->nextBatch;
            ReturnToBucket(batches, i);
            batches = nextBatch;
        }
    }
}

size_t ObjectBlockPool::GetKeptMemorySize()
{
    if (s_Medium == nullptr)
        return 0;
    return s_Small->GetBytesKeptByPool() + s_Medium->GetBytesKeptByPool();
}
