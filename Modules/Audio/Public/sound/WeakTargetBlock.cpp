// The weak target block's creation and release.
#include "Modules/Audio/Public/sound/WeakTargetBlock.h"

#include "Runtime/Memory/Allocation.h"

#include <new>

WeakTargetBlock* WeakTargetBlock::Create(void* target)
{
    void* memory = KavriMallocAligned(sizeof(WeakTargetBlock), kMemAudio, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) WeakTargetBlock(kMemAudio, target) : nullptr;
}

void WeakTargetBlock::Release()
{
    if (m_Count.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is copied out first because m_Label dies with the destructor, yet KavriFree needs
    // it afterwards. Create allocated the memory under this same label, through placement new, so
    // plain delete cannot be used.
    const MemLabel label = m_Label;
    this->~WeakTargetBlock();
    KavriFree(this, label);
}
