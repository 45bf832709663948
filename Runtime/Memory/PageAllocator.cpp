// PageAllocator: slots from one atomic increment, so acquisitions need no lock.
#include "Runtime/Memory/PageAllocator.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

// Gives pages to many threads by slot number and lets a bump allocator carve data from its current
// page. Initialize must run before the first acquisition, since it sets the label, the name and
// the count. ReleaseAllPages must not overlap with acquisitions, and afterwards every bump
// allocator still pointing at a page needs a new one.
void PageAllocator::Initialize(const char* name, MemLabel label)
{
    m_Label = label;
    m_Name = name;
    m_PageCount.store(0, std::memory_order_relaxed);
}

void* PageAllocator::AcquirePage(uint32_t size)
{
    // fetch_add returns the count before the increment, so no two callers get the same slot;
    // refused calls raise the count too.
    int32_t slot = m_PageCount.fetch_add(1, std::memory_order_relaxed);
    if (slot < kMaxPages)
    {
        void* page = KavriMalloc(size, 64, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        m_Pages[slot] = page;
        return page;
    }
    // The limit is stated for the default page size, whatever the real sizes were.
    EngineString limit = FormatBytes(int64_t(kMaxPages) * kDefaultPageSize);
    EngineString message = Format("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, limit.c_str());
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeManagerError);
    return nullptr;
}

int PageAllocator::ReleaseAllPages()
{
    int count = m_PageCount.load(std::memory_order_relaxed);
    // After 8192 pages and 2 refusals the count is 8194, but only 8192 slots exist to be freed.
    int recorded = count < kMaxPages ? count : kMaxPages;
    for (int i = 0; i < recorded; ++i)
    {
        if (m_Pages[i] != nullptr)
            KavriFree(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_relaxed);
    return count;
}

PagedBumpAllocator::PagedBumpAllocator(PageAllocator& allocator)
    : PagedBumpAllocator()
{
    AcquireDefaultPage(allocator);
}

void PagedBumpAllocator::AcquireDefaultPage(PageAllocator& allocator)
{
    pageAllocator = &allocator;
    AcquireNewPage(PageAllocator::kDefaultPageSize);
}

void PagedBumpAllocator::AcquireNewPage(uint32_t size)
{
    used = 0;
    currentPage = static_cast<uint8_t*>(pageAllocator->AcquirePage(size));
    pageSize = size;
}

void* PagedBumpAllocator::Allocate(uint32_t size)
{
    // With 32000 bytes used, 768 more still fit exactly; one further byte abandons the page's
    // remainder.
    if (currentPage == nullptr || used + size > pageSize)
        AcquireNewPage(size > PageAllocator::kDefaultPageSize ? size : PageAllocator::kDefaultPageSize);
    if (currentPage == nullptr)
        return nullptr;
    void* data = currentPage + used;
    used += size;
    return data;
}
