// Test support for the velocity-limit and collision steps: a particle container owned by the test
// and particles placed one at a time with the attributes those steps read.
#pragma once

#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

namespace ParticleTest
{
// Owns one container for a test (the owning system's reference).
struct OwnedParticles
{
    OwnedParticles() : p(ParticleSystemParticles::Create(kMemParticles)) { p->Reserve(64); }
    ~OwnedParticles() { p->Release(); }
    OwnedParticles(const OwnedParticles&) = delete;
    OwnedParticles& operator=(const OwnedParticles&) = delete;
    ParticleSystemParticles* operator->() { return p; }
    ParticleSystemParticles& operator*() { return *p; }
    ParticleSystemParticles* p;
};

// Appends one live particle (age 10 %, five-second life, white, its index as seed), its spare
// group lanes zeroed; its index.
inline size_t AddParticle(ParticleSystemParticles& particles, const Vector3f& position, const Vector3f& velocity, float size = 1.0f,
    const Vector3f& animatedVelocity = Vector3f(0.0f, 0.0f, 0.0f))
{
    const size_t i = particles.GetParticleCount();
    const size_t room = (i + 1 + 3) & ~size_t(3);
    if (room > particles.GetCapacity())
        particles.Reserve(room * 2);
    particles.Resize(i + 1);
    for (int c = 0; c < 3; ++c)
    {
        particles.position[c][i] = (&position.x)[c];
        particles.velocity[c][i] = (&velocity.x)[c];
        particles.animatedVelocity[c][i] = (&animatedVelocity.x)[c];
    }
    // The y and z sizes and rotations exist only with their 3D groups.
    for (int c = 0; c < (particles.uses3DSize ? 3 : 1); ++c)
        particles.startSize[c][i] = size;
    particles.rotation[2][i] = 0.0f;
    particles.color[i] = ColorRGBA32(255, 255, 255, 255);
    particles.randomSeed[i] = uint32_t(i);
    particles.agePercent[i] = 10.0f;
    particles.invStartLifetime[i] = 0.2f;
    return i;
}

inline Vector3f PositionOf(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
}

inline Vector3f VelocityOf(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]);
}
} // namespace ParticleTest
