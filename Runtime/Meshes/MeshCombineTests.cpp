// Tests of mesh combining: sub-mesh merging, winding under mirroring, channel unions and
// texture-coordinate widening, lightmap coordinates, direction transforms, skin merging, index
// widths and the messages of refused inputs.
#include "Runtime/Meshes/MeshCombine.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // 24 vertices on a cube's faces (4 per face) with 36 indices, a normal and a tangent each.
    void MakeCube(Mesh& mesh, const char* name = "Cube")
    {
        // Each face owns its four vertices because a corner shared by three faces would need three
        // normals, so the cube takes 6 * 4 = 24 vertices rather than 8.
        std::vector<Vector3f> positions, normals;
        std::vector<Vector4f> tangents;
        std::vector<Vector2f> uvs;
        std::vector<uint16_t> indices;
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int face = 0; face < 6; ++face)
        {
            // Faces 0 to 2 look along +x, +y and +z, faces 3 to 5 the opposite way. u and v are
            // the other two axes, found by wrapping modulo 3: for face 2 they are x and y.
            const Vector3f n = axes[face % 3] * (face < 3 ? 1.0f : -1.0f);
            const Vector3f u = axes[(face + 1) % 3], v = axes[(face + 2) % 3];
            const uint16_t base = uint16_t(positions.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                // Bit 0 of the corner picks the side along u, bit 1 the side along v. Halving the
                // sum gives a cube of side 1 around the origin: corner 0 of face 0 lies at (0.5,
                // -0.5, -0.5).
                const float su = (corner & 1) ? 1.0f : -1.0f, sv = (corner & 2) ? 1.0f : -1.0f;
                positions.push_back((n + u * su + v * sv) * 0.5f);
                normals.push_back(n);
                // u lies in the face, so tangent and normal start out perpendicular; the direction
                // test relies on this when it checks their dot product after a transform.
                tangents.push_back(Vector4f(u.x, u.y, u.z, 1));
                uvs.push_back(Vector2f((su + 1) * 0.5f, (sv + 1) * 0.5f));
            }
            // Two triangles share the diagonal from corner 1 to corner 2. Adding base, which is 4
            // * face, moves them to the face's own vertices: face 1 gets 4, 5, 6, 6, 5, 7.
            const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
            for (uint16_t q : quad)
                indices.push_back(uint16_t(base + q));
        }
        mesh.SetName(name);
        mesh.SetVertices(positions.data(), 24);
        mesh.SetNormals(normals.data(), 24);
        mesh.SetTangents(tangents.data(), 24);
        mesh.SetUV2D(0, uvs.data(), 24);
        mesh.SetIndices(indices.data(), 36, 0, kPrimitiveTriangles, true, 0);
    }

    // One triangle with the given texture coordinate channels.
    void MakeTriangle(Mesh& mesh, const char* name, const std::vector<std::pair<int, int>>& uvChannels)
    {
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh.SetName(name);
        mesh.SetVertices(positions, 3);
        for (const auto& channel : uvChannels)
        {
            // Each pair is (channel, dimension). A value tells where it came from: 10 * channel +
            // vertex, plus a tenth per component counted from 1. Channel 1, vertex 2, first
            // component is 12.1, so a combined mesh shows which source channel filled a slot.
            std::vector<float> uv;
            for (int v = 0; v < 3; ++v)
                for (int d = 0; d < channel.second; ++d)
                    uv.push_back(float(10 * channel.first + v) + 0.1f * float(d + 1));
            mesh.SetUVs(uint32_t(channel.first), uv.data(), uint32_t(channel.second), 3);
        }
        const uint16_t triangle[3] = {0, 1, 2};
        mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0);
    }

    // Fields not set here keep their defaults: sub-mesh 0, no additional streams and scale/offset
    // vectors that change nothing.
    CombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform = Matrix4x4f::identity)
    {
        CombineInstance instance;
        instance.mesh = mesh;
        instance.transform = transform;
        return instance;
    }

    CombineInstances List(const std::vector<CombineInstance>& instances)
    {
        CombineInstances list;
        for (const CombineInstance& instance : instances)
            list.push_back(instance);
        return list;
    }

    // Copies the indices into a std::vector so that a whole list can be compared with a literal
    // one in a single expectation.
    std::vector<int32_t> Indices(const Mesh& mesh, uint32_t subMesh)
    {
        dynamic_array<int32_t> out(kMemTempAlloc);
        mesh.GetIndices(out, subMesh, true);
        return std::vector<int32_t>(out.begin(), out.end());
    }

    // An odd number of negative factors makes the determinant negative, which is how the winding
    // test gets its mirroring transform.
    Matrix4x4f Scale(float x, float y, float z)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 0) = x;
        m.Get(1, 1) = y;
        m.Get(2, 2) = z;
        return m;
    }
}

