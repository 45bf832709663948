// The mesh emitters on meshes built here: the weighted choice against a plain cumulative search,
// the shares of vertex, edge and triangle placement, normals and their offset, vertex and material
// colours, one sub-mesh by index, and the skinned renderer's blend shapes and bones.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Modules/ParticleSystem/ParticleKernelReferenceTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ShapeModuleTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/BlendShapeEditing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace ShapeTest;

namespace
{
// A mesh shape over a scene mesh, prepared for one emission; particles emitted from the origin.
struct MeshShape
{
    // The mesh is stored only for the plain mesh shape; for the renderer shapes the test must set
    // the renderer field itself. The fixed seed makes each run draw the same particles.
    MeshShape(Mesh* mesh, int32_t placement, int32_t type = kParticleShapeMesh) : shape(kMemParticles)
    {
        shape.ResetSeed(777u);
        shape.type = type;
        shape.placementMode = placement;
        if (type == kParticleShapeMesh)
            shape.m_Mesh = PPtr<Mesh>(mesh->GetInstanceID());
    }
    // Call after the shape's fields are set and before Emit: the element tables, the cached mesh
    // and the skinning snapshot that the tests inspect are read after this step.
    void Prepare()
    {
        shape.Initialize(nullptr);
        shape.PrepareMeshForEmission(Matrix4x4f::identity);
    }
    // Unit scale and identity matrices leave the particles in the mesh's own coordinates, so tests
    // can compare them directly with the vertices they supplied.
    void Emit(Particles& particles, size_t count)
    {
        shape.Emit(*particles, Vector3f(1, 1, 1), Matrix4x4f::identity, 0, count, false, uint32_t(count));
    }
    // The body runs before the shape member is destroyed. In the tests this object is declared
    // after the scene objects, so it also lets go of the mesh before they are torn down.
    ~MeshShape()
    {
        shape.ReleaseMeshData();
        shape.DetachMeshUser();
    }
    ShapeModule shape;
};
} // namespace

// Runs the table-assisted choice and a search from the first record on the same 20000 values; the
// two may differ only where float rounding decides the boundary.
TEST(ShapeMeshEmit, WeightedChoiceMatchesACumulativeSearch)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    Mesh* mesh = objects.Make<Mesh>();
    // 120 triangles of sizes spread over three orders of magnitude: the lookup has 50 entries
    // and the walks go both ways from them.
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    // A fixed seed, so that a failure can be repeated.
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> size(0.01f, 10.0f);
    for (uint32_t t = 0; t < 120; ++t)
    {
        // Each triangle has base s and height 1, so its area is s / 2 and the random sizes carry
        // straight over to the weights.
        const float s = size(generator);
        positions.insert(positions.end(), {Vector3f(0, 0, float(t)), Vector3f(s, 0, float(t)), Vector3f(0, 1, float(t))});
        indices.insert(indices.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    }
    FillMesh(*mesh, positions, {{indices, kPrimitiveTriangles}});
    MeshShape m(mesh, kMeshShapeTriangle);
    m.Prepare();
    const ShapeModule& shape = m.shape;
    // Asserted rather than expected, since the comparison below makes no sense unless each
    // triangle became one record and the lookup is in use.
    ASSERT_EQ(120u, shape.areaRecords.size());
    ASSERT_EQ(50u, shape.areaLookup.size());
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 20000; ++i)
    {
        // The first two rounds pin the ends of the range, which random draws would hardly hit: 0
        // must find the first record, and 1 rounds to a lookup entry past the last one.
        const float u = i == 0 ? 0.0f : (i == 1 ? 1.0f : unit(generator));
        const float target = u * shape.meshTotalArea;
        // The plain search: the first record whose running sum reaches the target.
        float sum = 0.0f;
        uint32_t expected = 0;
        for (uint32_t k = 0; k < shape.areaRecords.size(); ++k)
        {
            sum += shape.areaRecords[k].size;
            // Assigned before the test, so that the last record stands if rounding leaves the full
            // sum just below the target.
            expected = k;
            if (target <= sum)
                break;
        }
        const uint32_t got = shape.ChooseMeshElement(u);
        if (got != expected)
        {
            // Sums taken from another start may round across a boundary: only a neighbour then.
            EXPECT_LE(std::abs(int(got) - int(expected)), 1) << u;
            // The running sum at the expected record must also lie within a thousandth of the
            // total from the target, so a wrong neighbour away from a boundary still fails.
            EXPECT_NEAR(target, sum, 1e-3f * shape.meshTotalArea) << u;
        }
    }
}

