// Tests of the memory manager and the labelled calls: the allocator set of both modes, label
// routing and effective labels, the fallback heap, owner searches, temp memory per thread,
// custom labels, statistics, the overflow guard and the out-of-memory report.
#include "Runtime/Memory/MemoryManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/AllocationRedzone.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/MallocAllocator.h"
#include "Runtime/Memory/MemoryReportCapture.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadStackAllocator.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Compared whole with the captured message, so an overflow report must hold exactly this sentence
// and nothing after it.
const char kOverflowText[] = "Overflow in memory allocator.";
// Used in two ways: as a prefix, through rfind(text, 0) == 0, where a full out-of-memory report
// follows, and as the entire message where the report did not fit its buffer.
const char kOutOfMemoryStart[] = "Could not allocate memory: System out of memory!\n";

// Owns a manager made for the test; destroyed with the test.
struct TestManager
{
    // With setUp false the manager stays uninitialised, so a test can first allocate from the
    // fallback heap and then call SetUpForTests or ThreadInitialize itself. A manager made here
    // has no TLS allocator, which is why its allocator counts are one below those of the global
    // set: 7 against 8 in normal mode, 6 against 7 in system allocator mode.
    explicit TestManager(bool systemAllocatorMode, bool setUp = true)
        : manager(MemoryManager::CreateForTests(systemAllocatorMode, setUp))
    {
    }
    ~TestManager() { MemoryManager::DestroyForTests(manager); }
    MemoryManager* operator->() { return manager; }
    MemoryManager& operator*() { return *manager; }
    MemoryManager* manager;
};

// A bucket allocator without large blocks never has memory: every request under a label it
// serves fails. (Tests are built with compiler RTTI and the engine without, so a test cannot
// derive an allocator of its own.)
#define FAILING_ALLOCATOR(name) BucketAllocator name("ALLOC_FAILING", 16, 8, 65536, 0)

// The alignment must be a power of two, since alignment - 1 serves as a mask of the low address
// bits. For 64 the mask is 63, and an address ending in 0x40 leaves 0 while one ending in 0x50
// leaves 16.
bool IsAligned(const void* p, size_t alignment)
{
    return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
}

// A label without an allocator gives "(none)", so a wrong route shows up as a readable string
// mismatch instead of a call through a null pointer.
const char* AllocatorNameOf(MemoryManager& manager, MemLabel label)
{
    BaseAllocator* allocator = manager.GetAllocator(label);
    return allocator != nullptr ? allocator->GetName() : "(none)";
}

// Made by a static constructor, before the test main sets the manager up.
struct StaticAllocation
{
    // Members are initialised in the order of their declaration, so the flag is read after the
    // allocation. A false flag therefore shows two things: the manager was not set up before the
    // call, and the call did not set it up either. Swapping the two members would lose the second.
    StaticAllocation() : block(KavriMalloc(300, 16, kMemTexture, kAllocateOptionNone, "", 0)), initializedWhenMade(GetMemoryManager().IsInitialized()) {}
    void* block;
    bool initializedWhenMade;
};
// The block is used up by StaticAllocationCameFromTheFallbackHeapAndIsFreedUnderAnyLabel, which
// frees it and clears the pointer. No other test may free it or rely on it.
StaticAllocation s_StaticAllocation;
}

// ---------------------------------------------------------------------------------------------
// The allocator set

TEST(MemoryManager, GlobalSetRegistersSevenAllocatorsAndTheTempThreadAllocatorLast)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsInitialized());
    // The order is the registration order, and other tests depend on it: index 0 is the default
    // allocator, 1 and 2 are the two job allocators, and 3 to 6 are split allocators. The bucket
    // allocator and the fallback heap are reached through getters of their own and take no place
    // in this list.
    const char* const expected[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "ALLOC_GFX",
        "ALLOC_CACHEOBJECTS", "ALLOC_TYPETREE", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    ASSERT_EQ(8, manager.GetAllocatorCount());
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(expected[i], manager.GetAllocatorName(i)) << i;
    // Index 8 equals the count, so it lies one past the last registered allocator. Such an index
    // is named "Custom". GetAllocatorIndex returns the same value for an allocator it does not
    // find.
    EXPECT_STREQ("Custom", manager.GetAllocatorName(8));
    EXPECT_EQ(static_cast<BaseAllocator*>(manager.GetTLSAllocator()), manager.GetAllocatorAt(7));
    ASSERT_NE(nullptr, manager.GetBucketAllocator());
    EXPECT_STREQ("ALLOC_BUCKET", static_cast<BaseAllocator*>(manager.GetBucketAllocator())->GetName());
    EXPECT_STREQ("ALLOC_FALLBACK", manager.GetFallbackHeap()->GetName());
    EXPECT_LE(manager.GetArenaUsed(), manager.GetArenaSize());
}

// Runs in a child process: the main thread's full set-up, as the player's start does it, under
// the command line given. Returns 0 when everything holds, else the number of the first fault.
static int CheckFullSetUpInChild(bool systemAllocatorSwitch)
{
    static const char* const kNormalArguments[] = {"player", "-batchmode"};
    static const char* const kSystemArguments[] = {"player", "-batchmode", "-systemallocator"};
    // This has to precede ThreadInitialize. The manager below is created with system allocator
    // mode off in both runs, so the command line alone decides between 7 and 8 allocators. The
    // argument count must match the array chosen: 3 with the switch, 2 without.
    SetupCommandLine(systemAllocatorSwitch ? 3 : 2, systemAllocatorSwitch ? kSystemArguments : kNormalArguments);

    // The child's own manager takes over the thread-local temp stack key of this thread.
    MemoryManager* manager = MemoryManager::CreateForTests(false, false);
    if (manager->IsInitialized())
        return 1;
    // The first call does the whole set-up as well as giving this thread its temp stack, so the
    // manager goes from uninitialised, checked just above, to initialised and set up.
    manager->ThreadInitialize(MemoryManager::kMainThreadTempAllocatorSize);
    if (!manager->IsInitialized() || !manager->IsSetupDone())
        return 2;
    const int expectedCount = systemAllocatorSwitch ? 7 : 8;
    if (manager->GetAllocatorCount() != expectedCount)
        return 3;
    if (strcmp("ALLOC_TEMP_THREAD", manager->GetAllocatorName(expectedCount - 1)) != 0)
        return 4;
    // Both sides are booleans, so the test fails when the bucket allocator is missing in normal
    // mode and also when it is present in system allocator mode.
    if ((manager->GetBucketAllocator() == nullptr) != systemAllocatorSwitch)
        return 5;
    if (manager->GetThreadTempAllocatorSize() != MemoryManager::kMainThreadTempAllocatorSize)
        return 6;
    // The current stack may be null if set-up went wrong. The condition two lines below tests that
    // first, and the short circuit keeps GetTop from being called on a null pointer.
    ThreadStackAllocator* stack = manager->GetTLSAllocator()->GetCurrentAllocator();
    void* temp = manager->Allocate(100, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
    // The main thread's stack overflows to the job allocator. Threads other than the main one get
    // kMemTempOverflow instead, as EngineThreadGetsATempStackThatOverflowsToTempOverflow checks.
    if (stack == nullptr || stack->GetTop() != temp || stack->GetOverflowLabel() != kMemTempJobAlloc)
        return 7;
    manager->Deallocate(temp, kMemTempAlloc);
    if (!stack->IsEmpty())
        return 8;
    if (strcmp("ALLOC_DEFAULT", manager->GetAllocator(kMemDefault)->GetName()) != 0)
        return 9;
    // Base objects have an allocator of their own in system allocator mode alone; in normal mode
    // they share the default allocator.
    const char* expectedBaseObject = systemAllocatorSwitch ? "ALLOC_GAMEOBJECT" : "ALLOC_DEFAULT";
    if (strcmp(expectedBaseObject, manager->GetAllocator(kMemBaseObject)->GetName()) != 0)
        return 10;
    // This holds in both modes, because the temp stack exists in both and its overflow label is
    // what is reported. A manager without a TLS allocator hands kMemTempAlloc back unchanged.
    if (manager->GetEffectiveLabel(kMemTempAlloc) != kMemTempJobAlloc)
        return 11;
    // In normal mode the default allocator is split into two heaps and kMemThread names the one
    // for other threads. In system allocator mode there is no split, so the label stays as it is.
    MemLabel expectedDefaultEffective = systemAllocatorSwitch ? kMemDefault : kMemThread;
    if (manager->GetEffectiveLabel(kMemDefault) != expectedDefaultEffective)
        return 12;
    // A second set-up call changes nothing.
    manager->ThreadInitialize(MemoryManager::kMainThreadTempAllocatorSize);
    // Comparing the stack pointer as well as the count shows that the repeated call neither
    // registers anything again nor replaces the temp stack this thread already uses.
    if (manager->GetAllocatorCount() != expectedCount || manager->GetTLSAllocator()->GetCurrentAllocator() != stack)
        return 13;
    // The manager is left undestroyed on purpose of the set-up: the caller passes the result
    // straight to _exit, which ends the child process.
    return 0;
}

TEST(MemoryManagerDeathTest, FullSetUpWithoutTheSwitchRegistersEightAllocators)
{
    // The set-up takes over the thread-local temp stack key, so it runs in a child and the main
    // thread of the test process keeps its own stack. _exit ends the child without running static
    // destructors or exit handlers, and the exit code carries the number of the failed check, such
    // as 3 for a wrong allocator count.
    EXPECT_EXIT(_exit(CheckFullSetUpInChild(false)), testing::ExitedWithCode(0), "");
}

TEST(MemoryManagerDeathTest, FullSetUpWithSystemAllocatorSwitchRegistersSevenAllocators)
{
    EXPECT_EXIT(_exit(CheckFullSetUpInChild(true)), testing::ExitedWithCode(0), "");
}

TEST(MemoryManager, NormalModeHeapsOfTheSplitAllocatorsAreRecorded)
{
    TestManager manager(false);
    struct Case
    {
        int index;
        const char* mainHeap;
        const char* otherHeap;
    };
    // The first number is the registration index, so this table must move together with the
    // expected order of the allocator set. Indices 1 and 2 are left out because the job allocators
    // are not split.
    const Case cases[] = {{0, "ALLOC_DEFAULT_MAIN", "ALLOC_DEFAULT_THREAD"}, {3, "ALLOC_GFX_MAIN", "ALLOC_GFX_THREAD"},
        {4, "ALLOC_CACHEOBJECTS_MAIN", "ALLOC_CACHEOBJECTS_THREAD"}, {5, "ALLOC_TYPETREE_MAIN", "ALLOC_TYPETREE_THREAD"},
        {6, "ALLOC_PROFILER_MAIN", "ALLOC_PROFILER_THREAD"}};
    ASSERT_EQ(7, manager->GetAllocatorCount());
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, manager->GetMainThreadHeapAt(c.index));
        EXPECT_STREQ(c.mainHeap, manager->GetMainThreadHeapAt(c.index)->GetName());
        EXPECT_STREQ(c.otherHeap, manager->GetOtherThreadsHeapAt(c.index)->GetName());
    }
    // ALLOC_TEMP_JOB and ALLOC_TEMP_BACKGROUND_JOB have no heap pair, and both lookups answer null
    // for an allocator without one. Callers must therefore check the result before using it.
    EXPECT_EQ(nullptr, manager->GetMainThreadHeapAt(1));
    EXPECT_EQ(nullptr, manager->GetOtherThreadsHeapAt(2));
}

