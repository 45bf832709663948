// Dynamic batching, clearing and quad drawing through the recording device: index rewriting,
// vertex transform, the calls the device makes and the statistics it counts.
#include "Runtime/GfxDevice/DynamicBatching.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Gives each test its own recording device, installed as the thread's current one. Tests drive the
// batching calls, then compare the call log, the released chunk contents and the statistics.
class DynamicBatchingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetThreadGfxDevice(&device);
        device.shaderActive = true;
        // The buffer is fetched before the log is cleared, so nothing recorded on the way shows up
        // in the expected calls.
        device.GetDynamicGeometryBuffer();
        device.ClearLog();
    }
    // The device is a member of the fixture, so the thread must not keep pointing at it after the
    // test.
    void TearDown() override { SetThreadGfxDevice(nullptr); }

    // Positions (3 floats) and one texture coordinate (2 floats) in one stream of 20-byte vertices.
    DynamicBatchSource MakeSource(const std::vector<float>& data)
    {
        // Zeroed, so channels not set below have dimension 0 and the transform treats them as
        // absent.
        DynamicBatchVertexData vertexData = {};
        vertexData.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        vertexData.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kVertexFormatFloat, 2};
        vertexData.streams[0] = StreamInfo{(1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), 0, 0, 20, 0};
        // Points into the caller's vector, which has to outlive the returned source.
        vertexData.data = reinterpret_cast<const uint8_t*>(data.data());
        return MakeDynamicBatchSource(vertexData, 0);
    }
    RecordingDynamicGeometryBuffer& buffer() { return device.GetRecordingGeometryBuffer(); }

    RecordingGfxDevice device;
};

// Runs the copy behind a prefix that plays the indices already in the batch, so that a joined
// strip has a previous index to read. The result contains the prefix too; prefix and output
// together must fit in 64 entries.
std::vector<uint16_t> Copy(const std::vector<uint16_t>& prefix, const std::vector<uint16_t>& source, int32_t first, int32_t base, bool strip)
{
    std::vector<uint16_t> out(64, 0xFFFF);
    std::copy(prefix.begin(), prefix.end(), out.begin());
    const int32_t n = CopyIndicesWithOffset(out.data() + prefix.size(), source.data(), 0, int32_t(source.size()), first, base, strip);
    out.resize(prefix.size() + size_t(n));
    return out;
}
}

TEST(CopyIndicesWithOffset, RebasesJoinsAndPadsStrips)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> prefix;
        std::vector<uint16_t> source;
        int32_t first;
        int32_t base;
        bool strip;
        std::vector<uint16_t> expected;
    };
    // In the joined case the delta is 3: the last index 2 is repeated, the new first index 3 is
    // written, then 3, 4, 5 follow and 5 is doubled as padding. The empty case shows that a count
    // of 0 returns before any joining, even with a base of 5.
    const Case cases[] = {
        {"list rebased", {}, {4, 5, 6, 6, 5, 7}, 4, 10, false, {10, 11, 12, 12, 11, 13}},
        {"odd list count", {}, {1, 2, 3}, 0, 3, false, {4, 5, 6}},
        {"first strip, odd", {}, {0, 1, 2}, 0, 0, true, {0, 1, 2, 2}},
        {"second strip joined", {0, 1, 2, 2}, {0, 1, 2}, 0, 3, true, {0, 1, 2, 2, 2, 3, 3, 4, 5, 5}},
        {"even strip not padded", {}, {0, 1, 2, 3}, 0, 0, true, {0, 1, 2, 3}},
        {"16-bit wrap stays in its half", {}, {0xFFFF, 0x0001}, 0, 1, false, {0x0000, 0x0002}},
        {"empty", {}, {}, 0, 5, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Copy(c.prefix, c.source, c.first, c.base, c.strip)) << c.name;
}

