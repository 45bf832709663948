// Rotation over lifetime: the angular velocity per axis over the particle's normalised age.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class RotationModule : public ParticleSystemModule
{
public:
    explicit RotationModule(MemLabel label);
    static const char* GetTypeString() { return "RotationModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
};
