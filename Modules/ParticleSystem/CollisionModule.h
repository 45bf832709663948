// Collision: particles bounce off planes or the physics world; the settings the core reads.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class CollisionModule : public ParticleSystemModule
{
public:
    explicit CollisionModule(MemLabel label);
    static const char* GetTypeString() { return "CollisionModule"; }

    // Off, every field at its default.
    void Reset();
    // The collision module's random stream follows the system's seed (nothing to seed here yet).
    void InitRandomState(uint32_t) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t type;
    int32_t collisionMode;
    int32_t quality;
    bool collisionMessages;
};
