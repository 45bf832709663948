// Colour over lifetime: a gradient over the particle's normalised age.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ColorModule : public ParticleSystemModule
{
public:
    explicit ColorModule(MemLabel label);
    static const char* GetTypeString() { return "ColorModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxGradient gradient;
};