// Checks where particles land and in what proportion. Triangle mode must follow area, vertex mode
// must count corners, and edge mode must give each edge the same share.
TEST(ShapeMeshEmit, SharesOfVertexEdgeAndTrianglePlacement)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    // With this many draws the standard error of a share is at most 0.0025, so the tolerance of
    // 0.01 used below is about four of them.
    const size_t kParticles = 40000;
    {
        SCOPED_TRACE("two triangles of areas 3 and 1");
        Mesh* mesh = objects.Make<Mesh>();
        // Disjoint: the big one at z = 0, the small one at z = 5.
        FillMesh(*mesh, {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(0, 2, 5)},
            {{{0, 1, 2, 3, 4, 5}, kPrimitiveTriangles}});
        struct Case
        {
            int32_t placement;
            // The areas are 3 * 2 / 2 = 3 and 1 * 2 / 2 = 1, so the big triangle gets 3 / 4 by
            // area, but 3 of the 6 corners, hence a half, by count.
            double bigShare;
        };
        // Triangles by area; vertices by count, whatever the areas.
        for (const Case c : {Case{kMeshShapeTriangle, 0.75}, Case{kMeshShapeVertex, 0.5}})
        {
            SCOPED_TRACE(c.placement);
            MeshShape m(mesh, c.placement);
            m.Prepare();
            Particles particles(kParticles);
            m.Emit(particles, kParticles);
            size_t big = 0;
            for (size_t i = 0; i < kParticles; ++i)
            {
                const Vector3f p = PositionOf(*particles, i);
                // Each triangle is flat in z, at 0 or 5, so the halfway plane tells which one a
                // particle came from.
                big += p.z < 2.5f ? 1 : 0;
                // Inside its triangle: x / width + y / 2 <= 1.
                const float width = p.z < 2.5f ? 3.0f : 1.0f;
                // On the big triangle (1.5, 1) gives 0.5 + 0.5 = 1, a point on the slanted side.
                // Vertex placement passes too, as its corners give 0 or 1.
                EXPECT_LE(p.x / width + p.y / 2.0f, 1.0f + 1e-5f) << i;
                EXPECT_GE(p.x, -1e-6f);
                EXPECT_GE(p.y, -1e-6f);
            }
            EXPECT_NEAR(c.bigShare, double(big) / double(kParticles), 0.01);
        }
    }
    {
        SCOPED_TRACE("a 3-4-5 triangle's edges a third each");
        Mesh* mesh = objects.Make<Mesh>();
        // Unequal edges make the check meaningful: shares by length would be 3/12, 5/12 and 4/12
        // instead of a third each.
        FillMesh(*mesh, {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 4, 0)}, {{{0, 1, 2}, kPrimitiveTriangles}});
        MeshShape m(mesh, kMeshShapeEdge);
        m.Prepare();
        Particles particles(kParticles);
        m.Emit(particles, kParticles);
        size_t onEdge[3] = {0, 0, 0};
        for (size_t i = 0; i < kParticles; ++i)
        {
            const Vector3f p = PositionOf(*particles, i);
            // Distance measure from the line x / 3 + y / 4 = 1 through corners 1 and 2; it is zero
            // on the slanted edge.
            const float hypotenuse = std::fabs(p.x / 3.0f + p.y / 4.0f - 1.0f);
            // Corners count for the edge they start (x = 3u lands on them with the edge after).
            if (std::fabs(p.y) < 1e-5f && p.x < 3.0f - 1e-5f)
                ++onEdge[0];
            else if (hypotenuse < 1e-5f && p.x > 1e-5f)
                ++onEdge[1];
            else if (std::fabs(p.x) < 1e-5f)
                ++onEdge[2];
            else
                ADD_FAILURE() << "off the perimeter: " << p.x << ", " << p.y;
        }
        for (size_t e = 0; e < 3; ++e)
            EXPECT_NEAR(1.0 / 3.0, double(onEdge[e]) / double(kParticles), 0.01) << e;
    }
}

