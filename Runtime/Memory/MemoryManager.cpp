// MemoryManager: label routing, the fallback heap, the allocator set of both modes, the owner
// search, per-thread temp stacks, custom labels, statistics and the out-of-memory report.
#include "Runtime/Memory/MemoryManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/AllocationCountingForTests.h"
#include "Runtime/Memory/AllocationRedzone.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/MallocAllocator.h"
#include "Runtime/Memory/MemoryReport.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadSplitAllocator.h"
#include "Runtime/Memory/ThreadStackAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Format.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

#if KAVRI_ALLOCATION_REDZONES
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// The redzones (AllocationRedzone.h): the block is made addressable again before it goes back to
// its allocator, which keeps its own links in freed blocks. The job temporary labels' linear
// allocators recycle whole pages without a free per block and are left out, and so are custom
// labels, whose allocators are their owners' to describe.
// Set while a redzoned call runs the allocators' path: the calls that path makes of the manager
// itself (the temp overflow, a move between allocators) add and check no tails of their own.
thread_local bool t_InRedzonedCall = false;

struct RedzonedCallScope
{
    RedzonedCallScope() { t_InRedzonedCall = true; }
    ~RedzonedCallScope() { t_InRedzonedCall = false; }
};

inline bool HasRedzone(MemLabel label)
{
    return kAllocationRedzones && !t_InRedzonedCall && label.identifier < kMemLabelCount && label.identifier != kMemTempJobAlloc.identifier
        && label.identifier != kMemTempBackgroundJobAlloc.identifier;
}

inline void* MarkHandedOut(void* p, size_t size)
{
#if KAVRI_ALLOCATION_REDZONES
    if (size == 0)
        size = 1;
    if (p != nullptr && RedzonedSize(size) != size)
    {
        ASAN_UNPOISON_MEMORY_REGION(p, size);
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + size, RedzonedSize(size) - size);
    }
#endif
    return p;
}

#if KAVRI_ALLOCATION_REDZONES
// The bytes the caller asked for: the tail's first poisoned byte is where they end.
size_t HandedOutSize(void* p)
{
    // Searched in windows that double in size, so the cost follows the block's size: the
    // sanitizer's region check reads the whole region's shadow before it looks for the first
    // poisoned byte, and one check of the full limit read megabytes on every free. Scanned no
    // further than 256 MiB and the end of the address space.
    const size_t room = ~reinterpret_cast<uintptr_t>(p);
    const size_t limit = room < (size_t(1) << 28) ? room : (size_t(1) << 28);
    char* const start = static_cast<char*>(p);
    size_t scanned = 0;
    for (size_t window = 64; scanned < limit; window *= 2)
    {
        const size_t length = window < limit - scanned ? window : limit - scanned;
        if (void* poisoned = __asan_region_is_poisoned(start + scanned, length))
            return static_cast<size_t>(static_cast<char*>(poisoned) - start);
        scanned += length;
    }
    return 0;
}
#endif

inline void UnmarkReturned(void* p)
{
#if KAVRI_ALLOCATION_REDZONES
    if (p != nullptr)
        ASAN_UNPOISON_MEMORY_REGION(p, RedzonedSize(HandedOutSize(p)));
#endif
}

    constexpr size_t RoundUp16(size_t size) { return (size + 15) & ~size_t(15); }

    constexpr size_t kNormalAllocatorSetSize = 2 * RoundUp16(sizeof(BucketAllocator))
        + 10 * RoundUp16(sizeof(DynamicHeapAllocator)) + 5 * RoundUp16(sizeof(ThreadSplitAllocator))
        + 2 * RoundUp16(sizeof(ThreadsafeLinearAllocator)) + RoundUp16(sizeof(TLSAllocator));
    constexpr size_t kSystemAllocatorSetSize = 4 * RoundUp16(sizeof(MallocAllocator))
        + 2 * RoundUp16(sizeof(ThreadsafeLinearAllocator)) + RoundUp16(sizeof(TLSAllocator));
    constexpr size_t kStaticArenaSize = RoundUp16(sizeof(MemoryManager)) + RoundUp16(sizeof(DynamicHeapAllocator))
        + (kNormalAllocatorSetSize > kSystemAllocatorSetSize ? kNormalAllocatorSetSize : kSystemAllocatorSetSize);

    constexpr uint32_t kMiB = 1048576;
    constexpr int kTempAllocatorLine = 912;

    const MemLabel kGfxLabels[] = {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture};
    const MemLabel kCacheObjectsLabels[] = {kMemTextureCache, kMemSerialization, kMemFile};
    const MemLabel kProfilerLabels[] = {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString};

    // The effective alignment: at least 16, larger powers of two as they are.
    inline size_t EffectiveAlignment(size_t alignment)
    {
        return ((alignment - 1) | 15) + 1;
    }

    // True when size + ((alignment - 1) | 15) + 65,537 does not fit in 32 bits (the allocators'
    // size words). Summed in 64 bits, so that a 64-bit size is never cut to its low half first.
    inline bool IsOverflowingRequest(size_t size, size_t alignment)
    {
        uint64_t mask = static_cast<uint64_t>((alignment - 1) | 15);
        uint64_t total = static_cast<uint64_t>(size) + mask;
        return total < mask || total + 65537u > 0xFFFFFFFFull;
    }

    // A request that fits only without its redzones goes the plain way, so that it is refused with
    // the one report it gets without the sanitizer.
    inline bool RedzoneFits(size_t size, size_t alignment) { return !IsOverflowingRequest(RedzonedSize(size), alignment); }

    inline bool MayFail(int options)
    {
        return (options & kAllocateOptionReturnNullIfOutOfMemory) != 0;
    }

    // Regular and custom labels (and invalid negative ones, which no table entry serves).
    inline bool IsRegularOrCustomLabel(MemLabel label)
    {
        return label.identifier > kMemLastTempLabel || label.identifier < 0;
    }

    // Lines of the overflow reports.
    constexpr int kAllocateOverflowLine = 1189;
    constexpr int kAllocateOverflowMayFailLine = 1193;
    constexpr int kReallocateOverflowLine = 1310;
    constexpr int kReallocateOverflowMayFailLine = 1314;
    // Lines of the out-of-memory report.
    constexpr int kOutOfMemoryBufferLine = 1056;
    constexpr int kOutOfMemoryShortLine = 1074;
    constexpr int kOutOfMemoryLine = 1090;

    const char kOutOfMemoryShortText[] = "Could not allocate memory: System out of memory!\n";
    const char kOutOfMemoryFormat[] = "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n";
    const char kMemoryOverviewText[] = "Memory overview\n\n";
    const char kAllocatorLineFormat[] = "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n";
}


