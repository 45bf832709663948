// The allocator registered for TempAlloc: it holds no memory itself and forwards every request
// to the calling thread's own ThreadStackAllocator, found through a thread-local key.
#pragma once

#include "Runtime/Memory/BaseAllocator.h"

class ThreadStackAllocator;

class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxThreadTempAllocators = 128;

    explicit TLSAllocator(const char* name);
    // Destroys (label Manager) every thread allocator still in a slot.
    ~TLSAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Whether the calling thread has a ThreadStackAllocator.
    bool IsActive() const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookkeepingMemorySize() const override;

    // Binds the thread's ThreadStackAllocator (allocated with label Manager) to the calling thread.
    void ThreadInitialize(BaseAllocator* allocator) override;
    // Unbinds, destroys and frees (label Manager) the calling thread's allocator.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's allocator, or null.
    ThreadStackAllocator* GetCurrentAllocator() const;

private:
    ThreadStackAllocator* m_ThreadTempAllocators[kMaxThreadTempAllocators];
};