TEST(DynamicBatchPrimitiveCount, FollowsTheDrawnTopology)
{
    // Each row is topology, index count and expected primitives. Topology 9 takes the default
    // branch, and the strip with no indices must give 0 and not -2.
    const int32_t cases[][3] = {{0, 12, 4}, {2, 12, 4}, {1, 10, 8}, {3, 10, 5}, {4, 10, 9}, {5, 10, 10}, {9, 10, 0}, {1, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c[2], DynamicBatchPrimitiveCount(c[0], c[1])) << c[0] << " " << c[1];
}

TEST_F(DynamicBatchingTest, TwoStripsOfThreeIndicesGiveTenIndices)
{
    // Three vertices of five floats. Their values do not matter here, as only indices, calls and
    // counts are compared.
    const std::vector<float> vertices(3 * 5, 1.0f);
    const DynamicBatchSource source = MakeSource(vertices);
    const uint16_t strip[3] = {0, 1, 2};
    device.GetFrameStats().capturing = 1;
    device.BeginDynamicBatching(0x9, 0x9, 20, nullptr, 100, 100, kPrimitiveTriangleStrip);
    // First strip: base vertex 0, so no join, and the odd count adds one padding index, which
    // makes 4.
    device.DynamicBatchMesh(Matrix4x4f::identity, source, 0, 3, strip, 3, 0, 0);
    // Second strip: base vertex 3, so 2 joining, 3 own and 1 padding index bring the total to 10.
    device.DynamicBatchMesh(Matrix4x4f::identity, source, 0, 3, strip, 3, 0, 0);
    device.EndDynamicBatching(0);
    // The chunk is requested with the full limits of 100 but released with the 6 vertices and 10
    // indices used. The release comes before the draw, and the world matrix is set between the
    // two.
    const std::vector<std::string> log = {"GetChunk(20, 100, 2, 100, 1)", "ReleaseChunk(6, 10)", "SetWorldMatrix",
        "SetNegativeScaleWinding(0, 0)", "DrawChunk(9, 9, 0)"};
    EXPECT_EQ(log, device.calls);
    ASSERT_EQ(1u, buffer().released.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 2, 3, 3, 4, 5, 5}), buffer().released[0].indices);
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(2, stats.dynamicBatchedDrawCalls);
    EXPECT_EQ(1, stats.dynamicBatches);
    // 10 - 2 = 8: the degenerate triangles of the join and the padding are counted with the rest.
    EXPECT_EQ(8, stats.dynamicBatchedPrimitives);
    EXPECT_EQ(6, stats.dynamicBatchedVertices);
    EXPECT_FALSE(device.GetDynamicBatchState().batchOpen);
}

TEST_F(DynamicBatchingTest, QuadsBecomeTrianglesAndCountTheirTriangles)
{
    // Two quads of 4 vertices each, positions offset by the world matrix.
    std::vector<float> vertices;
    // Vertex v gets x = v and a second texture coordinate of v / 8, so each one can be recognised
    // in the output.
    for (int v = 0; v < 8; ++v)
        vertices.insert(vertices.end(), {float(v), 0.0f, 0.0f, 0.5f, float(v) / 8.0f});
    const DynamicBatchSource source = MakeSource(vertices);
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    Matrix4x4f toWorld = Matrix4x4f::identity;
    // Element 13 is the y translation, as the check on v5[1] below confirms.
    toWorld.m_Data[13] = 100.0f;
    device.GetFrameStats().capturing = 1;
    // The limits are exactly the mesh's own 8 vertices and 8 quad indices, so this also shows that
    // the converted 12 indices fit.
    device.BeginDynamicBatching(0x9, 0x9, 20, nullptr, 8, 8, kPrimitiveQuads);
    device.DynamicBatchMesh(toWorld, source, 0, 8, quads, 8, 0, 0);
    device.EndDynamicBatching(0);
    EXPECT_EQ("GetChunk(20, 8, 2, 12, 0)", device.calls[0]) << "index limit 8 / 4 x 6, drawn as triangles";
    ASSERT_EQ(1u, buffer().released.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), buffer().released[0].indices);
    // Two quads count as four triangles, although the batch was begun with quads.
    EXPECT_EQ(4, device.GetFrameStats().dynamicBatchedPrimitives);
    // Positions are in world space, the texture coordinates copied as they were.
    const std::vector<uint8_t>& written = buffer().released[0].vertices;
    ASSERT_EQ(8u * 20u, written.size());
    float v5[5];
    // Vertex 5 starts at byte 100. Its x stays 5, its y has moved to 100, and its texture
    // coordinates are unchanged.
    std::memcpy(v5, written.data() + 5 * 20, sizeof(v5));
    EXPECT_FLOAT_EQ(5.0f, v5[0]);
    EXPECT_FLOAT_EQ(100.0f, v5[1]);
    EXPECT_FLOAT_EQ(0.5f, v5[3]);
    EXPECT_FLOAT_EQ(5.0f / 8.0f, v5[4]);
}

