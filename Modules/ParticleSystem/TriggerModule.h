// Triggers: what happens to particles inside, outside, entering or leaving a list of colliders.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class TriggerModule : public ParticleSystemModule
{
public:
    explicit TriggerModule(MemLabel label);
    static const char* GetTypeString() { return "TriggerModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t inside;
    int32_t outside;
    int32_t enter;
    int32_t exit;
    float radiusScale;
};
