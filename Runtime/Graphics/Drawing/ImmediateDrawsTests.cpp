// Immediate draws on the recording device: sub-mesh choice and ranges, temporary world matrices,
// the per-frame copy of devices that draw meshes from dynamic memory, the mesh and line node
// callbacks, and the checks and statistics of procedural draws.
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
// Calls the immediate draws on a device that records instead of drawing, then compares the
// recorded draws, chunks, matrices and log texts with tables of expected values. Meshes come from
// the fixture's helpers and differ in index count, so a draw can be told by its number. Most
// meshes are drawn with this position-only channel mask. Node tests fill the fixture's queue with
// pointers to local data, so that data has to outlive the callbacks that use it. The recorded
// lists keep growing until cleared, which is why tests clear them just before the calls they
// check.
constexpr uint32_t kPositions = 1u << kShaderChannelVertex;

// Adds a render node queue and small readers of the device's records to the common drawing
// fixture. The queue belongs to the fixture, so it starts empty in each test.
class ImmediateDraws : public DrawingTest
{
protected:
    void TearDown() override
    {
        // Clearing runs the nodes' cleanup callbacks, so it happens while the base fixture is
        // still set up.
        queue.Clear();
        DrawingTest::TearDown();
    }
    // Three sub-meshes over six vertices with 3, 6 and 9 indices.
    Mesh& ThreeSubMeshes(int32_t topology = kPrimitiveTriangles)
    {
        // With 16-bit indices the three lists start at bytes 0, 6 and 18, so both count and offset
        // tell which sub-mesh was drawn.
        return MakeMesh(6, {{0, 1, 2}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 0, 2, 4}}, topology);
    }
    // The index counts of the recorded draws, in order.
    std::vector<uint32_t> DrawnIndexCounts() const
    {
        // Flattens the ranges of all draws into one list; a draw with two ranges would add two
        // counts.
        std::vector<uint32_t> counts;
        for (const DrawRecordingDevice::Draw& draw : device.draws)
            for (const DrawBuffersRange& range : draw.ranges)
                counts.push_back(range.indexCount);
        return counts;
    }
    MeshBuffers StreamsOf(Mesh& mesh)
    {
        // Built for positions alone and without a second mesh, as a caller of
        // DrawMeshBuffersSubMesh would have to do.
        MeshBuffers streams = {};
        mesh.GetMeshBuffers(streams, kPositions, nullptr, false);
        return streams;
    }
    RecordingDynamicGeometryBuffer& Geometry() { return device.GetRecordingGeometryBuffer(); }
    // The names of the device calls that start with one of the prefixes, in order.
    std::vector<std::string> CallNames(std::initializer_list<const char*> prefixes) const
    {
        std::vector<std::string> names;
        for (const std::string& call : device.calls)
            for (const char* prefix : prefixes)
                if (call.rfind(prefix, 0) == 0)
                {
                    // Cuts off the arguments. A call without a bracket keeps its whole text.
                    names.push_back(call.substr(0, call.find('(')));
                    // A call that matches two prefixes is listed only once.
                    break;
                }
        return names;
    }

    RenderNodeQueue queue{kMemRenderer};
};

// Keeps a change to the process-wide capabilities to one test.
struct ScopedCaps
{
    // The members below are initialised before this body runs, so they already hold the old
    // capabilities when it changes them.
    ScopedCaps(bool instancing, bool indirect)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // Only the instancing bit is set or cleared; the other capability bits stay as they were.
        caps.shaderCaps = instancing ? (caps.shaderCaps | kShaderRequireInstancing) : (caps.shaderCaps & ~uint32_t(kShaderRequireInstancing));
        caps.hasIndirectArguments = indirect;
    }
    // Runs on each way out of the scope, also when a failing ASSERT leaves the test early.
    ~ScopedCaps()
    {
        GetGraphicsCaps().shaderCaps = m_ShaderCaps;
        GetGraphicsCaps().hasIndirectArguments = m_Indirect;
    }
    // Has to keep its initialiser here: assigned at the end of the constructor, it would save the
    // changed value.
    uint32_t m_ShaderCaps = GetGraphicsCaps().shaderCaps;
    bool m_Indirect = GetGraphicsCaps().hasIndirectArguments;
};
} // namespace