TEST(MemoryManager, SystemAllocatorModeHasNoBucketAndMallocAllocators)
{
    TestManager manager(true);
    // Compared with normal mode, ALLOC_GAMEOBJECT is added while ALLOC_CACHEOBJECTS and
    // ALLOC_TYPETREE are gone. From index 3 on, the same index thus means a different allocator in
    // the two modes, so code should look indices up and not fix them.
    const char* const expected[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER"};
    // The global set adds "ALLOC_TEMP_THREAD" to these: 7 in all.
    ASSERT_EQ(6, manager->GetAllocatorCount());
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(expected[i], manager->GetAllocatorName(i)) << i;
        EXPECT_EQ(nullptr, manager->GetMainThreadHeapAt(i));
    }
    EXPECT_EQ(nullptr, manager->GetBucketAllocator());
}

TEST(MemoryManager, LabelsRouteToTheirAllocatorsInNormalMode)
{
    struct Case
    {
        MemLabel label;
        const char* allocator;
    };
    // Two labels lead to a single heap instead of a registered allocator: kMemThread to
    // ALLOC_DEFAULT_THREAD and kMemGfxThread to ALLOC_GFX_THREAD. kMemBootstrap goes to the
    // fallback heap even after set-up.
    const Case cases[] = {{kMemDefault, "ALLOC_DEFAULT"}, {kMemString, "ALLOC_DEFAULT"}, {kMemNewDelete, "ALLOC_DEFAULT"},
        {kMemTempOverflow, "ALLOC_DEFAULT"}, {kMemBaseObject, "ALLOC_DEFAULT"}, {kMemThread, "ALLOC_DEFAULT_THREAD"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB"}, {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB"},
        {kMemDynamicGeometry, "ALLOC_GFX"}, {kMemVertexData, "ALLOC_GFX"}, {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"}, {kMemBatchedGeometry, "ALLOC_GFX"}, {kMemTexture, "ALLOC_GFX"},
        {kMemGfxThread, "ALLOC_GFX_THREAD"}, {kMemTextureCache, "ALLOC_CACHEOBJECTS"}, {kMemSerialization, "ALLOC_CACHEOBJECTS"},
        {kMemFile, "ALLOC_CACHEOBJECTS"}, {kMemTypeTree, "ALLOC_TYPETREE"}, {kMemProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfiler, "ALLOC_PROFILER"}, {kMemMemoryProfilerString, "ALLOC_PROFILER"}, {kMemBootstrap, "ALLOC_FALLBACK"}};
    TestManager manager(false);
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.allocator, AllocatorNameOf(*manager, c.label)) << GetMemLabelName(c.label);
        // Large enough to pass the bucket allocator by.
        void* p = manager->Allocate(4000, 16, c.label, kAllocateOptionNone, "", 0);
        ASSERT_NE(nullptr, p) << GetMemLabelName(c.label);
        // The question goes to the allocator the label routes to, not to one of its heaps, so the
        // check holds for split allocators, single heaps and the fallback heap alike.
        EXPECT_TRUE(manager->GetAllocator(c.label)->Contains(p)) << GetMemLabelName(c.label);
        manager->Deallocate(p, c.label);
    }
}

TEST(MemoryManager, LabelsRouteToTheirAllocatorsInSystemAllocatorMode)
{
    struct Case
    {
        MemLabel label;
        const char* allocator;
    };
    // Labels whose allocator does not exist in this mode, such as kMemTypeTree and kMemFile, fall
    // back to the default allocator, and so do the two labels that name other-thread heaps in
    // normal mode.
    const Case cases[] = {{kMemDefault, "ALLOC_DEFAULT"}, {kMemThread, "ALLOC_DEFAULT"}, {kMemGfxThread, "ALLOC_DEFAULT"},
        {kMemTypeTree, "ALLOC_DEFAULT"}, {kMemFile, "ALLOC_DEFAULT"}, {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT"}, {kMemTexture, "ALLOC_GFX"}, {kMemVertexData, "ALLOC_GFX"},
        {kMemProfiler, "ALLOC_PROFILER"}, {kMemMemoryProfilerString, "ALLOC_PROFILER"}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB"}, {kMemBootstrap, "ALLOC_FALLBACK"}};
    TestManager manager(true);
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.allocator, AllocatorNameOf(*manager, c.label)) << GetMemLabelName(c.label);
        // A size of 64 is enough here. This mode has no bucket allocator, so a small block comes
        // from the label's own allocator and does not have to be made large to avoid a shared one.
        void* p = manager->Allocate(64, 16, c.label, kAllocateOptionNone, "", 0);
        ASSERT_NE(nullptr, p) << GetMemLabelName(c.label);
        EXPECT_TRUE(manager->GetAllocator(c.label)->Contains(p)) << GetMemLabelName(c.label);
        manager->Deallocate(p, c.label);
    }
}

TEST(MemoryManager, SmallBlocksOfSplitLabelsComeFromTheSharedBucketAllocator)
{
    TestManager manager(false);
    BaseAllocator* bucket = manager->GetBucketAllocator();
    // The three labels belong to three different split allocators, yet their small blocks share
    // one bucket allocator. Whether it serves a request depends on size and alignment: 100 bytes
    // at 16 come from it, the same 100 bytes at 32 do not.
    const MemLabel labels[] = {kMemDefault, kMemTexture, kMemTypeTree};
    for (MemLabel label : labels)
    {
        void* p = manager->Allocate(100, 16, label, kAllocateOptionNone, "", 0);
        EXPECT_TRUE(bucket->Contains(p)) << GetMemLabelName(label);
        void* aligned = manager->Allocate(100, 32, label, kAllocateOptionNone, "", 0);
        EXPECT_FALSE(bucket->Contains(aligned)) << GetMemLabelName(label);
        manager->Deallocate(p, label);
        manager->Deallocate(aligned, label);
    }
}

TEST(MemoryManager, MediumBlocksOfSplitLabelsComeFromTheMediumBucketAllocator)
{
    TestManager manager(false);
    BaseAllocator* small = manager->GetBucketAllocator();
    BaseAllocator* medium = manager->GetMediumBucketAllocator();
    ASSERT_NE(nullptr, medium);
    BaseAllocator* defaultAllocator = manager->GetAllocator(kMemDefault);
    BaseAllocator* mainHeap = manager->GetMainThreadHeapAt(manager->GetAllocatorIndex(defaultAllocator));
    // The requests below are made under kMemTexture, which belongs to another allocator. The
    // default allocator's main heap must hold the same amount afterwards, and a difference would
    // mean that some block was served or charged there.
    const size_t mainHeapBefore = mainHeap->GetAllocatedMemorySize();
    const struct
    {
        size_t size;
        size_t alignment;
        // The table walks the edges of the medium range. 129 bytes are already past the small
        // allocator, 1025 are past the medium one, and 500 bytes, well inside by size, are turned
        // away once the alignment is 32.
        bool fromMedium;
    } cases[] = {{129, 16, true}, {500, 16, true}, {LargestRequestFilling(1024), 16, true}, {1025, 16, false}, {500, 32, false}};
    for (const auto& c : cases)
    {
        void* p = manager->Allocate(c.size, c.alignment, kMemTexture, kAllocateOptionNone, "", 0);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.fromMedium, medium->Contains(p)) << c.size << " " << c.alignment;
        EXPECT_FALSE(small->Contains(p));
        // The label's allocator must recognise the block whether it came from the shared medium
        // allocator or from its own heap, since freeing and size queries under the label go
        // through it.
        EXPECT_TRUE(manager->GetAllocator(kMemTexture)->Contains(p));
        // At least, not equal: a block may be larger than the request that it serves.
        EXPECT_GE(manager->GetAllocator(kMemTexture)->GetPtrSize(p), c.size);
        manager->Deallocate(p, kMemTexture);
    }
    EXPECT_EQ(0u, medium->GetAllocatedMemorySize());
    EXPECT_EQ(mainHeapBefore, mainHeap->GetAllocatedMemorySize());
}

TEST(MemoryManager, ReallocateMovesBetweenBucketsAndHeapKeepingTheData)
{
    TestManager manager(false);
    BaseAllocator* small = manager->GetBucketAllocator();
    BaseAllocator* medium = manager->GetMediumBucketAllocator();
    unsigned char* p = static_cast<unsigned char*>(manager->Allocate(100, 16, kMemDefault, kAllocateOptionNone, "", 0));
    ASSERT_TRUE(small->Contains(p));
    // The pattern fills the 100 bytes that exist at every later step, as the smallest size below
    // is 300. Values wrap at 256, so the last byte holds 99 * 3 = 297, stored as 41.
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<unsigned char>(i * 3);
    const struct
    {
        // A null owner stands for neither bucket allocator. The walk goes from the small allocator
        // to the medium one at 700, stays there at 900 and leaves for the heap at 5000. The last
        // step shrinks to 300, a size the medium allocator would serve if newly requested, but the
        // block stays out of the buckets.
        size_t size;
        BaseAllocator* owner;
    } steps[] = {{700, medium}, {900, medium}, {5000, nullptr}, {300, nullptr}};
    for (const auto& step : steps)
    {
        p = static_cast<unsigned char*>(manager->Reallocate(p, step.size, 16, kMemDefault, kAllocateOptionNone, "", 0));
        ASSERT_NE(nullptr, p) << step.size;
        if (step.owner != nullptr)
            EXPECT_TRUE(step.owner->Contains(p)) << step.size;
        else
            EXPECT_FALSE(medium->Contains(p) || small->Contains(p)) << step.size;
        // The assertion stops the test at the first lost byte. Each step may have moved the block,
        // so the content is checked after each one and not just at the end.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(static_cast<unsigned char>(i * 3), p[i]) << step.size;
    }
    // A medium block freed under a foreign label and without one still reaches its owner.
    void* q = manager->Allocate(600, 16, kMemTypeTree, kAllocateOptionNone, "", 0);
    ASSERT_TRUE(medium->Contains(q));
    EXPECT_NE(nullptr, manager->FindOwningAllocator(q));
    manager->Deallocate(q, kMemDefault);
    void* r = manager->Allocate(600, 16, kMemProfiler, kAllocateOptionNone, "", 0);
    manager->DeallocateUnlabelled(r);
    manager->Deallocate(p, kMemDefault);
    // Both totals return to zero only if each move freed the old block in the allocator it left,
    // and if the two frees without the right label reached the medium allocator.
    EXPECT_EQ(0u, medium->GetAllocatedMemorySize());
    EXPECT_EQ(0u, small->GetAllocatedMemorySize());
}