TEST_F(DynamicBatchingTest, ATriangleListBatchBegunWithTheExactTotalKeepsEveryMesh)
{
    std::vector<float> vertices;
    for (int v = 0; v < 6; ++v)
        vertices.insert(vertices.end(), {float(v), 0.0f, 0.0f, 0.0f, 0.0f});
    const DynamicBatchSource source = MakeSource(vertices);
    const uint16_t tri[3] = {0, 1, 2};
    const uint16_t second[3] = {3, 4, 5};
    // Limits equal to two triangles: any extra index reserved for a list would make the second
    // mesh fail the limit test.
    device.BeginDynamicBatching(1, 1, 20, nullptr, 6, 6, kPrimitiveTriangles);
    device.DynamicBatchMesh(Matrix4x4f::identity, source, 0, 3, tri, 3, 0, 0);
    // First vertex 3 meets base vertex 3, so the delta is 0 and the indices stay 3, 4, 5.
    device.DynamicBatchMesh(Matrix4x4f::identity, source, 3, 3, second, 3, 0, 0);
    // A third mesh has no room left and is left out, never written past the chunk.
    device.DynamicBatchMesh(Matrix4x4f::identity, source, 0, 3, tri, 3, 0, 0);
    device.EndDynamicBatching(0);
    ASSERT_EQ(1u, buffer().released.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5}), buffer().released[0].indices);
    EXPECT_EQ(6u * 20u, buffer().released[0].vertices.size());
}

TEST_F(DynamicBatchingTest, WithoutAChunkNothingIsDrawnOrCounted)
{
    // The buffer turns down the request, so Begin leaves the batch closed and the mesh and End
    // calls return early. Only the request itself appears in the log.
    buffer().refuseChunks = true;
    device.GetFrameStats().capturing = 1;
    const std::vector<float> vertices(15, 0.0f);
    const uint16_t tri[3] = {0, 1, 2};
    device.BeginDynamicBatching(1, 1, 20, nullptr, 10, 10, kPrimitiveTriangles);
    device.DynamicBatchMesh(Matrix4x4f::identity, MakeSource(vertices), 0, 3, tri, 3, 0, 0);
    device.EndDynamicBatching(0);
    EXPECT_EQ(std::vector<std::string>{"GetChunk(20, 10, 2, 10, 0)"}, device.calls);
    EXPECT_EQ(0, device.GetFrameStats().dynamicBatches);
    device.ClearLog();
    // A device that never began a batch must accept End without making a call.
    RecordingGfxDevice fresh;
    fresh.EndDynamicBatching(0);
    EXPECT_TRUE(fresh.calls.empty());
}

namespace
{
// The clear shader provider is a pair of plain functions that cannot reach the fixture, so the
// fakes share their state through these statics.
int32_t s_PassCount = 8;
std::vector<int32_t> s_AppliedPasses;
uint8_t s_OverrideSeen = 0;
int32_t FakePassCount() { return s_PassCount; }
// Records the pass and the override byte at the moment of the call, because the byte is expected
// to be back at its old value afterwards. The returned 0x5 reappears as the channel mask in the
// DrawChunk(5, 127, 0) entry.
uint32_t FakeApplyPass(int32_t pass, ShaderPassContext& context)
{
    s_AppliedPasses.push_back(pass);
    s_OverrideSeen = context.overrideByte;
    return 0x5;
}
const ClearShaderProvider kFakeClearShader = {FakePassCount, FakeApplyPass};

// Adds a fake clear shader and a back buffer of known size. The provider and the graphics caps
// outlive a test, so both are put back in TearDown.
class ClearTest : public DynamicBatchingTest
{
protected:
    void SetUp() override
    {
        DynamicBatchingTest::SetUp();
        SetClearShaderProvider(&kFakeClearShader);
        s_PassCount = 8;
        s_AppliedPasses.clear();
        // Saved before the override on the next line, since the caps are shared with other tests.
        savedHonors = GetGraphicsCaps().clearHonorsViewport;
        GetGraphicsCaps().clearHonorsViewport = false;
        // The back buffer (the active target) is 640 x 480.
        device.GetBackBufferColorSurface().object->width = 640;
        device.GetBackBufferColorSurface().object->height = 480;
    }
    void TearDown() override
    {
        SetClearShaderProvider(nullptr);
        GetGraphicsCaps().clearHonorsViewport = savedHonors;
        DynamicBatchingTest::TearDown();
    }
    bool savedHonors = false;
};
}