// Here -1 is no request for all sub-meshes, as it is for DrawMeshWithMatrix. This function takes a
// single index, and a negative one ends up at the last sub-mesh.
TEST_F(ImmediateDraws, SubMeshIndicesAreClampedToTheLastComparedUnsigned)
{
    Mesh& mesh = ThreeSubMeshes();
    const MeshBuffers streams = StreamsOf(mesh);
    ASSERT_NE(nullptr, streams.indexBuffer);
    struct Case
    {
        int32_t subMesh;
        uint32_t indexCount;
        uint32_t firstIndexByte;
    };
    // The last index is 2, so 7, -1 and -5 all give nine indices from byte 18, which is (3 + 6)
    // indices of 2 bytes.
    const Case cases[] = {{0, 3, 0}, {1, 6, 6}, {2, 9, 18}, {7, 9, 18}, {-1, 9, 18}, {-5, 9, 18}};
    for (const Case& c : cases)
    {
        // Each case looks at the first draw only, so the draws of the case before must be gone.
        device.draws.clear();
        DrawMeshBuffersSubMesh(streams, mesh, kPositions, c.subMesh);
        ASSERT_EQ(1u, device.draws.size()) << c.subMesh;
        ASSERT_EQ(1u, device.draws[0].ranges.size());
        EXPECT_EQ(c.indexCount, device.draws[0].ranges[0].indexCount) << c.subMesh;
        EXPECT_EQ(c.firstIndexByte, device.draws[0].ranges[0].firstIndexByte) << c.subMesh;
        EXPECT_EQ(streams.indexBuffer, device.draws[0].indexBuffer);
    }
}

// Strips and quads are each drawn with and without tessellation, since they switch to the copy
// under opposite conditions. Lines stand for the topologies that are drawn as stored either way.
TEST_F(ImmediateDraws, StripsUnderTessellationAndQuadsWithoutItDrawTheirTriangleListCopies)
{
    struct Case
    {
        int32_t topology;
        bool tessellating;
        int32_t drawnTopology;
        uint32_t indexCount;
    };
    // A strip of four indices is two triangles; a quad of four is two as well.
    const Case cases[] = {
        {kPrimitiveTriangleStrip, false, kPrimitiveTriangleStrip, 4},
        {kPrimitiveTriangleStrip, true, kPrimitiveTriangles, 6},
        {kPrimitiveQuads, false, kPrimitiveTriangles, 6},
        {kPrimitiveQuads, true, kPrimitiveQuads, 4},
        {kPrimitiveLines, true, kPrimitiveLines, 4},
    };
    for (const Case& c : cases)
    {
        // The topology is fixed when the mesh is made, so each case needs its own mesh.
        Mesh& mesh = MakeMesh(4, {{0, 1, 2, 3}}, c.topology);
        // Makes the device report its shader stages as active, which is how the draw detects
        // tessellation.
        device.shaderActive = c.tessellating;
        device.draws.clear();
        DrawMeshBuffersSubMesh(StreamsOf(mesh), mesh, kPositions, 0);
        ASSERT_EQ(1u, device.draws.size());
        EXPECT_EQ(c.drawnTopology, device.draws[0].ranges[0].topology) << c.topology << " " << c.tessellating;
        EXPECT_EQ(c.indexCount, device.draws[0].ranges[0].indexCount) << c.topology << " " << c.tessellating;
    }
    device.shaderActive = false;
}

