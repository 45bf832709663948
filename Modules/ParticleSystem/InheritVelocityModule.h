// Inherited velocity: a share of the emitter's velocity, at birth (mode 0) or over the particle's life (mode 1).
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class InheritVelocityModule : public ParticleSystemModule
{
public:
    explicit InheritVelocityModule(MemLabel label);
    static const char* GetTypeString() { return "InheritVelocityModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t m_Mode;
    MinMaxCurve m_Curve;
};
