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
        return binding.keyGeneration == (s_BindingKey.load(std::memory_order_relaxed) & kKeyGenerationMask) ? binding.allocator : nullptr;
    }
    // Whether the calling thread's binding is current and the inline temp path open, in one load
    // and compare: the closing count sits above the generation in one word. A binding that matches
    // always holds an allocator (unbound threads keep generation 0, which no key has).
    static bool InlinePathServesThisThread() { return t_ThreadBinding.keyGeneration == s_BindingKey.load(std::memory_order_relaxed); }
    static ThreadStackAllocator* GetBoundAllocator() { return t_ThreadBinding.allocator; }
    // Each reason to keep the inline temp path closed (no memory manager set up yet, an injected
    // allocation failure) closes it once; it serves again when every one has opened it.
    static void CloseInlinePath() { s_BindingKey.fetch_add(kInlinePathClosedStep, std::memory_order_relaxed); }
    static void OpenInlinePath() { s_BindingKey.fetch_sub(kInlinePathClosedStep, std::memory_order_relaxed); }

    struct ThreadBinding
    {
        ThreadStackAllocator* allocator;
        uint32_t keyGeneration;
    };
    static inline thread_local ThreadBinding t_ThreadBinding = {};
    // The key generation in the low 20 bits, advanced whenever the key is created or deleted and
    // never 0 once the program has started; above it the number of reasons the inline path is
    // closed (closed at start).
    static constexpr uint32_t kKeyGenerationMask = 0xFFFFF;
    static constexpr uint32_t kInlinePathClosedStep = kKeyGenerationMask + 1;
    static inline std::atomic<uint32_t> s_BindingKey{kInlinePathClosedStep};
    // Advances the generation within its bits, leaving the closing count as it is.
    static void AdvanceKeyGeneration();

private:
    ThreadStackAllocator* m_ThreadTempAllocators[kMaxThreadTempAllocators];
};
