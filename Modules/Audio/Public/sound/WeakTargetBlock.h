// The shared, reference-counted block behind sound handles, channel handles and a clip's own
// handle: it names its target until the target is destroyed or disposed, then null.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class WeakTargetBlock
{
public:
    // One reference, held by the target itself.
    WeakTargetBlock(MemLabel label, void* target) : m_Label(label), m_Count(1), m_Target(target) {}
    virtual ~WeakTargetBlock() {}
    WeakTargetBlock(const WeakTargetBlock&) = delete;
    WeakTargetBlock& operator=(const WeakTargetBlock&) = delete;

    // The target is read from the kit's threads too (callbacks find clips through it).
    virtual void* GetTarget() const { return m_Target.load(std::memory_order_acquire); }
    void ClearTarget() { m_Target.store(nullptr, std::memory_order_release); }
    void Retain() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    // The reference that brings the count to 0 frees the block.
    void Release();
    int32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }

    // A new block (label Audio) with one reference; null when memory runs out.
    static WeakTargetBlock* Create(void* target);

private:
    MemLabel m_Label;
    std::atomic<int32_t> m_Count;
    std::atomic<void*> m_Target;
};
