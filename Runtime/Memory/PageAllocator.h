// PageAllocator: a lock-free source of big per-frame pages for many threads, and
// PagedBumpAllocator, the per-thread state that carves data out of its current page.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class PageAllocator
{
public:
    static constexpr int kMaxPages = 8192;
    static constexpr uint32_t kDefaultPageSize = 32768;

    void Initialize(const char* name, MemLabel label);
    // Null when the page table is full or the memory could not be had.
    void* AcquirePage(uint32_t size);
    // Frees every recorded page; returns how many pages had been handed out.
    int ReleaseAllPages();

    int GetPageCount() const { return m_PageCount.load(std::memory_order_relaxed); }
    MemLabel GetLabel() const { return m_Label; }

private:
    MemLabel m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<int32_t> m_PageCount;
};

struct PagedBumpAllocator
{
    PagedBumpAllocator() : currentPage(nullptr), used(0), pageSize(0), pageAllocator(nullptr) {}
    explicit PagedBumpAllocator(PageAllocator& allocator);

    void AcquireDefaultPage(PageAllocator& allocator);
    void AcquireNewPage(uint32_t size);
    // n bytes from the current page, taking a new page of max(32 KiB, n) when they do not fit;
    // null when no page could be had.
    void* Allocate(uint32_t size);

    uint8_t* currentPage;
    uint32_t used;
    uint32_t pageSize;
    PageAllocator* pageAllocator;
};