// Uses unit normals to check both effects of a normal: the direction a particle leaves in and the
// offset of its start. A mesh without normals then covers the fallback.
TEST(ShapeMeshEmit, NormalsDirectAndOffsetTheStart)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    Mesh* mesh = objects.Make<Mesh>();
    // An octahedron of radius 1 with its outward normals.
    const std::vector<Vector3f> corners = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1),
        Vector3f(0, 0, -1)};
    FillMesh(*mesh, corners, {{{0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5}, kPrimitiveTriangles}});
    // Each corner is a unit vector from the centre, so the same array serves as its normals.
    mesh->SetNormals(corners.data(), uint32_t(corners.size()));
    struct Case
    {
        float offset;
        // Position and normal coincide, so the distance from the centre is 1 + offset: 0.5 gives
        // 1.5 and -0.25 gives 0.75.
        float distance;
    };
    for (const Case c : {Case{0.0f, 1.0f}, Case{0.5f, 1.5f}, Case{-0.25f, 0.75f}})
    {
        SCOPED_TRACE(c.offset);
        // Vertex placement keeps the normals at unit length; blended across a face they would be
        // shorter and the distances would not hold.
        MeshShape m(mesh, kMeshShapeVertex);
        m.shape.m_MeshNormalOffset = c.offset;
        m.Prepare();
        Particles particles(64);
        m.Emit(particles, 64);
        for (size_t i = 0; i < 64; ++i)
        {
            const Vector3f p = PositionOf(*particles, i);
            EXPECT_NEAR(c.distance, Magnitude(p), 1e-5f) << i;
            const Vector3f d = VelocityOf(*particles, i);
            // The negative offset still leaves the start on its own side of the centre, so the
            // position divided by its length is the outward normal in each case.
            EXPECT_NEAR(1.0f, Dot(d, p / Magnitude(p)), 1e-5f) << "leaves along its vertex normal";
        }
    }
    {
        SCOPED_TRACE("without normals the direction falls back to z");
        Mesh* bare = objects.Make<Mesh>();
        // Corners 0, 2 and 4 are the unit points on x, y and z, so this one face lies in the plane
        // x + y + z = 1.
        FillMesh(*bare, corners, {{{0, 2, 4}, kPrimitiveTriangles}});
        MeshShape m(bare, kMeshShapeTriangle);
        // Large on purpose: a push of 3 along the face's unit normal would raise x + y + z by
        // about 5.2, far beyond the tolerance.
        m.shape.m_MeshNormalOffset = 3.0f;
        m.Prepare();
        Particles particles(16);
        m.Emit(particles, 16);
        for (size_t i = 0; i < 16; ++i)
        {
            const Vector3f p = PositionOf(*particles, i);
            EXPECT_NEAR(1.0f, p.x + p.y + p.z, 1e-5f) << "on the face: the zero normal moves nothing";
            EXPECT_EQ(1.0f, particles->velocity[2][i]);
        }
    }
}