TEST_F(ImmediateDraws, MatrixDrawsUseTheirMatrixAndFlagsAndPutTheWorldMatrixBack)
{
    Mesh& mesh = ThreeSubMeshes();
    // Neither identity nor one of the drawn matrices, so only a true restore passes the last
    // check.
    Matrix4x4f before;
    before.SetTranslate(Vector3f(9, 8, 7));
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f rotated;
    // Both parts are the square root of one half, which gives the quaternion a length of 1.
    const Quaternionf rotation(0, 0.70710677f, 0, 0.70710677f);
    rotated.SetTranslationRotation(Vector3f(4, 5, 6), rotation);

    struct Case
    {
        const char* name;
        std::function<void()> draw;
        Matrix4x4f expected;
        uint32_t flags;
        std::vector<uint32_t> indexCounts;
    };
    // Flag 4 in the first row shows that the caller's flags are passed on unchanged. The last two
    // rows go through wrappers that choose 1 and 0 themselves.
    const Case cases[] = {
        {"all sub-meshes", [&] { DrawMeshWithMatrix(kPositions, mesh, -1, matrix, 4); }, matrix, 4, {3, 6, 9}},
        {"one sub-mesh", [&] { DrawMeshWithMatrix(kPositions, mesh, 1, matrix, 0); }, matrix, 0, {6}},
        {"clamped sub-mesh", [&] { DrawMeshWithMatrix(kPositions, mesh, 7, matrix, 0); }, matrix, 0, {9}},
        {"flagged", [&] { DrawMeshWithMatrixFlagged(kPositions, mesh, matrix, 0); }, matrix, 1, {3}},
        {"position and rotation", [&] { DrawMeshWithPositionRotation(kPositions, mesh, Vector3f(4, 5, 6), rotation, -1); }, rotated, 0, {3, 6, 9}},
    };
    for (const Case& c : cases)
    {
        // Set before the records are cleared, so the first recorded matrix is the one the draw
        // sets, not this one.
        device.SetWorldMatrix(before);
        device.draws.clear();
        device.worldMatrices.clear();
        device.worldTypes.clear();
        c.draw();
        EXPECT_EQ(c.indexCounts, DrawnIndexCounts()) << c.name;
        ASSERT_FALSE(device.worldMatrices.empty()) << c.name;
        // Compares raw bytes, so the matrix has to arrive exactly and not just nearly equal.
        EXPECT_EQ(0, std::memcmp(&c.expected, &device.worldMatrices[0], sizeof(Matrix4x4f))) << c.name;
        EXPECT_EQ(c.flags, device.worldTypes[0]) << c.name;
        // Checked after each case, with one, several or clamped sub-meshes.
        EXPECT_EQ(0, std::memcmp(&before, &device.GetWorldMatrix(), sizeof(Matrix4x4f))) << c.name << ": the world matrix is put back";
    }
}

// A draw can stop early at several places: no sub-mesh to loop over, streams without an index
// buffer, empty index data, or a range without vertices.
TEST_F(ImmediateDraws, MeshesWithoutAnIndexBufferOrVerticesDrawNothing)
{
    // Vertices but no index data: the streams have no index buffer.
    Mesh& noIndices = MakeMesh(3, {}, kPrimitiveTriangles);
    ASSERT_EQ(nullptr, StreamsOf(noIndices).indexBuffer);
    // The mesh has no sub-meshes, so -1 gives no pass at all, while index 0 in the next line gives
    // one pass that stops at the missing index buffer.
    DrawMeshWithMatrix(kPositions, noIndices, -1, Matrix4x4f::identity, 0);
    DrawMeshWithMatrix(kPositions, noIndices, 0, Matrix4x4f::identity, 0);
    DrawMeshSubMeshWithSecondStreams(kPositions, noIndices, 0, nullptr);
    // Stops at the empty index data, before the renderer is looked at.
    DrawMeshImmediate(kPositions, noIndices, kPositions, nullptr);
    EXPECT_TRUE(device.draws.empty());

    // A sub-mesh whose range has no vertices draws nothing either.
    Mesh& empty = MakeMesh(3, {{0, 1, 2}, {}}, kPrimitiveTriangles);
    // The mesh has an index buffer thanks to its first sub-mesh, so here only the vertex count of
    // the range prevents the draw.
    DrawMeshBuffersSubMesh(StreamsOf(empty), empty, kPositions, 1);
    EXPECT_TRUE(device.draws.empty());
    // The same mesh still draws its other sub-mesh, so the refusal concerns the range and not the
    // mesh.
    DrawMeshBuffersSubMesh(StreamsOf(empty), empty, kPositions, 0);
    EXPECT_EQ(1u, device.draws.size());
}

TEST_F(ImmediateDraws, SecondStreamsAreAppendedToTheMeshsOwn)
{
    Mesh& mesh = ThreeSubMeshes();
    // Holds positions only, which makes one stream to append.
    Mesh& second = MakeMesh(6, {{0, 1, 2}}, kPrimitiveTriangles, 1u << kShaderChannelVertex);
    DrawMeshSubMeshWithSecondStreams(kPositions, mesh, 2, nullptr);
    DrawMeshSubMeshWithSecondStreams(kPositions, mesh, 2, &second);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(device.draws[0].streamCount + 1, device.draws[1].streamCount);
    // Nine indices belong to sub-mesh 2 of the first mesh; the second mesh lends streams but has
    // no say in the range.
    EXPECT_EQ(9u, device.draws[1].ranges[0].indexCount);
}

