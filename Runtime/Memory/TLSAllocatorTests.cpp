// Tests of the TempAlloc front: forwarding to the calling thread's stack allocator, threads
// without one, the single-instance report, binding and release, and the 128 statistics slots.
#include "Runtime/Memory/TLSAllocator.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/AllocationRedzone.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/ThreadStackAllocator.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
ThreadStackAllocator* NewThreadAllocator(uint32_t size)
{
    return KAVRI_NEW(ThreadStackAllocator, kMemManager)(size, kMemTempOverflow, "ALLOC_TEMP_THREAD");
}

// Each test runs on a thread of its own, so that the process's own binding of the main thread
// (the key is shared by every instance) is left alone.
template<typename Function>
void RunOnFreshThread(Function function)
{
    std::thread thread(function);
    thread.join();
}
} // namespace

TEST(TLSAllocator, ThreadWithoutAStackAllocatorGetsNothing)
{
    RunOnFreshThread([] {
        LogTestCapture capture;
        TLSAllocator allocator("test");
        int local = 0;
        EXPECT_FALSE(allocator.IsActive());
        EXPECT_EQ(nullptr, allocator.GetCurrentAllocator());
        EXPECT_EQ(nullptr, allocator.Allocate(16, 16));
        EXPECT_EQ(nullptr, allocator.Reallocate(nullptr, 16, 16));
        EXPECT_FALSE(allocator.TryDeallocate(&local));
        EXPECT_FALSE(allocator.Contains(&local));
        allocator.Deallocate(&local);
        allocator.FrameMaintenance(false);
        allocator.ThreadCleanup();
    });
}

TEST(TLSAllocator, SecondInstanceIsReportedButWorks)
{
    RunOnFreshThread([] {
        // The process's own instance already exists, so both of these are reported.
        LogTestCapture capture;
        TLSAllocator first("first");
        TLSAllocator second("second");
        ASSERT_EQ(2u, capture.listened.size());
        for (const CapturedListenerCall& call : capture.listened)
        {
            EXPECT_EQ("Only one instance of the TLS allocator is allowed because of TLS implementation\n", call.text);
            EXPECT_EQ(1u, call.mode);
        }
        // Both share the thread's binding.
        second.ThreadInitialize(NewThreadAllocator(4096));
        EXPECT_TRUE(first.IsActive());
        EXPECT_EQ(second.GetCurrentAllocator(), first.GetCurrentAllocator());
        second.ThreadCleanup();
        EXPECT_FALSE(first.IsActive());
    });
}

TEST(TLSAllocator, RequestsGoToTheCallingThreadsStackAllocator)
{
    RunOnFreshThread([] {
        LogTestCapture capture;
        TLSAllocator allocator("test");
        ThreadStackAllocator* stack = NewThreadAllocator(4096);
        allocator.ThreadInitialize(stack);
        EXPECT_TRUE(allocator.IsActive());
        EXPECT_EQ(stack, allocator.GetCurrentAllocator());
        void* p = allocator.Allocate(100, 16);
        EXPECT_EQ(p, stack->GetTop());
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_EQ(100u, allocator.GetPtrSize(p));
        p = allocator.Reallocate(p, 200, 16);
        EXPECT_EQ(200u, allocator.GetAllocatedMemorySize());
        EXPECT_EQ(4096u, allocator.GetReservedMemorySize());
        // One stack header: a link and the size word.
        EXPECT_EQ(2 * sizeof(void*), allocator.GetBookkeepingMemorySize());
        EXPECT_TRUE(allocator.TryDeallocate(p));
        EXPECT_TRUE(stack->IsEmpty());
        stack->SetBlockSize(8192);
        allocator.FrameMaintenance(false);
        EXPECT_EQ(8192u, allocator.GetReservedMemorySize());
        allocator.ThreadCleanup();
        EXPECT_FALSE(allocator.IsActive());
        EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    });
}

TEST(TLSAllocator, GetPtrSizeWithoutAStackAllocatorReadsTheSizeWord)
{
    RunOnFreshThread([] {
        LogTestCapture capture;
        TLSAllocator allocator("test");
        uint32_t words[2] = {200u << 1, 0};
        EXPECT_EQ(200u, allocator.GetPtrSize(&words[1]));
    });
}

TEST(TLSAllocator, EachThreadSeesItsOwnAllocatorAndTheSumsCoverAll)
{
    RunOnFreshThread([] {
        LogTestCapture capture;
        TLSAllocator allocator("test");
        constexpr int kThreads = 8;
        std::atomic<int> bound{0};
        std::atomic<bool> release{false};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&, t] {
                ThreadStackAllocator* stack = NewThreadAllocator(1024 * (t + 1));
                allocator.ThreadInitialize(stack);
                void* p = allocator.Allocate(10 * (t + 1), 16);
                wrong += allocator.GetCurrentAllocator() != stack || stack->GetTop() != p;
                bound.fetch_add(1);
                while (!release.load())
                    std::this_thread::yield();
                allocator.Deallocate(p);
                allocator.ThreadCleanup();
            });
        }
        while (bound.load() != kThreads)
            std::this_thread::yield();
        size_t reserved = 0, allocated = 0;
        for (int t = 0; t < kThreads; ++t)
        {
            reserved += 1024 * (t + 1);
            allocated += 10 * (t + 1);
        }
        EXPECT_EQ(reserved, allocator.GetReservedMemorySize());
        EXPECT_EQ(allocated, allocator.GetAllocatedMemorySize());
        // One stack header (a link and the size word) per thread.
        EXPECT_EQ(2 * sizeof(void*) * kThreads, allocator.GetBookkeepingMemorySize());
        EXPECT_FALSE(allocator.IsActive());
        release = true;
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, wrong.load());
        EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    });
}