static_assert(sizeof(kMemoryOverviewText) - 1 == 17, "the overview heading is 17 characters");

// The global manager and its arena: zero-initialised static storage, usable before any
// constructor of the program has run.
alignas(16) static char s_StaticArena[kStaticArenaSize];
static MemoryManager* s_MemoryManager = nullptr;
// Per label, whether the process manager's blocks of it come from the buckets' front (set once, when
// the manager is set up): the labelled calls ask the front before anything else.
static bool s_FrontLabels[kMemLabelCount] = {};

MemoryManager& GetMemoryManager()
{
    if (__builtin_expect(s_MemoryManager == nullptr, 0))
        s_MemoryManager = new (s_StaticArena) MemoryManager(s_StaticArena, sizeof(s_StaticArena), RoundUp16(sizeof(MemoryManager)));
    return *s_MemoryManager;
}

void InitializeMemoryManager()
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsSetupDone())
        manager.ThreadInitialize(MemoryManager::kMainThreadTempAllocatorSize);
}

size_t MemoryManager::GetRequiredArenaSize()
{
    return kStaticArenaSize;
}

MemoryManager::MemoryManager(char* arena, size_t arenaSize, size_t arenaUsed)
    : m_Arena(arena)
    , m_ArenaSize(arenaSize)
    , m_ArenaUsed(arenaUsed)
    , m_ArenaObjectCount(0)
    , m_AllocatorCount(0)
    , m_SetupDone(false)
    , m_IsInitialized(false)
    , m_TLSAllocator(nullptr)
    , m_BucketAllocator(nullptr)
    , m_MediumBucketAllocator(nullptr)
    , m_FallbackHeap(nullptr)
    , m_CustomFreeHead(0)
{
    for (int i = 0; i < kMaxAllocators; ++i)
    {
        m_Allocators[i] = nullptr;
        m_MainThreadHeaps[i] = nullptr;
        m_OtherThreadsHeaps[i] = nullptr;
    }
    for (int i = 0; i < 40; ++i)
        m_ArenaObjects[i] = nullptr;

    m_FallbackHeap = ArenaNew<DynamicHeapAllocator>(kMiB, 0u, true, static_cast<BucketAllocator*>(nullptr), "ALLOC_FALLBACK");

    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomAllocators[i] = static_cast<uintptr_t>(i + 1);

    for (int i = 0; i < kMemLabelCount; ++i)
    {
        m_LabelTable[i].allocator = m_FallbackHeap;
        m_LabelTable[i].effectiveLabel = MemLabel{0};
        m_LabelTable[i].bucketFirst = nullptr;
        m_LabelTable[i].mediumBucketFirst = nullptr;
    }
    for (ThreadsafeLinearAllocator*& linear : m_LinearAllocators)
        linear = nullptr;
}

MemoryManager::~MemoryManager()
{
    for (int i = m_ArenaObjectCount - 1; i >= 0; --i)
        m_ArenaObjects[i]->~BaseAllocator();
    m_ArenaObjectCount = 0;
}

void* MemoryManager::StaticArenaAllocate(size_t size)
{
    size_t rounded = RoundUp16(size);
    if (rounded > m_ArenaSize - m_ArenaUsed || m_ArenaObjectCount >= 40)
    {
        // A programming error: the arena is sized for the larger allocator set.
        fputs("MemoryManager: static allocator arena exhausted\n", stderr);
        abort();
    }
    void* result = m_Arena + m_ArenaUsed;
    m_ArenaUsed += rounded;
    return result;
}

template<typename T, typename... Arguments>
T* MemoryManager::ArenaNew(Arguments... arguments)
{
    T* object = new (StaticArenaAllocate(sizeof(T))) T(arguments...);
    m_ArenaObjects[m_ArenaObjectCount++] = object;
    return object;
}

// ---------------------------------------------------------------------------------------------
// Allocator set

void MemoryManager::RegisterAllocator(BaseAllocator* allocator, BaseAllocator* mainThreadHeap, BaseAllocator* otherThreadsHeap)
{
    if (m_AllocatorCount >= kMaxAllocators)
    {
        fputs("MemoryManager: too many registered allocators\n", stderr);
        abort();
    }
    m_MainThreadHeaps[m_AllocatorCount] = mainThreadHeap;
    m_OtherThreadsHeaps[m_AllocatorCount] = otherThreadsHeap;
    m_Allocators[m_AllocatorCount++] = allocator;
}

void MemoryManager::SetLabelAllocator(MemLabel label, BaseAllocator* allocator)
{
    m_LabelTable[label.identifier].allocator = allocator;
    m_LabelTable[label.identifier].bucketFirst = nullptr;
    m_LabelTable[label.identifier].mediumBucketFirst = nullptr;
    if (static_cast<uint32_t>(label.identifier) <= static_cast<uint32_t>(kMemLastTempLabel))
        m_LinearAllocators[label.identifier] = nullptr;
}

void MemoryManager::SetLinearLabelAllocator(MemLabel label, ThreadsafeLinearAllocator* allocator)
{
    SetLabelAllocator(label, allocator);
    m_LinearAllocators[label.identifier] = allocator;
}

BaseAllocator* MemoryManager::CreateThreadSplitPair(const char* splitName, const char* mainName, const char* threadName,
    uint32_t mainPoolSize, uint32_t threadPoolSize, uint32_t threshold, BaseAllocator** otherThreadsHeap)
{
    BucketAllocator* noBucket = nullptr;
    DynamicHeapAllocator* mainHeap = ArenaNew<DynamicHeapAllocator>(mainPoolSize, threshold, false, noBucket, mainName);
    DynamicHeapAllocator* threadHeap = ArenaNew<DynamicHeapAllocator>(threadPoolSize, threshold, true, noBucket, threadName);
    BucketAllocator* bucket = m_BucketAllocator;
    BaseAllocator* main = mainHeap;
    BaseAllocator* thread = threadHeap;
    BaseAllocator* medium = m_MediumBucketAllocator;
    ThreadSplitAllocator* split = ArenaNew<ThreadSplitAllocator>(splitName, bucket, main, thread, medium);
    RegisterAllocator(split, mainHeap, threadHeap);
    if (otherThreadsHeap != nullptr)
        *otherThreadsHeap = threadHeap;
    return split;
}