TEST(MeshCombine, TwoCubesMergeIntoOneSubMeshOrKeepOneEach)
{
    Mesh a(kMemBaseObject), b(kMemBaseObject);
    MakeCube(a);
    MakeCube(b);
    Matrix4x4f moved = Matrix4x4f::identity;
    // Column 3 holds the translation, so this moves the second cube by 5 along x.
    moved.Get(0, 3) = 5;
    for (bool merge : {true, false})
    {
        Mesh target(kMemBaseObject);
        target.SetName("Combined");
        CombineMeshes(List({Instance(&a), Instance(&b, moved)}), target, merge, true);
        EXPECT_EQ(target.GetVertexCount(), 48u);
        EXPECT_STREQ(target.GetName(), "Combined");
        // The source's indices are the yardstick: the first cube's must come through unchanged,
        // the second's raised by the 24 vertices that stand before them.
        const std::vector<int32_t> first = Indices(a, 0);
        if (merge)
        {
            ASSERT_EQ(target.GetSubMeshCount(), 1u);
            const std::vector<int32_t> all = Indices(target, 0);
            ASSERT_EQ(all.size(), 72u);
            for (size_t i = 0; i < 36; ++i)
            {
                EXPECT_EQ(all[i], first[i]);
                EXPECT_EQ(all[36 + i], first[i] + 24);
            }
            // The merged sub-mesh's vertex range has to cover both cubes, not just the first.
            EXPECT_EQ(target.GetSharedData().subMeshes[0].vertexCount, 48u);
        }
        else
        {
            ASSERT_EQ(target.GetSubMeshCount(), 2u);
            EXPECT_EQ(Indices(target, 0), first);
            EXPECT_EQ(Indices(target, 1).size(), 36u);
            EXPECT_EQ(Indices(target, 1)[0], first[0] + 24);
        }
        std::vector<Vector3f> positions(48);
        target.GetVertices(positions.data());
        EXPECT_EQ(positions[24].x, positions[0].x + 5);
        // The first cube spans -0.5 to 0.5 in x and the moved one 4.5 to 5.5, so the bounds run
        // from -0.5 to 5.5 with their centre at 2.5.
        EXPECT_NEAR(target.GetLocalAABB().GetCenter().x, 2.5f, 1e-6f);
    }
}

TEST(MeshCombine, MirroringTransformsReverseTheWindingWithOrWithoutMatrices)
{
    Mesh a(kMemBaseObject);
    MakeTriangle(a, "Tri", {});
    for (bool useMatrices : {true, false})
    {
        Mesh target(kMemBaseObject);
        CombineMeshes(List({Instance(&a), Instance(&a, Scale(-1, 1, 1))}), target, true, useMatrices);
        // The second triangle would be 3, 4, 5 but is written backwards, because mirroring turns
        // front faces into back faces. The same list is expected in both passes: the flip follows
        // from the instance's transform, even when the vertices are not moved by it.
        EXPECT_EQ(Indices(target, 0), (std::vector<int32_t>{0, 1, 2, 5, 4, 3}));
        std::vector<Vector3f> positions(6);
        target.GetVertices(positions.data());
        // Vertex 4 is the mirrored instance's copy of (1, 0, 0). Its x turns to -1 with matrices
        // and stays 1 without, so the flag governs positions but not winding.
        EXPECT_EQ(positions[4].x, useMatrices ? -1.0f : 1.0f);
    }
}