// One mesh is drawn both ways. The device's starting renderer takes the mesh's own buffers, and
// after the switch to Metal the same call has to go through a chunk.
TEST_F(ImmediateDraws, ImmediateMeshesDrawFromTheirBuffersOrFromACopyInDynamicMemory)
{
    Mesh& mesh = MakeMesh(4, {{0, 1, 2, 2, 1, 3}}, kPrimitiveTriangles, kPositions);
    VertexFormat* format = GetVertexFormatRegistry()->GetDefaultFormat(kPositions);
    DrawMeshImmediate(kPositions, mesh, kPositions, format);
    EXPECT_EQ(1u, device.draws.size()) << "the mesh's own buffers";
    EXPECT_TRUE(device.CallsStartingWith("GetChunk").empty());

    device.SetRendererKind(kGfxRendererMetal);
    device.draws.clear();
    // Fetched before the log is cleared, so that nothing recorded by getting the buffer can mix
    // with the calls under test.
    Geometry();
    device.ClearLog();
    DrawMeshImmediate(kPositions, mesh, kPositions, format);
    EXPECT_TRUE(device.draws.empty());
    // Stride 12, four vertices, 2-byte indices, six of them, as a triangle list.
    EXPECT_EQ((std::vector<std::string>{"GetChunk(12, 4, 2, 6, 0)"}), device.CallsStartingWith("GetChunk"));
    EXPECT_EQ((std::vector<std::string>{"ReleaseChunk(4, 6)"}), device.CallsStartingWith("ReleaseChunk"));
    // Shader channels and chunk channels are both positions, and no ranges are passed.
    EXPECT_EQ((std::vector<std::string>{"DrawChunk(1, 1, 0)"}), device.CallsStartingWith("DrawChunk"));
    ASSERT_EQ(1u, Geometry().released.size());
    const RecordingDynamicGeometryBuffer::ReleasedChunk& copy = Geometry().released[0];
    const SharedMeshData& data = mesh.GetSharedData();
    // Four positions of 12 bytes; the mesh holds nothing else, so the copy must equal its vertex
    // data byte for byte.
    ASSERT_EQ(48u, copy.vertices.size());
    EXPECT_EQ(0, std::memcmp(data.vertexData.GetDataPtr(), copy.vertices.data(), 48));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), copy.indices);

    // A wider description than the mesh's layout never reads past its vertex bytes.
    device.ClearLog();
    // Position, normal and tangent take 12 + 12 + 16 = 40 bytes, so the chunk wants 160 bytes
    // where the mesh has 48.
    const uint32_t wide = kPositions | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
    DrawMeshImmediate(kPositions, mesh, wide, GetVertexFormatRegistry()->GetDefaultFormat(wide));
    EXPECT_EQ("GetChunk(40, 4, 2, 6, 0)", device.CallsStartingWith("GetChunk")[0]);

    // No chunk, no draw.
    Geometry().refuseChunks = true;
    device.ClearLog();
    // The refused request must end the call, as there is no chunk left to release or draw.
    DrawMeshImmediate(kPositions, mesh, kPositions, format);
    EXPECT_TRUE(device.CallsStartingWith("DrawChunk").empty());
    Geometry().refuseChunks = false;
    device.SetRendererKind(kGfxRendererNull);
}

