// Allocator base and the system memory functions under every allocator.
#include "Runtime/Memory/BaseAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryReport.h"
#include "Runtime/Utilities/Format.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

// Gives allocators their numbers and zeroed statistics, and wraps the C library's heap for them;
// numbering starts at 1, leaving 0 to mark empty thread-cache slots.
static std::atomic<int> s_NextAllocatorIdentifier{1};

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1))
    , m_NumAllocations(0)
    , m_TotalAllocatedBytes(0)
    , m_TotalReservedBytes(0)
    , m_PeakAllocatedBytes(0)
    , m_BookKeepingMemoryUsage(0)
{
}

bool BaseAllocator::TryDeallocate(void* p)
{
    // Ownership is settled first because Deallocate may trust a header near the block, as
    // BucketAllocator does.
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

void* SystemMemAlign(size_t size)
{
    return memalign(16, size);
}

void* SystemRealloc(void* p, size_t size)
{
    return realloc(p, size);
}

void SystemFree(void* p)
{
    if (p != nullptr)
        free(p);
}

void* SystemCallocChecked(size_t count, size_t size)
{
    // Dividing avoids a wrapped product, and the zero test guards the division. The limit is 32
    // bits even where size_t is wider: count 65536 gives 65535, so size 65536 is refused.
    if (count != 0 && (0xFFFFFFFFu / count) < size)
    {
        EngineString message = Format("Overflow in memory allocator.");
        ReportMemoryEntry(message.c_str(), 860, kLogModeManagerError);
        return nullptr;
    }
    void* p = memalign(16, count * size);
    if (p != nullptr)
        memset(p, 0, count * size);
    return p;
}
