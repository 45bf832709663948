// The mesh draw path on the recording device: the channel rules, merged static batch ranges,
// dynamic batching with its limits, strip and quad chunks, and single draws.
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Graphics/Drawing/MeshNodeTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <new>

namespace
{
// Puts x in element 12, the x component of the translation in this column-by-column layout. Tests
// give nodes different x values so that they can tell from a drawn matrix or a batched vertex
// which node it came from.
Matrix4x4f Translation(float x)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = x;
    return m;
}

// Gives count consecutive values starting at first, so Sequence(4, 4) is 4, 5, 6, 7. Used for
// triangles, strips and quads alike, as the topology passed to the mesh decides how the values are
// read.
std::vector<uint16_t> Sequence(uint16_t first, uint16_t count)
{
    std::vector<uint16_t> indices(count);
    for (uint16_t i = 0; i < count; ++i)
        indices[i] = uint16_t(first + i);
    return indices;
}

// Triangles that reach every one of n vertices.
std::vector<uint16_t> CoveringTriangles(uint16_t n)
{
    // Rounds down to whole triangles, then overwrites the last three indices with n - 3, n - 2 and
    // n - 1. With n = 301 there are 300 indices ending in 298, 299, 300, so the highest index is
    // still n - 1 and the sub-mesh's vertex range is n. Needs n of at least 3, or the subtraction
    // from the size wraps.
    std::vector<uint16_t> indices = Sequence(0, uint16_t(n / 3 * 3));
    for (int i = 0; i < 3; ++i)
        indices[indices.size() - 3 + i] = uint16_t(n - 3 + i);
    return indices;
}

// Three channels, 32 bytes a vertex in a chunk (12 + 12 + 8). At 300 vertices the vertex-channel
// product is 3 * 300 = 900, so this mask meets both dynamic batching limits at the same vertex
// count.
constexpr uint32_t kPositionNormalUV = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

// Each test builds meshes, adds their nodes to the queue, calls Draw with pairs of node and
// sub-mesh index, then reads what the recording device kept: chunk contents from recordingBuffer,
// and the other draws from device.draws.
class MeshDrawPathTest : public DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        recordingBuffer = &device.GetRecordingGeometryBuffer();
    }
    void TearDown() override
    {
        // The queue is a member of this class and outlives the base fixture's TearDown, so its
        // nodes are dropped while the base is still set up.
        queue.Clear();
        DrawingTest::TearDown();
    }

    // The pairs name a node by its position in this vector, which holds only if the queue was
    // empty before the call. Tests that add a second set of nodes clear the queue first.
    void AddNodes(std::vector<MeshNodeProvider>& providers)
    {
        std::vector<RenderNodeProvider*> list;
        for (MeshNodeProvider& provider : providers)
            list.push_back(&provider);
        AddRenderNodesImmediate(list.data(), int(list.size()), queue);
    }
    // Runs the batched callback directly, with no instancing batch in the state. The records are
    // cleared first, so counts read afterwards belong to this draw alone; a test that compares two
    // draws must copy the first one's chunks before the second call.
    void Draw(const std::vector<RenderNodeBatchPair>& pairs, bool dynamicBatching, uint32_t channels = kPositionNormalUV)
    {
        RenderNodeBatchState state = {uint8_t(dynamicBatching ? 1 : 0), {0, 0}, nullptr};
        RenderNodeBatch batch = {pairs.data(), int32_t(pairs.size()), &state};
        device.ClearLog();
        device.draws.clear();
        recordingBuffer->released.clear();
        DrawMeshNodesBatched(queue, batch, int32_t(channels));
    }
    // Counts draws from dynamic chunks only. Draws of a mesh's own buffers land in device.draws,
    // so tests check the two numbers together to see which path each node took.
    size_t ChunkDraws() const { return device.CallsStartingWith("DrawChunk").size(); }

    RenderNodeQueue queue{kMemRenderer};
    RecordingDynamicGeometryBuffer* recordingBuffer = nullptr;
};

