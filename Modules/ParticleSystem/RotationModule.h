// Rotation over lifetime: the angular velocity per axis over the particle's normalised age (z
// alone, or x, y and z with separateAxes), signed by the particle's rotation direction. The step
// adds it to angularVelocity, which the main module's step clears; the closed form adds its
// integral over an age already reached to rotation.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;

class RotationModule : public ParticleSystemModule
{
public:
    explicit RotationModule(MemLabel label);
    static const char* GetTypeString() { return "RotationModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Particles [first, end), four at a time; directionThreshold is the main module's
    // randomizeRotationDirection. Nothing happens without angularVelocity arrays.
    void UpdateAngularVelocity(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const;
    // Every particle, whole groups from 0: rotation grows by the integral over its age times its
    // start lifetime and its sign.
    void IntegrateOverAge(ParticleSystemParticles& particles, float directionThreshold) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
};
