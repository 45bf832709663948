/*
 * Gives each newly emitted legacy particle its starting state: a place in an ellipsoid shell, a
 * velocity, a rotation, a spin, a colour and a size. SetupParticles walks the new tail of the
 * array, and SetupParticle fills one record with the help of the LegacyEmitterShared functions,
 * which take the random source as a parameter. The ellipsoid draws come from one shared generator,
 * so their number and order decide the values that follow. A scene-load callback reseeds it, which
 * makes the sequence repeatable.
 */
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Settings/CallbackLists.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kOneThird = 0.33333334f;

void ReseedEllipsoidEmitterRandom() { GetEllipsoidEmitterRandom().Seed(kEllipsoidEmitterRandomSeed); }

const bool s_EllipsoidFunctions = SetEngineClassFunctions(kTypeRecordEllipsoidParticleEmitter, ProduceEngineObject<EllipsoidParticleEmitter>,
    sizeof(EllipsoidParticleEmitter), EllipsoidParticleEmitter::InitializeClass, nullptr, EllipsoidParticleEmitter::CleanupClass);

// A direction of unit length, or zero when it is too short to have one.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
}
} // namespace

namespace LegacyEmitterShared
{
void StartPosition(const ParticleEmitter& emitter, LegacyRandom& random, LegacyParticle& particle, const Vector3f& velocity, float deltaTime)
{
    const Vector3f& previous = emitter.GetPreviousEmitterPosition();
    particle.position = previous;
    // Moves the start ahead by a random part of the frame, so particles emitted together spread
    // along their path. With deltaTime 0.02 and a draw of 0.25, t is 0.015.
    const float t = deltaTime * (1.0f - random.NextFloat());
    particle.position += velocity * t;
    particle.position += (emitter.GetEmitterPosition() - previous) * random.NextFloat();
}

void AddRandomVelocity(const ParticleEmitter& emitter, LegacyRandom& random, const Matrix3x3f& rotation, Vector3f& velocity)
{
    // A uniform z with a uniform angle gives an even spread of directions over the unit sphere;
    // rho is the radius of the circle at that height.
    const float z = 1.0f - 2.0f * random.NextFloat();
    const float angle = kTwoPi * (1.0f - random.NextFloat());
    const float s = std::sin(angle), c = std::cos(angle);
    const float rho = std::sqrt(1.0f - z * z);
    // The cube root fills the ball evenly by volume: a draw of 0.125 gives 0.5, and the inner half
    // radius holds an eighth of the volume. A plain draw would crowd the centre.
    const float p = std::pow(random.NextFloat(), kOneThird);
    const Vector3f& extent = emitter.rndVelocity;
    const Vector3f rv(c * rho * p * extent.x, s * rho * p * extent.y, z * p * extent.z);
    velocity += rotation.MultiplyVector3(rv);
}

void RotationAndSpin(const ParticleEmitter& emitter, LegacyRandom& random, LegacyParticle& particle)
{
    // Draws only when rndRotation is set, so switching it on shifts the later draws, the size
    // included.
    particle.rotation = emitter.rndRotation ? kTwoPi * (1.0f - random.NextFloat()) : 0.0f;
    const float r = random.NextFloat();
    // Spreads the spin by up to rndAngularVelocity either way: 90 with a spread of 30 and a draw
    // of 0.25 gives 90 + (22.5 - 7.5) = 105 degrees per second.
    const float degrees = emitter.angularVelocity + ((1.0f - r) * emitter.rndAngularVelocity - emitter.rndAngularVelocity * r);
    particle.angularVelocity = LegacyDegreesToRadians(degrees);
}

void ColorAndSize(const ParticleEmitter& emitter, LegacyRandom& random, LegacyParticle& particle)
{
    particle.color = ColorRGBA32(255, 255, 255, 255);
    const float r = random.NextFloat();
    particle.size = emitter.minSize * r + emitter.maxSize * (1.0f - r);
}
} // namespace LegacyEmitterShared

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabel label)
    : ParticleEmitter(label)
    , ellipsoid(1, 1, 1)
    , minEmitterRange(0.0f)
{
}