TEST(MeshDrawPathRules, TexCoordChannelRunsAndFormatMatches)
{
    // Pairs of input and expected mask. In 0x24 bits 2 and 5 are set, so bits 3 and 4 are filled
    // in, giving 0x3C. Bits 0, 1 and 7 lie outside the run and pass through without stretching it:
    // 0x41 stays as it is, while 0x45 fills bits 2 to 6 and gives 0x7D.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x00, 0x00}, {0x83, 0x83}, {0x04, 0x04}, {0x24, 0x3C}, {0x48, 0x78}, {0x41, 0x41}, {0x45, 0x7D}, {0xC4, 0xFC}, {0xA4, 0xBC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandTexCoordChannelMask(c.first), c.second) << c.first;

    // The layouts differ in the normal and in the second texture coordinate. Mask 0x83 has no
    // colour or texture-coordinate bit, so the differing normal does not count; the second texture
    // coordinate fails because its dimension is 2 in one layout and 3 in the other.
    ChannelInfo a[kShaderChannelCount] = {};
    ChannelInfo b[kShaderChannelCount] = {};
    a[kShaderChannelTexCoord1] = ChannelInfo{0, 0, kVertexFormatFloat, 2};
    b[kShaderChannelTexCoord1] = ChannelInfo{0, 8, kVertexFormatFloat, 3};
    a[kShaderChannelNormal] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    EXPECT_TRUE(ChannelFormatsMatch(0x83, a, b));
    EXPECT_TRUE(ChannelFormatsMatch(1u << kShaderChannelTexCoord0, a, b));
    EXPECT_FALSE(ChannelFormatsMatch(1u << kShaderChannelTexCoord1, a, b));
    EXPECT_TRUE(IsMeshDrawRendererType(1));
    EXPECT_TRUE(IsMeshDrawRendererType(11));
    EXPECT_FALSE(IsMeshDrawRendererType(0));
    EXPECT_FALSE(IsMeshDrawRendererType(2));
    EXPECT_FALSE(IsMeshDrawRendererType(10));
}

TEST_F(MeshDrawPathTest, StaticBatchesDrawOneRangePerContiguousGroup)
{
    // Sub-meshes 0 and 1 are contiguous in the index buffer; 2 follows 1 too but 3 starts after a gap.
    Mesh& combined = MakeMesh(12, {Sequence(0, 3), Sequence(3, 3), Sequence(6, 3), Sequence(9, 3)}, kPrimitiveTriangles);
    std::vector<MeshNodeProvider> providers = {
        {combined, Translation(5), 0, 2}, {combined, Translation(5), 0, 2}, {combined, Translation(5), 0, 1}};
    AddNodes(providers);
    // Sub-mesh 2 is left out of the pairs, and that makes the gap: sub-meshes 0 and 1 merge, while
    // 3 needs a range of its own. Both ranges still go to the device in one draw.
    Draw({{0, 0}, {1, 1}, {2, 3}}, true);
    ASSERT_EQ(device.draws.size(), 1u);
    const std::vector<DrawBuffersRange>& ranges = device.draws[0].ranges;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].firstIndexByte, 0u);
    EXPECT_EQ(ranges[0].indexCount, 6u);
    EXPECT_EQ(ranges[0].firstVertex, 0u);
    EXPECT_EQ(ranges[0].vertexCount, 6u);
    // Each sub-mesh has three 16-bit indices, 6 bytes, so sub-mesh 3 begins at byte 3 * 6 = 18.
    EXPECT_EQ(ranges[1].firstIndexByte, 18u);
    EXPECT_EQ(ranges[1].indexCount, 3u);
    // The combined mesh is already in world space: the run draws with the node's matrix, type 0.
    ASSERT_FALSE(device.worldTypes.empty());
    EXPECT_EQ(device.worldTypes.back(), 0u);
    EXPECT_EQ(device.worldMatrices.back().m_Data[12], 5.0f);
}

