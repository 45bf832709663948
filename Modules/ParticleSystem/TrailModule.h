// Trails: a ribbon behind every particle or between the particles.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class TrailModule : public ParticleSystemModule
{
public:
    explicit TrailModule(MemLabel label);
    static const char* GetTypeString() { return "TrailModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t mode;
    float ratio;
    MinMaxCurve lifetime;
    bool dieWithParticles;
    bool sizeAffectsLifetime;
    bool splitSubEmitterRibbons;
};