TEST(MemoryManager, EffectiveLabelsPointAtTheOtherThreadHeaps)
{
    struct Case
    {
        MemLabel label;
        MemLabel effective;
    };
    // Only the default and graphics labels change, since kMemThread and kMemGfxThread name their
    // other-thread heaps. kMemTypeTree, kMemFile and kMemProfiler stay the same although their
    // allocators are split too. An identifier from the custom range, here 150, passes through even
    // with no allocator behind it.
    const Case normal[] = {{kMemDefault, kMemThread}, {kMemString, kMemThread}, {kMemTexture, kMemGfxThread},
        {kMemVertexData, kMemGfxThread}, {kMemTypeTree, kMemTypeTree}, {kMemThread, kMemThread}, {kMemGfxThread, kMemGfxThread},
        {kMemTempJobAlloc, kMemTempJobAlloc}, {kMemFile, kMemFile}, {kMemProfiler, kMemProfiler}, {MemLabel{150}, MemLabel{150}}};
    // The global manager is used because the kMemTempAlloc check needs a thread with a temp stack.
    // A manager made by TestManager has none, and the second half of the test shows the label
    // unchanged there.
    MemoryManager& global = GetMemoryManager();
    for (const Case& c : normal)
        EXPECT_EQ(c.effective.identifier, global.GetEffectiveLabel(c.label).identifier) << c.label.identifier;
    EXPECT_EQ(kMemTempJobAlloc.identifier, global.GetEffectiveLabel(kMemTempAlloc).identifier);

    TestManager system(true);
    const MemLabel unchanged[] = {kMemDefault, kMemTexture, kMemTempAlloc, kMemTypeTree};
    for (MemLabel label : unchanged)
        EXPECT_EQ(label.identifier, system->GetEffectiveLabel(label).identifier) << label.identifier;
}

// ---------------------------------------------------------------------------------------------
// Before set-up

TEST(MemoryManager, StaticAllocationCameFromTheFallbackHeapAndIsFreedUnderAnyLabel)
{
    MemoryManager& manager = GetMemoryManager();
    EXPECT_FALSE(s_StaticAllocation.initializedWhenMade);
    ASSERT_NE(nullptr, s_StaticAllocation.block);
    BaseAllocator* fallback = manager.GetFallbackHeap();
    EXPECT_EQ(fallback, manager.FindOwningAllocator(s_StaticAllocation.block));
    size_t before = fallback->GetAllocatedMemorySize();
    // The block was requested under kMemTexture, served by the fallback heap and is now freed
    // under kMemDefault. The label given is just the first guess at the owner; the search corrects
    // it.
    KavriFree(s_StaticAllocation.block, kMemDefault);
    // The heap may count more than the 300 bytes requested, so the drop is compared with a lower
    // bound.
    EXPECT_GE(before - fallback->GetAllocatedMemorySize(), 300u);
    s_StaticAllocation.block = nullptr;
}

TEST(MemoryManager, EveryLabelIsServedByTheFallbackHeapBeforeSetUp)
{
    TestManager manager(false, false);
    BaseAllocator* fallback = manager->GetFallbackHeap();
    // The list covers temp and job labels, which normally have special paths, and the identifier
    // 200, for which no custom allocator was added. Without set-up none of them has an allocator,
    // and the fallback heap takes them all.
    const MemLabel labels[] = {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemTexture, MemLabel{200}};
    std::vector<void*> blocks;
    for (MemLabel label : labels)
    {
        void* p = manager->Allocate(500, 16, label, kAllocateOptionNone, "", 0);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(fallback->Contains(p)) << label.identifier;
        blocks.push_back(p);
    }
    void* grown = manager->Reallocate(blocks[0], 5000, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, grown);
    EXPECT_TRUE(fallback->Contains(grown));
    // Reallocation may have moved the block, so the old pointer must be replaced before the loop
    // below frees the list. Otherwise the old address would be freed and the new block lost.
    blocks[0] = grown;

    // Freed after set-up, under other labels: the owner search finds the fallback heap.
    manager->SetUpForTests(false);
    EXPECT_TRUE(manager->IsInitialized());
    for (void* p : blocks)
    {
        EXPECT_EQ(fallback, manager->FindOwningAllocator(p));
        manager->Deallocate(p, kMemDefault);
    }
    // Zero shows that all five blocks, including the one that had grown, went back to the heap
    // they came from, although the default allocator was already available for their label.
    EXPECT_EQ(0u, fallback->GetAllocatedMemorySize());
}

// ---------------------------------------------------------------------------------------------
// Owner searches and moves

TEST(MemoryManager, FreeingUnderAForeignLabelFindsTheOwner)
{
    const bool modes[] = {false, true};
    for (bool systemMode : modes)
    {
        TestManager manager(systemMode);
        BaseAllocator* gfx = manager->GetAllocator(kMemTexture);
        size_t before = gfx->GetAllocatedMemorySize();
        // 4000 bytes are too many for the bucket allocators, so the block is counted by the
        // graphics allocator itself and its total can be compared before and after.
        void* p = manager->Allocate(4000, 16, kMemTexture, kAllocateOptionNone, "", 0);
        ASSERT_NE(nullptr, p);
        EXPECT_GT(gfx->GetAllocatedMemorySize(), before);
        EXPECT_EQ(gfx, manager->FindOwningAllocator(p));
        manager->Deallocate(p, kMemDefault);
        EXPECT_EQ(before, gfx->GetAllocatedMemorySize()) << systemMode;
        // Once freed, the address belongs to nobody. The pointer serves here as a plain address
        // and is not read through.
        EXPECT_EQ(nullptr, manager->FindOwningAllocator(p)) << systemMode;
    }
}

TEST(MemoryManager, FreeingUnderAForeignLabelOnAnotherThreadReachesTheOwner)
{
    TestManager manager(false);
    // The heap getters take a registration index, not a label, so each label is first resolved to
    // its allocator and that to its index.
    int gfxIndex = manager->GetAllocatorIndex(manager->GetAllocator(kMemTexture));
    int defaultIndex = manager->GetAllocatorIndex(manager->GetAllocator(kMemDefault));
    BaseAllocator* gfxMainHeap = manager->GetMainThreadHeapAt(gfxIndex);
    BaseAllocator* defaultMainHeap = manager->GetMainThreadHeapAt(defaultIndex);
    size_t gfxBefore = gfxMainHeap->GetAllocatedMemorySize();
    size_t defaultBefore = defaultMainHeap->GetAllocatedMemorySize();
    void* p = manager->Allocate(4000, 16, kMemTexture, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, p);
    // The free comes from a foreign thread under a foreign label, so two things must work
    // together: the search has to find the graphics allocator, and that allocator must queue the
    // block, as it lies in a heap this thread may not touch.
    std::thread worker([&]() { manager->Deallocate(p, kMemDefault); });
    worker.join();
    // The main-thread heap of the owner is only touched by the main thread, at its next maintenance.
    EXPECT_GT(gfxMainHeap->GetAllocatedMemorySize(), gfxBefore);
    // This must run on the main thread, here the test's own thread, because it empties the queue
    // into the main-thread heaps.
    manager->FrameMaintenance(false);
    EXPECT_EQ(gfxBefore, gfxMainHeap->GetAllocatedMemorySize());
    // The default allocator was named in the free but never owned the block. An unchanged total
    // shows that the block was not queued or counted there by mistake.
    EXPECT_EQ(defaultBefore, defaultMainHeap->GetAllocatedMemorySize());
}

TEST(MemoryManager, UnlabelledFreeFindsTheOwner)
{
    TestManager manager(false);
    BaseAllocator* typeTree = manager->GetAllocator(kMemTypeTree);
    void* p = manager->Allocate(5000, 16, kMemTypeTree, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, p);
    manager->DeallocateUnlabelled(p);
    EXPECT_EQ(0u, typeTree->GetAllocatedMemorySize());
    // Freeing null without a label is accepted, so callers need no check of their own.
    manager->DeallocateUnlabelled(nullptr);
}

TEST(MemoryManager, ReallocateMovesBlockOwnedByAnotherAllocator)
{
    const bool modes[] = {false, true};
    for (bool systemMode : modes)
    {
        TestManager manager(systemMode);
        BaseAllocator* defaultAllocator = manager->GetAllocator(kMemDefault);
        BaseAllocator* gfx = manager->GetAllocator(kMemTexture);
        size_t defaultBefore = defaultAllocator->GetAllocatedMemorySize();
        unsigned char* p = static_cast<unsigned char*>(manager->Allocate(3000, 16, kMemDefault, kAllocateOptionNone, "", 0));
        ASSERT_NE(nullptr, p);
        for (int i = 0; i < 3000; ++i)
            p[i] = static_cast<unsigned char>(i * 7);
        // The label names a different allocator from the one that owns the block. The block is
        // therefore allocated anew under kMemTexture, the old bytes are copied and the old block
        // is freed, which the default allocator's total confirms below.
        unsigned char* q = static_cast<unsigned char*>(manager->Reallocate(p, 9000, 16, kMemTexture, kAllocateOptionNone, "", 0));
        ASSERT_NE(nullptr, q);
        EXPECT_TRUE(gfx->Contains(q)) << systemMode;
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ(static_cast<unsigned char>(i * 7), q[i]) << systemMode;
        EXPECT_EQ(defaultBefore, defaultAllocator->GetAllocatedMemorySize()) << systemMode;

        // Shrinking into a smaller foreign block copies only the new size.
        unsigned char* r = static_cast<unsigned char*>(manager->Reallocate(q, 100, 16, kMemDefault, kAllocateOptionNone, "", 0));
        ASSERT_NE(nullptr, r);
        // The 100-byte result lies in the bucket allocator in normal mode and in the default
        // allocator in system allocator mode, where there is no bucket allocator to ask. The null
        // check has to come before the Contains call.
        EXPECT_TRUE(defaultAllocator->Contains(r) || (manager->GetBucketAllocator() != nullptr && static_cast<BaseAllocator*>(manager->GetBucketAllocator())->Contains(r)));
        // Byte 99 is the last one that still fits. It held 99 * 7 = 693, which is 181 after
        // wrapping at 256, and it has now survived two moves. Copying the old 9000 bytes would
        // have written far past this block.
        EXPECT_EQ(static_cast<unsigned char>(99 * 7), r[99]);
        manager->Deallocate(r, kMemDefault);
    }
}