TEST(MeshCombine, TextureCoordinatesWidenAndLowerChannelsFillHigherOnes)
{
    Mesh a(kMemBaseObject), b(kMemBaseObject);
    MakeTriangle(a, "A", {{0, 2}});
    MakeTriangle(b, "B", {{0, 2}, {1, 3}});
    Mesh target(kMemBaseObject);
    CombineMeshes(List({Instance(&a), Instance(&b)}), target, true, true);
    const VertexData& vertices = target.GetSharedData().vertexData;
    // A channel takes the largest dimension among the sources: TexCoord1 is 3 wide because of B,
    // though A can only offer the 2 components of its TexCoord0. Filling from a lower channel does
    // not create new ones, so TexCoord2 stays absent.
    EXPECT_EQ(vertices.GetChannel(kShaderChannelTexCoord0).dimension, 2);
    EXPECT_EQ(vertices.GetChannel(kShaderChannelTexCoord1).dimension, 3);
    EXPECT_FALSE(vertices.HasChannel(kShaderChannelTexCoord2));
    std::vector<float> uv1(18);
    target.GetUVs(1, uv1.data(), 3);
    // A's TexCoord1 is its TexCoord0 with a third component of 0; B keeps its own.
    EXPECT_EQ(uv1[0], 0.1f);
    EXPECT_EQ(uv1[1], 0.2f);
    EXPECT_EQ(uv1[2], 0.0f);
    // A's three vertices take 3 * 3 = 9 floats, so entry 9 starts B's first vertex: 10 * 1 + 0 +
    // 0.1 = 10.1. Entry 11 is its third component.
    EXPECT_EQ(uv1[9], 10.1f);
    EXPECT_EQ(uv1[11], 10.3f);
}

TEST(MeshCombine, LightmapScaleOffsetMakesAndMapsTheLightmapCoordinates)
{
    Mesh a(kMemBaseObject);
    MakeTriangle(a, "A", {{0, 2}});
    CombineInstance instance = Instance(&a);
    // Only this vector differs from (1, 1, 0, 0). That alone must create TexCoord1, which the
    // source lacks, while the untouched realtime vector must leave TexCoord2 out.
    instance.lightmapScaleOffset = Vector4f(2, 3, 0.5f, -1);
    Mesh target(kMemBaseObject);
    CombineMeshes(List({instance}), target, true, true);
    ASSERT_TRUE(target.GetSharedData().vertexData.HasChannel(kShaderChannelTexCoord1));
    EXPECT_FALSE(target.GetSharedData().vertexData.HasChannel(kShaderChannelTexCoord2));
    std::vector<float> uv0(6), uv1(6);
    target.GetUVs(0, uv0.data(), 2);
    target.GetUVs(1, uv1.data(), 2);
    for (int v = 0; v < 3; ++v)
    {
        // The new channel is TexCoord0 mapped as uv * scale + offset. Vertex 1 has (1.1, 1.2),
        // which gives 1.1 * 2 + 0.5 = 2.7 and 1.2 * 3 - 1 = 2.6.
        EXPECT_EQ(uv1[v * 2], uv0[v * 2] * 2 + 0.5f);
        EXPECT_EQ(uv1[v * 2 + 1], uv0[v * 2 + 1] * 3 - 1);
    }
}

TEST(MeshCombine, DirectionsStayUnitUnderScaleAndMissingOnesGetDefaults)
{
    Mesh cube(kMemBaseObject), plain(kMemBaseObject);
    MakeCube(cube);
    MakeTriangle(plain, "Plain", {});
    Matrix4x4f skewed = Scale(1, 4, 0.5f);
    // x now gains 0.7 * y, so a normal moved like a tangent would no longer be perpendicular to
    // the surface. On the +x face the tangent (0, 1, 0) becomes (0.7, 4, 0) before it is
    // normalized; the normal has to turn towards (1, -0.175, 0), as the inverse transpose gives,
    // to keep the dot product at 0.
    skewed.Get(0, 1) = 0.7f;
    for (const Matrix4x4f& m : {Scale(3, 3, 3), skewed})
    {
        Mesh target(kMemBaseObject);
        CombineMeshes(List({Instance(&cube, m), Instance(&plain)}), target, true, true);
        std::vector<Vector3f> normals(27);
        std::vector<Vector4f> tangents(27);
        target.GetNormals(normals.data());
        target.GetTangents(tangents.data());
        for (int v = 0; v < 24; ++v)
        {
            EXPECT_NEAR(Magnitude(normals[v]), 1.0f, 1e-5f);
            EXPECT_NEAR(Magnitude(Vector3f(tangents[v].x, tangents[v].y, tangents[v].z)), 1.0f, 1e-5f);
            // Normals stay perpendicular to the moved surface's tangents.
            EXPECT_NEAR(Dot(normals[v], Vector3f(tangents[v].x, tangents[v].y, tangents[v].z)), 0.0f, 1e-5f);
        }
        // Vertices 24 to 26 come from the plain triangle, which has neither channel. The cube
        // brings both into the target, so these vertices need defaults there: a normal along y and
        // a tangent along x with w = 1.
        EXPECT_EQ(normals[24].y, 1.0f);
        EXPECT_EQ(tangents[25].x, 1.0f);
        EXPECT_EQ(tangents[25].w, 1.0f);
        // Neither source has colours, so the channel is left out rather than filled with a
        // default.
        EXPECT_FALSE(target.GetSharedData().vertexData.HasChannel(kShaderChannelColor));
    }
}