// Vertex colours tint the start colour whether stored as bytes or floats, and leave it alone when
// switched off. The last block checks the blend inside a triangle.
TEST(ShapeMeshEmit, VertexColoursMultiplyTheParticles)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    const std::vector<Vector3f> triangle = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    struct Case
    {
        const char* name;
        bool floats;
        bool useColors;
        int32_t placement;
        // 200 * 128 / 255 = 100.39 gives 100, 100 * 64 / 255 = 25.1 gives 25, blue is multiplied
        // by 0, and 255 * 128 / 255 gives 128.
        ColorRGBA32 expected; // particle (200, 100, 50, 255) times the mesh colour
    };
    // Vertex mode reads one vertex; all three vertices share the colour so that the triangle's
    // byte-weighted blend shows its rounding: weights a*255 truncated sum to 253..255 of 255.
    const Case cases[] = {
        {"bytes, vertex", false, true, kMeshShapeVertex, ColorRGBA32(100, 25, 0, 128)},
        {"floats, vertex", true, true, kMeshShapeVertex, ColorRGBA32(100, 25, 0, 128)},
        {"colours off", false, false, kMeshShapeVertex, ColorRGBA32(200, 100, 50, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = objects.Make<Mesh>();
        FillMesh(*mesh, triangle, {{{0, 1, 2}, kPrimitiveTriangles}});
        if (c.floats)
        {
            // These convert to the same bytes as the other branch, 0.5 to 128 and 0.25 to 64. The
            // negative blue on the first vertex has to clamp to 0 rather than wrap.
            const ColorRGBAf colors[3] = {ColorRGBAf(0.5f, 0.25f, -1.0f, 0.5f), ColorRGBAf(0.5f, 0.25f, 0.0f, 0.5f), ColorRGBAf(0.5f, 0.25f, 0.0f, 0.5f)};
            mesh->SetColors(colors, 3);
        }
        else
        {
            const ColorRGBA32 colors[3] = {ColorRGBA32(128, 64, 0, 128), ColorRGBA32(128, 64, 0, 128), ColorRGBA32(128, 64, 0, 128)};
            mesh->SetColors32(colors, 3);
        }
        MeshShape m(mesh, c.placement);
        m.shape.m_UseMeshColors = c.useColors;
        m.Prepare();
        Particles particles(20);
        m.Emit(particles, 20);
        for (size_t i = 0; i < 20; ++i)
        {
            const ColorRGBA32 got = particles->color[i];
            EXPECT_EQ(c.expected.ToHex(), got.ToHex()) << i;
        }
    }
    {
        SCOPED_TRACE("triangle mode blends the three corners");
        Mesh* mesh = objects.Make<Mesh>();
        FillMesh(*mesh, triangle, {{{0, 1, 2}, kPrimitiveTriangles}});
        // One pure channel per corner, so each channel of the result reads back one corner's
        // weight.
        const ColorRGBA32 colors[3] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255)};
        mesh->SetColors32(colors, 3);
        MeshShape m(mesh, kMeshShapeTriangle);
        m.Prepare();
        Particles particles(200);
        // White start colours make the product equal to the mesh colour itself.
        for (size_t i = 0; i < 200; ++i)
            particles->color[i] = ColorRGBA32(255, 255, 255, 255);
        m.Emit(particles, 200);
        for (size_t i = 0; i < 200; ++i)
        {
            const Vector3f p = PositionOf(*particles, i);
            const ColorRGBA32 got = particles->color[i];
            // Corner 1 is at x, corner 2 at y: the channels follow the barycentric weights.
            EXPECT_NEAR(255.0f * p.x, float(got.g), 1.01f) << i;
            // Truncating a weight loses less than one step: at y = 0.3 the exact value is 76.5 and
            // the byte is 76. The extra hundredth covers float rounding in the position.
            EXPECT_NEAR(255.0f * p.y, float(got.b), 1.01f) << i;
            EXPECT_NEAR(255.0f * (1.0f - p.x - p.y), float(got.r), 1.01f) << i;
            EXPECT_GE(got.a, 253) << "three truncated weights lose at most two";
        }
    }
}