TEST_F(ClearTest, ClearUsesTheDeviceForFullTargetsAndAQuadOtherwise)
{
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ShaderPassContext context;
    struct Case
    {
        RectInt viewport;
        bool honors;
        int32_t passCount;
        std::vector<std::string> log;
    };
    // The calls of the quad path: set matrices, fill and draw one chunk, then restore the state.
    // Space for 768 vertices of 88 bytes is requested, and four are used.
    const std::string quad[] = {"SetProjectionMatrix", "SetViewMatrix", "SetWireframe(0)", "GetChunk(88, 768, 0, 0, 2)",
        "ReleaseChunk(4, 0)", "DrawChunk(5, 127, 0)", "SetWireframe(0)", "SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"};
    // A viewport covering the target, or a device whose clear honours the viewport, leads to a
    // plain Clear. Half the width without that support takes the quad path.
    const Case cases[] = {
        {{0, 0, 640, 480}, false, 8, {"Clear(3, 0.25 0.5 0.75 1, 1, 0)"}},
        {{0, 0, 320, 480}, true, 8, {"Clear(3, 0.25 0.5 0.75 1, 1, 0)"}},
        {{0, 0, 320, 480}, false, 8, std::vector<std::string>(std::begin(quad), std::end(quad))},
        {{0, 0, 320, 480}, false, 7, {}}, // a clear shader of 7 passes clears nothing
    };
    for (const Case& c : cases)
    {
        // The log is cleared after this setup, just before the clear, so each case compares only
        // what GraphicsClear does.
        device.SetViewportQuietly(c.viewport);
        GetGraphicsCaps().clearHonorsViewport = c.honors;
        s_PassCount = c.passCount;
        s_AppliedPasses.clear();
        device.ClearLog();
        GraphicsClear(3, color, 1.0f, 0, context);
        EXPECT_EQ(c.log, device.calls) << c.viewport.width << " " << c.honors << " " << c.passCount;
        // Only the quad case logs more than one call; the others fill no chunk that could be
        // inspected.
        if (c.log.size() > 1)
        {
            // Clear flags 3 select pass 3, and the list holds one entry because the pass is
            // applied once.
            EXPECT_EQ(std::vector<int32_t>{3}, s_AppliedPasses);
            // The override is 1 while the pass is applied and 0 again once the clear returns.
            EXPECT_EQ(1, s_OverrideSeen);
            EXPECT_EQ(0, context.overrideByte) << "restored";
            ASSERT_FALSE(buffer().released.empty());
            ImmediateVertex v;
            // Reads the third vertex, 2 x 88 bytes in: the corner at (1, 1). Depth 1 ends up as z
            // = -100, and the clear colour is carried in the vertex.
            std::memcpy(&v, buffer().released.back().vertices.data() + 2 * 88, sizeof(v));
            EXPECT_FLOAT_EQ(1.0f, v.vertex.x);
            EXPECT_FLOAT_EQ(1.0f, v.vertex.y);
            EXPECT_FLOAT_EQ(-100.0f, v.vertex.z);
            EXPECT_FLOAT_EQ(0.5f, v.color.y);
        }
    }
}

TEST_F(ClearTest, ViewportTestFollowsTheMipLevel)
{
    RenderSurfaceBase* back = device.GetBackBufferColorSurface().object;
    RenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.color[0] = back;
    // Level 2 of a 640 x 480 surface is 640 / 4 = 160 by 480 / 4 = 120, so that viewport counts as
    // full and the size of level 0 does not.
    setup.mipLevel = 2;
    device.SetRenderTargets(setup);
    device.SetViewportQuietly(RectInt{0, 0, 160, 120});
    EXPECT_TRUE(IsViewportFullTarget(device));
    device.SetViewportQuietly(RectInt{0, 0, 640, 480});
    EXPECT_FALSE(IsViewportFullTarget(device));
}