TEST(MeshCombine, SkinnedSourcesMergeBindPosesAndRaiseBoneIndices)
{
    Mesh a(kMemBaseObject), b(kMemBaseObject), plain(kMemBaseObject);
    MakeTriangle(a, "A", {});
    MakeTriangle(b, "B", {});
    MakeTriangle(plain, "Plain", {});
    // Fills in values that name their owner: pose p of a mesh with n poses holds p + 10 * n as its
    // x translation and 100 * n + p as its bone name hash. With 2 and 3 poses the translations are
    // 20, 21 and 30, 31, 32, so a misplaced pose shows at once. Vertex v is bound fully to bone v
    // % n.
    const auto skin = [](Mesh& mesh, uint32_t poses, uint32_t rootHash) {
        std::vector<Matrix4x4f> matrices(poses, Matrix4x4f::identity);
        for (uint32_t p = 0; p < poses; ++p)
            matrices[p].Get(0, 3) = float(p + 10 * poses);
        mesh.SetBindposes(matrices.data(), poses);
        std::vector<BoneWeights4> weights(3);
        for (uint32_t v = 0; v < 3; ++v)
            weights[v] = BoneWeights4{{1, 0, 0, 0}, {int32_t(v % poses), 0, 0, 0}};
        mesh.SetBoneWeights(weights.data(), 3);
        mesh.GetBoneNameHashesForWriting().resize_initialized(poses, 0);
        for (uint32_t p = 0; p < poses; ++p)
            mesh.GetBoneNameHashesForWriting()[p] = 100 * poses + p;
        mesh.SetRootBoneNameHash(rootHash);
    };
    skin(a, 2, 7);
    skin(b, 3, 8);
    Mesh target(kMemBaseObject);
    CombineMeshes(List({Instance(&a), Instance(&b), Instance(&plain)}), target, true, true);
    const SharedMeshData& data = target.GetSharedData();
    // The poses add up to 2 + 3, but the skin has an entry for each of the 9 vertices, including
    // the three of the unskinned triangle, since skin entries run parallel to the vertices.
    ASSERT_EQ(data.bindPoses.size(), 5u);
    ASSERT_EQ(data.skin.size(), 9u);
    EXPECT_EQ(data.bindPoses[1].Get(0, 3), 21.0f);
    EXPECT_EQ(data.bindPoses[2].Get(0, 3), 30.0f);
    EXPECT_EQ(data.skin[1].boneIndex[0], 1);
    // Entry 4 is vertex 1 of b, bound to b's bone 1. b's poses follow the two of a, so the index
    // becomes 3. The unused second slot is raised from 0 to 2 as well: the shift does not look at
    // the weights.
    EXPECT_EQ(data.skin[4].boneIndex[0], 2 + 1);
    EXPECT_EQ(data.skin[4].boneIndex[1], 2);
    // Entry 7 belongs to the unskinned triangle, which gets no weight and bone 0, without a shift.
    EXPECT_EQ(data.skin[7].weight[0], 0.0f);
    EXPECT_EQ(data.skin[7].boneIndex[0], 0);
    EXPECT_EQ(std::vector<uint32_t>(target.GetBoneNameHashes().begin(), target.GetBoneNameHashes().end()),
        (std::vector<uint32_t>{200, 201, 300, 301, 302}));
    // The target has a single root bone hash; it is the first source's 7, not the 8 of b.
    EXPECT_EQ(target.GetRootBoneNameHash(), 7u);
}

