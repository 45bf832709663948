// The shared falloff table holder.
#include "Runtime/GI/Enlighten/LightFalloffObject.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>
#include <new>

// Builds and frees a reference-counted table held in one aligned block. Create constructs the
// object in raw memory and hands the caller the first reference; the last Release undoes both
// steps by hand.
LightFalloffObject* LightFalloffObject::Create(const float table[kLightFalloffTableSize], MemLabel label)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(LightFalloffObject), 16);
    if (memory == nullptr)
        return nullptr;
    LightFalloffObject* object = new (memory) LightFalloffObject();
    object->m_RefCount.store(1, std::memory_order_relaxed);
    object->m_Label = label;
    std::memcpy(object->m_Table, table, sizeof(float) * kLightFalloffTableSize);
    object->m_Table[kLightFalloffTableSize] = 1.0f;
    return object;
}

void LightFalloffObject::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the member is gone once the destructor has run.
    const MemLabel label = m_Label;
    this->~LightFalloffObject();
    KAVRI_FREE(label, this);
}
