// MeshParticleEmitter (87): places new legacy particles on the vertices (in order or at random) or
// on random points of the triangles of a mesh's first sub-mesh, pushed along the surface normals.
// A mesh it cannot use (none, no indices, 32-bit indices, no float positions) emits from the
// emitter's origin.
#pragma once

#include "Modules/ParticlesLegacy/ParticleEmitter.h"

#include <cstdint>

inline constexpr const char kMeshEmitter32BitIndicesFormat[] = "Mesh Particle Emitter does not support emitting from 32 bit index meshes (mesh '%s')";

// One vertex channel read in place: element i at data + i × stride as three floats. Elements at
// or beyond count read as zero, so indices past the vertices never read outside the mesh.
struct StridedVertexView
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    uint32_t count = 0;

    bool IsPresent() const { return data != nullptr; }
    Vector3f Get(uint32_t i) const;
};

class MeshParticleEmitter : public ParticleEmitter
{
public:
    explicit MeshParticleEmitter(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;

    void SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, uint32_t first) override;

    // The matrices a burst shares: world scale and shear without rotation (S), the emitter's
    // rotation (M) and the normals' matrix (N).
    struct Frame
    {
        Vector3f velocity;
        Matrix3x3f scale;
        Matrix3x3f rotation;
        Matrix3x3f normals;
        float deltaTime;
        StridedVertexView positions;
        StridedVertexView normalsView;
    };
    void SetupParticleFromVertex(uint32_t vertex, LegacyParticle& particle, const Frame& frame);
    // Fewer than one whole triangle (count 0) emits from the origin.
    void SetupParticleFromTriangles(LegacyParticle& particle, const Frame& frame, const uint16_t* indices, uint32_t triangleCount);
    // A strip shorter than one window, or one whose every window is degenerate, emits from the origin.
    void SetupParticleFromStrip(LegacyParticle& particle, const Frame& frame, const uint16_t* indices, uint32_t indexCount);
    // Places the new records from the given source (the mesh's, or none); public for tests that
    // hand over views and indices directly.
    void SetupFromSource(LegacyParticleArray& particles, uint32_t first, Frame& frame, const uint16_t* indices, uint32_t indexCount, int32_t topology);

    void SyncMeshFromMeshFilter();

    static void InitializeClass();
    static void CleanupClass();

    bool interpolateTriangles;
    bool systematic;
    float minNormalVelocity;
    float maxNormalVelocity;
    // The mesh's instance id (0 for none).
    int32_t mesh;
    int32_t vertexCursor;

private:
    void SetupFromPoint(const Vector3f& point, const Vector3f& normal, LegacyParticle& particle, const Frame& frame);
    void SetupFromOrigin(LegacyParticle& particle, const Frame& frame);
};
