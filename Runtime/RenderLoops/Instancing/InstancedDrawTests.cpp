// Instanced draws on the recording device: batches of explicit draws, runs of nodes sharing buffer
// fills, per-draw buffer sizing, the base instance id, fills inline and in jobs giving the same bytes.
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/RenderLoops/Instancing/InstancedDraw.h"
#include "Runtime/RenderLoops/Instancing/InstancingTestSupport.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/Compute/ShaderVariantCollection.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class InstancedDrawTest : public InstancingTest
{
protected:
    void SetUp() override
    {
        InstancingTest::SetUp();
        m_SavedMode = GetGfxThreadingMode();
        CreateJobQueue("Instancing", "Instancing Worker", 2);
    }
    void TearDown() override
    {
        InstancingTest::TearDown();
        DestroyJobQueue();
        SetGfxThreadingMode(m_SavedMode);
    }
    // Transforms as one matrix array in a per-instance buffer of maxInstances elements (no per-draw sizing).
    void DeclareTransforms(int32_t maxInstances)
    {
        GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingTransforms", maxInstances * 64);
        TestProgram::AddValue(cb, "kavri_ObjectToWorldArray", 0, maxInstances, 0, 4, 4);
        BuildLayout(layout, {&program});
    }
    void SetMatrices(uint32_t count)
    {
        std::vector<Matrix4x4f> matrices(count, Matrix4x4f::identity);
        for (uint32_t i = 0; i < count; ++i)
            matrices[i].m_Data[12] = float(i);
        block.SetArrayProperty(GetInstancedBuiltinArrayID(kInstancedObjectToWorld), kPropertyKindMatrix, matrices.data(), int(count));
    }
    std::vector<uint32_t> DrawnCounts() const
    {
        std::vector<uint32_t> counts;
        for (const InstancingRecordingDevice::Draw& d : device.draws)
            counts.push_back(d.instanceCount);
        return counts;
    }
    void DrawExplicit()
    {
        DrawBuffersRange range = {};
        range.indexCount = 36;
        range.reserved = 3;
        DrawMeshInstancedWithLayout(device, layout, block, MeshBuffers{}, range, 1);
    }

    TestProgram program;
    InstancingLayout layout;
    PropertySheet block{kMemTempAlloc};

private:
    int32_t m_SavedMode = 0;
};

bool PrepareAny(const RenderNodeQueue&, const RenderNodeBatchPair&, uint32_t, MeshBuffers&, DrawBuffersRange& range)
{
    range.indexCount = 6;
    return true;
}
int s_Preparations = 0;
bool CountingPrepare(const RenderNodeQueue& queue, const RenderNodeBatchPair& pair, uint32_t channels, MeshBuffers& mesh, DrawBuffersRange& range)
{
    ++s_Preparations;
    return PrepareAny(queue, pair, channels, mesh, range);
}
}

// Batches of at most the maximum count until every instance is drawn, each upload holding its own
// instances' matrices; the same bytes whether the fill runs inline (modes 3, 4) or in a job.
TEST_F(InstancedDrawTest, ExplicitInstancesAreDrawnInBatchesOfTheMaximum)
{
    DeclareTransforms(250);
    struct Case
    {
        int32_t mode;
        uint32_t instances;
        std::vector<uint32_t> batches;
    };
    const Case cases[] = {
        {0, 1000, {250, 250, 250, 250}},
        {0, 1001, {250, 250, 250, 250, 1}},
        {3, 1001, {250, 250, 250, 250, 1}},
        {4, 250, {250}},
    };
    for (const Case& c : cases)
    {
        SetGfxThreadingMode(c.mode);
        device.draws.clear();
        device.uploads.clear();
        SetMatrices(c.instances);
        DrawExplicit();
        EXPECT_EQ(DrawnCounts(), c.batches) << c.instances << " mode " << c.mode;
        ASSERT_EQ(device.uploads.size(), c.batches.size());
        uint32_t first = 0;
        for (size_t b = 0; b < c.batches.size(); ++b)
        {
            const std::vector<uint8_t>& bytes = device.uploads[b].bytes;
            EXPECT_EQ(bytes.size(), size_t(c.batches[b]) * 64);
            EXPECT_EQ(ReadAt<float>(bytes, 12 * 4), float(first)) << b;
            EXPECT_EQ(ReadAt<float>(bytes, (c.batches[b] - 1) * 64 + 12 * 4), float(first + c.batches[b] - 1)) << b;
            // The caller's first-instance field is kept.
            EXPECT_EQ(device.draws[b].firstInstance, 3u);
            first += c.batches[b];
        }
        // Applied once, with the base instance id 0.
        EXPECT_EQ(device.baseInstances, std::vector<float>{0.0f});
        device.baseInstances.clear();
        block.Clear(false);
    }
}

