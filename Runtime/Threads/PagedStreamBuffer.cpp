// PagedStreamBuffer: page switches mirrored by both sides, the page list under a counter lock.
#include "Runtime/Threads/PagedStreamBuffer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

// Chains pages instead of wrapping: when a request does not fit, the writer gets a new page, lists
// it and signals, and the reader later takes the pages in the same order. Both sides restart at
// position 0 of the new page, so they must ask for the same sizes to switch at the same points.
// Finished pages stay listed until Reset or destruction.
PagedStreamBuffer::PagedStreamBuffer()
    : StreamRingBuffer(kMemUtility)
    , m_LockCount(0)
    , m_Pages(kMemUtility)
    , m_ReadPageIndex(0)
    , m_BlockSize(0)
    , m_AllocatePage(nullptr)
    , m_ReleasePage(nullptr)
{
    m_Mode = kModePaged;
}

PagedStreamBuffer::~PagedStreamBuffer()
{
    ReleaseAllPages();
    m_Pages.clear_dealloc();
}

void PagedStreamBuffer::LockPages()
{
    // The old count decides: 0 enters at once, anything higher waits. With two threads the count
    // goes 0, 1, 2; the first unlock sees 2 and signals, the second sees 1 and does not. The lock
    // is not recursive.
    if (m_LockCount.fetch_add(1, std::memory_order_acquire) > 0)
        m_LockSemaphore.WaitForSignal();
}

void PagedStreamBuffer::UnlockPages()
{
    if (m_LockCount.fetch_sub(1, std::memory_order_release) > 1)
        m_LockSemaphore.Signal();
}

void PagedStreamBuffer::ReleaseAllPages()
{
    if (m_ReleasePage != nullptr)
    {
        for (size_t i = 0; i < m_Pages.size(); ++i)
            m_ReleasePage(m_Pages[i].pointer, m_Pages[i].size);
    }
    m_Pages.clear_dealloc();
}

void PagedStreamBuffer::Setup(uint32_t blockSize, PageAllocateCallback allocate, PageReleaseCallback release)
{
    CreateSemaphores();
    // Runs before the new callbacks are stored, so that old pages go back through the release
    // callback they were set up with.
    Reset();
    m_BlockSize = blockSize;
    m_AllocatePage = allocate;
    m_ReleasePage = release;
}

void PagedStreamBuffer::Reset()
{
    ReleaseAllPages();
    m_PublishedReadTotal.store(0, std::memory_order_relaxed);
    m_PublishedWriteTotal.store(0, std::memory_order_relaxed);
    ClearView(m_ReaderView);
    ClearView(m_WriterView);
    m_ReadPageIndex = 0;
    m_Mode = kModePaged;
}

bool PagedStreamBuffer::HandleWriteOverflow(uint32_t* pos, uint32_t* end)
{
    uint32_t need = *end - *pos;
    // With blocks of 4096 bytes, a request of 16 gets a 4096-byte page and one of 5000 gets a page
    // of exactly 5000, so a request is never split.
    uint32_t pageSize = need > m_BlockSize ? need : m_BlockSize;
    void* page = m_AllocatePage != nullptr ? m_AllocatePage(pageSize) : nullptr;
    if (page == nullptr)
    {
        EngineString message = Format("Paged stream buffer could not get a page of %u bytes", pageSize);
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    LockPages();
    m_Pages.push_back(Page{page, pageSize});
    UnlockPages();
    // Signalled only after the page is listed, since the reader indexes the list as soon as it
    // wakes.
    m_PagesAvailable.Signal();

    // Advances by the whole old page, including any unused tail; the reader does the same.
    m_WriterView.lapBase += m_WriterView.size;
    m_WriterView.base = static_cast<uint8_t*>(page);
    m_WriterView.position = 0;
    m_WriterView.size = pageSize;
    m_WriterView.end = pageSize;
    *pos = 0;
    *end = need;
    return true;
}

bool PagedStreamBuffer::HandleReadOverflow(uint32_t* pos, uint32_t* end)
{
    // The request still fits this page, so only the data is missing, not a page.
    if (*end <= m_ReaderView.size)
        return WaitForReadData(*end);
    uint32_t need = *end - *pos;
    // Waits before taking the lock; waiting inside it would keep the writer from adding the page.
    m_PagesAvailable.WaitForSignal();
    LockPages();
    // Copied under the lock, because a later push_back may move the array's storage.
    Page page = m_Pages[m_ReadPageIndex];
    ++m_ReadPageIndex;
    UnlockPages();

    m_ReaderView.lapBase += m_ReaderView.size;
    m_ReaderView.base = static_cast<uint8_t*>(page.pointer);
    m_ReaderView.position = 0;
    m_ReaderView.end = 0;
    m_ReaderView.size = page.size;
    *pos = 0;
    *end = need;
    return WaitForReadData(need);
}
