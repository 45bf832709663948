// The main module: what each new particle starts with (lifetime, speed, colour, size, rotation),
// the gravity modifier, the cap on live particles and the 3D switches; its random stream and the
// block of values a sub-emitter emission inherits from its parent particle.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class ParticleSystemParticles;
struct EmitParameters;
struct ManagedParticle;
struct ParticleQueuedEmission;


// The missing-physics gravity warning, given at most once per process.
extern const char* const kParticleGravityWithoutPhysicsWarning;
// Test hook: forget that the warning was given.
void ResetParticleGravityWarningForTests();

class InitialModule : public ParticleSystemModule
{
public:
    explicit InitialModule(MemLabel label);
    static const char* GetTypeString() { return "InitialModule"; }

    // On, 1000 particles, flat sizes and rotations, lifetime and speed 5, size 1, no rotation or
    // gravity, white; the inherited block back to its defaults. The random stream stays.
    void Reset();
    // Generator k of the stream from seed + 367 k.
    void ResetRandom(uint32_t seed);
    // What the next emission inherits (the sub-emitter trigger sets it around one emission).
    void SetInheritedProperties(ColorRGBA32 color, const Vector3f& size, const Vector3f& rotation, const Vector3f& axisOfRotation,
        float lifetimeScale, uint32_t ribbonGroupId);
    void ResetInheritedProperties();

    // The start values of particles [first, first + count), first a multiple of 4, four at a time
    // from the stream: per group a step each for the seed, the lifetime, the size (x, [y, z]),
    // the rotation (z, [x, y]) and the colour; position and unit direction from the emission
    // matrix; the inherited-property block applied. The start speed is the core's.
    void SpawnParticles(ParticleSystemParticles& particles, size_t first, size_t count, const Matrix4x4f& emitterMatrix, float normalizedTime);
    // The surviving particles of one queued emission appended at particleCount, with the ages they
    // have reached; a group whose four entries are all dead is dropped but still takes its
    // lifetime step. The inherited-property block is not applied. ages, when given, receives each
    // placed particle's age at its index (the closed form integrates over it).
    void SpawnQueuedEmission(ParticleSystemParticles& particles, const Matrix4x4f& emitterMatrix, const Vector3f& emitterVelocity,
        const ParticleQueuedEmission& record, float lengthInSec, size_t& particleCount, float* ages = nullptr);
    // The values of script records whose "given" byte is clear: position and the emission
    // matrix's z axis (not normalised), rotation, size, colour, seed and lifetime in that order;
    // three rotation and size draws when the arrays hold three components, else one.
    void FillEmitRecords(const ParticleSystemParticles& particles, ManagedParticle* records, size_t count, const EmitParameters& parameters,
        const Matrix4x4f& emitterMatrix, float normalizedTime);
    // The step every particle range takes first: gravity (in simulation space, from GetGravity)
    // times the modifier at the system's normalised time added to the velocity, the animated
    // velocity (and the angular velocity when a rotation module drives it) cleared.
    void Update(ParticleSystemParticles& particles, size_t first, size_t end, float timeStep, const Vector3f& gravity, float normalizedTime,
        bool rotationModulesOn) const;
    // The same for one group of four particles, each with its own time step (new particles: the
    // part of the step since their birth).
    void UpdateGroup(ParticleSystemParticles& particles, size_t first, const float timeSteps[4], const Vector3f& gravity, float normalizedTime,
        bool rotationModulesOn) const;
    // The world gravity the modifier scales: zero when the modifier's scalar is 0, else the physics
    // module's, or (0, -9.81, 0) with a once-per-process warning when there is none.
    Vector3f GetGravity() const;

    // The largest start lifetime a particle can get.
    float GetMaxStartLifetime() const;

    // Version 3; "enabled" is always stored on; the clamps follow each curve's rebuild.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection;
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    RandomSimd4 random;
    ColorRGBA32 inheritedColor;
    Vector3f inheritedSize;
    Vector3f inheritedRotation;
    Vector3f inheritedAxisOfRotation;
    float inheritVelocity;
    float inheritedLifetimeScale;
    uint32_t inheritedRibbonGroupId;
};