// A block without transforms, and layouts whose buffers hold no instance, draw nothing (the
// batch loop never advanced for a maximum of 0).
TEST_F(InstancedDrawTest, NothingToDrawDrawsNothing)
{
    DeclareTransforms(250);
    DrawExplicit();
    EXPECT_TRUE(device.draws.empty());
    EXPECT_TRUE(device.uploads.empty());

    UseRenderer(kGfxRendererOpenGLES3x, 16384);
    program = TestProgram();
    GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingData", 32768);
    GpuProgramParameters::StructParameter& record = TestProgram::AddStruct(cb, "KavriInstancedData", 16384, 64, 2);
    TestProgram::AddMember(record, "kavri_ObjectToWorldArray", 0, 0, 4, 4);
    BuildLayout(layout, {&program});
    ASSERT_EQ(layout.GetMaxInstances(), 0u);
    SetMatrices(10);
    DrawExplicit();
    std::vector<RenderNodeBatchPair> instances = {{AddNode(MakeLoggedNode()), 0}};
    DrawRenderNodesInstanced(device, layout, queue, instances.data(), 1, 1, PrepareAny);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_TRUE(device.uploads.empty());
}

// Only shared properties the layout names reach the programs, besides the base instance id.
TEST_F(InstancedDrawTest, SharedBlockPropertiesAreAppliedOnce)
{
    program.parameters.AddTextureParam("_MainTex", 0, 0, 0, 2, nullptr);
    TestProgram::AddValue(program.AddBuffer("MaterialValues", 16), "_Cutoff", 0, 0, 0, 1, 1);
    DeclareTransforms(100);
    SetMatrices(5);
    block.SetFloat(PropertyNameToID("_Cutoff"), 0.5f);
    block.SetFloat(PropertyNameToID("_Unread"), 1.0f);
    block.SetTextureProperty(PropertyNameToID("_MainTex"), 77, 2, 0);
    DrawExplicit();
    ASSERT_EQ(device.appliedNames.size(), 1u);
    const std::vector<int32_t>& names = device.appliedNames[0];
    auto has = [&](int32_t id) { return std::find(names.begin(), names.end(), id) != names.end(); };
    EXPECT_TRUE(has(GetBaseInstanceIDPropertyID()));
    EXPECT_TRUE(has(PropertyNameToID("_Cutoff")));
    EXPECT_TRUE(has(PropertyNameToID("_MainTex")));
    EXPECT_FALSE(has(PropertyNameToID("_Unread")));
    EXPECT_FALSE(has(GetInstancedBuiltinArrayID(kInstancedObjectToWorld)));
    EXPECT_EQ(DrawnCounts(), std::vector<uint32_t>{5});
}

