// Velocity over lifetime: an added velocity per axis and a speed modifier.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class VelocityModule : public ParticleSystemModule
{
public:
    explicit VelocityModule(MemLabel label);
    static const char* GetTypeString() { return "VelocityModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve speedModifier;
    bool inWorldSpace;
};