const TypeRecord* EllipsoidParticleEmitter::GetTypeRecord() { return &kTypeRecordEllipsoidParticleEmitter; }

void EllipsoidParticleEmitter::InitializeClass()
{
    FixedCallbackList<>& loaded = GetEngineEventCallbacks().didLoadScene;
    // Keeps a repeated call from adding the callback twice.
    if (!loaded.IsRegistered(ReseedEllipsoidEmitterRandom))
        loaded.Register(ReseedEllipsoidEmitterRandom);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    GetEngineEventCallbacks().didLoadScene.Unregister(ReseedEllipsoidEmitterRandom);
}

template<typename TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    ParticleEmitter::Transfer(transfer);
    // Pads after the base fields, whose end need not be aligned. Reading and writing share this
    // body, so the order here is the stream's layout.
    transfer.Align();
    transfer.Transfer(ellipsoid, "m_Ellipsoid");
    transfer.Transfer(minEmitterRange, "m_MinEmitterRange");
}

// The template's body is visible only in this file, so each transfer type used elsewhere has to be
// instantiated here.
template void EllipsoidParticleEmitter::Transfer(StreamWriteTransfer& transfer);
template void EllipsoidParticleEmitter::Transfer(StreamReadTransfer& transfer);
template void EllipsoidParticleEmitter::Transfer(PPtrRemapTransfer& transfer);
template void EllipsoidParticleEmitter::Transfer(TypeTreeBuildTransfer& transfer);
template void EllipsoidParticleEmitter::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::SetupParticle(LegacyParticle& particle, const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime)
{
    LegacyRandom& random = GetEllipsoidEmitterRandom();
    InitParticleEnergy(random, particle, deltaTime);
    LegacyEmitterShared::StartPosition(*this, random, particle, velocity, deltaTime);

    const float z = 1.0f - 2.0f * random.NextFloat();
    const float angle = kTwoPi * (1.0f - random.NextFloat());
    const float s = std::sin(angle), c = std::cos(angle);
    const float rho = std::sqrt(1.0f - z * z);
    const float r = random.NextFloat();
    // minEmitterRange is a share of volume, not of radius: 0.125 puts the inner edge at 0.5 of the
    // ellipsoid, 1 leaves only the surface and 0 fills it.
    const float k = std::pow(minEmitterRange * r + (1.0f - r), kOneThird);
    const Vector3f o = Vector3f(c * rho * ellipsoid.x, s * rho * ellipsoid.y, z * ellipsoid.z) * k;
    particle.position += rotation.MultiplyVector3(o);

    // Must come before the random and tangent terms, which add to it.
    particle.velocity = velocity;
    LegacyEmitterShared::AddRandomVelocity(*this, random, rotation, particle.velocity);
    LegacyEmitterShared::RotationAndSpin(*this, random, particle);

    // Directions come from the unrotated offset and are rotated when added. An offset of zero
    // yields zero vectors, so no speed is added.
    const Vector3f t1 = NormalizeOrZero(Vector3f(o.z, 0, -o.x));
    const Vector3f t2 = NormalizeOrZero(Vector3f(o.x, 0, -o.y));
    const Vector3f n = NormalizeOrZero(o);
    particle.velocity += rotation.MultiplyVector3(t1 * tangentVelocity.x);
    particle.velocity += rotation.MultiplyVector3(t2 * tangentVelocity.y);
    particle.velocity += rotation.MultiplyVector3(n * tangentVelocity.z);

    LegacyEmitterShared::ColorAndSize(*this, random, particle);
}

void EllipsoidParticleEmitter::SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, uint32_t first)
{
    const float deltaTime = GetLegacyFrameDeltaTime();
    // Particles before first keep their state; the bounds are only grown, never reset here.
    for (size_t i = first; i < particles.size(); ++i)
    {
        SetupParticle(particles[i], velocity, rotation, deltaTime);
        GrowLegacyParticleBounds(m_Info.bounds, particles[i].position);
    }
}