// With no vertex colours, the tint comes from each sub-mesh's material. The cases cover both
// sub-meshes together, one chosen by index, and tinting switched off.
TEST(ShapeMeshEmit, MaterialColoursAndOneSubMeshByIndex)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    Mesh* mesh = objects.Make<Mesh>();
    // Sub-mesh 0 at z = 0, sub-mesh 1 at z = 1; no vertex colours.
    FillMesh(*mesh, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1)},
        {{{0, 1, 2}, kPrimitiveTriangles}, {{3, 4, 5}, kPrimitiveTriangles}});
    MeshRenderer* renderer = objects.Make<MeshRenderer>();
    // This shape finds its mesh through the renderer, which is why the mesh is set here and the
    // cached pointer is asserted after Prepare.
    renderer->SetCachedMesh(mesh->GetInstanceID());
    renderer->SetMaterialCount(2);
    Material* first = Material::CreateMaterial(nullptr, 0);
    Material* second = Material::CreateMaterial(nullptr, 0);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The two materials set different properties, so both names must be recognised as the source
    // of a sub-mesh's colour.
    first->SetVector(PropertyNameToID("_Color"), red);
    second->SetVector(PropertyNameToID("_TintColor"), grey);
    renderer->SetMaterial(0, first->GetInstanceID());
    renderer->SetMaterial(1, second->GetInstanceID());

    struct Case
    {
        const char* name;
        bool useIndex;
        bool useColors;
    };
    const Case cases[] = {{"both sub-meshes", false, true}, {"sub-mesh 1 alone, its colour in slot 0", true, true}, {"colours off", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshShape m(mesh, kMeshShapeTriangle, kParticleShapeMeshRenderer);
        m.shape.m_MeshRenderer = PPtr<MeshRenderer>(renderer->GetInstanceID());
        m.shape.m_UseMeshMaterialIndex = c.useIndex;
        // Set in each case, including the one with the index switched off, where both sub-meshes
        // must still emit.
        m.shape.m_MeshMaterialIndex = 1;
        m.shape.m_UseMeshColors = c.useColors;
        m.Prepare();
        ASSERT_EQ(mesh, m.shape.cachedMesh);
        Particles particles(400);
        for (size_t i = 0; i < 400; ++i)
            particles->color[i] = ColorRGBA32(255, 255, 255, 255);
        m.Emit(particles, 400);
        size_t onFirst = 0;
        for (size_t i = 0; i < 400; ++i)
        {
            // The sub-meshes lie at z = 0 and z = 1, so the position tells which material's colour
            // to expect.
            const bool inFirst = PositionOf(*particles, i).z < 0.5f;
            onFirst += inFirst ? 1 : 0;
            const ColorRGBA32 got = particles->color[i];
            // Particles start white, so the result is the material colour as bytes: 0.5 becomes
            // 128, and switching colours off leaves white.
            const ColorRGBA32 expected =
                !c.useColors ? ColorRGBA32(255, 255, 255, 255) : (inFirst ? ColorRGBA32(255, 0, 0, 255) : ColorRGBA32(128, 128, 128, 255));
            EXPECT_EQ(expected.ToHex(), got.ToHex()) << i;
        }
        if (c.useIndex)
        {
            EXPECT_EQ(0u, onFirst) << "only sub-mesh 1 emits";
        }
        else
        {
            // The areas are equal, so about 200 of 400 are expected with a standard deviation of
            // 10; the bounds are loose and only rule out a lopsided choice.
            EXPECT_TRUE(onFirst > 100 && onFirst < 300) << onFirst;
        }
    }
    // The materials were not made through the scene objects helper, so they are deleted by hand.
    DeleteObject(first);
    DeleteObject(second);
}