TEST(MeshCombine, IndexWidthFollowsTheSourcesAndTheVertexTotal)
{
    Mesh small(kMemBaseObject), wide(kMemBaseObject);
    MakeTriangle(small, "Small", {});
    MakeTriangle(wide, "Wide", {});
    wide.SetIndexFormat(kMeshIndexFormat32);
    const uint32_t triangle[3] = {0, 1, 2};
    wide.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0);
    {
        Mesh target(kMemBaseObject);
        CombineMeshes(List({Instance(&small), Instance(&wide)}), target, true, true);
        // One 32-bit source is enough to widen the target, even though six vertices would fit
        // 16-bit indices easily.
        EXPECT_EQ(target.GetIndexFormat(), uint32_t(kMeshIndexFormat32));
        EXPECT_EQ(Indices(target, 0), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    }
    // Mended: 16-bit indices cannot reach past vertex 65,535, so the target widens with a warning.
    Mesh big(kMemBaseObject);
    // Each copy fits 16-bit indices on its own, but the second one's last index becomes 39,999 +
    // 40,000 = 79,999. Cut to 16 bits it would be 14,463 and point into the first copy.
    std::vector<Vector3f> positions(40000, Vector3f(0, 0, 0));
    big.SetName("Big");
    big.SetVertices(positions.data(), 40000);
    const uint16_t last[3] = {39997, 39998, 39999};
    big.SetIndices(last, 3, 0, kPrimitiveTriangles, true, 0);
    Mesh target(kMemBaseObject);
    target.SetName("Target");
    LogTestCapture capture;
    CombineMeshes(List({Instance(&big), Instance(&big)}), target, true, true);
    EXPECT_EQ(ReportedTexts(capture),
        std::vector<std::string>{"Combined mesh Target has 80000 vertices, more than 16-bit indices address; it uses 32-bit indices"});
    EXPECT_EQ(target.GetIndexFormat(), uint32_t(kMeshIndexFormat32));
    EXPECT_EQ(Indices(target, 0), (std::vector<int32_t>{39997, 39998, 39999, 79997, 79998, 79999}));
}

TEST(MeshCombine, RefusedInputsAreReportedWithTheirMessages)
{
    Mesh good(kMemBaseObject), locked(kMemBaseObject), other(kMemBaseObject), empty(kMemBaseObject);
    MakeTriangle(good, "Good", {});
    MakeTriangle(locked, "Locked", {});
    locked.SetIsReadable(false);
    MakeCube(other, "Other");
    empty.SetName("Empty");

    CombineInstance badSubMesh = Instance(&good);
    badSubMesh.subMeshIndex = 3;
    CombineInstance badStreams = Instance(&good);
    // Other has 24 vertices and Good has 3, so the streams cannot stand in for Good's channels
    // vertex by vertex.
    badStreams.vertexStreamsMesh = &other;

    // Each case gives its instances, the exact messages in order and the target's final vertex
    // count. A count of 3 beside a bad instance shows that skipping one does not stop the rest; a
    // source without vertices is dropped silently.
    const struct
    {
        const char* name;
        std::vector<CombineInstance> instances;
        std::vector<std::string> messages;
        uint32_t vertices;
    } cases[] = {
        {"null", {CombineInstance(), Instance(&good)}, {"Combine mesh instance 0 is null."}, 3},
        {"sub-mesh", {Instance(&good), badSubMesh}, {"Submesh index 3 is invalid for mesh Good."}, 3},
        {"unreadable source", {Instance(&locked), Instance(&good)}, {"Cannot combine mesh that does not allow access: Locked"}, 3},
        {"no vertices", {Instance(&empty), Instance(&good)}, {}, 3},
        {"streams of another length", {badStreams}, {"Cannot combine mesh: Good"}, 0},
        {"empty list", {}, {}, 0},
    };
    for (const auto& c : cases)
    {
        Mesh target(kMemBaseObject);
        target.SetName("Target");
        LogTestCapture capture;
        CombineMeshes(List(c.instances), target, true, true);
        EXPECT_EQ(ReportedTexts(capture), c.messages) << c.name;
        EXPECT_EQ(target.GetVertexCount(), c.vertices) << c.name;
        // One sub-mesh is expected even when no instance was accepted, and the target keeps its
        // own name.
        EXPECT_EQ(target.GetSubMeshCount(), 1u) << c.name;
        EXPECT_STREQ(target.GetName(), "Target") << c.name;
    }
}

