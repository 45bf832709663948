// Limit velocity: a speed limit per axis or in magnitude, with dampening and drag.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ClampVelocityModule : public ParticleSystemModule
{
public:
    explicit ClampVelocityModule(MemLabel label);
    static const char* GetTypeString() { return "ClampVelocityModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    MinMaxCurve drag;
    bool separateAxis;
    bool inWorldSpace;
    bool multiplyDragByParticleSize;
    bool multiplyDragByParticleVelocity;
    float dampen;
};
