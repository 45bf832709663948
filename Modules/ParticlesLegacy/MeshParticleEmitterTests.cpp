// The mesh emitter over our own meshes and over hand-made views: systematic vertices with the
// cursor's wrap, strip windows that slide past degenerate ones, sources too small for a triangle
// (no division by zero, no endless search: the origin), and the 32-bit index warning.
#include "Modules/ParticlesLegacy/LegacyParticlesTestSupport.h"
#include "Modules/ParticlesLegacy/MeshParticleEmitter.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/Mesh.h"

#include <vector>

using namespace LegacyParticlesTest;

namespace
{
// A right triangle in the plane z = 0 with legs of 10. One corner is the origin, so a particle
// emitted from the origin also counts as inside the triangle.
const Vector3f kCorners[3] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(0, 10, 0)};

class MeshEmitterTest : public Fixture
{
protected:
    // Local space lets the tests compare particle positions directly with the mesh's corners.
    MeshParticleEmitter* MakeMeshEmitter()
    {
        MeshParticleEmitter* emitter = MakeEmitter<MeshParticleEmitter>("mesh");
        emitter->useWorldSpace = false;
        return emitter;
    }
    Mesh* MakeTriangleMesh(bool wideIndices)
    {
        Mesh* mesh = objects.Make<Mesh>();
        mesh->SetName("tri");
        mesh->SetVertices(kCorners, 3);
        if (wideIndices)
        {
            mesh->SetIndexFormat(kMeshIndexFormat32);
            const uint32_t triangle[3] = {0, 1, 2};
            mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0);
        }
        else
        {
            const uint16_t triangle[3] = {0, 1, 2};
            mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0);
        }
        return mesh;
    }
    // The normals view stays absent, so no push along a normal is applied. The positions point at
    // the static corners, which outlive the frame.
    MeshParticleEmitter::Frame IdentityFrame() const
    {
        MeshParticleEmitter::Frame frame;
        frame.velocity = Vector3f(0, 0, 0);
        frame.scale.SetIdentity();
        frame.rotation.SetIdentity();
        frame.normals.SetIdentity();
        frame.deltaTime = 0.0f;
        frame.positions = StridedVertexView{reinterpret_cast<const uint8_t*>(kCorners), sizeof(Vector3f), 3};
        return frame;
    }
};

// The small margins allow for rounding in the barycentric weights, which can put a point just past
// an edge.
bool InTriangle(const Vector3f& p)
{
    return p.z == 0.0f && p.x >= -1e-4f && p.y >= -1e-4f && p.x + p.y <= 10.0f + 1e-3f;
}
} // namespace

// Four particles over three vertices land on corners 0, 1, 2 and 0, which leaves the cursor at 1.
// Interpolation is switched on as well, to show that systematic emission wins.
TEST_F(MeshEmitterTest, SystematicEmissionWalksTheVerticesAndWrapsTheCursor)
{
    MeshParticleEmitter* emitter = MakeMeshEmitter();
    emitter->mesh = MakeTriangleMesh(false)->GetInstanceID();
    emitter->systematic = true;
    emitter->interpolateTriangles = true;
    emitter->EmitNow(4, 1.0f);
    ASSERT_EQ(4u, emitter->GetParticles().size());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(kCorners[i % 3], emitter->GetParticles()[i].position) << i;
    EXPECT_EQ(1, emitter->vertexCursor);

    // With systematic off, the same emitter takes the triangle route, so the points may lie
    // anywhere inside the triangle.
    emitter->systematic = false;
    emitter->ClearParticles();
    emitter->EmitNow(50, 1.0f);
    for (const LegacyParticle& p : emitter->GetParticles())
        EXPECT_TRUE(InTriangle(p.position)) << p.position.x << " " << p.position.y;
}

TEST_F(MeshEmitterTest, SourcesWithoutAUsableTriangleEmitFromTheOriginAndFinish)
{
    // In 0, 0, 1, 1, 2, 2 each of the four windows repeats an index. With only the first of six
    // windows usable, a draw of any other slides to the end and has to be redrawn. Index 900 reads
    // as zero, the same as corner 0, so those points fall on the edge from corner 0 to corner 1.
    const struct
    {
        const char* name;
        std::vector<uint16_t> indices;
        int32_t topology;
        bool fromOrigin;
    } cases[] = {
        {"two triangle indices", {0, 1}, kPrimitiveTriangles, true},
        {"no triangle indices", {}, kPrimitiveTriangles, true},
        {"two strip indices", {0, 1}, kPrimitiveTriangleStrip, true},
        {"every strip window degenerate", {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip, true},
        {"a degenerate first window slides on", {0, 0, 1, 2}, kPrimitiveTriangleStrip, false},
        {"only the first window usable", {0, 1, 2, 2, 2, 2, 2, 2}, kPrimitiveTriangleStrip, false},
        {"one triangle", {0, 1, 2}, kPrimitiveTriangles, false},
        {"indices past the vertices", {0, 1, 900}, kPrimitiveTriangles, false},
    };
    MeshParticleEmitter* emitter = MakeMeshEmitter();
    emitter->interpolateTriangles = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LegacyParticleArray particles = MakeLegacyParticleArray();
        // The records start with zero energy, so a positive energy afterwards shows that the
        // emitter filled them in.
        LegacyParticle zero{};
        particles.resize_initialized(20, zero);
        MeshParticleEmitter::Frame frame = IdentityFrame();
        emitter->SetupFromSource(particles, 0, frame, c.indices.data(), uint32_t(c.indices.size()), c.topology);
        bool anyOff = false;
        for (const LegacyParticle& p : particles)
        {
            EXPECT_GT(p.energy, 0.0f) << "every record is placed";
            EXPECT_TRUE(InTriangle(p.position));
            anyOff = anyOff || !(p.position == Vector3f(0, 0, 0));
        }
        // Lying inside the triangle does not tell the two outcomes apart, because the origin is a
        // corner. What does is whether at least one of the twenty particles left it.
        EXPECT_EQ(!c.fromOrigin, anyOff);
    }
}

// Two bursts of 3 and 2 particles must print two warnings, not five, and still produce all five
// particles.
TEST_F(MeshEmitterTest, AMeshWithWideIndicesWarnsAtEachEmissionAndEmitsFromTheOrigin)
{
    MeshParticleEmitter* emitter = MakeMeshEmitter();
    Mesh* mesh = MakeTriangleMesh(true);
    ASSERT_EQ(uint32_t(kMeshIndexFormat32), mesh->GetIndexFormat());
    emitter->mesh = mesh->GetInstanceID();
    LogTestCapture capture;
    emitter->EmitNow(3, 1.0f);
    emitter->EmitNow(2, 1.0f);
    EXPECT_EQ(2, CountPrinted(capture.AllPrinted(), "Mesh Particle Emitter does not support emitting from 32 bit index meshes (mesh 'tri')"));
    ASSERT_EQ(5u, emitter->GetParticles().size());
    for (const LegacyParticle& p : emitter->GetParticles())
        EXPECT_EQ(Vector3f(0, 0, 0), p.position);
}
