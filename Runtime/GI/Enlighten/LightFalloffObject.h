// LightFalloffObject: the realtime GI side's holder of a light's falloff table (13 attenuation
// values and a closing 1.0), shared by every light whose table is the same and reference counted
// atomically: light records holding one are released from culling jobs too.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

inline constexpr int kLightFalloffTableSize = 13;

class LightFalloffObject
{
public:
    // Count 1, the table copied and 1.0 appended; null when it cannot be allocated.
    static LightFalloffObject* Create(const float table[kLightFalloffTableSize], MemLabel label);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the object with its label.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    // kLightFalloffTableSize values, then 1.0.
    const float* GetTable() const { return m_Table; }

private:
    LightFalloffObject() = default;

    std::atomic<int32_t> m_RefCount;
    MemLabel m_Label;
    float m_Table[kLightFalloffTableSize + 1];
};