// 300 nodes alternating between two meshes every 100, at most 250 per fill: runs share the first
// fill until it is full; the base instance id and first instance tell each draw where its run starts.
TEST_F(InstancedDrawTest, RunsOfNodesShareBufferFills)
{
    DeclareTransforms(250);
    std::vector<RenderNodeBatchPair> instances;
    for (int i = 0; i < 300; ++i)
    {
        RenderNode node = MakeLoggedNode();
        node.meshRenderID = (i / 100) % 2 == 0 ? 11 : 22;
        node.worldMatrix.m_Data[12] = float(i);
        instances.push_back(RenderNodeBatchPair{AddNode(node), 0});
    }
    dynamic_array<InstancedDrawRun> runs(kMemTempAlloc);
    SplitInstancedRuns(queue, instances.data(), 300, 250, runs);
    ASSERT_EQ(runs.size(), 4u);
    const InstancedDrawRun expected[] = {{0, 100, 0, true}, {100, 100, 100, true}, {200, 50, 200, true}, {250, 50, 0, false}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(runs[i].first, expected[i].first) << i;
        EXPECT_EQ(runs[i].count, expected[i].count) << i;
        EXPECT_EQ(runs[i].offset, expected[i].offset) << i;
        EXPECT_EQ(runs[i].needsSetup, expected[i].needsSetup) << i;
    }

    for (int32_t mode : {0, 3})
    {
        SetGfxThreadingMode(mode);
        device.draws.clear();
        device.uploads.clear();
        device.baseInstances.clear();
        s_Preparations = 0;
        DrawRenderNodesInstanced(device, layout, queue, instances.data(), 300, 1, CountingPrepare);
        EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{100, 100, 50, 50})) << mode;
        EXPECT_EQ(device.baseInstances, (std::vector<float>{0.5f, 100.5f, 200.5f, 0.5f}));
        ASSERT_EQ(device.draws.size(), 4u);
        EXPECT_EQ(device.draws[1].firstInstance, 100u);
        EXPECT_EQ(device.draws[3].firstInstance, 0u);
        EXPECT_EQ(s_Preparations, 3);
        ASSERT_EQ(device.uploads.size(), 2u);
        EXPECT_EQ(device.uploads[0].bytes.size(), 250u * 64);
        EXPECT_EQ(device.uploads[1].bytes.size(), 50u * 64);
        EXPECT_EQ(ReadAt<float>(device.uploads[0].bytes, 249 * 64 + 12 * 4), 249.0f);
        EXPECT_EQ(ReadAt<float>(device.uploads[1].bytes, 49 * 64 + 12 * 4), 299.0f);
    }
}

// A refused geometry set-up skips its runs' draws but their fills still happen.
TEST_F(InstancedDrawTest, RefusedGeometrySkipsDrawsNotFills)
{
    DeclareTransforms(250);
    std::vector<RenderNodeBatchPair> instances;
    for (int i = 0; i < 4; ++i)
        instances.push_back(RenderNodeBatchPair{AddNode(MakeLoggedNode()), 0});
    DrawRenderNodesInstanced(device, layout, queue, instances.data(), 4, 1,
        [](const RenderNodeQueue&, const RenderNodeBatchPair&, uint32_t, MeshBuffers&, DrawBuffersRange&) { return false; });
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(device.uploads.size(), 1u);
}

// Per-draw sizing rounds the instance count up to 32 and the buffer to 2048-byte steps (OpenGL
// core), or sizes exactly (Vulkan); the bytes written are those of the instances drawn. The
// declared sizes are given back afterwards.
TEST_F(InstancedDrawTest, PerDrawSizingResizesTheBuffersForEachDraw)
{
    struct Case
    {
        GfxDeviceRenderer kind;
        int32_t sized;
        int32_t sizingCount;
    };
    for (const Case& c : {Case{kGfxRendererOpenGLCore, 8192, 64}, Case{kGfxRendererVulkan, 5120, 40}})
    {
        UseRenderer(c.kind, 65536);
        program = TestProgram();
        AddTransformRecord(program, 128, 64);
        BuildLayout(layout, {&program});
        ASSERT_EQ(layout.GetMaxInstances(), 512u);
        device.resizes.clear();
        device.uploads.clear();
        SetMatrices(40);
        DrawExplicit();
        ASSERT_EQ(device.resizes.size(), 2u) << c.kind;
        EXPECT_EQ(device.resizes[0].sizes, std::vector<int32_t>{c.sized});
        EXPECT_EQ(device.resizes[0].instances, c.sizingCount);
        EXPECT_EQ(device.resizes[1].sizes, std::vector<int32_t>{256});
        ASSERT_EQ(device.uploads.size(), 1u);
        EXPECT_EQ(device.uploads[0].bytes.size(), 5120u);
        EXPECT_EQ(device.uploads[0].size, c.sized);
        // Instance 39's inverse translation.
        EXPECT_EQ(ReadAt<float>(device.uploads[0].bytes, 39 * 128 + 64 + 12 * 4), -39.0f);
        block.Clear(false);
    }
}

