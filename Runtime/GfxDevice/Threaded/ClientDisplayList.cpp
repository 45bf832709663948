// ClientDisplayList: the recorded bytes and their reference count.
#include "Runtime/GfxDevice/Threaded/ClientDisplayList.h"

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

ClientDisplayList::ClientDisplayList(const void* bytes, uint32_t size)
    : m_RefCount(1)
    , m_Bytes(nullptr)
    , m_Size(size)
{
    m_Bytes = static_cast<uint8_t*>(KavriMalloc(size != 0 ? size : 4, 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Bytes != nullptr && size != 0)
        std::memcpy(m_Bytes, bytes, size);
}

ClientDisplayList::~ClientDisplayList()
{
    KAVRI_FREE(kMemGfxDevice, m_Bytes);
}

void ClientDisplayList::Call(GfxDeviceClient& client)
{
    client.CallDisplayList(*this);
}

void ClientDisplayList::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KAVRI_DELETE(this, kMemGfxDevice);
}
