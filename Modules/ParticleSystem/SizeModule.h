// Size over lifetime: a size factor per axis over the particle's normalised age.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class SizeModule : public ParticleSystemModule
{
public:
    explicit SizeModule(MemLabel label);
    static const char* GetTypeString() { return "SizeModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};
