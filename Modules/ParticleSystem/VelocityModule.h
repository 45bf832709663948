// Velocity over lifetime: an added velocity per axis over the particle's normalised age, in local
// or world space, and a speed modifier that scales the particle's whole movement. The step adds
// the curve velocity to animatedVelocity (which the main module's step clears) and writes the
// speed modifiers; the closed form adds the integral over an age already reached to position.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class ParticleSystemMainState;
class ParticleSystemParticles;
class ParticleSystemRuntimeState;
struct BoundsMinMax;

// Reported by the step, every time, while x, y and z are in different modes.
extern const char* const kParticleVelocityModeMismatchError;

class VelocityModule : public ParticleSystemModule
{
public:
    explicit VelocityModule(MemLabel label);
    static const char* GetTypeString() { return "VelocityModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Adds the curve velocity to the animated velocity of particles [first, end), four at a time,
    // and writes their speed modifiers when the particles carry them; lanes of a group outside the
    // range are left alone. Curves in different modes change nothing and report the mismatch.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemRuntimeState& runtimeState, ParticleSystemParticles& particles,
        size_t first, size_t end) const;
    // Every particle, whole groups from 0: position grows by the integral of the curve velocity
    // over its age, animated velocity by the value at that age. Each axis is read by its own mode.
    void UpdateProcedural(const ParticleSystemMainState& mainState, const ParticleSystemRuntimeState& runtimeState, ParticleSystemParticles& particles) const;
    // The box the curves can move a particle by over a life of lifetime seconds; a world-space
    // module's box is carried by worldToLocal's rotation and scale.
    void GetDisplacementBounds(BoundsMinMax& out, const Matrix4x4f& worldToLocal, float lifetime) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve speedModifier;
    bool inWorldSpace;
};
