// Tests of mesh bounds with blend shapes and of the bone data: weights with their length check,
// derived 2-bone and 1-bone forms, the bone-index check and per-bone bounds.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Meshes/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Vertex v lies at (v, 0, 0), so n vertices give a box from 0 to n - 1 in x that is flat in y and
// z. The expected bounds in the tests rest on this.
void MakeLine(Mesh& mesh, uint32_t n)
{
    std::vector<Vector3f> positions;
    for (uint32_t v = 0; v < n; ++v)
        positions.push_back(Vector3f(float(v), 0, 0));
    mesh.SetVertices(positions.data(), n);
}

// Slots 2 and 3 get weight 0 and bone 0, so a vertex made here names at most two bones.
BoneWeights4 Weights(float w0, int32_t b0, float w1 = 0, int32_t b1 = 0)
{
    return BoneWeights4{{w0, w1, 0, 0}, {b0, b1, 0, 0}};
}
}

TEST(MeshBoneData, BlendShapesWidenTheMeshBoxOnly)
{
    Mesh mesh(kMemBaseObject);
    MakeLine(mesh, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
    BlendShapeData shapes;
    // One delta of 10 in y stretches the mesh box from a flat line to 0..10. The extent is half
    // the size, hence the 5 expected below, while the submesh box stays flat.
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 10, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1});
    mesh.SetBlendShapeData(shapes);
    mesh.RecalculateBounds();
    EXPECT_EQ(5.0f, mesh.GetLocalAABB().m_Extent.y);
    EXPECT_EQ(0.0f, mesh.GetSharedData().subMeshes[0].localAABB.m_Extent.y);
    mesh.SetSubMeshBounds(0, AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    EXPECT_EQ(2.0f, mesh.GetSharedData().subMeshes[0].localAABB.m_Extent.z);
}

TEST(MeshBoneData, BoneWeightsAndTheirDerivedForms)
{
    Mesh mesh(kMemBaseObject);
    MakeLine(mesh, 3);
    EXPECT_EQ(nullptr, mesh.GetBoneWeights(4));
    {
        LogTestCapture capture;
        // Two weights for three vertices: the call must report the mismatch and leave the skin
        // empty.
        const BoneWeights4 two[2] = {Weights(1, 0), Weights(1, 0)};
        mesh.SetBoneWeights(two, 2);
        EXPECT_EQ(std::vector<std::string>{"Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."},
            ReportedTexts(capture));
        EXPECT_TRUE(mesh.GetSharedData().skin.empty());
    }
    // Vertex 0 sums to 0.75, so its 2-bone form is 0.5 / 0.75 = 2/3 and 0.25 / 0.75 = 1/3. Vertex
    // 1 holds the highest index, 4, so four bones are too few and five are enough.
    const BoneWeights4 weights[3] = {Weights(0.5f, 1, 0.25f, 2), Weights(1, 4), Weights(0, 3, 0, 1)};
    mesh.SetBoneWeights(weights, 3);
    // Forms exist for 4, 2 and 1 bones; asking for 3 gives null.
    EXPECT_EQ(nullptr, mesh.GetBoneWeights(3));
    const BoneWeights2* two = static_cast<const BoneWeights2*>(mesh.GetBoneWeights(2));
    ASSERT_NE(nullptr, two);
    EXPECT_FLOAT_EQ(2.0f / 3.0f, two[0].weight[0]);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, two[0].weight[1]);
    EXPECT_EQ(1.0f, two[2].weight[0]) << "a zero sum gives the first bone the whole vertex";
    EXPECT_EQ(0.0f, two[2].weight[1]);
    const int32_t* one = static_cast<const int32_t*>(mesh.GetBoneWeights(1));
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(4, one[1]);

    EXPECT_FALSE(mesh.CheckBoneIndices(4));
    EXPECT_TRUE(mesh.CheckBoneIndices(5));
    const BoneWeights4 negative[3] = {Weights(1, -1), Weights(1, 0), Weights(1, 0)};
    mesh.SetBoneWeights(negative, 3);
    EXPECT_FALSE(mesh.CheckBoneIndices(4));
    EXPECT_FALSE(mesh.CheckBoneIndices(400)) << "stays false until new weights are set";
    mesh.SetBoneWeights(weights, 3);
    EXPECT_TRUE(mesh.CheckBoneIndices(5));
    // A null array with count 0 removes the weights, although the mesh still has three vertices.
    mesh.SetBoneWeights(nullptr, 0);
    EXPECT_EQ(nullptr, mesh.GetBoneWeights(4));
}

TEST(MeshBoneData, CachedBoneBounds)
{
    Mesh mesh(kMemBaseObject);
    MakeLine(mesh, 4);
    std::vector<Matrix4x4f> poses(2, Matrix4x4f::identity);
    poses[1].m_Data[13] = 5; // a translation of 5 in y
    mesh.SetBindposes(poses.data(), 2);
    // Bone 0 has weight on vertices 0, 1 and 3, so it spans x 0..3. Bone 1 has weight on vertices
    // 1 and 2, so it spans 1..2; vertex 3 names it with weight 0.
    const BoneWeights4 weights[4] = {Weights(1, 0), Weights(0.5f, 0, 0.5f, 1), Weights(1, 1), Weights(1, 0, 0, 1)};
    mesh.SetBoneWeights(weights, 4);
    const dynamic_array<BoundsMinMax>& bounds = mesh.GetCachedBonesBounds();
    ASSERT_EQ(2u, bounds.size());
    EXPECT_EQ(0.0f, bounds[0].m_Min.x);
    EXPECT_EQ(3.0f, bounds[0].m_Max.x);
    EXPECT_EQ(1.0f, bounds[1].m_Min.x);
    EXPECT_EQ(2.0f, bounds[1].m_Max.x) << "a zero weight does not widen the box";
    // The boxes are in bone space: the bind pose of bone 1 lifts its vertices from y 0 to 5.
    EXPECT_EQ(5.0f, bounds[1].m_Min.y);

    Mesh bad(kMemBaseObject);
    MakeLine(bad, 1);
    std::vector<Matrix4x4f> five(5, Matrix4x4f::identity);
    bad.SetBindposes(five.data(), 5);
    // Index 7 with five bind poses gives no boxes at all and one error.
    const BoneWeights4 seven[1] = {Weights(1, 7)};
    bad.SetBoneWeights(seven, 1);
    LogTestCapture capture;
    EXPECT_TRUE(bad.GetCachedBonesBounds().empty());
    EXPECT_EQ(std::vector<std::string>{"Bone index is not within the number of bones."}, ReportedTexts(capture));
}
