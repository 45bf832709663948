// MemoryManager: owns the engine's allocators, maps every memory label to the allocator that
// serves it, serves the fallback heap before set-up and gives each engine thread its temp stack.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"

#include <cstddef>
#include <cstdint>

class BaseAllocator;
class BucketAllocator;
class TLSAllocator;
class ThreadsafeLinearAllocator;

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kMaxCustomAllocators = 512;
    static constexpr uint32_t kMainThreadTempAllocatorSize = 1048576;
    static constexpr uint32_t kMinThreadTempAllocatorSize = 1048576;
    // The text buffer of the out-of-memory report.
    static constexpr int kOutOfMemoryReportBufferSize = 32768;

    // Places the fallback heap (and later the allocator set) in the arena after arenaUsed bytes.
    MemoryManager(char* arena, size_t arenaSize, size_t arenaUsed);
    // Only instances made for tests are ever destroyed: the global manager lives until the
    // process ends. Destroys the allocators it placed, newest first.
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    // The entry points behind KavriMalloc and KavriRealloc (Allocation.h), failing as they do:
    // null, reported unless options has the may-fail bit. A temporary label whose allocator is
    // full takes the block from the temporary overflow label first.
    void* Allocate(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    void* Reallocate(void* p, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    // A null p does nothing.
    void Deallocate(void* p, MemLabel label);
    // The fast paths that the labelled calls inline: small blocks of the thread-split labels from
    // the bucket allocators and TempAlloc blocks that fit the calling thread's temp stack. Null or
    // false when the full path must run; Allocate and Deallocate try them first.
    void* AllocateFast(size_t size, size_t alignment, MemLabel label);
    bool TryDeallocateFast(void* p, MemLabel label);
    // The job temporary labels' linear allocators asked directly, as the full path asks them, for
    // 1 to 2^28 bytes at alignment 1 to 16 (a failure reported as there), and for their frees;
    // false for any other request or label, which must take the full path.
    bool TryAllocateLinear(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line, void*& result);
    bool TryDeallocateLinear(void* p, MemLabel label);
    // Allocate and Deallocate without the fast paths.
    void* AllocateSlow(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    void DeallocateSlow(void* p, MemLabel label);
    // Frees a block whose label the caller does not know; a null p does nothing.
    void DeallocateUnlabelled(void* p);
    // Logs the out-of-memory entry with the memory report; never ends the process.
    void ReportOutOfMemory(size_t size, size_t alignment, MemLabel label, const char* file, int line);

    void ThreadInitialize(uint32_t tempSize);
    void ThreadCleanup();
    void InitializeAllocators();
    // The allocator set of one mode: system-allocator mode serves the labels from malloc.
    void InitializeAllocators(bool systemAllocatorMode);
    bool IsInitialized() const { return m_IsInitialized; }
    bool IsSetupDone() const { return m_SetupDone; }

    BaseAllocator* FindOwningAllocator(const void* p);
    BaseAllocator* GetAllocator(MemLabel label) const;
    MemLabel GetEffectiveLabel(MemLabel label) const;

    uint32_t GetThreadTempAllocatorSize() const;
    bool SetThreadTempAllocatorSize(uint32_t size);
    void FrameMaintenance(bool cleanup);
    void TempAllocatorFrameMaintenance();

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory();

    int GetAllocatorCount() const { return m_AllocatorCount; }
    BaseAllocator* GetAllocatorAt(int index) const { return m_Allocators[index]; }
    const char* GetAllocatorName(int index) const;
    int GetAllocatorIndex(const BaseAllocator* allocator) const;
    // For a registered thread-split allocator at the index, its two heaps; else null.
    BaseAllocator* GetMainThreadHeapAt(int index) const { return m_MainThreadHeaps[index]; }
    BaseAllocator* GetOtherThreadsHeapAt(int index) const { return m_OtherThreadsHeaps[index]; }
    static const char* GetMemLabelName(MemLabel label);

    MemLabel AddCustomAllocator(BaseAllocator* allocator);
    void RemoveCustomAllocator(MemLabel label);
    BaseAllocator* GetCustomAllocator(MemLabel label);
    static bool IsCustomLabel(MemLabel label) { return label.identifier >= kMemFirstCustomLabel; }

    BaseAllocator* GetFallbackHeap() const { return m_FallbackHeap; }
    BucketAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    // Serves blocks above the bucket allocator's sizes up to 1 KiB for the thread-split labels,
    // ahead of their heaps; null in system-allocator mode.
    BucketAllocator* GetMediumBucketAllocator() const { return m_MediumBucketAllocator; }
    TLSAllocator* GetTLSAllocator() const { return m_TLSAllocator; }

    // Bytes of the static arena in use, and its size.
    size_t GetArenaUsed() const { return m_ArenaUsed; }
    size_t GetArenaSize() const { return m_ArenaSize; }
    // The arena size that holds the manager and the larger of the two allocator sets.
    static size_t GetRequiredArenaSize();

    // Test seam: a second manager in its own system-memory arena, without a TLS allocator (the
    // thread-local key belongs to the global one). With setUp it is set up at once in the given
    // mode, else it serves everything from its fallback heap until SetUpForTests.
    static MemoryManager* CreateForTests(bool systemAllocatorMode, bool setUp = true);
    void SetUpForTests(bool systemAllocatorMode);
    static void DestroyForTests(MemoryManager* manager);
    // Test seam: on the calling thread only, allocations under the label fail (reported as out
    // of memory, yielding null) once `successes` more have been served. A negative count ends it.
    static void FailAllocationsForTests(MemLabel label, int successes);

private:
    size_t SumOverAllocators(size_t (BaseAllocator::*statistic)() const);
    struct LabelEntry
    {
        BaseAllocator* allocator;
        // The label to use instead when the memory must be usable from any thread (0: itself).
        MemLabel effectiveLabel;
        // The bucket allocators the label's allocator tries first for small and medium blocks,
        // or null: the manager asks them directly and saves the hops through the thread-split
        // allocator.
        BucketAllocator* bucketFirst;
        BucketAllocator* mediumBucketFirst;
    };


    void* StaticArenaAllocate(size_t size);
    template<typename T, typename... Arguments>
    T* ArenaNew(Arguments... arguments);
    void RegisterAllocator(BaseAllocator* allocator, BaseAllocator* mainThreadHeap, BaseAllocator* otherThreadsHeap);
    void SetLabelAllocator(MemLabel label, BaseAllocator* allocator);
    // As SetLabelAllocator, and the labelled calls ask the allocator without the full path.
    void SetLinearLabelAllocator(MemLabel label, ThreadsafeLinearAllocator* allocator);
    BaseAllocator* CreateThreadSplitPair(const char* splitName, const char* mainName, const char* threadName,
        uint32_t mainPoolSize, uint32_t threadPoolSize, uint32_t threshold, BaseAllocator** otherThreadsHeap);

    void ReportOverflow(int line, unsigned mode);
    // Reallocate as the allocators do it, without the sanitizer build's redzones.
    void* ReallocateWithoutRedzone(void* p, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    void* AllocateTempOverflow(size_t size, size_t alignment, int options, const char* file, int line);

    char* m_Arena;
    size_t m_ArenaSize;
    size_t m_ArenaUsed;
    // Objects placed in the arena, in creation order (destroyed only for test instances).
    BaseAllocator* m_ArenaObjects[40];
    int m_ArenaObjectCount;

    int m_AllocatorCount;
    BaseAllocator* m_Allocators[kMaxAllocators];
    BaseAllocator* m_MainThreadHeaps[kMaxAllocators];
    BaseAllocator* m_OtherThreadsHeaps[kMaxAllocators];
    bool m_SetupDone;
    bool m_IsInitialized;
    TLSAllocator* m_TLSAllocator;
    BucketAllocator* m_BucketAllocator;
    BucketAllocator* m_MediumBucketAllocator;
    BaseAllocator* m_FallbackHeap;
    Mutex m_CustomLock;
    // Entry k serves label 144 + k: an allocator pointer, or while free the index of the next
    // free entry (any value of kMaxCustomAllocators or below).
    uintptr_t m_CustomAllocators[kMaxCustomAllocators];
    int m_CustomFreeHead;
    LabelEntry m_LabelTable[kMemLabelCount];
    // Per temp label, its allocator when it is a thread-safe linear one, or null (kept out of the
    // label table, whose entries the common paths index).
    ThreadsafeLinearAllocator* m_LinearAllocators[kMemLastTempLabel + 1];
};

// The global manager, created in the static arena on first use (before main, by the first
// static allocation).
MemoryManager& GetMemoryManager();
// The runtime start on the main thread: the allocator set and the main thread's temp stack.
void InitializeMemoryManager();