TEST_F(DynamicBatchingTest, TexturedQuadVerticesFollowTheFlip)
{
    struct Case
    {
        bool flipV;
        float firstV;
        float secondV;
    };
    // The rectangle starts at 0.25 and is 0.5 high, so the coordinate runs from 0.25 to 0.75;
    // flipping swaps the two ends and leaves the horizontal range alone.
    const Case cases[] = {{false, 0.25f, 0.75f}, {true, 0.75f, 0.25f}};
    for (const Case& c : cases)
    {
        // Emptied for each case so that released[0] is the quad just drawn.
        buffer().released.clear();
        device.ClearLog();
        DrawTexturedQuad(0x9, c.flipV, RectFloat{0.5f, 0.25f, 0.125f, 0.5f});
        const std::vector<std::string> log = {"GetChunk(20, 4, 0, 0, 2)", "ReleaseChunk(4, 0)", "DrawChunk(9, 9, 0)"};
        EXPECT_EQ(log, device.calls);
        ASSERT_EQ(1u, buffer().released.size());
        // Four vertices of 20 bytes, each as x, y, z and two texture coordinates. The horizontal
        // one runs from 0.5 to 0.5 + 0.125 = 0.625.
        float v[4][5];
        std::memcpy(v, buffer().released[0].vertices.data(), sizeof(v));
        const float expected[4][5] = {{0, 0, 0.1f, 0.5f, c.firstV}, {0, 1, 0.1f, 0.5f, c.secondV},
            {1, 1, 0.1f, 0.625f, c.secondV}, {1, 0, 0.1f, 0.625f, c.firstV}};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 5; ++k)
                EXPECT_FLOAT_EQ(expected[i][k], v[i][k]) << c.flipV << " " << i << " " << k;
    }
    // With the chunk refused there is nothing to fill or release, so the log goes from the request
    // straight to the draw.
    buffer().refuseChunks = true;
    device.ClearLog();
    DrawTexturedQuad(0x9, false, RectFloat{0, 0, 1, 1});
    const std::vector<std::string> refused = {"GetChunk(20, 4, 0, 0, 2)", "DrawChunk(9, 9, 0)"};
    EXPECT_EQ(refused, device.calls) << "the empty chunk is still drawn";
}