TEST_F(MeshDrawPathTest, QuadStaticBatchesMergeTheirTriangleCopies)
{
    Mesh& combined = MakeMesh(12, {Sequence(0, 4), Sequence(4, 4), Sequence(8, 4)}, kPrimitiveQuads);
    const SubMesh& first = combined.GetSharedData().subMeshes[0];
    const SubMesh& second = combined.GetSharedData().subMeshes[1];
    ASSERT_EQ(first.triangulatedIndexCount, 6u);
    std::vector<MeshNodeProvider> providers = {{combined, Matrix4x4f::identity, 0, 3}, {combined, Matrix4x4f::identity, 0, 3}};
    AddNodes(providers);
    // Dynamic batching is off here, yet the two sub-meshes still merge: static ranges do not
    // depend on that flag.
    Draw({{0, 0}, {1, 1}}, false);
    ASSERT_EQ(device.draws.size(), 1u);
    const std::vector<DrawBuffersRange>& ranges = device.draws[0].ranges;
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].topology, kPrimitiveTriangles);
    EXPECT_EQ(ranges[0].firstIndexByte, first.triangulatedFirstByte);
    // The copies' counts, not the stored quad counts.
    EXPECT_EQ(ranges[0].indexCount, first.triangulatedIndexCount + second.triangulatedIndexCount);
    EXPECT_EQ(ranges[0].vertexCount, 8u);
}

TEST_F(MeshDrawPathTest, SmallMeshesBatchIntoOneChunkUpTo300Vertices)
{
    struct Case
    {
        uint16_t vertices;
        size_t chunks;
        size_t singleDraws;
    };
    // 300 is the last size that batches; at 301 each of the two nodes falls back to its own draw.
    for (const Case& c : {Case{24, 1, 0}, Case{300, 1, 0}, Case{301, 0, 2}})
    {
        Mesh& mesh = MakeMesh(c.vertices, {CoveringTriangles(c.vertices)}, kPrimitiveTriangles);
        // The limit is tested against the sub-mesh's vertex range, so the case means something
        // only if the indices really span the whole mesh.
        ASSERT_EQ(mesh.GetSharedData().subMeshes[0].vertexCount, c.vertices);
        queue.Clear();
        std::vector<MeshNodeProvider> providers = {{mesh, Translation(0)}, {mesh, Translation(10)}};
        AddNodes(providers);
        Draw({{0, 0}, {1, 0}}, true);
        EXPECT_EQ(ChunkDraws(), c.chunks) << c.vertices;
        EXPECT_EQ(device.draws.size(), c.singleDraws) << c.vertices;
        // Nothing was released when no chunk was drawn, so the checks below would read past the
        // end of an empty vector.
        if (c.chunks == 0)
            continue;
        ASSERT_EQ(recordingBuffer->released.size(), 1u);
        const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = recordingBuffer->released[0];
        // Position, normal and uv: 32 bytes a vertex, both nodes in world space.
        ASSERT_EQ(chunk.vertexStride, 32u);
        ASSERT_EQ(chunk.vertices.size(), size_t(c.vertices) * 2 * 32);
        float x = 0;
        // Skips all vertices of node 0 and one of node 1. The expected 11 is that node's
        // translation of 10 added to the vertex's own x of 1, which shows that the transform was
        // applied on the CPU.
        std::memcpy(&x, chunk.vertices.data() + size_t(c.vertices + 1) * 32, 4);
        EXPECT_EQ(x, 11.0f);
        ASSERT_EQ(chunk.indices.size(), size_t(c.vertices / 3 * 3) * 2);
        // The second node's indices are moved past the first node's vertices. With 24 vertices
        // each node gives 24 indices, so entry 24 holds 24 and the last entry holds 47.
        EXPECT_EQ(chunk.indices[c.vertices / 3 * 3], c.vertices);
        EXPECT_EQ(chunk.indices.back(), 2 * c.vertices - 1);
        // The chunk draws with the identity matrix; the mesh data was held while it was filled.
        EXPECT_EQ(device.worldTypes.back(), 0u);
        // Node 1 sits at x = 10, but its vertices already include that. Drawing the chunk with a
        // node's matrix would move them twice.
        EXPECT_EQ(device.worldMatrices.back().m_Data[12], 0.0f);
        EXPECT_GE(device.sharedReleases, 1);
    }
}

