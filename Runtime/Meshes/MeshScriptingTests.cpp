// Tests of the native side of the scripting Mesh class: channel presence and the refused-access
// message, the checked sub-mesh accessors, the sub-mesh count and the skin and bind-pose copies.
#include "Runtime/Meshes/MeshScripting.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Puts vertex v at (v, 0, 0) and sets positions alone, so each other channel a test finds on the
// mesh comes from that test's own setters.
void MakeVertices(Mesh& mesh, uint32_t n)
{
    std::vector<Vector3f> positions;
    for (uint32_t v = 0; v < n; ++v)
        positions.push_back(Vector3f(float(v), 0, 0));
    mesh.SetVertices(positions.data(), n);
}
}

TEST(MeshScripting, ChannelPresenceOverEveryChannel)
{
    Mesh mesh(kMemBaseObject);
    MakeVertices(mesh, 3);
    const std::vector<Vector4f> tangents(3, Vector4f(1, 0, 0, 1));
    mesh.SetTangents(tangents.data(), 3);
    const std::vector<Vector2f> uvs(3, Vector2f(0.5f, 0.5f));
    mesh.SetUV2D(1, uvs.data(), 3);
    struct Case
    {
        int32_t channel;
        bool present;
    };
    // The numbers follow the name table of the next test: 0 is the vertices, 1 the normals, 2 the
    // colors, 3 to 6 the four UV sets and 7 the tangents. UV set 1 therefore answers as channel 3
    // + 1 = 4. Numbers outside 0 to 7 must give false rather than reach past the channels.
    const Case cases[] = {{-1, false}, {0, true}, {1, false}, {2, false}, {3, false}, {4, true}, {5, false}, {6, false}, {7, true}, {8, false},
        {1000, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.present, MeshHasChannel(mesh, c.channel)) << c.channel;

    Mesh bare(kMemBaseObject);
    MakeVertices(bare, 3);
    EXPECT_FALSE(MeshHasChannel(bare, 7)) << "tangents only on meshes that have them";
}

TEST(MeshScripting, RefusedChannelAccessNamesTheChannelAndTheMesh)
{
    // The position in this table is the channel number, so the order matters: the loop looks the
    // expected name up by channel.
    const char* const names[] = {"vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents"};
    Mesh mesh(kMemBaseObject);
    mesh.SetName("Rock");
    for (int32_t channel = 0; channel < 8; ++channel)
    {
        // A new capture in each round keeps the count of one below from including the messages of
        // earlier channels.
        LogTestCapture capture;
        PrintErrorCantAccessChannel(mesh, channel);
        const std::string expected = std::string("Not allowed to access ") + names[channel]
            + " on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import settings)";
        EXPECT_EQ(std::vector<std::string>{expected}, ReportedTexts(capture)) << channel;
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode & kLogModeError);
        // The log entry carries no object id; the mesh can be told from the quoted name in the
        // text alone.
        EXPECT_EQ(0, capture.listened[0].instanceID);
    }
}

