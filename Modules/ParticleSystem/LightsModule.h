// Lights: real-time lights that follow a share of the particles.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class LightsModule : public ParticleSystemModule
{
public:
    explicit LightsModule(MemLabel label);
    static const char* GetTypeString() { return "LightsModule"; }

    // Off, every field at its default.
    void Reset();
    // The lights the module made go back to their pool (it has none yet).
    void ReleaseAllLights() {}
    void RecycleUnusedLights() {}
    void InitRandom(uint32_t) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t light;
    float ratio;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    bool sizeAffectsRange;
    int32_t maxLights;
};
