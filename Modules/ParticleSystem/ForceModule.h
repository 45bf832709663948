// Force over lifetime: an acceleration per axis over the particle's normalised age, in local or
// world space, optionally drawn anew every frame from the module's own stream; its step adds
// force * dt to velocity, its closed form the integrals over an age already reached.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class ParticleSystemMainState;
class ParticleSystemParticles;
class ParticleSystemRuntimeState;
struct BoundsMinMax;

class ForceModule : public ParticleSystemModule
{
public:
    explicit ForceModule(MemLabel label);
    static const char* GetTypeString() { return "ForceModule"; }

    // Off, every field at its default; the stream is left alone.
    void Reset();
    // The per-frame random stream from the system's seed (lane k from seed + 367 k).
    void ResetRandom(uint32_t seed);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Adds force * deltaTimes[lane] to the velocity of particles [first, end), four at a time;
    // the kernel is chosen once per call. With randomizePerFrame the stream steps three times per
    // group whatever the kernel.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemRuntimeState& runtimeState, ParticleSystemParticles& particles,
        size_t first, size_t end, const float deltaTimes[4]);
    // Adds the force's integral over each particle's age to its velocity and the double integral
    // to its position (every particle, whole groups from 0); the random values are the
    // per-particle ones whatever randomizePerFrame says.
    void IntegrateOverAge(const ParticleSystemMainState& mainState, const ParticleSystemRuntimeState& runtimeState, ParticleSystemParticles& particles) const;
    // The box the force can move a particle by over a life of lifetime seconds; a world-space
    // force's box is carried by worldToLocal's rotation and scale.
    void GetDisplacementBounds(BoundsMinMax& out, const Matrix4x4f& worldToLocal, float lifetime) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;
    RandomSimd4 random;
};