// Arrays declared over each other: the extent (the entry ending last for instance 0) is a scalar,
// yet the matrices reach further for the last instance; the block holds every write.
TEST_F(InstancedDrawTest, OverlappingDeclarationsNeverWritePastTheBlock)
{
    GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingDamaged", 1024);
    TestProgram::AddValue(cb, "kavri_ObjectToWorldArray", 0, 10, 0, 4, 4);
    TestProgram::AddValue(cb, "_Fade", 100, 10, 0, 1, 1);
    BuildLayout(layout, {&program});
    ASSERT_EQ(layout.GetMaxInstances(), 10u);
    ASSERT_EQ(layout.entries[layout.extentEntries[0]].offset, 100);
    SetMatrices(10);
    DrawExplicit();
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].bytes.size(), 640u);
    EXPECT_EQ(ReadAt<float>(device.uploads[0].bytes, 9 * 64 + 12 * 4), 9.0f);
}

TEST_F(InstancedDrawTest, WarmupPrimesOnlyPerDrawSizedLayouts)
{
    DeclareTransforms(100);
    std::vector<InstancingConstantBuffer> working(layout.buffers.begin(), layout.buffers.end());
    EXPECT_FALSE(InstancingLayout::PrimeForWarmup(layout, device, 100, working.data()));
    EXPECT_TRUE(device.uploads.empty());

    UseRenderer(kGfxRendererOpenGLCore, 65536);
    program = TestProgram();
    AddTransformRecord(program, 128, 64);
    BuildLayout(layout, {&program});
    working.assign(layout.buffers.begin(), layout.buffers.end());
    EXPECT_TRUE(InstancingLayout::PrimeForWarmup(layout, device, layout.GetMaxInstances(), working.data()));
    ASSERT_EQ(device.uploads.size(), 1u);
    const std::vector<uint8_t>& bytes = device.uploads[0].bytes;
    EXPECT_EQ(bytes.size(), 512u * 128);
    // Instance 0 is the identity and its inverse; everything after it zeros.
    EXPECT_EQ(ReadAt<float>(bytes, 0), 1.0f);
    EXPECT_EQ(ReadAt<float>(bytes, 64 + 5 * 4), 1.0f);
    EXPECT_EQ(ReadAt<float>(bytes, 128), 0.0f);
    EXPECT_EQ(device.resizes.size(), 1u);
}

// What the mesh draw path hands its instancing batch record to: the instanced draws of its layout.
TEST_F(InstancedDrawTest, TheMeshDrawPathReachesTheInstancedDraws)
{
    const InstancedDrawProvider* provider = GetInstancedDrawProvider();
    ASSERT_NE(provider, nullptr);
    ASSERT_NE(provider->drawNodes, nullptr);
    DeclareTransforms(2);
    std::vector<RenderNodeBatchPair> instances;
    for (int i = 0; i < 3; ++i)
        instances.push_back(RenderNodeBatchPair{AddNode(MakeLoggedNode()), 0});
    provider->drawNodes(layout, queue, instances.data(), 3, 1, PrepareAny);
    EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{2, 1}));

    // The renderers' explicit draws: a batch record prepared from a pass's programs draws a sheet's instances.
    SubProgram vertex;
    vertex.GetParameters() = program.parameters;
    PassPrograms programs = {};
    programs.stages[1] = &vertex;
    InstancingLayout prepared;
    prepared.Prepare(programs);
    EXPECT_EQ(prepared.GetMaxInstances(), 2u);
    SetMatrices(5);
    device.draws.clear();
    prepared.Draw(block, MeshBuffers{}, DrawBuffersRange{}, 1);
    EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{2, 2, 1}));
}