TEST(TLSAllocator, AllocatorBeyondTheSlotsIsUsedButNotCounted)
{
    RunOnFreshThread([] {
        LogTestCapture capture;
        TLSAllocator* allocator = KAVRI_NEW(TLSAllocator, kMemManager)("test");
        // Binding again on the same thread fills one slot per call; the last one finds none free.
        for (int i = 0; i < TLSAllocator::kMaxThreadTempAllocators; ++i)
            allocator->ThreadInitialize(NewThreadAllocator(256));
        EXPECT_EQ(size_t(256 * TLSAllocator::kMaxThreadTempAllocators), allocator->GetReservedMemorySize());
        ThreadStackAllocator* extra = NewThreadAllocator(1024);
        allocator->ThreadInitialize(extra);
        EXPECT_EQ(extra, allocator->GetCurrentAllocator());
        void* p = allocator->Allocate(100, 16);
        EXPECT_EQ(p, extra->GetTop());
        EXPECT_EQ(size_t(256 * TLSAllocator::kMaxThreadTempAllocators), allocator->GetReservedMemorySize());
        EXPECT_EQ(0u, allocator->GetAllocatedMemorySize());
        allocator->Deallocate(p);
        // Releasing the extra one leaves the slots alone; the destructor releases those.
        allocator->ThreadCleanup();
        EXPECT_EQ(size_t(256 * TLSAllocator::kMaxThreadTempAllocators), allocator->GetReservedMemorySize());
        KAVRI_DELETE(allocator, kMemManager);
    });
}

TEST(TLSAllocator, MainThreadHasTheProcessTempAllocator)
{
    LogTestCapture capture;
    TLSAllocator allocator("test");
    ASSERT_TRUE(allocator.IsActive());
    ThreadStackAllocator* stack = allocator.GetCurrentAllocator();
    EXPECT_EQ(1048576u, stack->GetBlockSize());
    EXPECT_EQ(kMemTempJobAlloc, stack->GetOverflowLabel());
}

TEST(TLSAllocator, ShutdownCleanupUnbindsEveryThread)
{
    // Runs the runtime cleanups in a child process, as the engine's final cleanup does.
    EXPECT_EXIT(
        {
            TLSAllocator* global = GetMemoryManager().GetTLSAllocator();
            bool boundBefore = global != nullptr && global->IsActive();
            RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
            bool boundAfter = global->IsActive();
            void* temp = global->Allocate(16, 16);
            _exit(boundBefore && !boundAfter && temp == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

namespace
{
// Run in a child process: the key word is process-wide. True when every case advanced as expected.
bool KeyGenerationAdvancesAsExpected()
{
    struct Case
    {
        uint32_t generation;
        uint32_t closings;
        uint32_t expectedGeneration;
    };
    const Case cases[] = {
        {1, 0, 2},
        {TLSAllocator::kKeyGenerationMask - 1, 0, TLSAllocator::kKeyGenerationMask},
        // Wrapping skips 0, the generation of unbound threads.
        {TLSAllocator::kKeyGenerationMask, 0, 1},
        {TLSAllocator::kKeyGenerationMask, 3, 1},
        {7, 1, 8},
    };
    bool allMatch = true;
    for (const Case& c : cases)
    {
        TLSAllocator::s_BindingKey.store(c.closings * TLSAllocator::kInlinePathClosedStep + c.generation);
        TLSAllocator::AdvanceKeyGeneration();
        uint32_t key = TLSAllocator::s_BindingKey.load();
        allMatch = allMatch && (key & TLSAllocator::kKeyGenerationMask) == c.expectedGeneration && key / TLSAllocator::kInlinePathClosedStep == c.closings;
    }
    // A thread that was never bound never matches, whatever the key.
    TLSAllocator::s_BindingKey.store(1);
    std::thread unbound([&] { allMatch = allMatch && TLSAllocator::GetThreadAllocator() == nullptr && !TLSAllocator::InlinePathServesThisThread(); });
    unbound.join();
    return allMatch;
}
} // namespace

TEST(TLSAllocator, KeyGenerationAdvancesWithinItsBitsAndKeepsTheInlinePathClosings)
{
    EXPECT_EXIT(_exit(KeyGenerationAdvancesAsExpected() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(TLSAllocator, InlinePathServesOnlyTheCurrentBindingWhileOpen)
{
    RunOnFreshThread([] {
        TLSAllocator allocator("test");
        ThreadStackAllocator* stack = NewThreadAllocator(4096);
        allocator.ThreadInitialize(stack);
        const bool openBefore = TLSAllocator::InlinePathServesThisThread();
        TLSAllocator::CloseInlinePath();
        const bool servesWhileClosed = TLSAllocator::InlinePathServesThisThread();
        // Closed, the thread still reaches its allocator through the manager's path.
        ThreadStackAllocator* boundWhileClosed = TLSAllocator::GetThreadAllocator();
        TLSAllocator::OpenInlinePath();
        // The sanitizer build never opens the process's path (its blocks get redzones on the
        // manager's path).
        EXPECT_EQ(!kAllocationRedzones, openBefore);
        EXPECT_EQ(!kAllocationRedzones, TLSAllocator::InlinePathServesThisThread());
        EXPECT_FALSE(servesWhileClosed);
        EXPECT_EQ(stack, boundWhileClosed);
        allocator.ThreadCleanup();
        // Unbound, it matches neither way.
        EXPECT_FALSE(TLSAllocator::InlinePathServesThisThread());
        EXPECT_EQ(nullptr, TLSAllocator::GetThreadAllocator());
    });
}