TEST(MeshCombine, RefusedTargetsKeepTheirData)
{
    Mesh good(kMemBaseObject);
    MakeTriangle(good, "Good", {});
    {
        Mesh target(kMemBaseObject);
        MakeCube(target, "Self");
        LogTestCapture capture;
        // The null instance stands before the target itself, so the two expected messages also fix
        // the order in which instances are checked.
        CombineMeshes(List({CombineInstance(), Instance(&good), Instance(&target)}), target, true, true);
        EXPECT_EQ(ReportedTexts(capture), (std::vector<std::string>{"Combine mesh instance 0 is null.",
                                              "Cannot combine into a mesh that is also in the CombineInstances input: Self"}));
        // The counts are still the cube's, not Good's 3 vertices: the refusal has to come before
        // anything is written.
        EXPECT_EQ(target.GetVertexCount(), 24u);
        EXPECT_EQ(target.GetTotalIndexCount(), 36u);
    }
    {
        Mesh target(kMemBaseObject);
        MakeCube(target, "Locked");
        target.SetIsReadable(false);
        LogTestCapture capture;
        CombineMeshes(List({Instance(&good)}), target, true, true);
        EXPECT_EQ(ReportedTexts(capture), std::vector<std::string>{"Cannot combine into mesh that does not allow access: Locked"});
        EXPECT_EQ(target.GetVertexCount(), 24u);
    }
}

TEST(MeshCombine, GivenOffsetsPlaceTheIndicesOfStaticBatches)
{
    Mesh a(kMemBaseObject);
    MakeTriangle(a, "A", {});
    CombineInstance first = Instance(&a), second = Instance(&a), missing;
    // Counting vertices would start the first triangle at 0, so a 10 in the result can only come
    // from the given offset. The offsets also need not rise from one instance to the next.
    first.vertexOffset = 10;
    second.vertexOffset = 3;
    Mesh target(kMemBaseObject);
    CombineMeshVertices(List({first, second}), "Batch", target, true);
    EXPECT_EQ(target.GetVertexCount(), 6u);
    EXPECT_STREQ(target.GetName(), "Batch");
    CombineMeshIndices(List({first, missing, second}), target, false, true);
    ASSERT_EQ(target.GetSubMeshCount(), 3u);
    EXPECT_EQ(Indices(target, 0), (std::vector<int32_t>{10, 11, 12}));
    // An instance without a mesh keeps its place as an empty sub-mesh. Dropping it would renumber
    // the sub-meshes after it, and sub-mesh i would no longer belong to instance i.
    EXPECT_TRUE(Indices(target, 1).empty());
    EXPECT_EQ(Indices(target, 2), (std::vector<int32_t>{3, 4, 5}));
}

namespace
{
    // Appends the bytes in the host's order, which matches the records' little-endian fields on a
    // little-endian machine.
    void PutInt(std::vector<uint8_t>& bytes, int32_t value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + 4);
    }
    void PutFloats(std::vector<uint8_t>& bytes, const float* values, int count)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(values);
        bytes.insert(bytes.end(), p, p + 4 * count);
    }
    // The lightmap vector comes first, then the realtime one, which is the neutral (1, 1, 0, 0).
    const float kLightmap[8] = {2, 2, 0.5f, 0.5f, 1, 1, 0, 0};
}

