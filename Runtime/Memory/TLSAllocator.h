// The allocator registered for TempAlloc: it holds no memory itself and forwards every request
// to the calling thread's own ThreadStackAllocator, found through a thread-local key.
#pragma once

#include "Runtime/Memory/BaseAllocator.h"

#include <atomic>
#include <cstdint>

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
    ThreadStackAllocator* GetCurrentAllocator() const { return GetThreadAllocator(); }
    // The same without an instance: the key's value as mirrored in a thread-local binding, which
    // counts only while the key it was set under is still the current one.
    static ThreadStackAllocator* GetThreadAllocator()
    {
        const ThreadBinding& binding = t_ThreadBinding;
        return binding.keyGeneration == s_KeyGeneration.load(std::memory_order_relaxed) ? binding.allocator : nullptr;
    }

    struct ThreadBinding
    {
        ThreadStackAllocator* allocator;
        uint32_t keyGeneration;
    };
    static inline thread_local ThreadBinding t_ThreadBinding = {};
    // Advanced whenever the key is created or deleted; 0 means no key.
    static inline std::atomic<uint32_t> s_KeyGeneration{0};

private:
    ThreadStackAllocator* m_ThreadTempAllocators[kMaxThreadTempAllocators];
};