// Emits from a skinned quad and matches each particle to a vertex moved by half the blend shape
// and then by its bones, for one, two and four bones per vertex.
TEST(ShapeMeshEmit, SkinnedRendererVerticesFollowBlendShapesAndBones)
{
    EnsureEngineClassesNumbered();
    // The palette is computed by the renderers' manager.
    if (GetSkinnedMeshRendererManager() == nullptr)
        InitializeSkinnedMeshRendererManager();
    SceneObjects objects;
    Mesh* mesh = objects.Make<Mesh>();
    // A quad at z = 0 facing +z: vertices 0, 1 on bone 0, vertices 2, 3 on bones 0 and 1 at
    // 0.25 / 0.75; one blend shape lifting every vertex by 4 along z.
    const std::vector<Vector3f> quad = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    FillMesh(*mesh, quad, {{{0, 1, 2, 0, 2, 3}, kPrimitiveTriangles}});
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    mesh->SetNormals(normals, 4);
    Matrix4x4f poses[2];
    // Identity bind poses leave each bone's own placement as the whole movement of its vertices.
    poses[0].SetIdentity();
    poses[1].SetIdentity();
    mesh->SetBindposes(poses, 2);
    const BoneWeights4 weights[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.25f, 0.75f, 0, 0}, {0, 1, 0, 0}},
        {{0.25f, 0.75f, 0, 0}, {0, 1, 0, 0}}};
    mesh->SetBoneWeights(weights, 4);
    const Vector3f lift[4] = {Vector3f(0, 0, 4), Vector3f(0, 0, 4), Vector3f(0, 0, 4), Vector3f(0, 0, 4)};
    // The call returns null on success. Only position deltas are given, so the normals are left
    // out of the shape.
    ASSERT_EQ(nullptr, mesh->AddBlendShapeFrame("Lift", 100.0f, BlendShapeDeltaArray{lift, 4}, BlendShapeDeltaArray{}, BlendShapeDeltaArray{}));

    GameObject* owner = objects.MakeGameObject("Skinned");
    SkinnedMeshRenderer* renderer = objects.Make<SkinnedMeshRenderer>();
    owner->AddComponentInternal(renderer);
    renderer->SetMesh(mesh);
    // Bone 0 at (0, 0, 2), bone 1 at (10, 0, 0).
    GameObject* bone0 = objects.MakeGameObject("Bone0", owner);
    GameObject* bone1 = objects.MakeGameObject("Bone1", bone0);
    bone0->GetTransform()->SetLocalPosition(Vector3f(0, 0, 2));
    // Local to bone 0, which is its parent: (0, 0, 2) + (10, 0, -2) puts it at (10, 0, 0).
    bone1->GetTransform()->SetLocalPosition(Vector3f(10, 0, -2));
    const int32_t bones[2] = {bone0->GetTransform()->GetInstanceID(), bone1->GetTransform()->GetInstanceID()};
    renderer->SetBones(bones, 2);
    // The frame was added at weight 100, so 50 applies half of its lift: 2 of the 4 units.
    renderer->SetBlendShapeWeight(0, 50.0f);

    struct Case
    {
        int32_t quality;
        // With both bones the shift is 0.25 * (0, 0, 2) + 0.75 * (10, 0, 0) = (7.5, 0, 0.5).
        Vector3f blendedShift; // what vertices 2 and 3 move by under their bones
    };
    // One bone per vertex takes the first bone alone; two and four blend both.
    const Case cases[] = {{1, Vector3f(0, 0, 2)}, {2, Vector3f(7.5f, 0, 0.5f)}, {4, Vector3f(7.5f, 0, 0.5f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.quality);
        // Must precede Prepare, after which the emitter works from its skinning snapshot.
        renderer->SetQuality(c.quality);
        MeshShape m(mesh, kMeshShapeVertex, kParticleShapeSkinnedMeshRenderer);
        m.shape.m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(renderer->GetInstanceID());
        m.Prepare();
        ASSERT_NE(nullptr, m.shape.skinningData);
        Particles particles(200);
        m.Emit(particles, 200);
        size_t seen[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < 200; ++i)
        {
            const Vector3f p = PositionOf(*particles, i);
            // Half the shape's lift (2) first, then the bones.
            bool matched = false;
            for (int v = 0; v < 4 && !matched; ++v)
            {
                // With two bones, vertex 2 goes from (1, 1, 0) to (1, 1, 2) by the shape and to
                // (8.5, 1, 2.5) by the bones. The four targets are far apart compared with the
                // tolerance, so a particle can match only one.
                const Vector3f expected = quad[v] + Vector3f(0, 0, 2) + (v < 2 ? Vector3f(0, 0, 2) : c.blendedShift);
                if (Magnitude(p - expected) < 1e-4f)
                {
                    matched = true;
                    ++seen[v];
                }
            }
            EXPECT_TRUE(matched) << i << ": " << p.x << ", " << p.y << ", " << p.z;
            EXPECT_NEAR(1.0f, particles->velocity[2][i], 1e-5f) << "translations leave the normal alone";
        }
        for (int v = 0; v < 4; ++v)
            EXPECT_GT(seen[v], 20u) << v;
    }
}

