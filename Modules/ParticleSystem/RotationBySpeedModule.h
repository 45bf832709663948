// Rotation by speed: the angular velocity per axis over the particle's speed mapped through a
// range onto [0, 1], signed by the particle's rotation direction and added to angularVelocity.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    explicit RotationBySpeedModule(MemLabel label);
    static const char* GetTypeString() { return "RotationBySpeedModule"; }

    // Off, every field at its default.
    void Reset();

    // A negative range end becomes 0 after every transfer kind (NaN stays).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void ClampRange();

    // As RotationModule's step, the curve time the speed through the range.
    void UpdateAngularVelocity(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
    Vector2f range;
};
