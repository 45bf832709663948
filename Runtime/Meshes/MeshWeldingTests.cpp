// Tests of WeldVertexData: the channel list built from vertex data and the per-vertex tags.
#include "Runtime/Meshes/MeshWelding.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<uint32_t> ToStd(const dynamic_array<uint32_t>& values) { return std::vector<uint32_t>(values.begin(), values.end()); }

    // Four vertices: 0 and 2 share position and uv, 1 and 3 share position but not uv.
    void MakeMesh(Mesh& mesh)
    {
        // Positions of the two pairs lie 3 apart on each axis, far beyond the tolerances used
        // below, so only the uvs decide whether 1 and 3 merge.
        const Vector3f positions[4] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
        const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 0), Vector2f(0.5f, 0)};
        mesh.SetVertices(positions, 4);
        mesh.SetUV2D(0, uvs, 4);
    }
}

TEST(MeshWelding, EveryPresentChannelIsComparedWithTheTolerance)
{
    Mesh mesh(kMemBaseObject);
    MakeMesh(mesh);
    WeldResult result;
    WeldVertexData(mesh.GetSharedData().vertexData, nullptr, 0.0f, result);
    EXPECT_EQ(ToStd(result.keptVertices), (std::vector<uint32_t>{0, 1, 3}));
    // keptVertices holds old indices and remap holds new ones: vertex 3 is the third one kept, so
    // it maps to 2.
    EXPECT_EQ(ToStd(result.remap), (std::vector<uint32_t>{0, 1, 0, 2}));
    // A tolerance that covers the uv difference merges 1 and 3 too.
    WeldVertexData(mesh.GetSharedData().vertexData, nullptr, 0.6f, result);
    // The uvs of 1 and 3 differ by 0.5, within 0.6. The result object is reused, so the exact
    // match also shows that the second weld replaces the first lists.
    EXPECT_EQ(ToStd(result.keptVertices), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(ToStd(result.remap), (std::vector<uint32_t>{0, 1, 0, 1}));
}

TEST(MeshWelding, TagsOfTheRightLengthKeepVerticesApart)
{
    Mesh mesh(kMemBaseObject);
    MakeMesh(mesh);
    const struct
    {
        std::vector<uint32_t> tags;
        std::vector<uint32_t> kept;
    } cases[] = {
        {{7, 7, 8, 7}, {0, 1, 2, 3}},
        {{7, 7, 7, 7}, {0, 1, 3}},
        {{1, 2, 3}, {0, 1, 3}}, // another length is ignored
    };
    // The tag 8 on vertex 2 splits it from its duplicate 0, while equal tags give the same result
    // as no tags. Three tags for four vertices are ignored.
    for (const auto& c : cases)
    {
        dynamic_array<uint32_t> tags;
        tags.assign(c.tags.data(), c.tags.data() + c.tags.size());
        WeldResult result;
        WeldVertexData(mesh.GetSharedData().vertexData, &tags, 0.0f, result);
        EXPECT_EQ(ToStd(result.keptVertices), c.kept);
    }
}

TEST(MeshWelding, VertexDataWithoutPositionsIsRefused)
{
    Mesh mesh(kMemBaseObject);
    const Vector2f uvs[2] = {Vector2f(0, 0), Vector2f(0, 0)};
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    mesh.SetVertices(positions, 2);
    mesh.SetUV2D(0, uvs, 2);
    // The positions can only go after the uvs are set, since they establish the vertex count. The
    // uv channel is then first in the list, which WeldVertices refuses.
    mesh.RemoveChannel(kShaderChannelVertex);
    LogTestCapture capture;
    WeldResult result;
    WeldVertexData(mesh.GetSharedData().vertexData, nullptr, 0.0f, result);
    EXPECT_EQ(ReportedTexts(capture), std::vector<std::string>{"WeldVertices expects float3 positions as first channel"});
    // The two uvs are equal, so a weld on them alone would have kept vertex 0; an empty list means
    // that no weld took place.
    EXPECT_TRUE(result.keptVertices.empty());
}
