// EllipsoidParticleEmitter (15): places new legacy particles inside an ellipsoid shell around the
// emitter, with the shared life, random velocity, spin, colour and size rules and a tangent
// velocity along the shell.
#pragma once

#include "Modules/ParticlesLegacy/ParticleEmitter.h"

// The start terms every shape emitter shares (energy first, then the position along the
// emitter's last step), the random velocity and the end (rotation, spin); the colour and size are
// set last by the caller.
namespace LegacyEmitterShared
{
void StartPosition(const ParticleEmitter& emitter, LegacyRandom& random, LegacyParticle& particle, const Vector3f& velocity, float deltaTime);
void AddRandomVelocity(const ParticleEmitter& emitter, LegacyRandom& random, const Matrix3x3f& rotation, Vector3f& velocity);
void RotationAndSpin(const ParticleEmitter& emitter, LegacyRandom& random, LegacyParticle& particle);
void ColorAndSize(const ParticleEmitter& emitter, LegacyRandom& random, LegacyParticle& particle);
} // namespace LegacyEmitterShared

class EllipsoidParticleEmitter : public ParticleEmitter
{
public:
    explicit EllipsoidParticleEmitter(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, uint32_t first) override;
    void SetupParticle(LegacyParticle& particle, const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime);

    static void InitializeClass();
    static void CleanupClass();

    Vector3f ellipsoid;
    float minEmitterRange;
};