TEST(MeshCombine, ScriptRecordsResolveTheirMeshesAndFields)
{
    SceneObjects objects;
    Mesh* a = objects.Make<Mesh>();
    Mesh* target = objects.Make<Mesh>();
    MakeTriangle(*a, "A", {{0, 2}});
    target->SetName("Target");
    Matrix4x4f moved = Matrix4x4f::identity;
    moved.Get(1, 3) = 4;

    // Mesh.CombineMeshes: id, sub-mesh, transform, two scale/offset vectors.
    std::vector<uint8_t> records;
    // Id 0 in the middle resolves to no mesh; its record must still yield an instance, so that
    // message indices match record indices.
    for (int32_t id : {a->GetInstanceID(), 0, a->GetInstanceID()})
    {
        PutInt(records, id);
        PutInt(records, 0);
        PutFloats(records, moved.m_Data, 16);
        PutFloats(records, kLightmap, 8);
    }
    // Two integers and 16 + 8 floats make 26 fields of 4 bytes, 104 per record. A mismatch stops
    // the test here, before misplaced fields are read.
    ASSERT_EQ(records.size(), 3u * GetCombineInstanceRecordSize(kCombineMeshesRecord));
    CombineInstances read;
    ReadCombineInstanceRecords(kCombineMeshesRecord, records.data(), 3, false, read);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].mesh, a);
    EXPECT_EQ(read[1].mesh, nullptr);
    EXPECT_EQ(read[0].transform.Get(1, 3), 4.0f);
    // The record holds 2 here, but without the lightmap flag the vector keeps its default of 1.
    // Reading the same bytes with the flag set picks up the stored values.
    EXPECT_EQ(read[0].lightmapScaleOffset.x, 1.0f);
    ReadCombineInstanceRecords(kCombineMeshesRecord, records.data(), 3, true, read);
    EXPECT_EQ(read[2].lightmapScaleOffset.z, 0.5f);
    {
        LogTestCapture capture;
        CombineMeshesFromRecords(*target, records.data(), 3, true, true, true);
        EXPECT_EQ(ReportedTexts(capture), std::vector<std::string>{"Combine mesh instance 1 is null."});
    }
    // Two of the three records have a mesh, giving 2 * 3 vertices. A has only TexCoord0, so
    // TexCoord1 can only come from the lightmap vector.
    EXPECT_EQ(target->GetVertexCount(), 6u);
    EXPECT_TRUE(target->GetSharedData().vertexData.HasChannel(kShaderChannelTexCoord1));

    // Static batching: the vertices first into a new mesh, then the indices at given offsets.
    std::vector<uint8_t> vertexRecords, indexRecords;
    for (int i = 0; i < 2; ++i)
    {
        PutInt(vertexRecords, a->GetInstanceID());
        PutInt(vertexRecords, 12345);
        PutInt(vertexRecords, 0);
        PutFloats(vertexRecords, moved.m_Data, 16);
        PutFloats(vertexRecords, kLightmap, 8);
        PutInt(indexRecords, a->GetInstanceID());
        // The offsets run against the record order, 3 and then 0, so sub-mesh 0 must hold 3, 4, 5
        // and sub-mesh 1 must hold 0, 1, 2.
        PutInt(indexRecords, 3 * (1 - i));
        PutInt(indexRecords, 0);
        PutInt(indexRecords, 0);
        PutFloats(indexRecords, moved.m_Data, 16);
    }
    // A vertex record is 3 integers and 24 floats, 27 * 4 = 108 bytes. An index record is 4
    // integers and 16 floats, 20 * 4 = 80, with no scale/offset vectors because the vertex step
    // has already applied them.
    ASSERT_EQ(vertexRecords.size(), 2u * GetCombineInstanceRecordSize(kStaticBatchVerticesRecord));
    ASSERT_EQ(indexRecords.size(), 2u * GetCombineInstanceRecordSize(kStaticBatchIndicesRecord));
    Mesh* batch = StaticBatchCombineVertices(vertexRecords.data(), 2, "Combined Mesh (root: scene)");
    ASSERT_NE(batch, nullptr);
    EXPECT_NE(batch->GetInstanceID(), 0);
    EXPECT_STREQ(batch->GetName(), "Combined Mesh (root: scene)");
    EXPECT_EQ(batch->GetVertexCount(), 6u);
    std::vector<float> uv1(12);
    batch->GetUVs(1, uv1.data(), 2);
    EXPECT_EQ(uv1[0], 0.1f * 2 + 0.5f);
    StaticBatchCombineIndices(indexRecords.data(), 2, *batch);
    ASSERT_EQ(batch->GetSubMeshCount(), 2u);
    EXPECT_EQ(Indices(*batch, 0), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(Indices(*batch, 1), (std::vector<int32_t>{0, 1, 2}));
    // The vertices must not be read back after the index step, while the indices above still can
    // be, because the mesh keeps them.
    EXPECT_FALSE(batch->GetIsReadable());
    EXPECT_TRUE(batch->GetKeepIndices());
    // The batch was not made through objects, so the test deletes it itself.
    DeleteObject(batch);
}
