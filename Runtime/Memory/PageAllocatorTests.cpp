// Page allocator: lock-free page slots, the page-table limit and its report, bump allocation.
#include "Runtime/Memory/PageAllocator.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MallocAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // Exercises page acquisition, bump allocation and the full page table, mostly through a
    // counting allocator registered under a label of its own, so that a page left behind shows up
    // as a remaining allocation. Each of those tests releases the pages first, then deletes the
    // page allocator, and removes the label last, because the pages are freed through it. The
    // threaded test uses an ordinary label and checks the page count alone.
    PageAllocator* NewPageAllocator(const char* name, MemLabel label)
    {
        PageAllocator* allocator = KAVRI_NEW(PageAllocator, kMemRenderer)();
        allocator->Initialize(name, label);
        return allocator;
    }
}

TEST(PagedBumpAllocator, FreshBindingHasOneDefaultPage)
{
    MallocAllocator counting("ALLOC_PAGES_TEST");
    MemLabel label = GetMemoryManager().AddCustomAllocator(&counting);
    PageAllocator* pages = NewPageAllocator("Test", label);
    PagedBumpAllocator bump(*pages);
    // The constructor has already taken a page, before anything was allocated from it.
    EXPECT_EQ(1, pages->GetPageCount());
    EXPECT_EQ(32768u, bump.pageSize);
    EXPECT_EQ(0u, bump.used);
    EXPECT_EQ(32768u, counting.GetPtrSize(bump.currentPage));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(bump.currentPage) % 64);
    EXPECT_EQ(1, pages->ReleaseAllPages());
    EXPECT_EQ(0u, counting.GetNumberOfAllocations());
    KAVRI_DELETE(pages, kMemRenderer);
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST(PagedBumpAllocator, DataThatDoesNotFitTakesAPageOfMaxDefaultAndRequest)
{
    MallocAllocator counting("ALLOC_PAGES_TEST");
    MemLabel label = GetMemoryManager().AddCustomAllocator(&counting);
    PageAllocator* pages = NewPageAllocator("Test", label);
    PagedBumpAllocator bump(*pages);
    struct Case
    {
        uint32_t size;
        uint32_t expectedPageSize;
        int expectedPages;
    };
    // 32000 and 768 fill the first page exactly, so 1 opens a second. 100000 exceeds the default
    // and gets a page of just that size, which it fills, so 16 needs a fourth.
    static const Case kCases[] = {{32000, 32768, 1}, {768, 32768, 1}, {1, 32768, 2}, {100000, 100000, 3}, {16, 32768, 4}};
    for (const Case& c : kCases)
    {
        uint8_t* data = static_cast<uint8_t*>(bump.Allocate(c.size));
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(c.expectedPageSize, bump.pageSize) << c.size;
        EXPECT_EQ(c.expectedPages, pages->GetPageCount()) << c.size;
        // used already includes this request, so stepping back by its size gives the start of the
        // data.
        EXPECT_EQ(bump.currentPage + bump.used - c.size, data);
    }
    EXPECT_EQ(4, pages->ReleaseAllPages());
    EXPECT_EQ(0u, counting.GetNumberOfAllocations());
    KAVRI_DELETE(pages, kMemRenderer);
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST(PageAllocator, AcquisitionPastTheTableReportsAndReleaseFreesTheRecordedPages)
{
    MallocAllocator counting("ALLOC_PAGES_TEST");
    MemLabel label = GetMemoryManager().AddCustomAllocator(&counting);
    PageAllocator* pages = NewPageAllocator("Render", label);
    // Pages of 64 bytes fill the table's 8192 slots with only 512 KiB.
    for (int i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(nullptr, pages->AcquirePage(64));
    LogTestCapture capture;
    // Binding by hand skips the page the other constructor would take, so the first refusal comes
    // from the 4096-byte request below.
    PagedBumpAllocator bump;
    bump.pageAllocator = pages;
    bump.AcquireNewPage(4096);
    EXPECT_EQ(nullptr, bump.currentPage);
    EXPECT_EQ(4096u, bump.pageSize);
    EXPECT_EQ(nullptr, pages->AcquirePage(64));
    // One report from the bump allocator's request and one from the direct call.
    ASSERT_EQ(2u, capture.listened.size());
    for (const CapturedListenerCall& call : capture.listened)
    {
        // 8192 slots times 32768 bytes is 256 MB, although the pages taken here were far smaller.
        EXPECT_EQ("Render Page Allocator out of memory. Maximum allowed memory: 256.0 MB\n", call.text);
        EXPECT_EQ(0x11u, call.mode);
    }
    // The two refused calls are counted as well: 8192 + 2.
    EXPECT_EQ(8194, pages->ReleaseAllPages());
    EXPECT_EQ(0, pages->GetPageCount());
    EXPECT_EQ(0u, counting.GetNumberOfAllocations());
    KAVRI_DELETE(pages, kMemRenderer);
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST(PageAllocator, ThreadsAcquireDistinctSlotsWithoutALock)
{
    PageAllocator* pages = NewPageAllocator("Jobs", kMemRenderer);
    for (int round = 0; round < 10; ++round)
    {
        std::thread threads[4];
        for (std::thread& thread : threads)
        {
            thread = std::thread([pages] {
                for (int i = 0; i < 100; ++i)
                    *static_cast<uint32_t*>(pages->AcquirePage(64)) = 0;
            });
        }
        // The threads must have finished before the release, which reads the slots and resets the
        // count without a lock.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(400, pages->ReleaseAllPages());
    }
    KAVRI_DELETE(pages, kMemRenderer);
}
