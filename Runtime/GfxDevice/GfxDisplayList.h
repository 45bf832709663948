// GfxDisplayList: a recorded run of device calls that the device which recorded it can replay
// with fresh shader property values. Shared by an atomic count: a device's worker thread holds a
// reference while a replay it queued is pending.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class PropertySheet;

class GfxDisplayList
{
public:
    GfxDisplayList(const GfxDisplayList&) = delete;
    GfxDisplayList& operator=(const GfxDisplayList&) = delete;

    // Replays the recorded calls on the device that recorded them; values that stand for shader
    // properties come from the sheet (which may be null).
    virtual void Play(const PropertySheet* properties) = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that drops the last reference destroys the list and frees it with its label.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabel GetMemoryLabel() const { return m_Label; }

protected:
    // The reference count starts at 1, owned by whoever made the list.
    explicit GfxDisplayList(MemLabel label) : m_Label(label), m_RefCount(1) {}
    virtual ~GfxDisplayList() = default;

private:
    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount;
};
