// GfxDisplayList: the last release destroys the list through its own destructor.
#include "Runtime/GfxDevice/GfxDisplayList.h"

#include "Runtime/Memory/Allocation.h"

void GfxDisplayList::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabel label = m_Label;
    // Lists are made with KAVRI_NEW under their label, the base at the start of the object.
    this->~GfxDisplayList();
    KavriFree(this, label);
}
