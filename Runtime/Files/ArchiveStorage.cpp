// Reference counting of archive storages.
#include "Runtime/Files/ArchiveStorage.h"

#include "Runtime/Memory/Allocation.h"

void ArchiveStorage::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KAVRI_DELETE(this, m_Label);
}