// The queue takes its nodes' data down through their cleanup callbacks. Two nodes share one mesh
// here, so a reference dropped twice or not at all shows in the mesh's count.
TEST_F(ImmediateDraws, MeshNodesDrawTheirSubMeshWithTheirOwnSheetAndReleaseTheirDataOnce)
{
    Mesh& mesh = ThreeSubMeshes();
    const uint32_t index = queue.AppendEmptyNodes(2);
    // The nodes point into this local array, so the queue has to be cleared before the function
    // ends.
    MeshDrawData records[2];
    for (uint32_t n = 0; n < 2; ++n)
    {
        RenderNode& node = queue.GetNode(index + n);
        MeshDrawData::Init(records[n], mesh, nullptr, 0, nullptr, nullptr);
        node.userData = &records[n];
        node.callbacks.draw = DrawMeshNodeSingle;
        node.callbacks.cleanup = MeshNodeCleanupCallback;
    }
    // Only the first node has a sheet, so the expected calls hold one property call, ahead of the
    // first draw.
    queue.GetNode(index).customProperties = PropertySheet::CreateStandalone(kMemShader);
    device.ClearLog();
    DrawMeshNodeSingle(queue, index, int32_t(kPositions), 1);
    // Sub-mesh 9 does not exist and is clamped to the last, which has nine indices.
    DrawMeshNodeSingle(queue, index + 1, int32_t(kPositions), 9);
    const std::vector<std::string> expected = {"SetShaderPropertiesShared", "DrawBuffers", "DrawBuffers"};
    EXPECT_EQ(expected, CallNames({"SetShaderPropertiesShared", "DrawBuffers"}));
    EXPECT_EQ((std::vector<uint32_t>{6, 9}), DrawnIndexCounts());

    // Read before the clearing, because the cleanup sets the record's pointer to null.
    const int32_t references = records[0].meshData->refCount.load();
    queue.Clear();
    EXPECT_EQ(nullptr, records[0].meshData);
    EXPECT_EQ(nullptr, records[1].meshBuffers);
    // Two records gave up one reference each; the mesh itself keeps the rest.
    EXPECT_EQ(references - 2, mesh.GetSharedData().refCount.load()) << "each node's reference dropped once";
}

TEST_F(ImmediateDraws, LineNodesDrawTheirChunkRangeUnderTheIdentityMatrix)
{
    // The third node keeps its empty user data and stands for a node without anything to draw.
    const uint32_t index = queue.AppendEmptyNodes(3);
    // 104 is two lit vertices of 52 bytes, and 48 in the next line is two plain ones of 24, so
    // both ranges start at their third vertex.
    DynamicGeometryNodeData lit = {DynamicGeometryChunk{nullptr, nullptr, 5, 0}, 104, 1, 7};
    DynamicGeometryNodeData plain = {DynamicGeometryChunk{nullptr, nullptr, 6, 0}, 48, 0, 3};
    queue.GetNode(index).userData = &lit;
    queue.GetNode(index + 1).userData = &plain;
    queue.GetNode(index + 1).customProperties = PropertySheet::CreateStandalone(kMemShader);
    // Moves the world matrix off identity, so that the callback is seen to set it.
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(1, 1, 1));
    device.SetWorldMatrix(moved);
    Geometry();
    device.ClearLog();
    device.worldMatrices.clear();
    DynamicGeometryNodeDrawCallback(queue, index, int32_t(kPositions), 0);
    DynamicGeometryNodeDrawCallback(queue, index + 1, int32_t(kPositions), 0);
    DynamicGeometryNodeDrawCallback(queue, index + 2, int32_t(kPositions), 0);
    // 143 is the lit channel mask, 1 + 2 + 4 + 8 + 128, and 13 the plain one, 1 + 4 + 8. Each draw
    // passes one range, and only the second node has a sheet.
    const std::vector<std::string> expected = {"DrawChunk(1, 143, 1)", "SetShaderPropertiesShared", "DrawChunk(1, 13, 1)"};
    std::vector<std::string> seen;
    for (const std::string& call : device.calls)
        if (call.rfind("DrawChunk", 0) == 0 || call.rfind("SetShaderPropertiesShared", 0) == 0)
            seen.push_back(call);
    EXPECT_EQ(expected, seen);
    // Two matrices for three calls: the node without data returned before setting one.
    ASSERT_EQ(2u, device.worldMatrices.size()) << "a node without data draws nothing";
    EXPECT_EQ(0, std::memcmp(&Matrix4x4f::identity, &device.worldMatrices[0], sizeof(Matrix4x4f)));
    ASSERT_EQ(2u, Geometry().drawnChunks.size());
    EXPECT_EQ(5, Geometry().drawnChunks[0].id);
    const DynamicChunkRange& litRange = Geometry().drawnChunks[0].ranges.at(0);
    EXPECT_EQ(52u, litRange.vertexStride);
    // Passed through as given, not multiplied by the stride.
    EXPECT_EQ(104u, litRange.firstVertexByte);
    EXPECT_EQ(7u, litRange.vertexCount);
    EXPECT_EQ(2u, litRange.indexSize);
    EXPECT_EQ(0u, litRange.firstIndexByte);
    EXPECT_EQ(0u, litRange.indexCount);
    EXPECT_EQ(24u, Geometry().drawnChunks[1].ranges.at(0).vertexStride);
    // The stride constants are written by hand, so they have to agree with the packed size of
    // their channel masks. A new channel in a mask must change its stride too.
    EXPECT_EQ(52u, ComputePackedChannelOffsets(kLitLineVertexChannels, kDefaultVertexChannelFormats, nullptr));
    EXPECT_EQ(24u, ComputePackedChannelOffsets(kLineVertexChannels, kDefaultVertexChannelFormats, nullptr));
}