// The vertex count alone would let 300 through; the fourth channel is what pushes the product past
// 900.
TEST_F(MeshDrawPathTest, VertexChannelProductLimit)
{
    // 300 vertices with position, normal, colour and uv: 1200 vertex-channel products, drawn singly.
    Mesh& mesh = MakeMesh(300, {CoveringTriangles(300)}, kPrimitiveTriangles);
    std::vector<MeshNodeProvider> providers = {{mesh, Translation(0)}, {mesh, Translation(1)}};
    AddNodes(providers);
    Draw({{0, 0}, {1, 0}}, true, kPositionNormalUV | (1u << kShaderChannelColor));
    EXPECT_EQ(ChunkDraws(), 0u);
    EXPECT_EQ(device.draws.size(), 2u);
    // 225 vertices with the four channels stay within 900.
    Mesh& smaller = MakeMesh(225, {CoveringTriangles(225)}, kPrimitiveTriangles);
    // Empties the queue so that pairs 0 and 1 name the new nodes instead of the earlier ones.
    queue.Clear();
    std::vector<MeshNodeProvider> more = {{smaller, Translation(0)}, {smaller, Translation(1)}};
    AddNodes(more);
    Draw({{0, 0}, {1, 0}}, true, kPositionNormalUV | (1u << kShaderChannelColor));
    EXPECT_EQ(ChunkDraws(), 1u);
}

TEST_F(MeshDrawPathTest, RunsAndChunksKeepTheirLimits)
{
    struct Case
    {
        uint16_t vertices;
        std::vector<uint16_t> indices;
        int nodes;
        size_t chunks;
        size_t singleDraws;
    };
    // A cube's count: 24 vertices, 36 indices.
    std::vector<uint16_t> cube = CoveringTriangles(24);
    for (uint16_t i = 0; i < 12; ++i)
        cube.push_back(i);
    // Run limits apply first, then each run is cut into chunks of 88 nodes. Of 1000 cubes the
    // first run takes 888, which is ten full chunks and one of 8; the other 112 make chunks of 88
    // and 24, hence 11 + 2. In the last case 218 nodes give chunks of 88, 88 and 42, and the 219th
    // is left alone in its run, so it draws singly.
    const Case cases[] = {
        // 100 cube-sized nodes: chunks of 88 nodes, the first in two job records (64 and 24).
        {24, cube, 100, 2, 0},
        // 36 indices each: 888 nodes reach 31968 indices, the 889th would pass 32000.
        {24, cube, 1000, 11 + 2, 0},
        // One triangle over 300 vertices: 218 nodes reach 65400 vertices, the 219th would pass 65535.
        {300, {0, 150, 299}, 219, 3, 1},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh(c.vertices, {c.indices}, kPrimitiveTriangles);
        queue.Clear();
        std::vector<MeshNodeProvider> providers;
        std::vector<RenderNodeBatchPair> pairs;
        for (int n = 0; n < c.nodes; ++n)
        {
            providers.emplace_back(mesh, Translation(float(n)));
            pairs.push_back(RenderNodeBatchPair{n, 0});
        }
        AddNodes(providers);
        Draw(pairs, true);
        EXPECT_EQ(ChunkDraws(), c.chunks) << c.nodes;
        EXPECT_EQ(device.draws.size(), c.singleDraws) << c.nodes;
        // Adds up the vertices over all chunks to show that no node is lost or filled twice where
        // runs and chunks split. In the last case that is 300 * 218 = 65400.
        size_t vertices = 0;
        for (const auto& chunk : recordingBuffer->released)
            vertices += chunk.vertices.size() / chunk.vertexStride;
        EXPECT_EQ(vertices, size_t(c.vertices) * size_t(c.nodes - int(c.singleDraws))) << c.nodes;
    }
}