TEST_F(DynamicBatchingTest, SetRenderTargetsFromSurfacesUsesPendingActionsOnce)
{
    // Keeps a copy of each setup that reaches the native call, then forwards it so the recording
    // device behaves as usual.
    struct ProbeDevice : RecordingGfxDevice
    {
        std::vector<RenderTargetSetup> bound;
        void SetRenderTargetsNative(const RenderTargetSetup& setup) override
        {
            bound.push_back(setup);
            RecordingGfxDevice::SetRenderTargetsNative(setup);
        }
    } probe;
    RenderSurfaceHandle color = probe.CreateRenderColorSurface(0, 8, 8, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = probe.CreateRenderDepthSurface(0, 8, 8, 1, 1, 2, 0, 0);
    // Load and store values differ on each surface, and the two load values differ as well, so
    // mixed-up fields would show in the checks.
    color.object->loadAction = 2;
    color.object->storeAction = 3;
    depth.object->loadAction = 1;
    depth.object->storeAction = 3;
    RenderSurfaceBase* colors[1] = {color.object};
    // Two identical calls: the first takes the actions pending on the surfaces, and the second
    // must find them back at 0.
    SetRenderTargetsFromSurfaces(probe, 1, colors, depth.object, 1, -1, 0, 0);
    SetRenderTargetsFromSurfaces(probe, 1, colors, depth.object, 1, -1, 0, 0);
    ASSERT_EQ(2u, probe.bound.size());
    EXPECT_EQ(2, probe.bound[0].colorLoadAction[0]);
    EXPECT_EQ(3, probe.bound[0].colorStoreAction[0]);
    EXPECT_EQ(1, probe.bound[0].depthLoadAction);
    EXPECT_EQ(3, probe.bound[0].depthStoreAction);
    EXPECT_EQ(1, probe.bound[0].mipLevel);
    EXPECT_EQ(0, probe.bound[1].colorLoadAction[0]);
    EXPECT_EQ(0, probe.bound[1].colorStoreAction[0]);
    EXPECT_EQ(0, probe.bound[1].depthLoadAction);
    EXPECT_EQ(0, probe.bound[1].depthStoreAction);
    // The probe is the current device while its own surfaces are destroyed. The fixture's device
    // is then put back, because the probe ends with this test.
    SetThreadGfxDevice(&probe);
    probe.DestroyRenderSurface(color);
    probe.DestroyRenderSurface(depth);
    SetThreadGfxDevice(&device);
}

TEST_F(DynamicBatchingTest, AMeshBeyondTheBatchLimitsIsLeftOut)
{
    const std::vector<float> vertices(4 * 5, 0.0f);
    const DynamicBatchSource source = MakeSource(vertices);
    const uint16_t tri[3] = {0, 1, 2};
    // Room for 4 vertices but 100 indices, so only the vertex limit can turn a mesh away.
    device.BeginDynamicBatching(0x9, 0x9, 20, nullptr, 4, 100, kPrimitiveTriangles);
    device.DynamicBatchMesh(Matrix4x4f::identity, source, 0, 3, tri, 3, 0, 0);
    device.DynamicBatchMesh(Matrix4x4f::identity, source, 0, 3, tri, 3, 0, 0); // 6 vertices > 4
    // The mesh that was left out does not count towards the batch.
    EXPECT_EQ(1, device.GetDynamicBatchState().batchMeshCount);
    device.EndDynamicBatching(0);
    // 3 vertices and 3 indices: the second mesh moved neither count.
    EXPECT_EQ(1u, device.CallsStartingWith("ReleaseChunk(3, 3)").size());
}

namespace
{
// Writes `count` bytes of `value`, growing the buffer as a real parameter set may.
struct FillParameters : GpuProgramParameters
{
    uint8_t value;
    size_t count;
    FillParameters(uint8_t v, size_t n) : value(v), count(n) {}
    // Only appends, so a stage's bytes start at whatever size the buffer had when its turn came.
    void PrepareValues(const PropertySheet*, const PropertySheet*, dynamic_array<uint8_t>& buffer, uint32_t, ValuePatchList*, bool*) const override
    {
        for (size_t i = 0; i < count; ++i)
            buffer.push_back(value);
    }
};
}

// The stages share one growing buffer. A pointer taken right after the vertex stage would dangle
// once the fragment stage makes the buffer move, so the pointers are checked against the final
// storage.
TEST(PrepareShaderParameterBuffers, StagesAppendAndPointersAreTakenAfterAllStages)
{
    GpuProgram vertexProgram;
    GpuProgram fragmentProgram;
    const FillParameters vertexParams(0x11, 3);
    const FillParameters fragmentParams(0x22, 4000); // forces the buffer to move
    const GpuProgramStageEntry vertex = {&vertexProgram, &vertexParams};
    const GpuProgramStageEntry fragment = {&fragmentProgram, &fragmentParams};
    // Four of the stages are left empty to check how missing entries are reported.
    const GpuProgramStageEntry* stages[kShaderStageEntryCount] = {&vertex, &fragment, nullptr, nullptr, nullptr, nullptr};
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.push_back(0xEE); // what the caller already wrote stays in front
    GpuProgram* programs[kShaderStageEntryCount];
    const GpuProgramParameters* parameters[kShaderStageEntryCount];
    const uint8_t* data[kShaderStageEntryCount];
    PrepareShaderParameterBuffers(buffer, programs, parameters, data, stages, nullptr, nullptr);
    ASSERT_EQ(1u + 3u + 4000u, buffer.size());
    EXPECT_EQ(&vertexProgram, programs[0]);
    EXPECT_EQ(&fragmentParams, parameters[1]);
    // One byte from the caller comes first, so the vertex data starts at 1 and the fragment data
    // at 1 + 3 = 4.
    EXPECT_EQ(buffer.data() + 1, data[0]);
    EXPECT_EQ(buffer.data() + 4, data[1]);
    // The last vertex byte and the first fragment byte are neighbours, so an offset wrong by one
    // would read the other stage's value.
    EXPECT_EQ(0x11, data[0][2]);
    EXPECT_EQ(0x22, data[1][0]);
    // An empty stage must clear its slot in all three output arrays, which start out uninitialised
    // here.
    for (int i = 2; i < kShaderStageEntryCount; ++i)
    {
        EXPECT_EQ(nullptr, programs[i]);
        EXPECT_EQ(nullptr, parameters[i]);
        EXPECT_EQ(nullptr, data[i]);
    }
}
