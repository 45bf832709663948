// ClientDisplayList: a recorded run of device commands that can be played many times. The bytes
// are those a client recorded into its growable stream; playing writes one command that makes the
// worker execute them (threaded) or executes them at once on the calling thread.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class GfxDeviceClient;

class ClientDisplayList
{
public:
    // Copies the recorded bytes; the reference count starts at 1.
    ClientDisplayList(const void* bytes, uint32_t size);
    virtual ~ClientDisplayList();
    ClientDisplayList(const ClientDisplayList&) = delete;
    ClientDisplayList& operator=(const ClientDisplayList&) = delete;

    void Call(GfxDeviceClient& client);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The thread that drops the last reference destroys the list.
    void Release();

    const void* GetBytes() const { return m_Bytes; }
    uint32_t GetSize() const { return m_Size; }

private:
    std::atomic<int32_t> m_RefCount;
    uint8_t* m_Bytes;
    uint32_t m_Size;
};