TEST(MeshScripting, SubMeshAccessorsReadTheRecordAndCheckTheIndex)
{
    struct Case
    {
        const char* label;
        uint32_t indexFormat;
        int32_t subMesh;
        SubMeshQuery query;
        int32_t expected;
        const char* error;
    };
    // The second sub-mesh starts at byte 12, and the start is reported in indices: 12 / 2 = 6 with
    // 16-bit indices and 12 / 4 = 3 with 32-bit ones. A refused query returns 0, which is also a
    // valid answer, so a caller has to look at the check to tell the two apart.
    const Case cases[] = {
        {"start, 16-bit", kMeshIndexFormat16, 1, kSubMeshIndexStart, 6, nullptr},
        {"start, 32-bit", kMeshIndexFormat32, 1, kSubMeshIndexStart, 3, nullptr},
        {"count", kMeshIndexFormat16, 1, kSubMeshIndexCount, 5, nullptr},
        {"base vertex", kMeshIndexFormat16, 1, kSubMeshBaseVertex, 7, nullptr},
        {"topology", kMeshIndexFormat16, 1, kSubMeshTopology, kPrimitiveLines, nullptr},
        {"first sub-mesh", kMeshIndexFormat16, 0, kSubMeshTopology, kPrimitiveTriangles, nullptr},
        {"one past the end", kMeshIndexFormat16, 2, kSubMeshIndexCount, 0, "Sub-mesh index 2 is out of range [0,2)"},
        {"negative", kMeshIndexFormat32, -1, kSubMeshTopology, 0, "Sub-mesh index -1 is out of range [0,2)"},
        {"far", kMeshIndexFormat32, 1 << 30, kSubMeshBaseVertex, 0, "Sub-mesh index 1073741824 is out of range [0,2)"},
    };
    for (const Case& c : cases)
    {
        Mesh mesh(kMemBaseObject);
        mesh.SetIndexFormat(c.indexFormat);
        mesh.SetSubMeshCount(2, false);
        // The record is filled directly, without an index buffer behind it. The first sub-mesh
        // keeps what SetSubMeshCount gave it, so a query that read the wrong record would miss the
        // values 5, 7 and lines.
        SubMesh& second = mesh.GetWritableSharedData().subMeshes[1];
        second.firstByte = 12;
        second.indexCount = 5;
        second.baseVertex = 7;
        second.topology = kPrimitiveLines;
        MeshScriptCheck check;
        EXPECT_EQ(c.expected, QuerySubMesh(mesh, c.subMesh, c.query, check)) << c.label;
        EXPECT_EQ(c.error != nullptr, check.failed) << c.label;
        EXPECT_EQ(std::string(c.error != nullptr ? c.error : ""), check.message) << c.label;
    }
    Mesh empty(kMemBaseObject);
    // The count is set to zero explicitly because a new mesh starts with one sub-mesh, for which
    // index 0 would be accepted.
    empty.SetSubMeshCount(0, false);
    MeshScriptCheck check;
    EXPECT_EQ(0, QuerySubMesh(empty, 0, kSubMeshIndexStart, check));
    EXPECT_EQ(std::string("Sub-mesh index 0 is out of range [0,0)"), check.message);
}

TEST(MeshScripting, NegativeSubMeshCountsAreLoggedAndChangeNothing)
{
    Mesh mesh(kMemBaseObject);
    MakeVertices(mesh, 4);
    const uint16_t triangles[6] = {0, 1, 2, 1, 2, 3};
    // Gives the mesh one sub-mesh and a filled index buffer. The first two cases need that count,
    // and the last check needs indices that can be dropped.
    ASSERT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, true, 0));
    struct Case
    {
        int32_t count;
        size_t subMeshes;
        std::vector<std::string> log;
    };
    // The cases run in order on one mesh, so each expected count depends on the case before it:
    // refused, refused, grown to 3, cut to 2, cut to 0, refused at 0. Reordering them changes the
    // expected values.
    const Case cases[] = {
        {-1, 1, {"subMeshCount can't be set to negative value"}},
        {int32_t(0x80000000u), 1, {"subMeshCount can't be set to negative value"}},
        {3, 3, {}},
        {2, 2, {}},
        {0, 0, {}},
        {-5, 0, {"subMeshCount can't be set to negative value"}},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        SetSubMeshCountFromScript(mesh, c.count);
        EXPECT_EQ(c.subMeshes, mesh.GetSubMeshCount()) << c.count;
        EXPECT_EQ(c.log, ReportedTexts(capture)) << c.count;
    }
    EXPECT_TRUE(mesh.GetSharedData().indexBuffer.empty()) << "a count of zero drops the indices";
}

