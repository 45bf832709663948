// Test support for the shape module's emitters: a particle container owned by a test with its
// start values zeroed, the position and velocity of one particle, and meshes made from position
// lists and sub-mesh index lists.
#pragma once

#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace ShapeTest
{
// count particles at the origin, still and unrotated, coloured (200, 100, 50, 255) so that a
// colour product shows.
struct Particles
{
    explicit Particles(size_t count) : p(ParticleSystemParticles::Create(kMemParticles))
    {
        p->Reserve((count + 31) & ~size_t(31));
        p->Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            for (int c = 0; c < 3; ++c)
                p->position[c][i] = p->velocity[c][i] = 0.0f;
            p->rotation[2][i] = 0.0f;
            p->color[i] = ColorRGBA32(200, 100, 50, 255);
        }
    }
    ~Particles() { p->Release(); }
    Particles(const Particles&) = delete;
    Particles& operator=(const Particles&) = delete;
    ParticleSystemParticles* operator->() { return p; }
    ParticleSystemParticles& operator*() { return *p; }
    ParticleSystemParticles* p;
};

inline Vector3f PositionOf(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
}

inline Vector3f VelocityOf(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]);
}

// One sub-mesh: its indices and topology.
struct SubMeshIndices
{
    std::vector<uint32_t> indices;
    int32_t topology;
};

inline void FillMesh(Mesh& mesh, const std::vector<Vector3f>& positions, const std::vector<SubMeshIndices>& subMeshes)
{
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetSubMeshCount(uint32_t(subMeshes.size()), false);
    for (size_t s = 0; s < subMeshes.size(); ++s)
        ASSERT_TRUE(mesh.SetIndices(subMeshes[s].indices.data(), uint32_t(subMeshes[s].indices.size()), uint32_t(s), subMeshes[s].topology, false, 0));
}

inline const std::vector<Vector3f>& UnitQuad()
{
    static const std::vector<Vector3f> quad = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    return quad;
}
} // namespace ShapeTest
