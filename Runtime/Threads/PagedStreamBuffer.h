// PagedStreamBuffer: a stream whose writer never waits: instead of wrapping a fixed ring it chains
// pages that the reader follows in the same order.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/StreamRingBuffer.h"

class PagedStreamBuffer : public StreamRingBuffer
{
public:
    typedef void* (*PageAllocateCallback)(uint32_t size);
    typedef void (*PageReleaseCallback)(void* page, uint32_t size);

    struct Page
    {
        void* pointer;
        uint32_t size;
    };

    PagedStreamBuffer();
    ~PagedStreamBuffer() override;

    void Setup(uint32_t blockSize, PageAllocateCallback allocate, PageReleaseCallback release);
    // Releases every page and empties the stream; block size and callbacks stay.
    void Reset() override;

    size_t GetPageCount() const { return m_Pages.size(); }
    const Page& GetPage(size_t index) const { return m_Pages[index]; }

protected:
    bool HandleReadOverflow(uint32_t* pos, uint32_t* end) override;
    bool HandleWriteOverflow(uint32_t* pos, uint32_t* end) override;

private:
    void LockPages();
    void UnlockPages();
    void ReleaseAllPages();

    Semaphore m_PagesAvailable;
    // A counter in front of a semaphore: uncontended entries cost one atomic add.
    std::atomic<int32_t> m_LockCount;
    Semaphore m_LockSemaphore;
    dynamic_array<Page> m_Pages;
    int32_t m_ReadPageIndex;
    uint32_t m_BlockSize;
    PageAllocateCallback m_AllocatePage;
    PageReleaseCallback m_ReleasePage;
};