TEST(MemoryManager, ReallocateWithinTheOwningAllocatorKeepsTheData)
{
    TestManager manager(false);
    char* p = static_cast<char*>(manager->Allocate(2000, 16, kMemDefault, kAllocateOptionNone, "", 0));
    ASSERT_NE(nullptr, p);
    memset(p, 0x42, 2000);
    char* q = static_cast<char*>(manager->Reallocate(p, 100000, 16, kMemDefault, kAllocateOptionNone, "", 0));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(0x42, q[0]);
    // Offset 1999 is the last byte of the old block, so a copy that stopped short would be seen
    // here. Bytes beyond it have no defined content after growing.
    EXPECT_EQ(0x42, q[1999]);
    EXPECT_TRUE(manager->GetAllocator(kMemDefault)->Contains(q));
    manager->Deallocate(q, kMemDefault);
}

TEST(MemoryManager, CLibraryBlocksAreReleasedByFreeWhenNoAllocatorOwnsThem)
{
    MemoryManager& manager = GetMemoryManager();
    void* p = malloc(100);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(nullptr, manager.FindOwningAllocator(p));
    // The owner search comes back empty, as checked above, and the block then goes to the C
    // library's free. Memory from libraries that use malloc can therefore be handed to KavriFree.
    KavriFree(p, kMemDefault);

    char* q = static_cast<char*>(malloc(64));
    ASSERT_NE(nullptr, q);
    memset(q, 0x17, 64);
    // A block that no allocator owns is moved into the label's allocator: the 64 old bytes are
    // carried over and the malloc block is given back. From then on it is an ordinary engine
    // block, freed under its label.
    char* moved = static_cast<char*>(KavriRealloc(q, 5000, 16, kMemDefault, kAllocateOptionNone, "", 0));
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(0x17, moved[0]);
    EXPECT_EQ(0x17, moved[63]);
    EXPECT_EQ(manager.GetAllocator(kMemDefault), manager.FindOwningAllocator(moved));
    KavriFree(moved, kMemDefault);
}

TEST(MemoryManager, NoAllocatorOwnsAStackAddress)
{
    // The search must answer null for an address in no heap at all, since that answer is what
    // sends a block to the C library.
    int onStack = 0;
    EXPECT_EQ(nullptr, GetMemoryManager().FindOwningAllocator(&onStack));
}

// ---------------------------------------------------------------------------------------------
// Temp memory

