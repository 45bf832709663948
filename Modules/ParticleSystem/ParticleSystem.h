// The particle system component, as far as the value types and the property bindings reach it so
// far: its type, the wait for its pending update that every outside writer makes first, and the
// class initialisation that makes the property-binding table.
#pragma once

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/Component.h"

#include <cstdint>

class ParticleSystem : public Component
{
public:
    explicit ParticleSystem(MemLabel label) : Component(label), m_PendingUpdateWaitCount(0) {}

    const TypeRecord* GetType() const override { return &kTypeRecordParticleSystem; }
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordParticleSystem; }

    // Finishes the system's pending asynchronous update (and, when asked, its geometry jobs) so that
    // its settings and particles may change. The update does not run in jobs yet: nothing is
    // pending, and each call is counted.
    static void WaitForPendingUpdate(ParticleSystem& system, bool alsoWaitForRendering);
    uint32_t GetPendingUpdateWaitCount() const { return m_PendingUpdateWaitCount; }

    // The class's initialise and cleanup callbacks: the property-binding table is made and
    // registered, and withdrawn and freed.
    static void InitializeClass();
    static void CleanupClass();

private:
    uint32_t m_PendingUpdateWaitCount;
};