// The node counts lie on both sides of the switch from stack to heap, and either kind of first
// node is tried on each side.
TEST_F(ImmediateDraws, LineBatchesDrawTheFirstNodesChunkOnceWithARangePerNode)
{
    struct Case
    {
        int32_t nodes;
        bool firstLit;
    };
    // 83 ranges fit the stack, 84 and 100 do not; the draw is the same either way.
    const Case cases[] = {{1, false}, {83, true}, {84, false}, {100, true}};
    for (const Case& c : cases)
    {
        // Drops the nodes of the case before, whose data vector no longer exists.
        queue.Clear();
        const uint32_t first = queue.AppendEmptyNodes(uint32_t(c.nodes));
        std::vector<DynamicGeometryNodeData> data(size_t(c.nodes));
        std::vector<RenderNodeBatchPair> pairs;
        for (int32_t n = 0; n < c.nodes; ++n)
        {
            // Each node gets values that name it: chunk 40 + n, offset 10 * n and n + 1 vertices.
            // The first node's lighting flag is the opposite of all the others, so using a node's
            // own flag would give a wrong stride.
            data[size_t(n)] = {DynamicGeometryChunk{nullptr, nullptr, 40 + n, 0}, 10 * n, uint8_t(n == 0 ? c.firstLit : !c.firstLit), n + 1};
            queue.GetNode(first + uint32_t(n)).userData = &data[size_t(n)];
            pairs.push_back({int32_t(first) + n, 0});
        }
        Geometry().drawnChunks.clear();
        DynamicGeometryNodeBatchCallback(queue, RenderNodeBatch{pairs.data(), c.nodes, nullptr}, int32_t(kPositions));
        ASSERT_EQ(1u, Geometry().drawnChunks.size()) << c.nodes;
        const RecordingDynamicGeometryBuffer::DrawnChunk& drawn = Geometry().drawnChunks[0];
        EXPECT_EQ(40, drawn.id) << "the first node's chunk";
        // One range for each node, in the single draw checked above.
        ASSERT_EQ(size_t(c.nodes), drawn.ranges.size());
        for (int32_t n = 0; n < c.nodes; ++n)
        {
            EXPECT_EQ(c.firstLit ? 52u : 24u, drawn.ranges[size_t(n)].vertexStride) << "the first node's flag decides";
            EXPECT_EQ(uint32_t(10 * n), drawn.ranges[size_t(n)].firstVertexByte);
            EXPECT_EQ(uint32_t(n + 1), drawn.ranges[size_t(n)].vertexCount);
        }
    }
    Geometry().drawnChunks.clear();
    // The pairs are null, so the count has to be tested before the first pair is read.
    DynamicGeometryNodeBatchCallback(queue, RenderNodeBatch{nullptr, 0, nullptr}, int32_t(kPositions));
    EXPECT_TRUE(Geometry().drawnChunks.empty()) << "an empty batch";
}