TEST(MemoryManager, MainThreadTempAllocStaysOnItsStackAndOverflowsToTheJobAllocator)
{
    MemoryManager& manager = GetMemoryManager();
    EXPECT_EQ(MemoryManager::kMainThreadTempAllocatorSize, manager.GetThreadTempAllocatorSize());
    ThreadStackAllocator* stack = manager.GetTLSAllocator()->GetCurrentAllocator();
    ASSERT_NE(nullptr, stack);
    EXPECT_EQ(kMemTempJobAlloc.identifier, stack->GetOverflowLabel().identifier);

    // 900 KiB fit on the main thread's stack, but a further 300 KiB do not. The sizes thus depend
    // on kMainThreadTempAllocatorSize: a larger stack would hold both blocks and the overflow
    // would not happen.
    void* small = KavriMalloc(900 * 1024, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ(small, stack->GetTop());
    void* overflowing = KavriMalloc(300 * 1024, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, overflowing);
    // The stack's top is unchanged, so the overflowing request took nothing from the stack, not
    // even partly.
    EXPECT_EQ(small, stack->GetTop());
    EXPECT_TRUE(manager.GetAllocator(kMemTempJobAlloc)->Contains(overflowing));

    // The overflowing block is freed under kMemTempAlloc, the label it was requested with. The
    // caller need not know that it came from the job allocator, because freeing finds that out.
    KavriFree(overflowing, kMemTempAlloc);
    KavriFree(small, kMemTempAlloc);
    EXPECT_TRUE(stack->IsEmpty());
}

TEST(MemoryManager, InjectedTempAllocFailureIsNotBypassedByTheStackTop)
{
    ThreadStackAllocator* stack = GetMemoryManager().GetTLSAllocator()->GetCurrentAllocator();
    ASSERT_NE(nullptr, stack);
    // A block already on the stack gives it a top to allocate above, which is the state in which a
    // shortcut past the injected failure could go unnoticed.
    void* held = KavriMalloc(64, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
    ASSERT_EQ(held, stack->GetTop());
    // The number is how many further requests under the label still succeed: with 1, the first
    // call below is granted and the second refused. A value of -1 ends the injection.
    MemoryManager::FailAllocationsForTests(kMemTempAlloc, 1);
    void* granted = KavriMalloc(64, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", 0);
    void* refused = KavriMalloc(64, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", 0);
    // The injection is ended before any result is checked. It is static state of the manager, and
    // leaving it on would make later temp requests in this process fail.
    MemoryManager::FailAllocationsForTests(kMemTempAlloc, -1);
    EXPECT_EQ(granted, stack->GetTop());
    EXPECT_EQ(nullptr, refused);
    // Temp blocks are freed in reverse order, so the stack is back to the held block before the
    // next request takes the top again.
    KavriFree(granted, kMemTempAlloc);
    // With the injection over, the stack serves again.
    void* again = KavriMalloc(64, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
    EXPECT_EQ(again, stack->GetTop());
    KavriFree(again, kMemTempAlloc);
    KavriFree(held, kMemTempAlloc);
    EXPECT_TRUE(stack->IsEmpty());
}

TEST(MemoryManager, TempAllocReallocateGrowsOnTheStack)
{
    ThreadStackAllocator* stack = GetMemoryManager().GetTLSAllocator()->GetCurrentAllocator();
    ASSERT_NE(nullptr, stack);
    char* p = static_cast<char*>(KavriMalloc(100, 16, kMemTempAlloc, kAllocateOptionNone, "", 0));
    ASSERT_NE(nullptr, p);
    memset(p, 0x61, 100);
    char* q = static_cast<char*>(KavriRealloc(p, 4000, 16, kMemTempAlloc, kAllocateOptionNone, "", 0));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(0x61, q[99]);
    // The block was the top one, so it can grow without leaving the stack, and afterwards it is
    // still the top. Byte 99, the last of the old block, keeps its value.
    EXPECT_EQ(static_cast<const void*>(q), stack->GetTop());
    KavriFree(q, kMemTempAlloc);
    EXPECT_TRUE(stack->IsEmpty());
}

TEST(MemoryManager, ThreadWithoutTempStackServesTempAllocAsTempOverflow)
{
    MemoryManager& manager = GetMemoryManager();
    bool served = false;
    bool ownedByOverflow = false;
    // Each result starts with the value that would fail its check, so a worker that never reaches
    // an assignment cannot make the test pass. The checks themselves run on the main thread after
    // the join.
    uint32_t tempSize = 1;
    bool setSize = true;
    std::thread worker([&]() {
        tempSize = manager.GetThreadTempAllocatorSize();
        // 2 MiB is a size that is otherwise accepted; it is refused here because the thread never
        // called ThreadInitialize and has no stack to resize. The call does not create one.
        setSize = manager.SetThreadTempAllocatorSize(2 * 1048576);
        void* p = KavriMalloc(256, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
        served = p != nullptr;
        ownedByOverflow = manager.GetAllocator(kMemTempOverflow)->Contains(p);
        // Growing must work for a temp block that never was on a stack, still under kMemTempAlloc.
        void* q = KavriRealloc(p, 20000, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
        KavriFree(q, kMemTempAlloc);
    });
    worker.join();
    EXPECT_EQ(0u, tempSize);
    EXPECT_FALSE(setSize);
    EXPECT_TRUE(served);
    EXPECT_TRUE(ownedByOverflow);
}

TEST(MemoryManager, EngineThreadGetsATempStackThatOverflowsToTempOverflow)
{
    MemoryManager& manager = GetMemoryManager();
    uint32_t sizeAfterInitialize = 0;
    uint32_t sizeAfterCleanup = 1;
    bool overflowLabelIsTempOverflow = false;
    bool smallOnStack = false;
    bool largeInOverflow = false;
    bool refusedBelowMinimum = true;
    bool acceptedMinimum = false;
    uint32_t sizeAfterSet = 0;
    std::thread worker([&]() {
        // ThreadInitialize takes 64 KiB, although the smallest size SetThreadTempAllocatorSize
        // accepts below is 1 MiB. The minimum applies to later changes, not to the first size.
        manager.ThreadInitialize(65536);
        sizeAfterInitialize = manager.GetThreadTempAllocatorSize();
        ThreadStackAllocator* stack = manager.GetTLSAllocator()->GetCurrentAllocator();
        overflowLabelIsTempOverflow = stack != nullptr && stack->GetOverflowLabel().identifier == kMemTempOverflow.identifier;
        void* small = KavriMalloc(1000, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
        smallOnStack = stack != nullptr && stack->GetTop() == small;
        // 100000 bytes exceed the whole 65536-byte stack, so this request overflows whatever else
        // is on it.
        void* large = KavriMalloc(100000, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
        largeInOverflow = manager.GetAllocator(kMemTempOverflow)->Contains(large);
        KavriFree(large, kMemTempAlloc);
        KavriFree(small, kMemTempAlloc);

        // The limit is exactly 1048576: one byte less is refused. Both blocks were freed before
        // this point, so the accepted size takes effect at once and can be read back in the next
        // step.
        refusedBelowMinimum = manager.SetThreadTempAllocatorSize(1048575);
        acceptedMinimum = manager.SetThreadTempAllocatorSize(1048576);
        sizeAfterSet = manager.GetThreadTempAllocatorSize();
        manager.ThreadCleanup();
        sizeAfterCleanup = manager.GetThreadTempAllocatorSize();
    });
    worker.join();
    EXPECT_EQ(65536u, sizeAfterInitialize);
    EXPECT_TRUE(overflowLabelIsTempOverflow);
    EXPECT_TRUE(smallOnStack);
    EXPECT_TRUE(largeInOverflow);
    EXPECT_FALSE(refusedBelowMinimum);
    EXPECT_TRUE(acceptedMinimum);
    EXPECT_EQ(1048576u, sizeAfterSet);
    EXPECT_EQ(0u, sizeAfterCleanup);
}

TEST(MemoryManager, TempAllocFreedOutOfOrderUnwindsTheStack)
{
    bool emptyAtStart = false;
    bool topAfterFreeingC = false;
    bool emptyAtEnd = false;
    size_t allocatedAtEnd = 1;
    std::thread worker([&]() {
        MemoryManager& manager = GetMemoryManager();
        manager.ThreadInitialize(65536);
        ThreadStackAllocator* stack = manager.GetTLSAllocator()->GetCurrentAllocator();
        emptyAtStart = stack->IsEmpty();
        void* a = KavriMalloc(40, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
        // A request for no bytes still gets a block with an address of its own, which takes its
        // place in the order between a and c.
        void* b = KavriMalloc(0, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
        void* c = KavriMalloc(300, 8, kMemTempAlloc, kAllocateOptionNone, "", 0);
        // a lies at the bottom, so freeing it cannot lower the top yet; it stays in place, marked
        // as freed. Freeing c then moves the top down to b. Freeing b uncovers a, which is already
        // free, and the stack unwinds past both and is empty.
        KavriFree(a, kMemTempAlloc);
        KavriFree(c, kMemTempAlloc);
        topAfterFreeingC = stack->GetTop() == b;
        KavriFree(b, kMemTempAlloc);
        emptyAtEnd = stack->IsEmpty();
        // The allocated size is checked besides IsEmpty, so that the accounting of the block freed
        // out of order is covered too.
        allocatedAtEnd = stack->GetAllocatedMemorySize();
        manager.ThreadCleanup();
    });
    worker.join();
    EXPECT_TRUE(emptyAtStart);
    EXPECT_TRUE(topAfterFreeingC);
    EXPECT_TRUE(emptyAtEnd);
    EXPECT_EQ(0u, allocatedAtEnd);
}

TEST(MemoryManager, TempAllocAfterThreadCleanupIsServedAsTempOverflow)
{
    bool onStackBefore = false;
    bool inOverflowAfter = false;
    std::thread worker([&]() {
        MemoryManager& manager = GetMemoryManager();
        manager.ThreadInitialize(65536);
        void* p = KavriMalloc(100, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
        onStackBefore = manager.GetTLSAllocator()->GetCurrentAllocator()->GetTop() == p;
        // The stack is emptied before ThreadCleanup destroys it, because a block left on it would
        // lose its memory.
        KavriFree(p, kMemTempAlloc);
        manager.ThreadCleanup();
        // The destroyed stack must not be reached any more.
        void* q = KavriMalloc(100, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
        inOverflowAfter = q != nullptr && manager.GetAllocator(kMemTempOverflow)->Contains(q);
        KavriFree(q, kMemTempAlloc);
    });
    worker.join();
    EXPECT_TRUE(onStackBefore);
    EXPECT_TRUE(inOverflowAfter);
}

TEST(MemoryManager, MainThreadTempSizeChangesAtOnceWhileTheStackIsEmpty)
{
    MemoryManager& manager = GetMemoryManager();
    EXPECT_FALSE(manager.SetThreadTempAllocatorSize(1048575));
    ASSERT_TRUE(manager.SetThreadTempAllocatorSize(2 * 1048576));
    EXPECT_EQ(2u * 1048576u, manager.GetThreadTempAllocatorSize());
    // The manager is shared by the whole test process, so the original size is restored. The
    // overflow test for the main thread relies on it.
    ASSERT_TRUE(manager.SetThreadTempAllocatorSize(MemoryManager::kMainThreadTempAllocatorSize));
    EXPECT_EQ(MemoryManager::kMainThreadTempAllocatorSize, manager.GetThreadTempAllocatorSize());
}

TEST(MemoryManager, TempSizeChangeWaitsForFrameMaintenanceWhileTheStackHoldsBlocks)
{
    MemoryManager& manager = GetMemoryManager();
    void* held = KavriMalloc(64, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
    // The change is accepted but only noted, because the stack's memory cannot be replaced while a
    // block lies in it. True therefore means that the request was taken, not that the new size
    // already applies.
    ASSERT_TRUE(manager.SetThreadTempAllocatorSize(3 * 1048576));
    EXPECT_EQ(MemoryManager::kMainThreadTempAllocatorSize, manager.GetThreadTempAllocatorSize());
    manager.TempAllocatorFrameMaintenance();
    // Maintenance alone is not enough: with the block still held, the size stays. It changes at
    // the first maintenance after the stack is empty, here to 3 MiB.
    EXPECT_EQ(MemoryManager::kMainThreadTempAllocatorSize, manager.GetThreadTempAllocatorSize());
    KavriFree(held, kMemTempAlloc);
    manager.TempAllocatorFrameMaintenance();
    EXPECT_EQ(3u * 1048576u, manager.GetThreadTempAllocatorSize());
    ASSERT_TRUE(manager.SetThreadTempAllocatorSize(MemoryManager::kMainThreadTempAllocatorSize));
}

TEST(MemoryManager, TempAllocWithoutTLSAllocatorIsServedAsTempOverflow)
{
    const bool modes[] = {false, true};
    for (bool systemMode : modes)
    {
        // Managers made for tests have no TLS allocator, so they stand for every thread without a
        // stack: the size reads 0, a change is refused, and temp requests go to the allocator of
        // kMemTempOverflow, including when they grow.
        TestManager manager(systemMode);
        EXPECT_EQ(0u, manager->GetThreadTempAllocatorSize());
        EXPECT_FALSE(manager->SetThreadTempAllocatorSize(1048576));
        void* p = manager->Allocate(700, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(manager->GetAllocator(kMemTempOverflow)->Contains(p)) << systemMode;
        p = manager->Reallocate(p, 7000, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(manager->GetAllocator(kMemTempOverflow)->Contains(p)) << systemMode;
        manager->Deallocate(p, kMemTempAlloc);
    }
}

// ---------------------------------------------------------------------------------------------
// Frame maintenance, thread clean-up and statistics

TEST(MemoryManager, FrameMaintenanceFreesMainHeapBlocksReleasedOnOtherThreads)
{
    TestManager manager(false);
    BaseAllocator* mainHeap = manager->GetMainThreadHeapAt(manager->GetAllocatorIndex(manager->GetAllocator(kMemDefault)));
    ASSERT_NE(nullptr, mainHeap);
    size_t before = mainHeap->GetAllocatedMemorySize();
    // 6000 bytes come from the heap and not from a bucket, and the request is made on the main
    // thread, so the main-thread heap holds the block.
    void* p = manager->Allocate(6000, 16, kMemDefault, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, p);
    size_t during = mainHeap->GetAllocatedMemorySize();
    EXPECT_GT(during, before);
    std::thread worker([&]() { manager->Deallocate(p, kMemDefault); });
    worker.join();
    // After the worker has finished, the total has not moved: another thread merely queues the
    // block. The memory becomes reusable at the next maintenance on the main thread.
    EXPECT_EQ(during, mainHeap->GetAllocatedMemorySize());
    manager->FrameMaintenance(false);
    EXPECT_EQ(before, mainHeap->GetAllocatedMemorySize());
}

TEST(MemoryManager, StatisticsSumTheBucketRegisteredAndCustomAllocators)
{
    TestManager manager(false);
    MallocAllocator custom("ALLOC_CUSTOM_TEST");
    size_t allocatedBefore = manager->GetTotalAllocatedMemory();
    size_t reservedBefore = manager->GetTotalReservedMemory();
    // The bucket allocator reserves its large block at start-up.
    EXPECT_GE(reservedBefore, size_t(4194304));

    MemLabel label = manager->AddCustomAllocator(&custom);
    // One block from each kind of allocator: the custom one, the shared bucket allocator and a
    // heap of a registered allocator. A total that left out one kind would miss its share in the
    // sum below.
    void* fromCustom = manager->Allocate(12345, 16, label, kAllocateOptionNone, "", 0);
    void* fromBucket = manager->Allocate(100, 16, kMemDefault, kAllocateOptionNone, "", 0);
    void* fromHeap = manager->Allocate(50000, 16, kMemProfiler, kAllocateOptionNone, "", 0);
    // The 100-byte request counts as 112, the next multiple of 16, since a bucket block is counted
    // by its bucket size. The other two count at least what was requested, so the comparison is a
    // lower bound.
    EXPECT_GE(manager->GetTotalAllocatedMemory(), allocatedBefore + 12345 + 112 + 50000);
    EXPECT_EQ(custom.GetReservedMemorySize() + reservedBefore <= manager->GetTotalReservedMemory(), true);
    EXPECT_EQ(manager->GetTotalReservedMemory() - manager->GetTotalAllocatedMemory(), manager->GetTotalUnusedReservedMemory());

    manager->Deallocate(fromCustom, label);
    manager->Deallocate(fromBucket, kMemDefault);
    manager->Deallocate(fromHeap, kMemProfiler);
    EXPECT_EQ(allocatedBefore, manager->GetTotalAllocatedMemory());
    // The label is removed after its block was freed. While blocks are alive, the entry is what
    // leads the manager to their allocator.
    manager->RemoveCustomAllocator(label);
}

TEST(MemoryManager, AllocatorIndexIsTheRegistrationPosition)
{
    MemoryManager& manager = GetMemoryManager();
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        EXPECT_EQ(i, manager.GetAllocatorIndex(manager.GetAllocatorAt(i)));
    // Allocators that are not registered, and null, give the count itself. The result must be
    // compared with the count before it is used as an index.
    EXPECT_EQ(manager.GetAllocatorCount(), manager.GetAllocatorIndex(manager.GetFallbackHeap()));
    EXPECT_EQ(manager.GetAllocatorCount(), manager.GetAllocatorIndex(nullptr));
}

// ---------------------------------------------------------------------------------------------
// Custom labels

TEST(MemoryManager, CustomLabelsAreTakenFromTheFreeListHead)
{
    TestManager manager(true);
    MallocAllocator first("ALLOC_CUSTOM_A");
    MallocAllocator second("ALLOC_CUSTOM_B");
    MemLabel a = manager->AddCustomAllocator(&first);
    MemLabel b = manager->AddCustomAllocator(&second);
    // Custom identifiers start at 144 and are given out upwards as long as nothing has been
    // removed.
    EXPECT_EQ(144, a.identifier);
    EXPECT_EQ(145, b.identifier);
    EXPECT_TRUE(MemoryManager::IsCustomLabel(a));
    EXPECT_FALSE(MemoryManager::IsCustomLabel(kMemCachingManager));
    EXPECT_EQ(&first, manager->GetAllocator(a));
    EXPECT_EQ(&second, manager->GetCustomAllocator(b));
    EXPECT_STREQ("Custom", MemoryManager::GetMemLabelName(a));
    EXPECT_STREQ("CachingManager", MemoryManager::GetMemLabelName(kMemCachingManager));

    manager->RemoveCustomAllocator(a);
    EXPECT_EQ(nullptr, manager->GetAllocator(a));
    MemLabel again = manager->AddCustomAllocator(&first);
    EXPECT_EQ(144, again.identifier);
    // The same allocator may be registered under several labels at once: here it holds 144 and
    // 146.
    MemLabel third = manager->AddCustomAllocator(&first);
    EXPECT_EQ(146, third.identifier);
    // Removal puts an entry at the head of the free list. After 144, 145 and 146 are removed in
    // this order, the list reads 146, 145, 144, 147, which is the order the last four additions
    // get. If the repeated removal of b linked it in again, 145 would come first.
    manager->RemoveCustomAllocator(again);
    manager->RemoveCustomAllocator(b);
    manager->RemoveCustomAllocator(third);
    // Removing a free entry again leaves the free list intact.
    manager->RemoveCustomAllocator(b);
    // The most recently freed entry is taken first.
    EXPECT_EQ(146, manager->AddCustomAllocator(&second).identifier);
    EXPECT_EQ(145, manager->AddCustomAllocator(&second).identifier);
    EXPECT_EQ(144, manager->AddCustomAllocator(&second).identifier);
    EXPECT_EQ(147, manager->AddCustomAllocator(&second).identifier);
}

TEST(MemoryManager, CustomLabelBlocksAreServedAndFoundByTheirAllocator)
{
    TestManager manager(true);
    MallocAllocator custom("ALLOC_CUSTOM_TEST");
    MemLabel label = manager->AddCustomAllocator(&custom);
    void* p = manager->Allocate(300, 16, label, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(custom.Contains(p));
    EXPECT_EQ(&custom, manager->FindOwningAllocator(p));
    // The block grows under its custom label and stays with the custom allocator, so custom labels
    // take part in reallocation just as built-in ones do.
    p = manager->Reallocate(p, 3000, 16, label, kAllocateOptionNone, "", 0);
    EXPECT_TRUE(custom.Contains(p));
    // Freed under a built-in label: the owner search reaches the custom entries.
    manager->Deallocate(p, kMemDefault);
    EXPECT_EQ(0u, custom.GetNumberOfAllocations());
    manager->RemoveCustomAllocator(label);
}

TEST(MemoryManager, FullCustomTableReportsAndServesAsDefault)
{
    TestManager manager(true);
    MallocAllocator custom("ALLOC_CUSTOM_TEST");
    // Identifiers run without a gap from 144 to the last entry of the table. One allocator fills
    // all the entries, as sharing it between labels is allowed.
    for (int i = 0; i < MemoryManager::kMaxCustomAllocators; ++i)
        ASSERT_EQ(144 + i, manager->AddCustomAllocator(&custom).identifier);
    MemoryReportCapture capture;
    // A full table does not give an invalid label. The caller gets kMemDefault along with one
    // error report, so allocations under the returned label still work but do not reach the custom
    // allocator.
    EXPECT_EQ(kMemDefault.identifier, manager->AddCustomAllocator(&custom).identifier);
    ASSERT_EQ(1u, capture.GetReports().size());
    EXPECT_EQ(kLogModeManagerError, capture.GetReports()[0].mode);
}

// ---------------------------------------------------------------------------------------------
// Request normalisation and the overflow guard

TEST(MemoryManager, ZeroSizeRequestsGiveDistinctUsableBlocks)
{
    void* a = KavriMalloc(0, 16, kMemDefault, kAllocateOptionNone, "", 0);
    void* b = KavriMalloc(0, 16, kMemDefault, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    *static_cast<char*>(a) = 1;
    KavriFree(a, kMemDefault);
    KavriFree(b, kMemDefault);

    TestManager system(true);
    void* one = system->Allocate(0, 16, kMemDefault, kAllocateOptionNone, "", 0);
    // A request for no bytes is raised to one byte, so its stored size equals that of a one-byte
    // block with its redzone. System allocator mode is used because the size is then not rounded
    // up to a bucket.
    EXPECT_EQ(RedzonedSize(1), system->GetAllocator(kMemDefault)->GetPtrSize(one));
    system->Deallocate(one, kMemDefault);
}

TEST(MemoryManager, FormsWithFurtherArgumentsIgnoreThem)
{
    // The third argument is the alignment, and what follows it changes nothing. With an alignment
    // of 64 the block passes the bucket allocator by, so the owner found below is the default
    // allocator.
    void* one = KavriMallocAligned(100, kMemDefault, 64, 7, "", 0);
    void* two = KavriMallocAligned(100, kMemDefault, 128, 7, "extra", "", 0);
    ASSERT_NE(nullptr, one);
    ASSERT_NE(nullptr, two);
    EXPECT_TRUE(IsAligned(one, 64));
    EXPECT_TRUE(IsAligned(two, 128));
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDefault), GetMemoryManager().FindOwningAllocator(one));
    KavriFree(one, kMemDefault, "ignored");
    KavriFree(two, kMemDefault, 0);
}

TEST(MemoryManager, AlignmentIsAtLeastSixteen)
{
    struct Case
    {
        size_t requested;
        size_t guaranteed;
    };
    // Requests below 16 are raised to 16 and larger ones are kept. The labels cover a split
    // allocator, the temp stack, the job allocator and the graphics allocator, because each aligns
    // its blocks by its own means.
    const Case cases[] = {{1, 16}, {2, 16}, {4, 16}, {8, 16}, {16, 16}, {32, 32}, {64, 64}, {4096, 4096}};
    const MemLabel labels[] = {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemTexture};
    for (MemLabel label : labels)
    {
        for (const Case& c : cases)
        {
            void* p = KavriMalloc(24, c.requested, label, kAllocateOptionNone, "", 0);
            ASSERT_NE(nullptr, p);
            EXPECT_TRUE(IsAligned(p, c.guaranteed)) << label.identifier << " " << c.requested;
            KavriFree(p, label);
        }
    }
}

TEST(MemoryManager, OverflowGuardRejectsSizesThatCannotFitWithTheirAlignment)
{
    struct Case
    {
        size_t size;
        size_t alignment;
        bool overflows;
    };
    // A request passes while size plus alignment stays below 4294901760, which is 0xFFFF0000. With
    // 16, 4294901743 gives 4294901759 and passes, and one more byte is refused. With 32 the
    // largest size is 4294901727. An alignment of 1 counts as 16. The 64-bit value 0x1FFFEFFEF has
    // 4294901743 as its low half, so cutting it to 32 bits would let it through.
    const Case cases[] = {{4294901743u, 16, false}, {4294901744u, 16, true}, {4294901743u, 1, false},
        {4294901743u, 32, true}, {4294901727u, 32, false}, {4294901728u, 32, true}, {0xFFFFFFFFu, 16, true},
#if !KAVRI_I386_LAYOUT
        // Sizes of 4 GiB and more exist only with 64-bit sizes; their low half alone would fit.
        {size_t(0x100000010ull), 16, true}, {size_t(0x1FFFEFFEFull), 16, true}, {~size_t(0), 16, true},
#endif
    };
    // System-allocator mode fails the accepted sizes at once (2^31 and more) instead of probing the system.
    TestManager manager(true);
    for (const Case& c : cases)
    {
        MemoryReportCapture capture;
        void* p = manager->Allocate(c.size, c.alignment, kMemDefault, kAllocateOptionNone, "", 0);
        // Accepted sizes return null as well, because the allocator cannot serve them. The kind of
        // report, not the pointer, tells whether the guard or the allocator refused.
        EXPECT_EQ(nullptr, p);
        std::vector<CapturedMemoryReport> reports = capture.GetReports();
        ASSERT_EQ(1u, reports.size()) << c.size;
        if (c.overflows)
        {
            EXPECT_EQ(kOverflowText, reports[0].message) << c.size;
            EXPECT_EQ(1189, reports[0].line);
            EXPECT_EQ(0x11u, reports[0].mode);
        }
        else
        {
            EXPECT_EQ(0u, reports[0].message.rfind(kOutOfMemoryStart, 0)) << c.size;
            // Out of memory and overflow differ in the mode too: 0x8011 here against 0x11 for the
            // guard.
            EXPECT_EQ(0x8011u, reports[0].mode);
        }
    }
}

TEST(MemoryManager, OverflowReportsDependOnTheMayFailBit)
{
    struct Case
    {
        int options;
        bool reallocate;
        int line;
        unsigned mode;
    };
    // The may-fail bit is the lowest one, as 0x6 behaves like no option and 0x7 like the may-fail
    // option. It does not silence an overflow, it only changes the report's line and mode. This
    // differs from running out of memory, where a may-fail request reports nothing.
    const Case cases[] = {{kAllocateOptionNone, false, 1189, 0x11}, {kAllocateOptionReturnNullIfOutOfMemory, false, 1193, 0x200},
        {kAllocateOptionNone, true, 1310, 0x11}, {kAllocateOptionReturnNullIfOutOfMemory, true, 1314, 0x200},
        // Bits other than the may-fail bit are ignored.
        {0x6, false, 1189, 0x11}, {0x7, true, 1314, 0x200}};
    void* block = KavriMalloc(64, 16, kMemDefault, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, block);
    memset(block, 0x2E, 64);
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the count at exactly one report per refused call.
        MemoryReportCapture capture;
        void* p = c.reallocate ? KavriRealloc(block, 4294901744u, 16, kMemDefault, c.options, "", 0)
                               : KavriMalloc(4294901744u, 16, kMemDefault, c.options, "", 0);
        EXPECT_EQ(nullptr, p);
        std::vector<CapturedMemoryReport> reports = capture.GetReports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(kOverflowText, reports[0].message);
        EXPECT_EQ(c.line, reports[0].line);
        EXPECT_EQ(c.mode, reports[0].mode);
    }
    // The old block is untouched by the refused reallocations.
    EXPECT_EQ(0x2E, static_cast<unsigned char*>(block)[63]);
    KavriFree(block, kMemDefault);
}

TEST(MemoryManager, CallocZeroFillsAndGuardsTheProduct)
{
    unsigned char* p = static_cast<unsigned char*>(KavriCalloc(100, 30, 16, kMemDefault, kAllocateOptionNone, "", 0));
    ASSERT_NE(nullptr, p);
    // Every byte of the product 100 * 30 is checked, since memory reused from an earlier block
    // could otherwise show through.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(0, p[i]);
    KavriFree(p, kMemDefault);

    // A product of zero is treated like any request for no bytes and gives a block that has to be
    // freed.
    void* empty = KavriCalloc(0, 100, 16, kMemDefault, kAllocateOptionNone, "", 0);
    EXPECT_NE(nullptr, empty);
    KavriFree(empty, kMemDefault);

    struct Case
    {
        int options;
        int line;
        unsigned mode;
    };
    const Case cases[] = {{kAllocateOptionNone, 1189, 0x11}, {kAllocateOptionReturnNullIfOutOfMemory, 1193, 0x200}};
    for (const Case& c : cases)
    {
        MemoryReportCapture capture;
        // 65536 * 65537 is 4295032832, which is 65536 in its low 32 bits. A product computed in 32
        // bits would pass the guard and give a block far too small, so the multiplication itself
        // has to be guarded. The reports equal those of a plain allocation.
        EXPECT_EQ(nullptr, KavriCalloc(65536, 65537, 16, kMemDefault, c.options, "", 0));
        std::vector<CapturedMemoryReport> reports = capture.GetReports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(kOverflowText, reports[0].message);
        EXPECT_EQ(c.line, reports[0].line);
        EXPECT_EQ(c.mode, reports[0].mode);
    }
}

TEST(MemoryManager, ReallocateWithNullAllocatesAndWithZeroFrees)
{
    TestManager manager(true);
    BaseAllocator* defaultAllocator = manager->GetAllocator(kMemDefault);
    void* p = manager->Reallocate(nullptr, 40, 16, kMemDefault, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(defaultAllocator->Contains(p));
    // A new size of 0 frees the block and returns null, so null here is no failure and the old
    // pointer must not be used again. The allocation count below confirms that the block is gone.
    EXPECT_EQ(nullptr, manager->Reallocate(p, 0, 16, kMemDefault, kAllocateOptionNone, "", 0));
    EXPECT_EQ(0u, defaultAllocator->GetNumberOfAllocations());
}

TEST(MemoryManager, SystemCallocCheckedReportsProductOverflow)
{
    MemoryReportCapture capture;
    // The product is exactly 2^32. It is refused also where size_t has 64 bits and could hold it,
    // and the report carries a line of its own, 860.
    EXPECT_EQ(nullptr, SystemCallocChecked(0x10000, 0x10000));
    std::vector<CapturedMemoryReport> reports = capture.GetReports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(kOverflowText, reports[0].message);
    EXPECT_EQ(860, reports[0].line);
    EXPECT_EQ(0x11u, reports[0].mode);

    unsigned char* p = static_cast<unsigned char*>(SystemCallocChecked(10, 10));
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(IsAligned(p, 16));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(0, p[i]);
    // This block comes from the system calls and not from a labelled allocator, so it is returned
    // through the matching system function.
    SystemFree(p);
}

// ---------------------------------------------------------------------------------------------
// Global operators

TEST(MemoryManager, GlobalOperatorsServeLabelNewDelete)
{
    MemoryManager& manager = GetMemoryManager();
    BaseAllocator* newDelete = manager.GetAllocator(kMemNewDelete);
    std::vector<char>* object = new std::vector<char>(5000, 'x');
    ASSERT_NE(nullptr, object);
    // The vector's buffer is checked and not the small vector object: std::allocator gets it
    // through the global operator new, and 5000 bytes are enough to pass the buckets by.
    EXPECT_TRUE(newDelete->Contains(object->data()));
    delete object;

    char* array = new char[3000];
    EXPECT_TRUE(newDelete->Contains(array));
    EXPECT_TRUE(IsAligned(array, 16));
    delete[] array;

    // C++ requires that operator new gives a non-null pointer for a size of zero, and that two
    // live blocks differ. The nothrow form has to keep the same rule.
    void* zero = ::operator new(0);
    void* zeroNothrow = ::operator new(0, std::nothrow);
    EXPECT_NE(nullptr, zero);
    EXPECT_NE(nullptr, zeroNothrow);
    EXPECT_NE(zero, zeroNothrow);
    ::operator delete(zero);
    ::operator delete(zeroNothrow, std::nothrow);

    struct alignas(64) Wide
    {
        char bytes[64];
    };
    // An alignment of 64 is above the default for new, so since C++17 this expression calls the
    // operator new that takes an alignment, and delete calls the matching aligned form. Both have
    // to be served by the manager.
    Wide* wide = new Wide;
    EXPECT_TRUE(IsAligned(wide, 64));
    delete wide;
}

TEST(MemoryManager, GlobalOperatorsReturnNullOnOverflowWithTheReport)
{
    struct Case
    {
        bool array;
        bool nothrow;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    // Through a volatile so that the compiler does not judge the size itself.
    volatile size_t size = 4294901744u;
    for (const Case& c : cases)
    {
        MemoryReportCapture capture;
        void* p;
        if (c.array)
            p = c.nothrow ? ::operator new[](size, std::nothrow) : ::operator new[](size);
        else
            p = c.nothrow ? ::operator new(size, std::nothrow) : ::operator new(size);
        EXPECT_EQ(nullptr, p);
        std::vector<CapturedMemoryReport> reports = capture.GetReports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(kOverflowText, reports[0].message);
        EXPECT_EQ(1189, reports[0].line);
        EXPECT_EQ(0x11u, reports[0].mode);
    }
}

// ---------------------------------------------------------------------------------------------
// Out-of-memory report

TEST(MemoryManager, OutOfMemoryReportNamesSizeAlignmentLabelAndPlace)
{
    MemoryManager& manager = GetMemoryManager();
    FAILING_ALLOCATOR(failing);
    MemLabel label = manager.AddCustomAllocator(&failing);
    MemoryReportCapture capture;
    // The alignment asked for is 8, but the expected text says 16: the report shows the request
    // after it was raised to the minimum.
    EXPECT_EQ(nullptr, KavriMalloc(1000, 8, label, kAllocateOptionNone, "Runtime/Test/Place.cpp", 42));
    std::vector<CapturedMemoryReport> reports = capture.GetReports();
    std::vector<std::string> printed = capture.GetPrinted();
    // The label is removed before the first assertion that could leave the test, because the
    // failing allocator is a local variable while the manager is global and would keep a pointer
    // to it.
    manager.RemoveCustomAllocator(label);

    ASSERT_EQ(1u, reports.size());
    // The text is compared letter by letter, so its wording, spelling and line breaks must stay in
    // step with the format the manager uses.
    const std::string expectedStart = "Could not allocate memory: System out of memory!\n"
                                      "Trying to allocate: 1000B with 16 alignment. MemoryLabel: Custom\n"
                                      "Allocation happend at: Line:42 in Runtime/Test/Place.cpp\n"
                                      "Memory overview\n\n";
    const std::string& text = reports[0].message;
    EXPECT_EQ(0u, text.rfind(expectedStart, 0)) << text;
    EXPECT_EQ(1090, reports[0].line);
    EXPECT_EQ(0x8011u, reports[0].mode);
    ASSERT_EQ(1u, printed.size());
    EXPECT_EQ(text, printed[0]);

    // One line per registered allocator, in registration order.
    size_t position = expectedStart.size();
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    {
        std::string head = std::string("[ ") + manager.GetAllocatorName(i) + " ] used: ";
        // The search starts at the current position and has to succeed right there. Each line must
        // therefore begin where the one before it ended, which rules out extra text, gaps and a
        // different order.
        ASSERT_EQ(position, text.find(head, position)) << head;
        size_t end = text.find('\n', position);
        ASSERT_NE(std::string::npos, end);
        std::string line = text.substr(position, end + 1 - position);
        EXPECT_NE(std::string::npos, line.find("B | peak: ")) << line;
        EXPECT_NE(std::string::npos, line.find("B | reserved: ")) << line;
        EXPECT_EQ("B \n", line.substr(line.size() - 3)) << line;
        position = end + 1;
    }
    // The cursor ends exactly at the end of the text, so nothing follows the last allocator's
    // line.
    EXPECT_EQ(text.size(), position);
}

TEST(MemoryManager, OutOfMemoryReportUsesTheBuiltInLabelName)
{
    TestManager manager(true);
    MemoryReportCapture capture;
    // 2^31 bytes with alignment 64 are below the overflow limit, so the request reaches the
    // allocator, which refuses it in this mode. An empty file name leaves "in " followed directly
    // by the line break.
    EXPECT_EQ(nullptr, manager->Allocate(0x80000000u, 64, kMemTexture, kAllocateOptionNone, "", 7));
    std::vector<CapturedMemoryReport> reports = capture.GetReports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(0u, reports[0].message.rfind("Could not allocate memory: System out of memory!\n"
                                           "Trying to allocate: 2147483648B with 64 alignment. MemoryLabel: Texture\n"
                                           "Allocation happend at: Line:7 in \n"
                                           "Memory overview\n\n[ ALLOC_DEFAULT ] used: ",
                     0))
        << reports[0].message;
}

TEST(MemoryManager, MayFailAllocationReportsNothing)
{
    MemoryManager& manager = GetMemoryManager();
    FAILING_ALLOCATOR(failing);
    MemLabel label = manager.AddCustomAllocator(&failing);
    MemoryReportCapture capture;
    EXPECT_EQ(nullptr, KavriMalloc(1000, 16, label, kAllocateOptionReturnNullIfOutOfMemory, "", 0));
    // Reallocating null is an allocation, and the may-fail option has to be honoured on this path
    // as well.
    EXPECT_EQ(nullptr, KavriRealloc(nullptr, 1000, 16, label, kAllocateOptionReturnNullIfOutOfMemory, "", 0));
    manager.RemoveCustomAllocator(label);
    EXPECT_TRUE(capture.GetReports().empty());
    // The report also goes to the printed output, so silence has to be checked in both places.
    EXPECT_TRUE(capture.GetPrinted().empty());
}

TEST(MemoryManager, OutOfMemoryListingStopsWhenTheBufferIsFull)
{
    MemoryManager& manager = GetMemoryManager();
    FAILING_ALLOCATOR(failing);
    MemLabel label = manager.AddCustomAllocator(&failing);
    const int bufferSize = MemoryManager::kOutOfMemoryReportBufferSize;
    const std::string prefix = "Could not allocate memory: System out of memory!\n"
                               "Trying to allocate: 1000B with 16 alignment. MemoryLabel: Custom\n"
                               "Allocation happend at: Line:5 in ";
    struct Case
    {
        // Characters of room left for the listing after the heading.
        int room;
        bool heading;
        int minimumLines;
        int maximumLines;
    };
    // With room 0 the heading just fits, and one character less drops it whole. 40 characters hold
    // the heading but no complete line, 200 hold between one and three lines, and 20000 are enough
    // for all eight registered allocators.
    const Case cases[] = {{-2, false, 0, 0}, {-1, false, 0, 0}, {0, true, 0, 0}, {40, true, 0, 0}, {200, true, 1, 3}, {20000, true, 8, 8}};
    for (const Case& c : cases)
    {
        // text length = bufferSize - 18 - room; the text ends with the file name and "\n".
        int textLength = bufferSize - 18 - c.room;
        // The file name is the part of the text whose length can be chosen freely. The heading
        // takes 17 characters and the terminating zero one, which makes the 18 above; the 1
        // subtracted here is the line break after the name.
        std::string file(static_cast<size_t>(textLength) - prefix.size() - 1, 'f');
        MemoryReportCapture capture;
        EXPECT_EQ(nullptr, KavriMalloc(1000, 16, label, kAllocateOptionNone, file.c_str(), 5));
        std::vector<CapturedMemoryReport> reports = capture.GetReports();
        ASSERT_EQ(1u, reports.size()) << c.room;
        const std::string& text = reports[0].message;
        // Strictly less, because the terminating zero needs a place in the buffer too.
        EXPECT_LT(text.size(), static_cast<size_t>(bufferSize)) << c.room;
        EXPECT_EQ(0u, text.rfind(prefix + file + "\n", 0)) << c.room;
        size_t headingAt = text.find("Memory overview\n\n");
        EXPECT_EQ(c.heading, headingAt != std::string::npos) << c.room;
        int lines = 0;
        // The file name consists of the letter f alone, so this pattern can match nothing but
        // lines of the listing.
        for (size_t at = text.find("[ ALLOC_"); at != std::string::npos; at = text.find("[ ALLOC_", at + 1))
            ++lines;
        EXPECT_GE(lines, c.minimumLines) << c.room;
        EXPECT_LE(lines, c.maximumLines) << c.room;
        if (lines > 0)
        {
            // A line that does not fit is left out as a whole, so the text still ends with the
            // complete end of a line.
            EXPECT_EQ("B \n", text.substr(text.size() - 3)) << c.room;
        }
        if (c.heading)
        {
            // What follows the text and the 17 characters of the heading is the listing, and it
            // may not be longer than the room the case left.
            EXPECT_LE(text.size() - (static_cast<size_t>(textLength) + 17), static_cast<size_t>(c.room)) << c.room;
        }
    }
    manager.RemoveCustomAllocator(label);
}

TEST(MemoryManager, OutOfMemoryReportThatDoesNotFitIsShortened)
{
    MemoryManager& manager = GetMemoryManager();
    FAILING_ALLOCATOR(failing);
    MemLabel label = manager.AddCustomAllocator(&failing);
    std::string file(40000, 'g');
    MemoryReportCapture capture;
    EXPECT_EQ(nullptr, KavriMalloc(1000, 16, label, kAllocateOptionNone, file.c_str(), 5));
    manager.RemoveCustomAllocator(label);
    std::vector<CapturedMemoryReport> reports = capture.GetReports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(kOutOfMemoryStart, reports[0].message);
    EXPECT_EQ(1074, reports[0].line);
    EXPECT_EQ(0x8011u, reports[0].mode);
    std::vector<std::string> printed = capture.GetPrinted();
    ASSERT_EQ(1u, printed.size());
    EXPECT_EQ(kOutOfMemoryStart, printed[0]);
}

TEST(MemoryManager, OutOfMemoryReportLeavesTheTempStackAsItWas)
{
    MemoryManager& manager = GetMemoryManager();
    ThreadStackAllocator* stack = manager.GetTLSAllocator()->GetCurrentAllocator();
    ASSERT_NE(nullptr, stack);
    // A held block gives the stack a known top. If building the report takes temp memory, all of
    // it must be returned, or the top and the allocated size would differ below and the caller's
    // own frees would no longer unwind the stack.
    void* held = KavriMalloc(100, 16, kMemTempAlloc, kAllocateOptionNone, "", 0);
    size_t allocated = stack->GetAllocatedMemorySize();
    FAILING_ALLOCATOR(failing);
    MemLabel label = manager.AddCustomAllocator(&failing);
    {
        MemoryReportCapture capture;
        EXPECT_EQ(nullptr, KavriMalloc(1000, 16, label, kAllocateOptionNone, "", 0));
    }
    manager.RemoveCustomAllocator(label);
    EXPECT_EQ(held, stack->GetTop());
    EXPECT_EQ(allocated, stack->GetAllocatedMemorySize());
    KavriFree(held, kMemTempAlloc);
}

TEST(MemoryManager, TempReallocateFailureIsRetriedAsTempOverflowThenReported)
{
    TestManager manager(true);
    void* p = manager->Allocate(100, 16, kMemTempJobAlloc, kAllocateOptionNone, "", 0);
    ASSERT_NE(nullptr, p);
    MemoryReportCapture capture;
    // The job allocator overflows to TempOverflow itself, which cannot give 2^31 bytes.
    EXPECT_EQ(nullptr, manager->Reallocate(p, 0x80000000u, 16, kMemTempJobAlloc, kAllocateOptionNone, "", 3));
    // The job allocator's own overflow request may report first; the retry reports last.
    std::vector<CapturedMemoryReport> reports = capture.GetReports();
    // The next check reads the last report, which must not be done on an empty list.
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(std::string::npos, reports.back().message.find("MemoryLabel: TempOverflow\nAllocation happend at: Line:3 in \n"))
        << reports.back().message;
    EXPECT_EQ(0x8011u, reports.back().mode);
    // A failed reallocation leaves the old block alive, so it is still the caller's to free, under
    // its first label.
    manager->Deallocate(p, kMemTempJobAlloc);
}

// ---------------------------------------------------------------------------------------------
// Threads racing through the labelled calls

TEST(MemoryManager, EngineThreadsAllocateAndFreeAcrossLabelsConcurrently)
{
    MemoryManager& manager = GetMemoryManager();
    struct Case
    {
        MemLabel allocateLabel;
        MemLabel freeLabel;
    };
    // Some blocks are freed under another label than they were made with.
    const Case cases[] = {{kMemDefault, kMemDefault}, {kMemTexture, kMemDefault}, {kMemTypeTree, kMemTypeTree},
        {kMemThread, kMemString}, {kMemTempAlloc, kMemTempAlloc}, {kMemTempJobAlloc, kMemTempJobAlloc},
        {kMemProfiler, kMemFile}, {kMemGfxThread, kMemGfxThread}};
    const int kCaseCount = sizeof(cases) / sizeof(cases[0]);
    const int kThreads = 4;
    const int kIterations = 1500;
    size_t allocatedBefore = manager.GetTotalAllocatedMemory();
    std::atomic<int> corrupted{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value, since the loop changes it while the threads run. The other
        // variables are captured by reference and outlive the threads, which are joined before the
        // function ends.
        threads.emplace_back([&, t]() {
            manager.ThreadInitialize(65536);
            for (int i = 0; i < kIterations; ++i)
            {
                // The offset t starts each thread at a different pair of labels. Reallocation
                // happens when i is a multiple of 4, so thread 0 meets it at pairs 0 and 4, thread
                // 1 at 1 and 5, and so on. The four threads together thus reallocate under all
                // eight pairs.
                const Case& c = cases[(i + t) % kCaseCount];
                // Sizes run from 8 to 8 + 39 * 97 = 3791, which covers the small and medium
                // buckets and the heaps. The minimum of 8 is needed because two 4-byte stamps are
                // written to each block.
                size_t size = static_cast<size_t>(8 + ((i * 37 + t * 11) % 40) * 97);
                uint32_t* p = static_cast<uint32_t*>(KavriMalloc(size, 16, c.allocateLabel, kAllocateOptionNone, "", 0));
                if (p == nullptr)
                {
                    failed++;
                    continue;
                }
                // The stamp differs for each thread and iteration, as i stays below 1500 and the
                // threads are 1000003 apart. A block given to two threads at once would show a
                // foreign stamp or a pair that no longer complements.
                uint32_t stamp = static_cast<uint32_t>(t * 1000003 + i);
                p[0] = stamp;
                p[1] = ~stamp;
                if ((i & 3) == 0)
                {
                    // The block is doubled under the label it was made with, and the stamps are
                    // compared afterwards, so a lost copy counts as corruption as well.
                    p = static_cast<uint32_t*>(KavriRealloc(p, size * 2, 16, c.allocateLabel, kAllocateOptionNone, "", 0));
                    if (p == nullptr)
                    {
                        failed++;
                        continue;
                    }
                }
                if (p[0] != stamp || p[1] != ~stamp)
                    corrupted++;
                KavriFree(p, c.freeLabel);
            }
            // Each thread gives up its temp stack itself, since the stack is bound to the thread
            // that calls ThreadInitialize.
            manager.ThreadCleanup();
        });
    }
    // The main thread keeps allocating meanwhile, which drains the blocks queued for its heaps.
    for (int i = 0; i < kIterations; ++i)
    {
        void* p = KavriMalloc(static_cast<size_t>(200 + i % 3000), 16, cases[i % kCaseCount].allocateLabel, kAllocateOptionNone, "", 0);
        KavriFree(p, cases[i % kCaseCount].freeLabel);
    }
    for (std::thread& thread : threads)
        thread.join();
    // This runs after the joins, so no thread can add to the queues any more and what is still
    // waiting for the main-thread heaps is freed before the total is compared.
    manager.FrameMaintenance(false);
    EXPECT_EQ(0, corrupted.load());
    EXPECT_EQ(0, failed.load());
    // Only bookkeeping such as the queues of blocks freed on other threads may stay.
    EXPECT_LE(manager.GetTotalAllocatedMemory(), allocatedBefore + 65536);
}