TEST_F(MeshDrawPathTest, RunsBreakOnMirroredNodesLineStripsAndDisabledBatching)
{
    // Both meshes are far below the size limits, so only the mirrored flag, the topology and the
    // batching switch can end a run here. A run of one node gains nothing from a chunk and uses
    // the node's own draw.
    Mesh& mesh = MakeMesh(24, {Sequence(0, 24)}, kPrimitiveTriangles);
    Mesh& lines = MakeMesh(24, {Sequence(0, 24)}, kPrimitiveLineStrip);
    std::vector<MeshNodeProvider> providers = {{mesh, Translation(0)}, {mesh, Translation(1), kTransformScaleOddNegative},
        {mesh, Translation(2)}, {lines, Translation(3)}, {lines, Translation(4)}, {mesh, Translation(5)}, {mesh, Translation(6)}};
    AddNodes(providers);
    Draw({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}, true);
    // 0 alone (the mirrored node ends its run), 1 singly, 2 alone, both line strips singly, 5 and 6 batched.
    EXPECT_EQ(ChunkDraws(), 1u);
    EXPECT_EQ(device.draws.size(), 5u);
    Draw({{5, 0}, {6, 0}}, false);
    EXPECT_EQ(ChunkDraws(), 0u);
    EXPECT_EQ(device.draws.size(), 2u);
}

TEST_F(MeshDrawPathTest, StripChunksJoinWithRepeatedIndices)
{
    Mesh& five = MakeMesh(5, {Sequence(0, 5)}, kPrimitiveTriangleStrip);
    Mesh& four = MakeMesh(4, {Sequence(0, 4)}, kPrimitiveTriangleStrip);
    std::vector<MeshNodeProvider> providers = {{five, Translation(0)}, {four, Translation(1)}};
    AddNodes(providers);
    Draw({{0, 0}, {1, 0}}, true);
    ASSERT_EQ(ChunkDraws(), 1u);
    ASSERT_EQ(recordingBuffer->released.size(), 1u);
    // The 5, the last of them again (keeps the winding), two joining indices, the 4 moved past the 5 vertices.
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8};
    EXPECT_EQ(recordingBuffer->released[0].indices, expected);
}

TEST_F(MeshDrawPathTest, QuadChunksDrawTwoTrianglesPerQuad)
{
    Mesh& quad = MakeMesh(4, {Sequence(0, 4)}, kPrimitiveQuads);
    std::vector<MeshNodeProvider> providers = {{quad, Translation(0)}, {quad, Translation(1)}};
    AddNodes(providers);
    Draw({{0, 0}, {1, 0}}, true);
    ASSERT_EQ(ChunkDraws(), 1u);
    ASSERT_EQ(recordingBuffer->released.size(), 1u);
    // Each quad a, b, c, d becomes a, b, c and a, c, d. The second node's copy is moved by the 4
    // vertices before it.
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(recordingBuffer->released[0].indices, expected);
    // The chunk is requested with 8 vertices of 32 bytes and 12 indices, the count after the split
    // into triangles and not the 8 indices stored for the quads.
    EXPECT_FALSE(device.CallsStartingWith("GetChunk(32, 8, 2, 12, 0)").empty());
}

TEST_F(MeshDrawPathTest, MissingChannelsGetDefaultsAndNonUniformScaleUsesTheInverseTranspose)
{
    Mesh& mesh = MakeMesh(3, {Sequence(0, 3)}, kPrimitiveTriangles, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    // The inverse transpose of this matrix scales x by 0.5, y by 2 and z by 1, so a normal along z
    // must come out with z still 1.
    Matrix4x4f stretched = Matrix4x4f::identity;
    stretched.m_Data[0] = 2.0f;
    stretched.m_Data[5] = 0.5f;
    // Two nodes are needed for a run that batches; they share the matrix and the flag, so the
    // first vertex of the chunk stands for either of them.
    std::vector<MeshNodeProvider> providers = {{mesh, stretched, kTransformScaleNonUniform}, {mesh, stretched, kTransformScaleNonUniform}};
    AddNodes(providers);
    // The pass wants colours too: they come from the defaults, white.
    Draw({{0, 0}, {1, 0}}, true, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor));
    ASSERT_EQ(recordingBuffer->released.size(), 1u);
    const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = recordingBuffer->released[0];
    // Position and normal take 12 bytes each and the colour 4, so the stride is 28 although the
    // mesh itself stores only 24 bytes of these channels. The normal is read at byte 12 and the
    // colour at byte 24.
    ASSERT_EQ(chunk.vertexStride, 28u);
    float normal[3];
    std::memcpy(normal, chunk.vertices.data() + 12, 12);
    EXPECT_NEAR(normal[2], 1.0f, 1e-6f);
    uint32_t color = 0;
    std::memcpy(&color, chunk.vertices.data() + 24, 4);
    EXPECT_EQ(color, 0xFFFFFFFFu);
}

