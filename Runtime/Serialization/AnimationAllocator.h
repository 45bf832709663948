// The allocation interface of constant blobs and their runtime records, and its heap form bound
// to one memory label. It lives below the modules because animation and the audio mixer both
// read their blob arrays through it.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>

class AnimationAllocator
{
public:
    // alignment is a power of two. The memory manager reports exhaustion itself; callers treat a
    // null result as nothing allocated.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Null is ignored. Allocators that free only all at once do nothing here.
    virtual void Deallocate(void* pointer) = 0;

protected:
    // Never destroyed through this interface: every owner knows its allocator's type.
    ~AnimationAllocator() = default;
};

// The heap-backed allocator of animators, controllers and the audio mixer: every call goes to the
// memory manager under one label.
class MemLabelAllocatorAdapter final : public AnimationAllocator
{
public:
    explicit MemLabelAllocatorAdapter(MemLabel label) : m_Label(label) {}

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;

    MemLabel GetMemoryLabel() const { return m_Label; }

private:
    MemLabel m_Label;
};

// The allocator a transfer of a constant carries in its user data (null when none was given).
template<class TransferFunction>
inline AnimationAllocator* GetTransferAllocator(TransferFunction& transfer)
{
    return static_cast<AnimationAllocator*>(transfer.GetUserData());
}