void MemoryManager::InitializeAllocators()
{
    InitializeAllocators(HasCommandLineFlag("systemallocator"));
}

void MemoryManager::InitializeAllocators(bool systemAllocatorMode)
{
    if (!systemAllocatorMode)
    {
        m_BucketAllocator = ArenaNew<BucketAllocator>("ALLOC_BUCKET", size_t(16), 8, size_t(4 * kMiB), 1);
        // Blocks of 129 bytes to 1 KiB in 32-byte classes, and the small classes the bucket
        // allocator above has used up, taken from further blocks as needed: room for a load of a
        // few hundred thousand small objects, whose pages are filled again in address order once
        // they are freed. Past that the heaps serve these sizes again.
        m_MediumBucketAllocator = ArenaNew<BucketAllocator>("ALLOC_BUCKET_MEDIUM", size_t(32), 32, size_t(4 * kMiB), 64);

        BaseAllocator* defaultThreadHeap = nullptr;
        BaseAllocator* defaultAllocator = CreateThreadSplitPair("ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", "ALLOC_DEFAULT_THREAD",
            4 * kMiB, kMiB, 1024, &defaultThreadHeap);
        for (int i = 0; i < kMemLabelCount; ++i)
            m_LabelTable[i].allocator = defaultAllocator;
        SetLabelAllocator(kMemThread, defaultThreadHeap);

        ThreadsafeLinearAllocator* tempJob = ArenaNew<ThreadsafeLinearAllocator>(kMiB, 64u, "ALLOC_TEMP_JOB");
        RegisterAllocator(tempJob, nullptr, nullptr);
        SetLinearLabelAllocator(kMemTempJobAlloc, tempJob);
        ThreadsafeLinearAllocator* tempBackgroundJob = ArenaNew<ThreadsafeLinearAllocator>(kMiB, 64u, "ALLOC_TEMP_BACKGROUND_JOB");
        RegisterAllocator(tempBackgroundJob, nullptr, nullptr);
        SetLinearLabelAllocator(kMemTempBackgroundJobAlloc, tempBackgroundJob);

        BaseAllocator* gfxThreadHeap = nullptr;
        BaseAllocator* gfx = CreateThreadSplitPair("ALLOC_GFX", "ALLOC_GFX_MAIN", "ALLOC_GFX_THREAD", 4 * kMiB, kMiB, 0, &gfxThreadHeap);
        for (MemLabel label : kGfxLabels)
            SetLabelAllocator(label, gfx);
        SetLabelAllocator(kMemGfxThread, gfxThreadHeap);

        BaseAllocator* cacheObjects = CreateThreadSplitPair("ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", "ALLOC_CACHEOBJECTS_THREAD",
            8 * kMiB, 2 * kMiB, 0, nullptr);
        for (MemLabel label : kCacheObjectsLabels)
            SetLabelAllocator(label, cacheObjects);

        BaseAllocator* typeTree = CreateThreadSplitPair("ALLOC_TYPETREE", "ALLOC_TYPETREE_MAIN", "ALLOC_TYPETREE_THREAD", 4 * kMiB, kMiB, 0, nullptr);
        SetLabelAllocator(kMemTypeTree, typeTree);

        BaseAllocator* profiler = CreateThreadSplitPair("ALLOC_PROFILER", "ALLOC_PROFILER_MAIN", "ALLOC_PROFILER_THREAD", 4 * kMiB, 4 * kMiB, 0, nullptr);
        for (MemLabel label : kProfilerLabels)
            SetLabelAllocator(label, profiler);

        // Memory that other threads must be able to use goes to the heaps for other threads.
        for (MemLabel label : kGfxLabels)
            m_LabelTable[label.identifier].effectiveLabel = kMemGfxThread;
        for (int i = 0; i < kMemLabelCount; ++i)
        {
            if (m_LabelTable[i].allocator == defaultAllocator)
                m_LabelTable[i].effectiveLabel = kMemThread;
        }
    }
    else
    {
        BaseAllocator* defaultAllocator = ArenaNew<MallocAllocator>("ALLOC_DEFAULT");
        RegisterAllocator(defaultAllocator, nullptr, nullptr);
        for (int i = 0; i < kMemLabelCount; ++i)
            m_LabelTable[i].allocator = defaultAllocator;

        ThreadsafeLinearAllocator* tempJob = ArenaNew<ThreadsafeLinearAllocator>(kMiB, 64u, "ALLOC_TEMP_JOB");
        RegisterAllocator(tempJob, nullptr, nullptr);
        SetLinearLabelAllocator(kMemTempJobAlloc, tempJob);
        ThreadsafeLinearAllocator* tempBackgroundJob = ArenaNew<ThreadsafeLinearAllocator>(kMiB, 64u, "ALLOC_TEMP_BACKGROUND_JOB");
        RegisterAllocator(tempBackgroundJob, nullptr, nullptr);
        SetLinearLabelAllocator(kMemTempBackgroundJobAlloc, tempBackgroundJob);

        BaseAllocator* gameObject = ArenaNew<MallocAllocator>("ALLOC_GAMEOBJECT");
        RegisterAllocator(gameObject, nullptr, nullptr);
        SetLabelAllocator(kMemBaseObject, gameObject);

        BaseAllocator* gfx = ArenaNew<MallocAllocator>("ALLOC_GFX");
        RegisterAllocator(gfx, nullptr, nullptr);
        for (MemLabel label : kGfxLabels)
            SetLabelAllocator(label, gfx);

        BaseAllocator* profiler = ArenaNew<MallocAllocator>("ALLOC_PROFILER");
        RegisterAllocator(profiler, nullptr, nullptr);
        for (MemLabel label : kProfilerLabels)
            SetLabelAllocator(label, profiler);
    }

    SetLabelAllocator(kMemBootstrap, m_FallbackHeap);

    // Every thread-split allocator of the set tries the bucket allocator first.
    for (int i = 0; i < kMemLabelCount; ++i)
    {
        for (int k = 0; k < m_AllocatorCount; ++k)
        {
            if (m_MainThreadHeaps[k] != nullptr && m_LabelTable[i].allocator == m_Allocators[k])
            {
                m_LabelTable[i].bucketFirst = m_BucketAllocator;
                m_LabelTable[i].mediumBucketFirst = m_MediumBucketAllocator;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Threads

void MemoryManager::ThreadInitialize(uint32_t tempSize)
{
    bool isMainThread = CurrentThreadIsMainThread();
    if (isMainThread && !m_SetupDone)
    {
        InitializeAllocators();
        m_TLSAllocator = ArenaNew<TLSAllocator>("ALLOC_TEMP_THREAD");
        m_LabelTable[kMemTempAlloc.identifier].allocator = m_TLSAllocator;
        m_LabelTable[kMemTempAlloc.identifier].bucketFirst = nullptr;
        m_LabelTable[kMemTempAlloc.identifier].mediumBucketFirst = nullptr;
        m_LabelTable[kMemTempAlloc.identifier].effectiveLabel = kMemTempJobAlloc;
        RegisterAllocator(m_TLSAllocator, nullptr, nullptr);
        m_SetupDone = true;
        m_IsInitialized = true;
        // Only the process's manager serves the inline temp path; managers made by tests do not.
        // With redzones every block takes the manager's path, which poisons their tails. The
        // buckets' front answers as their own paths, with redzones or without.
        if (this == s_MemoryManager)
        {
            if (m_BucketAllocator != nullptr && m_MediumBucketAllocator != nullptr)
            {
                BucketAllocator::OpenFront(m_BucketAllocator, m_MediumBucketAllocator);
                for (int i = 0; i < kMemLabelCount; ++i)
                    s_FrontLabels[i] = m_LabelTable[i].bucketFirst == m_BucketAllocator && m_LabelTable[i].mediumBucketFirst == m_MediumBucketAllocator;
            }
            if (!kAllocationRedzones)
                TempAllocFastPath::Open();
        }
    }

    // A thread that starts before the set-up, or a second call on the same thread, gets no
    // (further) temp stack: its TempAlloc requests are served under TempOverflow.
    if (m_TLSAllocator == nullptr || m_TLSAllocator->GetCurrentAllocator() != nullptr)
        return;

    MemLabel overflowLabel = isMainThread ? kMemTempJobAlloc : kMemTempOverflow;
    void* memory = Allocate(sizeof(ThreadStackAllocator), 16, kMemManager, kAllocateOptionNone, "", kTempAllocatorLine);
    if (memory == nullptr)
        return;
    ThreadStackAllocator* stackAllocator = new (memory) ThreadStackAllocator(tempSize, overflowLabel, "ALLOC_TEMP_THREAD");
    m_TLSAllocator->ThreadInitialize(stackAllocator);
}

void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (m_BucketAllocator != nullptr)
        static_cast<BaseAllocator*>(m_BucketAllocator)->ThreadCleanup();
    if (m_MediumBucketAllocator != nullptr)
        static_cast<BaseAllocator*>(m_MediumBucketAllocator)->ThreadCleanup();
}

uint32_t MemoryManager::GetThreadTempAllocatorSize() const
{
    if (m_TLSAllocator == nullptr)
        return 0;
    ThreadStackAllocator* stackAllocator = m_TLSAllocator->GetCurrentAllocator();
    return stackAllocator != nullptr ? stackAllocator->GetBlockSize() : 0;
}

bool MemoryManager::SetThreadTempAllocatorSize(uint32_t size)
{
    if (m_TLSAllocator == nullptr)
        return false;
    ThreadStackAllocator* stackAllocator = m_TLSAllocator->GetCurrentAllocator();
    if (stackAllocator == nullptr || size < kMinThreadTempAllocatorSize)
        return false;
    stackAllocator->SetBlockSize(size);
    return true;
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::TempAllocatorFrameMaintenance()
{
    if (m_TLSAllocator != nullptr)
        m_TLSAllocator->FrameMaintenance(false);
}

// ---------------------------------------------------------------------------------------------
// Lookup

BaseAllocator* MemoryManager::GetAllocator(MemLabel label) const
{
    if (static_cast<uint32_t>(label.identifier) < static_cast<uint32_t>(kMemLabelCount))
        return m_LabelTable[label.identifier].allocator;
    uint32_t index = static_cast<uint32_t>(label.identifier - kMemFirstCustomLabel);
    if (label.identifier < kMemFirstCustomLabel || index >= static_cast<uint32_t>(kMaxCustomAllocators))
        return nullptr;
    uintptr_t entry = m_CustomAllocators[index];
    return entry > static_cast<uintptr_t>(kMaxCustomAllocators) ? reinterpret_cast<BaseAllocator*>(entry) : nullptr;
}

MemLabel MemoryManager::GetEffectiveLabel(MemLabel label) const
{
    if (static_cast<uint32_t>(label.identifier) < static_cast<uint32_t>(kMemLabelCount))
    {
        MemLabel effective = m_LabelTable[label.identifier].effectiveLabel;
        if (effective.identifier != 0)
            return effective;
    }
    return label;
}

BaseAllocator* MemoryManager::FindOwningAllocator(const void* p)
{
    for (int i = 0; i < m_AllocatorCount; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator != nullptr && allocator->IsActive() && allocator->Contains(p))
            return allocator;
    }
    if (m_FallbackHeap->Contains(p))
        return m_FallbackHeap;
    {
        Mutex::AutoLock lock(m_CustomLock);
        for (int i = 0; i < kMaxCustomAllocators; ++i)
        {
            uintptr_t entry = m_CustomAllocators[i];
            if (entry <= static_cast<uintptr_t>(kMaxCustomAllocators))
                continue;
            BaseAllocator* allocator = reinterpret_cast<BaseAllocator*>(entry);
            if (allocator->Contains(p))
                return allocator;
        }
    }
    if (m_TLSAllocator != nullptr && m_TLSAllocator->Contains(p))
        return m_TLSAllocator;
    return nullptr;
}

const char* MemoryManager::GetAllocatorName(int index) const
{
    if (index < 0 || index >= m_AllocatorCount)
        return "Custom";
    return m_Allocators[index]->GetName();
}

int MemoryManager::GetAllocatorIndex(const BaseAllocator* allocator) const
{
    for (int i = 0; i < m_AllocatorCount; ++i)
    {
        if (m_Allocators[i] == allocator)
            return i;
    }
    return m_AllocatorCount;
}

const char* MemoryManager::GetMemLabelName(MemLabel label)
{
    return ::GetMemLabelName(label);
}

// ---------------------------------------------------------------------------------------------
// Custom labels

MemLabel MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    Mutex::AutoLock lock(m_CustomLock);
    int index = m_CustomFreeHead;
    if (index >= kMaxCustomAllocators)
    {
        // Every custom label is taken: the caller's memory is served as Default.
        ReportMemoryEntry("Too many custom memory allocators: at most 512 can be registered at once.", 0, kLogModeManagerError);
        return kMemDefault;
    }
    m_CustomFreeHead = static_cast<int>(m_CustomAllocators[index]);
    m_CustomAllocators[index] = reinterpret_cast<uintptr_t>(allocator);
    return MemLabel{kMemFirstCustomLabel + index};
}

void MemoryManager::RemoveCustomAllocator(MemLabel label)
{
    Mutex::AutoLock lock(m_CustomLock);
    uint32_t index = static_cast<uint32_t>(label.identifier - kMemFirstCustomLabel);
    // A label that is not a taken custom entry would corrupt the free list.
    if (label.identifier < kMemFirstCustomLabel || index >= static_cast<uint32_t>(kMaxCustomAllocators)
        || m_CustomAllocators[index] <= static_cast<uintptr_t>(kMaxCustomAllocators))
        return;
    m_CustomAllocators[index] = static_cast<uintptr_t>(m_CustomFreeHead);
    m_CustomFreeHead = static_cast<int>(index);
}

BaseAllocator* MemoryManager::GetCustomAllocator(MemLabel label)
{
    Mutex::AutoLock lock(m_CustomLock);
    return GetAllocator(label);
}

// ---------------------------------------------------------------------------------------------
// Statistics

// One statistic summed over the bucket allocator, the label allocators and the custom ones.
size_t MemoryManager::SumOverAllocators(size_t (BaseAllocator::*statistic)() const)
{
    size_t total = 0;
    if (m_BucketAllocator != nullptr)
        total += (static_cast<BaseAllocator*>(m_BucketAllocator)->*statistic)();
    if (m_MediumBucketAllocator != nullptr)
        total += (static_cast<BaseAllocator*>(m_MediumBucketAllocator)->*statistic)();
    for (int i = 0; i < m_AllocatorCount; ++i)
        total += (m_Allocators[i]->*statistic)();
    Mutex::AutoLock lock(m_CustomLock);
    for (int i = 0; i < kMaxCustomAllocators; ++i)
    {
        if (m_CustomAllocators[i] > static_cast<uintptr_t>(kMaxCustomAllocators))
            total += (reinterpret_cast<BaseAllocator*>(m_CustomAllocators[i])->*statistic)();
    }
    return total;
}

size_t MemoryManager::GetTotalAllocatedMemory()
{
    return SumOverAllocators(&BaseAllocator::GetAllocatedMemorySize);
}

size_t MemoryManager::GetTotalReservedMemory()
{
    return SumOverAllocators(&BaseAllocator::GetReservedMemorySize);
}

size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

// ---------------------------------------------------------------------------------------------
// Allocation

void MemoryManager::ReportOverflow(int line, unsigned mode)
{
    EngineString message = Format("Overflow in memory allocator.");
    ReportMemoryEntry(message.c_str(), line, mode);
}

namespace
{
// Read on every allocation: the thread-local state is only looked at while some test asked for failures.
std::atomic<int> s_FailureInjections{0};
thread_local int t_FailingLabel = -1;
thread_local int t_SuccessesBeforeFailure = -1;

bool InjectedFailure(MemLabel label)
{
    if (__builtin_expect(s_FailureInjections.load(std::memory_order_relaxed) == 0, 1) || t_FailingLabel != label.identifier)
        return false;
    if (t_SuccessesBeforeFailure > 0)
    {
        --t_SuccessesBeforeFailure;
        return false;
    }
    return true;
}
}

void MemoryManager::FailAllocationsForTests(MemLabel label, int successes)
{
    const bool wasFailing = t_FailingLabel != -1;
    const bool failing = successes >= 0;
    t_FailingLabel = failing ? label.identifier : -1;
    t_SuccessesBeforeFailure = successes;
    if (failing != wasFailing)
    {
        s_FailureInjections.fetch_add(failing ? 1 : -1, std::memory_order_relaxed);
        if (failing)
            TempAllocFastPath::Close();
        else
            TempAllocFastPath::Open();
    }
}

int GetAllocationSuccessesLeftForTests()
{
    return t_SuccessesBeforeFailure;
}

// Once set up and while no test injects failures. No request that qualifies can overflow; the
// bucket allocators answer as the thread-split allocator would have asked them first, and the
// temp stack places a block as its Allocate would.
__attribute__((always_inline)) inline void* MemoryManager::AllocateFast(size_t size, size_t alignment, MemLabel label)
{
    if (__builtin_expect(static_cast<uint32_t>(label.identifier) >= static_cast<uint32_t>(kMemLabelCount) || alignment > 16
        || !m_IsInitialized || s_FailureInjections.load(std::memory_order_relaxed) != 0, 0))
        return nullptr;
    const LabelEntry& entry = m_LabelTable[label.identifier];
    if (BucketAllocator* bucket = entry.bucketFirst)
    {
        BucketAllocator* medium = entry.mediumBucketFirst;
        if (size <= bucket->GetMaxBucketSize())
        {
            if (void* p = bucket->TryAllocateFromThreadCache(size))
                return p;
            // A class the small buckets have used up goes to the medium ones, as the thread-split
            // allocator would send it, without first failing there on every request.
            return medium != nullptr && bucket->IsClassUsedUp(size) ? medium->TryAllocateFromThreadCache(size) : nullptr;
        }
        return medium != nullptr && size <= medium->GetMaxBucketSize() ? medium->TryAllocateFromThreadCache(size) : nullptr;
    }
    if (label.identifier != kMemTempAlloc.identifier || size - 1 >= ThreadStackAllocator::kMaxFastSize || m_TLSAllocator == nullptr)
        return nullptr;
    ThreadStackAllocator* stack = TLSAllocator::GetThreadAllocator();
    return stack != nullptr ? stack->TryAllocateAligned16(size) : nullptr;
}

bool MemoryManager::TryAllocateLinear(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line, void*& result)
{
    // Within these bounds the full path's size and alignment checks pass and its alignment is 16.
    if (__builtin_expect(static_cast<uint32_t>(label.identifier) > static_cast<uint32_t>(kMemLastTempLabel) || alignment - 1 >= 16
        || size - 1 >= ThreadStackAllocator::kMaxFastSize || !m_IsInitialized || s_FailureInjections.load(std::memory_order_relaxed) != 0, 0))
        return false;
    ThreadsafeLinearAllocator* linear = m_LinearAllocators[label.identifier];
    if (linear == nullptr)
        return false;
    result = linear->Allocate(size, 16);
    if (__builtin_expect(result == nullptr, 0) && !MayFail(options))
        ReportOutOfMemory(size, 16, label, file, line);
    return true;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    if (HasRedzone(label) && RedzoneFits(size, alignment))
    {
        const size_t padded = RedzonedSize(size);
        RedzonedCallScope scope;
        void* p = AllocateFast(padded, alignment, label);
        if (p == nullptr)
        {
            // The report names the size the caller asked for.
            p = AllocateSlow(padded, alignment, label, options | kAllocateOptionReturnNullIfOutOfMemory, file, line);
            if (p == nullptr && !MayFail(options))
                ReportOutOfMemory(size, EffectiveAlignment(alignment), label, file, line);
        }
        return MarkHandedOut(p, size);
    }
    if (void* p = AllocateFast(size, alignment, label))
        return p;
    return AllocateSlow(size, alignment, label, options, file, line);
}

void* MemoryManager::AllocateSlow(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    if (size == 0)
        size = 1;
    if (__builtin_expect(IsOverflowingRequest(size, alignment), 0))
    {
        if (MayFail(options))
            ReportOverflow(kAllocateOverflowMayFailLine, kLogModeWarning);
        else
            ReportOverflow(kAllocateOverflowLine, kLogModeManagerError);
        return nullptr;
    }
    int align = static_cast<int>(EffectiveAlignment(alignment));
    if (__builtin_expect(InjectedFailure(label), 0))
    {
        if (!MayFail(options))
            ReportOutOfMemory(size, static_cast<size_t>(align), label, file, line);
        return nullptr;
    }

    if (__builtin_expect(!m_IsInitialized, 0))
        return m_FallbackHeap->Allocate(size, align);

    if (label.identifier == kMemTempAlloc.identifier)
    {
        void* p = m_TLSAllocator != nullptr ? m_TLSAllocator->Allocate(size, align) : nullptr;
        if (p != nullptr)
            return p;
        return Allocate(size, alignment, kMemTempOverflow, options, file, line);
    }

    BaseAllocator* allocator = GetAllocator(label);
    void* p = allocator != nullptr ? allocator->Allocate(size, align) : nullptr;
    if (__builtin_expect(p == nullptr, 0) && !MayFail(options))
        ReportOutOfMemory(size, static_cast<size_t>(align), label, file, line);
    return p;
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
#if KAVRI_ALLOCATION_REDZONES
    // The allocator copies the whole old block, its tail included: the tail is made addressable
    // first, and put back on the old block when the reallocation fails.
    if (p != nullptr && size != 0 && HasRedzone(label) && RedzoneFits(size, alignment))
    {
        const size_t oldSize = HandedOutSize(p);
        UnmarkReturned(p);
        RedzonedCallScope scope;
        void* result = ReallocateWithoutRedzone(p, RedzonedSize(size), alignment, label, options, file, line);
        return result != nullptr ? MarkHandedOut(result, size) : (MarkHandedOut(p, oldSize), nullptr);
    }
#endif
    return ReallocateWithoutRedzone(p, size, alignment, label, options, file, line);
}

void* MemoryManager::ReallocateWithoutRedzone(void* p, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    if (p == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    if (IsOverflowingRequest(size, alignment))
    {
        if (MayFail(options))
            ReportOverflow(kReallocateOverflowMayFailLine, kLogModeWarning);
        else
            ReportOverflow(kReallocateOverflowLine, kLogModeManagerError);
        return nullptr;
    }
    int align = static_cast<int>(EffectiveAlignment(alignment));

    if (!m_IsInitialized)
        return m_FallbackHeap->Reallocate(p, size, align);

    if (IsRegularOrCustomLabel(label))
    {
        BaseAllocator* allocator = GetAllocator(label);
        if (allocator != nullptr && allocator->Contains(p))
        {
            void* result = allocator->Reallocate(p, size, align);
            if (result == nullptr && !MayFail(options))
                ReportOutOfMemory(size, static_cast<size_t>(align), label, file, line);
            return result;
        }

        // The block lives in another allocator: move it to this label's allocator.
        void* result = Allocate(size, alignment, label, options, file, line);
        if (result == nullptr)
            return nullptr;
        BaseAllocator* owner = FindOwningAllocator(p);
        if (owner != nullptr)
        {
            size_t oldSize = owner->GetPtrSize(p);
            memcpy(result, p, oldSize < size ? oldSize : size);
            owner->Deallocate(p);
        }
        else
        {
            // Only the C library can have made a block that no allocator owns.
            size_t oldSize = malloc_usable_size(p);
            memcpy(result, p, oldSize < size ? oldSize : size);
            free(p);
        }
        return result;
    }

    void* result;
    if (label.identifier == kMemTempAlloc.identifier)
        result = m_TLSAllocator != nullptr ? m_TLSAllocator->Reallocate(p, size, align) : nullptr;
    else
        result = m_LabelTable[label.identifier].allocator->Reallocate(p, size, align);
    if (result != nullptr)
        return result;
    if (label.identifier != kMemTempOverflow.identifier)
        return ReallocateWithoutRedzone(p, size, alignment, kMemTempOverflow, options, file, line);
    if (!MayFail(options))
        ReportOutOfMemory(size, static_cast<size_t>(align), label, file, line);
    return nullptr;
}

__attribute__((always_inline)) inline bool MemoryManager::TryDeallocateFast(void* p, MemLabel label)
{
    if (__builtin_expect(static_cast<uint32_t>(label.identifier) >= static_cast<uint32_t>(kMemLabelCount) || !m_IsInitialized, 0))
        return false;
    if (label.identifier == kMemTempAlloc.identifier)
    {
        ThreadStackAllocator* stack = m_TLSAllocator != nullptr ? TLSAllocator::GetThreadAllocator() : nullptr;
        return stack != nullptr && stack->TryDeallocateTop(p);
    }
    const LabelEntry& entry = m_LabelTable[label.identifier];
    if (entry.bucketFirst == nullptr)
        return false;
    if (entry.bucketFirst->TryDeallocateToThreadCache(p))
        return true;
    return entry.mediumBucketFirst != nullptr && entry.mediumBucketFirst->TryDeallocateToThreadCache(p);
}

bool MemoryManager::TryDeallocateLinear(void* p, MemLabel label)
{
    if (__builtin_expect(static_cast<uint32_t>(label.identifier) > static_cast<uint32_t>(kMemLastTempLabel) || !m_IsInitialized || p == nullptr, 0))
        return false;
    // The full path hands a job temporary label's block straight to its allocator.
    ThreadsafeLinearAllocator* linear = m_LinearAllocators[label.identifier];
    if (linear == nullptr)
        return false;
    linear->Deallocate(p);
    return true;
}

void MemoryManager::Deallocate(void* p, MemLabel label)
{
    if (HasRedzone(label))
    {
        UnmarkReturned(p);
        RedzonedCallScope scope;
        if (p != nullptr && TryDeallocateFast(p, label))
            return;
        DeallocateSlow(p, label);
        return;
    }
    if (p != nullptr && TryDeallocateFast(p, label))
        return;
    DeallocateSlow(p, label);
}

void MemoryManager::DeallocateSlow(void* p, MemLabel label)
{
    if (p == nullptr)
        return;
    if (__builtin_expect(!m_IsInitialized, 0))
    {
        BaseAllocator* owner = FindOwningAllocator(p);
        if (owner != nullptr)
            owner->Deallocate(p);
        return;
    }

    if (IsRegularOrCustomLabel(label))
    {
        BaseAllocator* allocator = GetAllocator(label);
        if (allocator != nullptr && allocator->TryDeallocate(p))
            return;
        DeallocateUnlabelled(p);
        return;
    }

    if (label.identifier == kMemTempAlloc.identifier)
    {
        if (m_TLSAllocator != nullptr && m_TLSAllocator->TryDeallocate(p))
            return;
        label = kMemTempOverflow;
    }
    m_LabelTable[label.identifier].allocator->Deallocate(p);
}

void MemoryManager::DeallocateUnlabelled(void* p)
{
    if (p == nullptr)
        return;
    BaseAllocator* owner = FindOwningAllocator(p);
    if (owner != nullptr)
        owner->Deallocate(p);
    else if (m_IsInitialized)
        free(p);
}

// ---------------------------------------------------------------------------------------------
// Out-of-memory report

void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemLabel label, const char* file, int line)
{
    const int kStackBufferSize = 512;
    char stackBuffer[kStackBufferSize];
    char* buffer = nullptr;
    if (m_IsInitialized)
    {
        if (m_TLSAllocator != nullptr)
            buffer = static_cast<char*>(m_TLSAllocator->Allocate(kOutOfMemoryReportBufferSize, 16));
        if (buffer == nullptr)
            buffer = static_cast<char*>(Allocate(kOutOfMemoryReportBufferSize, 16, kMemTempOverflow,
                kAllocateOptionReturnNullIfOutOfMemory, "", kOutOfMemoryBufferLine));
    }
    else
    {
        buffer = static_cast<char*>(m_FallbackHeap->Allocate(kOutOfMemoryReportBufferSize, 16));
    }
    bool onHeap = buffer != nullptr;
    int bufferSize = onHeap ? kOutOfMemoryReportBufferSize : kStackBufferSize;
    if (!onHeap)
        buffer = stackBuffer;

    const char* labelName = IsCustomLabel(label) ? "Custom" : GetMemLabelName(label);
    int length = SnPrintf(buffer, bufferSize, kOutOfMemoryFormat, size, alignment, labelName, line, file != nullptr ? file : "");

    if (length < 0 || length >= bufferSize)
    {
        PrintMemoryConsole(kOutOfMemoryShortText);
        ReportMemoryEntry(kOutOfMemoryShortText, kOutOfMemoryShortLine, kLogModeOutOfMemoryError);
    }
    else if (!onHeap)
    {
        PrintMemoryConsole(buffer);
        ReportMemoryEntry(buffer, kOutOfMemoryLine, kLogModeOutOfMemoryError);
    }
    else
    {
        if (bufferSize - length - 1 > 16)
        {
            int room = bufferSize - length - 18;
            memcpy(buffer + length, kMemoryOverviewText, sizeof(kMemoryOverviewText));
            length += static_cast<int>(sizeof(kMemoryOverviewText) - 1);
            for (int i = 0; i < m_AllocatorCount; ++i)
            {
                BaseAllocator* allocator = m_Allocators[i];
                char lineText[256];
                int lineLength = SnPrintf(lineText, sizeof(lineText), kAllocatorLineFormat, allocator->GetName(),
                    allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
                if (lineLength < 0 || lineLength > 255)
                    continue;
                if (lineLength > room)
                    break;
                memcpy(buffer + length, lineText, static_cast<size_t>(lineLength) + 1);
                length += lineLength;
                room -= lineLength;
            }
        }
        PrintMemoryConsole(buffer);
        ReportMemoryEntry(buffer, kOutOfMemoryLine, kLogModeOutOfMemoryError);
    }

    if (onHeap)
        Deallocate(buffer, kMemTempAlloc);
}

// ---------------------------------------------------------------------------------------------
// Test instances

MemoryManager* MemoryManager::CreateForTests(bool systemAllocatorMode, bool setUp)
{
    char* arena = static_cast<char*>(SystemMemAlign(kStaticArenaSize));
    if (arena == nullptr)
        return nullptr;
    memset(arena, 0, kStaticArenaSize);
    MemoryManager* manager = new (arena) MemoryManager(arena, kStaticArenaSize, RoundUp16(sizeof(MemoryManager)));
    if (setUp)
        manager->SetUpForTests(systemAllocatorMode);
    return manager;
}

void MemoryManager::SetUpForTests(bool systemAllocatorMode)
{
    if (m_SetupDone)
        return;
    InitializeAllocators(systemAllocatorMode);
    m_SetupDone = true;
    m_IsInitialized = true;
}

void MemoryManager::DestroyForTests(MemoryManager* manager)
{
    if (manager == nullptr)
        return;
    manager->~MemoryManager();
    SystemFree(manager);
}

// ---------------------------------------------------------------------------------------------
// The labelled calls

namespace
{
// The full paths out of line, reached by a tail call, so that the fast paths need no frame; the
// job temporary labels ask their linear allocators from here without the rest of the full path.
__attribute__((noinline)) void* AllocateThroughFullPath(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    MemoryManager& manager = GetMemoryManager();
    void* p;
    if (manager.TryAllocateLinear(size, alignment, label, options, file, line, p))
        return p;
    return manager.AllocateSlow(size, alignment, label, options, file, line);
}

__attribute__((noinline)) void DeallocateThroughFullPath(void* p, MemLabel label)
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.TryDeallocateLinear(p, label))
        manager.DeallocateSlow(p, label);
}
}

namespace
{
// The manager's fast path, then the full one.
__attribute__((always_inline)) inline void* AllocateFastOrFull(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    MemoryManager* manager = s_MemoryManager;
    if (__builtin_expect(manager != nullptr, 1))
    {
        if (void* p = manager->AllocateFast(size, alignment, label))
            return p;
    }
    return AllocateThroughFullPath(size, alignment, label, options, file, line);
}

// Whether the front may serve the request: no request it serves can fail or overflow, and
// injected failures close it.
__attribute__((always_inline)) inline bool FrontServes(size_t alignment, MemLabel label)
{
    return __builtin_expect(static_cast<uint32_t>(label.identifier) < static_cast<uint32_t>(kMemLabelCount) && alignment <= 16, 1)
        && s_FrontLabels[label.identifier] && s_FailureInjections.load(std::memory_order_relaxed) == 0;
}

// The rest of the labelled allocation once the front had no block, out of line so that the
// front's hits need no frame: the buckets asked as the thread-split allocators ask them (a class
// the small one has used up taken from the medium one's cache first), then the full path.
__attribute__((noinline)) void* AllocateBehindFront(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    if (FrontServes(alignment, label) && BucketAllocator::FrontClassOf(size) >= 0)
    {
        BucketAllocator* small = s_MemoryManager->GetBucketAllocator();
        BucketAllocator* medium = s_MemoryManager->GetMediumBucketAllocator();
        void* p = nullptr;
        if (size <= small->GetMaxBucketSize())
        {
            if (small->IsClassUsedUp(size))
                p = medium->TryAllocateFromThreadCache(size);
            if (p == nullptr)
                p = small->Allocate(size, 16);
        }
        if (p == nullptr)
            p = medium->Allocate(size, 16);
        if (p != nullptr)
            return p;
    }
    return AllocateFastOrFull(size, alignment, label, options, file, line);
}
}

void* KavriMallocOutOfLine(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    if (HasRedzone(label))
        return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
    if (FrontServes(alignment, label))
    {
        if (void* p = BucketAllocator::TryAllocateFromFront(size))
            return p;
        // What the path behind the front would take first, without its frame and lookups: a
        // small class outgrown (a load of many small objects) is served from the medium bucket.
        if (void* p = BucketAllocator::TryAllocateFromFrontPastUsedUp(size))
            return p;
    }
    return AllocateBehindFront(size, alignment, label, options, file, line);
}

// The engine's objects are made through this call: the same fast path as KavriMalloc, without the
// frame the manager's own Allocate sets up around it.
void* KavriMallocAligned(size_t size, MemLabel label, size_t alignment, const char* file, int line)
{
    return KavriMallocOutOfLine(size, alignment, label, kAllocateOptionNone, file, line);
}

void* KavriMallocAlignedCopy(size_t size, MemLabel label, size_t alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

void* KavriCalloc(size_t count, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    MemoryManager& manager = GetMemoryManager();
    if (count != 0 && size > static_cast<size_t>(0xFFFFFFFFu) / count)
    {
        EngineString message = Format("Overflow in memory allocator.");
        if (MayFail(options))
            ReportMemoryEntry(message.c_str(), kAllocateOverflowMayFailLine, kLogModeWarning);
        else
            ReportMemoryEntry(message.c_str(), kAllocateOverflowLine, kLogModeManagerError);
        return nullptr;
    }
    size_t bytes = count * size;
    void* p = manager.Allocate(bytes, alignment, label, options, file, line);
    if (p != nullptr)
        memset(p, 0, bytes);
    return p;
}

void* KavriRealloc(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}

namespace
{
__attribute__((noinline)) void FreeBehindFront(void* ptr, MemLabel label)
{
    MemoryManager* manager = s_MemoryManager;
    if (__builtin_expect(manager != nullptr, 1) && ptr != nullptr && manager->TryDeallocateFast(ptr, label))
        return;
    DeallocateThroughFullPath(ptr, label);
}
}

void KavriFreeOutOfLine(void* ptr, MemLabel label)
{
    if (HasRedzone(label))
    {
        GetMemoryManager().Deallocate(ptr, label);
        return;
    }
    if (static_cast<uint32_t>(label.identifier) < static_cast<uint32_t>(kMemLabelCount) && s_FrontLabels[label.identifier])
    {
        if (BucketAllocator::TryDeallocateToFront(ptr))
            return;
    }
    FreeBehindFront(ptr, label);
}

void ReportOutOfMemory(size_t size, size_t alignment, MemLabel label, const char* file, int line)
{
    GetMemoryManager().ReportOutOfMemory(size, alignment, label, file, line);
}