TEST_F(MeshDrawPathTest, NodesOfOtherTypesAndInstancedBatchesAreNotDrawnHere)
{
    Mesh& mesh = MakeMesh(24, {Sequence(0, 24)}, kPrimitiveTriangles);
    // The last argument gives the first node renderer type 2, which IsMeshDrawRendererType
    // rejects. It is skipped altogether, and the remaining node, alone in its run, makes the
    // single draw counted below.
    std::vector<MeshNodeProvider> providers = {{mesh, Translation(0), 0, 0, 2}, {mesh, Translation(1)}};
    AddNodes(providers);
    Draw({{0, 0}, {1, 0}}, true);
    EXPECT_EQ(ChunkDraws(), 0u);
    EXPECT_EQ(device.draws.size(), 1u);

    // A prepared instancing batch takes the whole batch to the render loops' instanced draw.
    static int s_Handed = 0;
    static const InstancedDrawProvider provider = {
        [](InstancedDrawBatch&, const RenderNodeQueue&, const RenderNodeBatchPair*, int32_t count, uint32_t, InstancedNodePreparation) { s_Handed = count; }};
    SetInstancedDrawProvider(&provider);
    InstancedDrawBatch instancing;
    instancing.layoutIndex = 0;
    // The dynamic batching flag is on as well, which shows that the instancing batch is considered
    // first. The state is built by hand because Draw passes no instancing batch, and so the
    // earlier draw also has to be cleared by hand.
    RenderNodeBatchState state = {1, {0, 0}, &instancing};
    const RenderNodeBatchPair pairs[] = {{1, 0}, {1, 0}};
    device.draws.clear();
    DrawMeshNodesBatched(queue, RenderNodeBatch{pairs, 2, &state}, int32_t(kPositionNormalUV));
    // The provider is set globally, so it is removed before the checks and cannot reach tests that
    // run later.
    SetInstancedDrawProvider(nullptr);
    EXPECT_EQ(s_Handed, 2);
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(MeshDrawPathTest, JobWorkersFillTheSameChunksAsTheCallingThread)
{
    std::vector<uint16_t> cube = CoveringTriangles(24);
    for (uint16_t i = 0; i < 12; ++i)
        cube.push_back(i);
    Mesh& mesh = MakeMesh(24, {cube}, kPrimitiveTriangles);
    std::vector<MeshNodeProvider> providers;
    std::vector<RenderNodeBatchPair> pairs;
    for (int n = 0; n < 300; ++n)
    {
        Matrix4x4f m = Translation(float(n));
        m.m_Data[13] = float(n % 7);
        // Positions and scale flags vary from node to node, so a node filled into the wrong place
        // changes the bytes. The mixed flags do not end the run: 300 nodes still give 88 + 88 + 88
        // + 36, four chunks.
        providers.emplace_back(mesh, m, n % 3 == 0 ? kTransformScaleUniform : 0);
        pairs.push_back(RenderNodeBatchPair{n, 0});
    }
    AddNodes(providers);
    Draw(pairs, true);
    // A copy, because the next Draw clears the released chunks. This first pass runs before the
    // test creates its job queue and serves as the reference.
    const std::vector<RecordingDynamicGeometryBuffer::ReleasedChunk> serial = recordingBuffer->released;
    ASSERT_EQ(serial.size(), 4u);

    // Three workers: job records of 64 nodes, each filled on a worker.
    CreateJobQueue("Batch Fill", "Batch Fill Worker", 3);
    Draw(pairs, true);
    // Stopped before the checks, so a failed assertion that leaves the test early does not leave
    // the workers running.
    DestroyJobQueue();
    ASSERT_EQ(recordingBuffer->released.size(), serial.size());
    for (size_t c = 0; c < serial.size(); ++c)
    {
        // Compares bytes and not values within a tolerance: the split into job records must not
        // change the result or the order of the nodes.
        EXPECT_EQ(recordingBuffer->released[c].vertices, serial[c].vertices) << c;
        EXPECT_EQ(recordingBuffer->released[c].indices, serial[c].indices) << c;
    }
}
}
