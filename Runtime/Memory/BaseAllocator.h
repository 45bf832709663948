// The interface every allocator behind a memory label implements, and the unlabelled system
// memory functions the allocators build on.
#pragma once

#include <cstddef>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}

    virtual void* Allocate(size_t size, int alignment) = 0;
    virtual void* Reallocate(void* p, size_t size, int alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    // Frees the block when this allocator owns it; returns whether it did.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    virtual size_t GetPtrSize(const void* p) const = 0;
    // An allocator that is only usable on some threads answers for the calling thread.
    virtual bool IsActive() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_TotalAllocatedBytes; }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes; }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes; }
    virtual size_t GetBookkeepingMemorySize() const { return m_BookKeepingMemoryUsage; }
    virtual size_t GetNumberOfAllocations() const { return m_NumAllocations; }

    virtual void ThreadInitialize(BaseAllocator* allocator) {}
    virtual void ThreadCleanup() {}
    // Called once per frame, and with true once at shutdown (leak reports).
    virtual void FrameMaintenance(bool cleanup) {}

    const char* GetName() const { return m_Name; }
    int GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    const char* m_Name;
    int m_AllocatorIdentifier;
    size_t m_NumAllocations;
    size_t m_TotalAllocatedBytes;
    size_t m_TotalReservedBytes;
    size_t m_PeakAllocatedBytes;
    size_t m_BookKeepingMemoryUsage;
};

// Unlabelled, uncounted system memory.
void* SystemMemAlign(size_t size);
void* SystemRealloc(void* p, size_t size);
void SystemFree(void* p);
void* SystemCallocChecked(size_t count, size_t size);
