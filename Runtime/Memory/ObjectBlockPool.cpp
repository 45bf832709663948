// ObjectBlockPool: the threads' runs of bucket elements for the object label.
#include "Runtime/Memory/ObjectBlockPool.h"

#include "Runtime/Threads/Mutex.h"

#include <new>

namespace
{
// Guards the list of armed threads' lists. Never destroyed: threads may end after the static
// destructors have run.
Mutex& RegistryLock()
{
    // Raw storage with placement new means no destructor is ever registered for the mutex. The
    // static pointer below makes its construction happen once, even when threads race.
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}
ObjectBlockPool::ThreadLists* s_ArmedLists = nullptr;

// Its destructor gives the thread's kept blocks back when the thread ends; touched once per
// thread, when it takes its first run.
struct ThreadListsReaper
{
    // The value itself is not read here. Writing it is what brings the thread-local object to life
    // and so schedules its destructor for the thread's end.
    bool armed = false;
    ~ThreadListsReaper()
    {
        // Blocks go back first, while the lists are still registered; only then do the lists leave
        // the registry.
        ObjectBlockPool::ReleaseThreadLists();
        ObjectBlockPool::UnregisterThreadLists();
    }
};
thread_local ThreadListsReaper t_ThreadListsReaper;
}

// If either bucket is null both are stored as null, so testing s_Medium alone tells whether the
// pool is open.
void ObjectBlockPool::Initialize(BucketAllocator* small, BucketAllocator* medium)
{
    const bool open = small != nullptr && medium != nullptr;
    s_Small = open ? small : nullptr;
    s_Medium = open ? medium : nullptr;
    if (open)
    {
        (void)RegistryLock();
        // Gives each bucket a way to ask how many of its bytes the threads are keeping.
        small->SetKeptByPoolQuery(&KeptMemoryOf);
        medium->SetKeptByPoolQuery(&KeptMemoryOf);
    }
}

size_t ObjectBlockPool::KeptMemoryOf(const BucketAllocator* owner)
{
    return GetKeptMemorySize(owner);
}

// Runs once per thread, with its first run: sets up the clean-up at thread end, then puts the
// lists at the head of the registry, where the statistics find them.
void ObjectBlockPool::Arm(ThreadLists& lists)
{
    t_ThreadListsReaper.armed = true;
    Mutex::AutoLock lock(RegistryLock());
    lists.armed = true;
    lists.next = s_ArmedLists;
    s_ArmedLists = &lists;
}

// Serves from the size's own class, taking a new run if the thread keeps none. A small class that
// is used up falls back to the medium bucket.
void* ObjectBlockPool::TryAllocateRun(size_t size)
{
    int index = ClassOfRequest(size);
    if (s_Medium == nullptr || index < 0)
        return nullptr;
    ThreadLists& lists = t_ObjectBlockPoolLists;
    void* block = lists.heads[index] != nullptr ? lists.heads[index] : TakeRun(lists, index);
    if (block == nullptr && index < kSmallClassCount)
    {
        // The small class is used up: the medium bucket serves the size, as on the usual path.
        index = kSmallClassCount + static_cast<int>((size - 1) / kMediumGranularity);
        block = lists.heads[index] != nullptr ? lists.heads[index] : TakeRun(lists, index);
    }
    if (block == nullptr)
        return nullptr;
    // Pops the block: its first word holds the next kept one, or null at the end of the run.
    lists.heads[index] = *static_cast<void**>(block);
    AddKept(lists, index, -1);
    return block;
}

// Call it only when the class's list is empty, because the run replaces the head and any blocks
// there would be lost. The run arrives already linked, with its length in count.
void* ObjectBlockPool::TakeRun(ThreadLists& lists, int index)
{
    const size_t elementSize = ElementSizeOfClass(index);
    int count = 0;
    void* run = OwnerOfClass(index)->AllocateCachedRun(elementSize, count);
    if (run == nullptr)
        return nullptr;
    if (!lists.armed)
        Arm(lists);
    // Counts the whole run as kept; the caller then takes off the one block it hands out.
    AddKept(lists, index, count);
    lists.heads[index] = run;
    return run;
}

void ObjectBlockPool::ReleaseThreadLists()
{
    if (s_Medium == nullptr)
        return;
    ThreadLists& lists = t_ObjectBlockPoolLists;
    for (int i = 0; i < kClassCount; ++i)
    {
        BucketAllocator* owner = OwnerOfClass(i);
        void* block = lists.heads[i];
        lists.heads[i] = nullptr;
        while (block != nullptr)
        {
            // The link is read before Deallocate, as the block belongs to the bucket afterwards.
            void* next = *static_cast<void**>(block);
            AddKept(lists, i, -1);
            owner->Deallocate(block);
            block = next;
        }
    }
}

// Must run before the thread's storage goes away, or the registry would point at dead lists. A
// thread that never took a run is not listed and returns early.
void ObjectBlockPool::UnregisterThreadLists()
{
    ThreadLists& lists = t_ObjectBlockPoolLists;
    Mutex::AutoLock lock(RegistryLock());
    if (!lists.armed)
        return;
    // Walks the links rather than the nodes, so the head and a middle entry are removed in the
    // same way.
    for (ThreadLists** link = &s_ArmedLists; *link != nullptr; link = &(*link)->next)
    {
        if (*link == &lists)
        {
            *link = lists.next;
            break;
        }
    }
    lists.armed = false;
    lists.next = nullptr;
}

// Sums count times element size over the armed threads, for classes 0 to 7 or 8 to 39. Three
// blocks kept in class 11 add 3 * 128 = 384 bytes. An unknown owner or a closed pool gives 0.
size_t ObjectBlockPool::GetKeptMemorySize(const BucketAllocator* owner)
{
    if (s_Medium == nullptr || (owner != s_Small && owner != s_Medium))
        return 0;
    const int first = owner == s_Small ? 0 : kSmallClassCount;
    const int end = owner == s_Small ? kSmallClassCount : kClassCount;
    // Holding the lock keeps each listed thread from unlinking its lists during the walk. The
    // counts may still change meanwhile, so the total is a momentary figure.
    Mutex::AutoLock lock(RegistryLock());
    size_t total = 0;
    for (const ThreadLists* lists = s_ArmedLists; lists != nullptr; lists = lists->next)
    {
        for (int i = first; i < end; ++i)
            total += static_cast<size_t>(lists->counts[i].load(std::memory_order_relaxed)) * ElementSizeOfClass(i);
    }
    return total;
}

size_t ObjectBlockPool::GetKeptMemorySize()
{
    // The lock is taken once per bucket, so the two parts may stem from slightly different
    // moments.
    return GetKeptMemorySize(s_Small) + GetKeptMemorySize(s_Medium);
}