// Each case names the capabilities, the call and either the recorded device call or the error
// text. Both are checked with statistics off and on, so counting cannot change what is drawn or
// reported.
TEST_F(ImmediateDraws, ProceduralDrawsCheckInstancingAndIndirectSupportAndCountTheirDraws)
{
    // The buffers only have to exist, since the recording device reads no arguments or indices
    // from them.
    GfxBuffer* arguments = device.CreateBuffer(GfxBufferDesc{}, nullptr, 0);
    GfxBuffer* indices = device.CreateBuffer(GfxBufferDesc{}, nullptr, 0);
    struct Case
    {
        const char* name;
        bool instancing, indirect;
        std::function<void()> draw;
        const char* call;
        const char* error;
        int64_t primitives;
    };
    // The last column is what one draw adds: 6 * 1 = 6, 4 * 3 = 12, 9 * 2 = 18, and 1 for indirect
    // draws. The case that lacks argument support and also has a null buffer fixes the order of
    // the checks, as it expects the capability error.
    const Case cases[] = {
        {"one instance never asks", false, false, [] { DrawProcedural(kPrimitiveTriangles, 6, 1); }, "DrawProcedural(0, 6, 1)", nullptr, 6},
        {"instances", true, false, [] { DrawProcedural(kPrimitiveLines, 4, 3); }, "DrawProcedural(3, 4, 3)", nullptr, 12},
        {"instances without support", false, true, [] { DrawProcedural(kPrimitiveTriangles, 6, 2); }, nullptr,
            "Can't do instanced Graphics.DrawProcedural", 0},
        {"indexed", true, false, [&] { DrawProceduralIndexed(kPrimitiveTriangles, indices, 9, 2, 3); }, "DrawProceduralIndexed(0, 9, 2, 3)",
            nullptr, 18},
        {"indexed without support", false, false, [&] { DrawProceduralIndexed(kPrimitiveTriangles, indices, 9, 2, 3); }, nullptr,
            "Can't do instanced Graphics.DrawProcedural", 0},
        {"indirect", true, true, [&] { DrawProceduralIndirect(kPrimitivePoints, arguments, 16); }, "DrawProceduralIndirect(5, 16)", nullptr, 1},
        {"indirect without instancing", false, true, [&] { DrawProceduralIndirect(kPrimitivePoints, arguments, 16); }, nullptr,
            "Can't do indirect Graphics.DrawProcedural", 0},
        {"indirect without arguments support, null buffer", true, false, [] { DrawProceduralIndirect(kPrimitivePoints, nullptr, 0); }, nullptr,
            "Can't do indirect Graphics.DrawProcedural", 0},
        {"null buffer", true, true, [] { DrawProceduralIndirect(kPrimitivePoints, nullptr, 0); }, nullptr,
            "Graphics.DrawProceduralIndirect with invalid buffer", 0},
        {"indexed indirect", true, true, [&] { DrawProceduralIndexedIndirect(kPrimitiveTriangles, indices, arguments, 8); },
            "DrawProceduralIndexedIndirect(0, 8)", nullptr, 1},
        {"indexed indirect, null buffer", true, true, [&] { DrawProceduralIndexedIndirect(kPrimitiveTriangles, indices, nullptr, 8); }, nullptr,
            "Graphics.DrawProceduralIndirect with invalid buffer", 0},
    };
    for (const Case& c : cases)
    {
        // Lives for one case, so the next one starts from the original capabilities.
        ScopedCaps caps(c.instancing, c.indirect);
        for (bool counting : {false, true})
        {
            GfxDeviceStats& stats = device.GetFrameStats();
            // Starts each pass from zero, so the totals below belong to its two draws alone.
            stats.ResetCounters();
            stats.capturing = counting ? 1 : 0;
            LogTestCapture capture;
            device.ClearLog();
            // Twice: a refusal is reported every time.
            c.draw();
            c.draw();
            const std::vector<std::string> texts = capture.ListenedTexts();
            if (c.error != nullptr)
            {
                EXPECT_EQ((std::vector<std::string>{c.error, c.error}), texts) << c.name;
                // A refusal has to stop before the device; the prefix also covers the indexed and
                // indirect calls.
                EXPECT_TRUE(device.CallsStartingWith("DrawProcedural").empty()) << c.name;
            }
            else
            {
                EXPECT_TRUE(texts.empty()) << c.name;
                EXPECT_EQ((std::vector<std::string>{c.call, c.call}), device.CallsStartingWith("DrawProcedural")) << c.name;
            }
            // Two draws are counted only if the device is capturing and the draw was not refused.
            const int32_t draws = counting && c.error == nullptr ? 2 : 0;
            EXPECT_EQ(draws, stats.drawCalls) << c.name;
            EXPECT_EQ(draws, stats.batches) << c.name;
            // Refused cases carry 0 in the table, so this also checks that a refusal adds nothing.
            EXPECT_EQ(counting ? 2 * c.primitives : 0, stats.triangles) << c.name;
            EXPECT_EQ(counting ? 2 * c.primitives : 0, stats.vertices) << c.name;
            // Switched off again, so that later draws on this device are not counted.
            stats.capturing = 0;
        }
    }
    device.DeleteBuffer(arguments);
    device.DeleteBuffer(indices);
}