// Compares the four-lane emitter with a scalar version, bit for bit, over the placements, both
// topologies and the direction and position randomisers. It therefore also fixes the order of
// random draws and of float operations.
TEST(ShapeMeshEmit, EveryPlacementMatchesTheScalarReference)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    // 90 triangles of varying size with normals, and the same positions as 90 segments.
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> triangles, segments;
    for (uint32_t t = 0; t < 90; ++t)
    {
        // Sizes run from 0.2 to 2.0 in seven steps, so the weighted choice works on uneven
        // records.
        const float s = 0.2f + float(t % 7) * 0.3f;
        const float x = float(t % 10), y = float(t / 10);
        positions.insert(positions.end(), {Vector3f(x, y, 0), Vector3f(x + s, y, 0.1f * s), Vector3f(x, y + s, -0.2f)});
        // All three are unit vectors, as 0.6 squared plus 0.8 squared is 1, but they differ, so
        // interpolation between corners shows in the result.
        normals.insert(normals.end(), {Vector3f(0, 0, 1), Vector3f(0, 0.6f, 0.8f), Vector3f(0.6f, 0, 0.8f)});
        triangles.insert(triangles.end(), {3 * t, 3 * t + 1, 3 * t + 2});
        // The third vertex of each triple stays in the mesh but belongs to no segment.
        segments.insert(segments.end(), {3 * t, 3 * t + 1});
    }
    struct Case
    {
        const char* name;
        int32_t topology;
        int32_t placement;
        bool withNormals;
        float offset, randomDirection, spherical, randomPosition;
    };
    const Case cases[] = {
        {"triangles, vertices", kPrimitiveTriangles, kMeshShapeVertex, true, 0.3f, 0.0f, 0.0f, 0.0f},
        {"triangles, edges", kPrimitiveTriangles, kMeshShapeEdge, true, -0.2f, 0.4f, 0.0f, 0.0f},
        {"triangles, inside", kPrimitiveTriangles, kMeshShapeTriangle, true, 0.5f, 0.0f, 0.3f, 0.7f},
        {"no normals, inside", kPrimitiveTriangles, kMeshShapeTriangle, false, 0.5f, 0.2f, 0.0f, 0.0f},
        {"segments, vertices", kPrimitiveLines, kMeshShapeVertex, true, 0.1f, 0.0f, 0.0f, 0.0f},
        {"segments, edges", kPrimitiveLines, kMeshShapeEdge, true, 0.0f, 0.0f, 0.5f, 0.0f},
    };
    Matrix4x4f emitter;
    // A pure rotation, so that the emitter turns the particles without moving the origin.
    emitter.SetTRS(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(-0.4f, 0.9f, 0.2f), kOrderZXY), Vector3f(1, 1, 1));
    const uint32_t kSeed = 555u;
    // Ten full groups of four and one particle over, so the short last group is covered.
    const size_t kCount = 41;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = objects.Make<Mesh>();
        FillMesh(*mesh, positions, {{c.topology == kPrimitiveLines ? segments : triangles, c.topology}});
        if (c.withNormals)
            mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        MeshShape m(mesh, c.placement);
        // Replaces the seed from the constructor with the one the reference generators start from.
        m.shape.ResetSeed(kSeed);
        m.shape.m_MeshNormalOffset = c.offset;
        m.shape.randomDirectionAmount = c.randomDirection;
        m.shape.sphericalDirectionAmount = c.spherical;
        m.shape.randomPositionAmount = c.randomPosition;
        m.shape.m_Position = Vector3f(1, -1, 0.5f);
        m.shape.m_Rotation = Vector3f(15, -25, 40);
        // Uneven scale together with an offset and a rotation, so a wrong order of transforms
        // would change the result.
        m.shape.m_Scale = Vector3f(0.5f, 1.5f, 1);
        m.Prepare();
        const Vector3f shapeScale(1.25f, 1.0f, 0.75f);
        const Matrix4x4f S = m.shape.GetShapeMatrix(shapeScale);
        Particles particles(kCount);
        m.shape.Emit(*particles, shapeScale, emitter, 0, kCount, false, uint32_t(kCount));
        // One scalar generator per lane, with seeds 367 apart: 555, 922, 1289 and 1656. Particle j
        // draws from generator j % 4, so each lane's stream can be followed on its own.
        ParticleReference::ShapeGenerator generators[4] = {ParticleReference::ShapeGenerator(kSeed), ParticleReference::ShapeGenerator(kSeed + 367u),
            ParticleReference::ShapeGenerator(kSeed + 734u), ParticleReference::ShapeGenerator(kSeed + 1101u)};
        for (uint32_t j = 0; j < kCount; ++j)
        {
            const ParticleReference::ShapeResult r =
                ParticleReference::EmitMeshParticle(m.shape, generators[j % 4], emitter, S, positions.data(), c.withNormals ? normals.data() : nullptr);
            for (int axis = 0; axis < 3; ++axis)
            {
                // The start position of zero is added as the emitter does it. This is not idle: a
                // negative zero offset becomes positive zero, which the byte comparison would tell
                // apart.
                const float wantPosition = 0.0f + r.offset[axis];
                // Asserted, because once a lane's random stream has drifted its later particles
                // would fail as well.
                ASSERT_EQ(0, std::memcmp(&wantPosition, &particles->position[axis][j], 4)) << "position " << axis << " of " << j;
                ASSERT_EQ(0, std::memcmp(&r.velocity[axis], &particles->velocity[axis][j], 4)) << "velocity " << axis << " of " << j;
            }
        }
    }
}