TEST(MeshScripting, SkinAndBindPoseCopiesCheckTheCallersArray)
{
    Mesh mesh(kMemBaseObject);
    MakeVertices(mesh, 3);
    // The loop below compares weight[1] (0, 0.5, 0.25) and boneIndex[0] (0, 0, 3). None of these
    // is -1, the value that marks an element as untouched.
    const BoneWeights4 weights[3] = {
        {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{0.25f, 0.25f, 0.25f, 0.25f}, {3, 2, 1, 0}}};
    mesh.SetBoneWeights(weights, 3);
    Matrix4x4f poses[2];
    poses[0].SetIdentity();
    poses[1].SetIdentity();
    // Sets the second pose apart from the first, which stays the identity; a copy that repeated
    // pose 0 would show 0 here instead of 4.
    poses[1].Get(0, 3) = 4;
    mesh.SetBindposes(poses, 2);
    EXPECT_EQ(3u, GetBoneWeightCount(mesh));
    EXPECT_EQ(2u, GetBindposeCount(mesh));

    struct Case
    {
        uint32_t capacity;
        const char* weightError;
        const char* poseError;
    };
    // The mesh has three weights but two poses, so a capacity of 2 is refused for the weights and
    // accepted for the poses. A capacity larger than needed is accepted.
    const Case cases[] = {
        {0, "Bone weights array holds 0 elements, the mesh has 3", "Bind poses array holds 0 elements, the mesh has 2"},
        {1, "Bone weights array holds 1 elements, the mesh has 3", "Bind poses array holds 1 elements, the mesh has 2"},
        {2, "Bone weights array holds 2 elements, the mesh has 3", nullptr},
        {3, nullptr, nullptr},
        {5, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        // One spare element past the capacity shows that nothing is written beyond it.
        std::vector<BoneWeights4> weightOut(c.capacity + 1, BoneWeights4{{-1, -1, -1, -1}, {-1, -1, -1, -1}});
        MeshScriptCheck weightCheck;
        CopyBoneWeights(mesh, weightOut.data(), c.capacity, weightCheck);
        EXPECT_EQ(std::string(c.weightError ? c.weightError : ""), weightCheck.message) << c.capacity;
        for (uint32_t i = 0; i < c.capacity + 1; ++i)
        {
            // A refused copy writes nothing, not even the part that would fit: with capacity 1,
            // element 0 must still hold -1. With capacity 5, elements 0 to 2 are written and 3 to
            // 5 stay as they were.
            const bool written = c.weightError == nullptr && i < 3;
            EXPECT_EQ(written ? weights[i].weight[1] : -1.0f, weightOut[i].weight[1]) << c.capacity << " " << i;
            EXPECT_EQ(written ? weights[i].boneIndex[0] : -1, weightOut[i].boneIndex[0]) << c.capacity << " " << i;
        }

        std::vector<Matrix4x4f> poseOut(c.capacity + 1);
        // A scale of 9 leaves 9 at (0, 0) and 0 at (0, 3). The poses have 1 at (0, 0), so that
        // element tells a written matrix from an untouched one.
        for (Matrix4x4f& m : poseOut)
            m.SetScale(Vector3f(9, 9, 9));
        MeshScriptCheck poseCheck;
        CopyBindposes(mesh, poseOut.data(), c.capacity, poseCheck);
        EXPECT_EQ(std::string(c.poseError ? c.poseError : ""), poseCheck.message) << c.capacity;
        for (uint32_t i = 0; i < c.capacity + 1; ++i)
        {
            const bool written = c.poseError == nullptr && i < 2;
            EXPECT_EQ(written ? poses[i].Get(0, 3) : 0.0f, poseOut[i].Get(0, 3)) << c.capacity << " " << i;
            EXPECT_EQ(written ? 1.0f : 9.0f, poseOut[i].Get(0, 0)) << c.capacity << " " << i;
        }
    }

    Mesh bare(kMemBaseObject);
    MeshScriptCheck check;
    // A null array is accepted when there is nothing to copy. Both calls share one check, so a
    // failure of either would show.
    CopyBoneWeights(bare, nullptr, 0, check);
    CopyBindposes(bare, nullptr, 0, check);
    EXPECT_FALSE(check.failed) << "a mesh without skin copies nothing into an empty array";
    EXPECT_EQ(0u, GetBoneWeightCount(bare));
}

TEST(MeshScripting, VertexBufferIndicesOutsideTheStreamsAreRefused)
{
    // No graphics device here: the buffer set has no streams, so every index is outside it.
    Mesh mesh(kMemBaseObject);
    MakeVertices(mesh, 3);
    EXPECT_EQ(0, GetMeshVertexBufferCount(mesh));
    struct Case
    {
        int32_t index;
        const char* message;
    };
    // With no streams the range is [0,0), so even index 0 is refused. The refusal is a null
    // pointer together with the message in the check.
    const Case cases[] = {{0, "Invalid buffer index - got 0, should be [0,0)"}, {-1, "Invalid buffer index - got -1, should be [0,0)"},
        {2, "Invalid buffer index - got 2, should be [0,0)"}};
    for (const Case& c : cases)
    {
        MeshScriptCheck check;
        EXPECT_EQ(nullptr, GetMeshNativeVertexBufferPointer(mesh, c.index, check));
        EXPECT_EQ(std::string(c.message), check.message);
    }
    // This call takes no index and no check, so null is all it can answer when there is no buffer.
    EXPECT_EQ(nullptr, GetMeshNativeIndexBufferPointer(mesh));
}
