// Inherited velocity: a share of the emitter's velocity, over the particle's normalised age, in
// world simulation space only. Initial (0) inherits the velocity the emitter had at the particle's
// birth (a constant share is added to velocity at emission by the core, a curve share every frame
// from emitterVelocityAtBirth); Current (1) adds the emitter's present velocity every frame.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemMainState;
class ParticleSystemParticles;
class ParticleSystemRuntimeState;

enum InheritVelocityMode : int32_t
{
    kInheritVelocityInitial = 0,
    kInheritVelocityCurrent = 1,
};

class InheritVelocityModule : public ParticleSystemModule
{
public:
    explicit InheritVelocityModule(MemLabel label);
    static const char* GetTypeString() { return "InheritVelocityModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The curve's clamps: scalar to +-100000, forms rebuilt, then the minimum scalar.
    void ClampCurve();

    // animatedVelocity += k * V for particles [first, end) (whole groups of four), V the emitter's
    // current velocity or the particle's velocity at birth.
    void Update(const ParticleSystemMainState& main, const ParticleSystemRuntimeState& state, ParticleSystemParticles& particles, size_t first,
        size_t end) const;

    int32_t m_Mode;
    MinMaxCurve m_Curve;
};