// Warm-up on a device with programs per batch size: the installed seam finds the pass's capacity
// and sizes the device's per-instance buffers for each batch size it is given, priming instance
// 0; size 0 gives the buffers their declared sizes back.
TEST_F(InstancedDrawTest, WarmupBatchSizesResizeThePerInstanceBuffers)
{
    const ShaderWarmupInstancing* warmup = GetShaderWarmupInstancing();
    ASSERT_NE(warmup, nullptr);
    EXPECT_FALSE(warmup->needsBatchSizePrograms());
    UseRenderer(kGfxRendererVulkan, 12800);
    EXPECT_FALSE(warmup->needsBatchSizePrograms());
    UseRenderer(kGfxRendererOpenGLCore, 12800);
    ASSERT_TRUE(warmup->needsBatchSizePrograms());

    AddTransformRecord(program, 128, 64);
    SubProgram vertex;
    vertex.GetParameters() = program.parameters;
    PassPrograms programs = {};
    programs.stages[1] = &vertex;
    int32_t capacity = 0;
    void* batch = warmup->createBatch(programs, capacity);
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(100, capacity);
    for (int32_t size : {32, 64, 96, 100, 0})
        warmup->setBatchSize(batch, size);
    warmup->destroyBatch(batch);
    std::vector<int32_t> instances;
    for (const InstancingRecordingDevice::Resize& resize : device.resizes)
        instances.push_back(resize.instances);
    EXPECT_EQ(instances, (std::vector<int32_t>{32, 64, 96, 100, 0}));
    // 2048-byte steps of the sized count, then the declared size.
    ASSERT_EQ(device.resizes.size(), 5u);
    EXPECT_EQ(device.resizes[0].sizes, (std::vector<int32_t>{4096}));
    EXPECT_EQ(device.resizes[3].sizes, (std::vector<int32_t>{14336}));
    EXPECT_EQ(device.resizes[4].sizes, (std::vector<int32_t>{256}));
    ASSERT_EQ(device.uploads.size(), 4u);
    EXPECT_EQ(device.uploads[0].bytes.size(), 32u * 128);
    EXPECT_EQ(ReadAt<float>(device.uploads[0].bytes, 0), 1.0f);
    EXPECT_EQ(ReadAt<float>(device.uploads[0].bytes, 128), 0.0f);

    // A pass without a per-instance buffer has no capacity; its description is still freed.
    SubProgram plain;
    programs.stages[1] = &plain;
    batch = warmup->createBatch(programs, capacity);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(-1, capacity);
    warmup->setBatchSize(batch, 0);
    warmup->destroyBatch(batch);
    EXPECT_EQ(device.resizes.size(), 5u);
}

// Vulkan programs size their per-instance array when they are made, with the count the layout of
// their description gives; a description without per-instance buffers gives 0 (the compiled
// length stays).
TEST_F(InstancedDrawTest, VulkanProgramsTakeTheirInstanceCountFromTheLayout)
{
    const ProgramInstanceCountFunction count = GetProgramInstanceCountFunction();
    ASSERT_EQ(&InstancingLayout::CountInstances, count);
    UseRenderer(kGfxRendererVulkan, 65536);
    TestProgram records;
    AddTransformRecord(records, 128, 64);
    EXPECT_EQ(512u, count(records.parameters));
    TestProgram plain;
    plain.AddBuffer("PerDraw", 64);
    EXPECT_EQ(0u, count(plain.parameters));
}
