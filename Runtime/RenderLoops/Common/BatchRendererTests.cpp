// The batch renderer: which entries share a draw (pass, node batchability, draw callbacks, the
// shader's batching mode), dynamic batching for several-pass objects, and the per-object caches
// that break a batch only on a real change.
#include "Runtime/RenderLoops/Common/BatchRenderer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Runs a BatchRenderer over a small queue of render nodes and compares what the nodes' draw
// callbacks wrote to the shared DrawLog. The usual path is MakeBlock, AddNode, ApplyShaderPass,
// Add for the node pairs, then Flush; pairs wait in the renderer until something breaks the batch
// or Flush draws them. Later tests put per-object caches (probe occlusion, lightmap scale and
// offset, ambient probe) beside the renderer and watch whether a change empties the pending batch.
// The log, the device and the graphics capabilities outlive a test, so what a test changes there
// has to be put back or emptied.
class BatchRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { DrawLog::Get().Take(); }
    void TearDown() override
    {
        // The queued nodes were made from these blocks, so the queue is emptied before the
        // references to the blocks are given back.
        queue.Clear();
        for (MaterialStateBlock* block : blocks)
            block->Release();
        DrawLog::Get().Take();
    }

    // The fixture keeps the acquired reference and gives it back in TearDown, so a test must not
    // release the block itself. The number of blocks so far makes the shader names distinct:
    // "Test/Batch0", then "Test/Batch1".
    MaterialStateBlock* MakeBlock(std::vector<std::pair<std::string, std::string>> tags = {})
    {
        Shader* shader = MakeRenderLoopTestShader(shaders, ("Test/Batch" + std::to_string(blocks.size())).c_str(), tags);
        Material* material = shaders.MakeMaterial(shader);
        blocks.push_back(material->AcquireStateBlock());
        return blocks.back();
    }
    int32_t AddNode(const RenderNode& node, MaterialStateBlock* block)
    {
        // The queue is handed a raw pointer to the provider. Holding each one in a unique_ptr
        // keeps its address fixed when the vector grows with later nodes.
        providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{{block, 1}}));
        AddRenderNodeImmediate(providers.back().get(), queue);
        // The node just added is the last one, so the first call on an empty queue returns 0. That
        // index is the first number of a RenderNodeBatchPair.
        return queue.GetRendererNodeCount() - 1;
    }
    ShaderPass* FirstPass(MaterialStateBlock* block) { return block->shader->GetRuntimeShader()->GetSubShader(0).GetPass(0); }
    // The logged draws end in the channel value that ApplyShaderPass returned. Building the
    // expected text from the returned value keeps the tests independent of which channels the test
    // shader uses.
    std::string Ch(int32_t channels) { return " ch" + std::to_string(channels); }

    TestShaders shaders;
    std::vector<MaterialStateBlock*> blocks;
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
    RenderNodeQueue queue{kMemTempJobAlloc};
    ShaderPassState state;
};
}

TEST_F(BatchRendererTest, EntriesWithoutAnAppliedPassDrawNothing)
{
    MaterialStateBlock* block = MakeBlock();
    AddNode(MakeLoggedNode(), block);
    BatchRenderer batch(*GetGfxDevice(), queue, true, false);
    // No pass was applied, so the pair has no state to be drawn with, and neither Add nor Flush
    // may reach a callback.
    batch.Add(RenderNodeBatchPair{0, 0});
    batch.Flush();
    EXPECT_TRUE(DrawLog::Get().Take().empty());
}

TEST_F(BatchRendererTest, RunsShareADrawUntilANodeCannotBatchOrItsCallbacksDiffer)
{
    MaterialStateBlock* block = MakeBlock();
    RenderNode single = MakeLoggedNode();
    // Clearing the flags takes away the node's permission to share a draw.
    single.flags = 0;
    RenderNode other = MakeLoggedNode();
    other.callbacks.draw = LogOtherNodeDraw;
    for (const RenderNode& node : {MakeLoggedNode(), MakeLoggedNode(), single, MakeLoggedNode(), other, MakeLoggedNode()})
        AddNode(node, block);
    // The third argument allows dynamic batching, logged as dyn1 or dyn0. The fourth allows
    // instancing and is on only in the instancing test.
    BatchRenderer batch(*GetGfxDevice(), queue, true, false);
    const int32_t channels = batch.ApplyShaderPass(state, block, block->shader, FirstPass(block), 0, 0, false);
    // A negative result means the pass was not applied, and the expected strings below would then
    // be meaningless.
    ASSERT_GE(channels, 0);
    for (int32_t i = 0; i < 6; ++i)
        batch.Add(RenderNodeBatchPair{i, i});
    batch.Flush();
    // Nodes 0 and 1 form the only run of two. Node 2 cannot batch, and node 4 has another draw
    // callback, so nodes 3 and 5 are left without a neighbour to join. A run of one goes through
    // the plain draw callback, not the batched one.
    EXPECT_EQ((std::vector<std::string>{"batch 0:0 1:1 dyn1" + Ch(channels), "draw 2:2" + Ch(channels), "draw 3:3" + Ch(channels),
                  "other 4:4", "draw 5:5" + Ch(channels)}),
        DrawLog::Get().Take());
}

TEST_F(BatchRendererTest, LODFadingBatchingModeDrawsFadingNodesAlone)
{
    // The tag selects the batching mode that the flag check below reads back from the applied
    // pass.
    MaterialStateBlock* block = MakeBlock({{"DisableBatching", "LodFading"}});
    RenderNode fading = MakeLoggedNode();
    fading.lodFade = 0.5f;
    for (const RenderNode& node : {MakeLoggedNode(), MakeLoggedNode(), fading, MakeLoggedNode(), MakeLoggedNode()})
        AddNode(node, block);
    BatchRenderer batch(*GetGfxDevice(), queue, false, false);
    const int32_t channels = batch.ApplyShaderPass(state, block, block->shader, FirstPass(block), 0, 0, false);
    // The mode takes two bits of the pass flags, so the mask is 3 shifted to their place; other
    // pass flags do not disturb the comparison.
    EXPECT_EQ(uint8_t(kShaderBatchingDisabledWhileLODFading << BatchRenderer::kPassBatchingModeShift),
        batch.GetPassFlags() & (3 << BatchRenderer::kPassBatchingModeShift));
    for (int32_t i = 0; i < 5; ++i)
        batch.Add(RenderNodeBatchPair{i, 0});
    batch.Flush();
    // Node 2 is in mid-fade at 0.5, so it ends the run 0, 1 and is drawn alone, and 3, 4 start a
    // new batch. The text says dyn0 because the renderer was made without dynamic batching.
    EXPECT_EQ((std::vector<std::string>{"batch 0:0 1:0 dyn0" + Ch(channels), "draw 2:0" + Ch(channels), "batch 3:0 4:0 dyn0" + Ch(channels)}),
        DrawLog::Get().Take());
}

TEST_F(BatchRendererTest, ObjectsWithSeveralPassesAreNotDynamicallyBatched)
{
    MaterialStateBlock* block = MakeBlock();
    AddNode(MakeLoggedNode(), block);
    AddNode(MakeLoggedNode(), block);
    BatchRenderer batch(*GetGfxDevice(), queue, true, false);
    for (bool severalPasses : {false, true})
    {
        // Only the last argument differs between the two rounds. The pairs share one draw both
        // times; what changes is the dynamic batching flag handed to the callback, 1 and then 0.
        const int32_t channels = batch.ApplyShaderPass(state, block, block->shader, FirstPass(block), 0, 0, severalPasses);
        batch.Add(RenderNodeBatchPair{0, 0});
        batch.Add(RenderNodeBatchPair{1, 0});
        // Flushing inside the loop draws the pairs under the pass applied in this round, before
        // the next ApplyShaderPass replaces it.
        batch.Flush();
        EXPECT_EQ((std::vector<std::string>{"batch 0:0 1:0 dyn" + std::string(severalPasses ? "0" : "1") + Ch(channels)}),
            DrawLog::Get().Take());
    }
}

TEST_F(BatchRendererTest, ProbeOcclusionBelowTheThresholdKeepsTheBatch)
{
    MaterialStateBlock* block = MakeBlock();
    AddNode(MakeLoggedNode(), block);
    BatchRenderer batch(*GetGfxDevice(), queue, false, false);
    batch.ApplyShaderPass(state, block, block->shader, FirstPass(block), 0, 0, false);
    ProbeOcclusionState probes;
    // Reset ties the cache to the renderer whose batch it has to draw before a change. It also
    // gives the starting value that the first Set is compared with.
    probes.Reset(batch);
    batch.Add(RenderNodeBatchPair{0, 0});
    // From a start at zero this change is 0.000005 long, half of the 1e-5 threshold, so the
    // pending pair stays.
    probes.Set(Vector4f(0.000005f, 0, 0, 0));
    EXPECT_EQ(1, batch.GetPendingCount()) << "a change shorter than 1e-5 does nothing";
    probes.Set(Vector4f(1, 1, 1, 1));
    EXPECT_EQ(0, batch.GetPendingCount()) << "a real change draws the batch first";
    // The one log entry is the pair added before the change. It had to be drawn while the old
    // occlusion was still in place, and only then may the new vector be written.
    EXPECT_EQ(1u, DrawLog::Get().Take().size());
    EXPECT_EQ(Vector4f(1, 1, 1, 1), batch.GetBuiltins().vectors[kShaderVecProbesOcclusion]);
}

TEST_F(BatchRendererTest, LightmapScaleOffsetsChangeOnlyForLightmappedNodes)
{
    MaterialStateBlock* block = MakeBlock();
    RenderNode lightmapped = MakeLoggedNode();
    lightmapped.lightmapIndex = 2;
    lightmapped.lightmapST = Vector4f(0.5f, 0.5f, 0.25f, 0);
    RenderNode batched = lightmapped;
    // The copy keeps the lightmap index and scale, but a subMeshCount above zero marks it as part
    // of a static batch, which changes what SetForNode chooses for it.
    batched.subMeshCount = 3;
    AddNode(MakeLoggedNode(), block);
    AddNode(lightmapped, block);
    AddNode(batched, block);
    // The cast is unchecked and relies on the test environment having a RecordingGfxDevice as the
    // current device; the list of calls read below exists only there.
    RecordingGfxDevice& device = static_cast<RecordingGfxDevice&>(*GetGfxDevice());
    BatchRenderer batch(device, queue, false, false);
    batch.ApplyShaderPass(state, block, block->shader, FirstPass(block), 0, 0, false);
    LightmapSTState lightmaps;
    // The cache needs the renderer to draw pending pairs before a change, and the device because
    // the new vector goes into its built-in values.
    lightmaps.Init(batch, device);

    batch.Add(RenderNodeBatchPair{0, 0});
    // Node 0 has no lightmap and so wants the identity (1, 1, 0, 0), which is what the cache
    // starts with.
    lightmaps.SetForNode(queue.GetNode(0));
    EXPECT_EQ(1, batch.GetPendingCount()) << "the identity is already set";
    lightmaps.SetForNode(queue.GetNode(1));
    EXPECT_EQ(0, batch.GetPendingCount());
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.25f, 0), device.GetBuiltinParamValues().vectors[kShaderVecLightmapST]);
    // Emptying the list first makes sure that the call found below was caused by the next Add and
    // not by earlier set-up.
    device.calls.clear();
    batch.Add(RenderNodeBatchPair{1, 0});
    EXPECT_NE(std::find(device.calls.begin(), device.calls.end(), "SetShaderPropertiesCopied"), device.calls.end())
        << "recorded per-draw values reach the device before the next draw";
    lightmaps.SetForNode(queue.GetNode(2));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.GetBuiltinParamValues().vectors[kShaderVecLightmapST]) << "static batches use the identity";

    // The matrix form carries the same numbers: the scale 0.5 on the diagonal and the offset 0.25
    // in the fourth column. A coordinate of 1 in x becomes 0.5 + 0.25 = 0.75.
    SetLightmapMatrixForNode(queue.GetNode(1), device);
    const Matrix4x4f& matrix = device.GetBuiltinParamValues().matrices[kShaderMatLightmapMatrix];
    EXPECT_FLOAT_EQ(0.5f, matrix.Get(0, 0));
    EXPECT_FLOAT_EQ(0.25f, matrix.Get(0, 3));
}

namespace
{
// The draw callback is a plain function without a context argument, so its findings go into these
// variables. They hold the latest batch only; an earlier one is overwritten.
const InstancedDrawBatch* s_BatchedLayout = nullptr;
int32_t s_BatchedCount = 0;
void CaptureInstancedBatch(const RenderNodeQueue&, const RenderNodeBatch& batch, int32_t)
{
    s_BatchedLayout = batch.state->instancing;
    s_BatchedCount = batch.count;
}
}

// An instanced pass keeps the layout of its programs, rebuilt only when they change, and hands it
// with every batch; nodes that could not batch join the instanced batch.
TEST_F(BatchRendererTest, InstancedPassesCarryTheLayoutOfTheirPrograms)
{
    // This is a reference to the process-wide capabilities, so the old value is saved here and
    // restored at the end. UpdateInstancingSupport has to follow each change for it to take
    // effect.
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t savedShaderCaps = caps.shaderCaps;
    caps.shaderCaps |= kShaderRequireInstancing;
    UpdateInstancingSupport();

    MaterialStateBlock* block = MakeBlock();
    block->flags |= MaterialStateBlock::kInstancingVariants;
    PassPrograms programs = {};
    // This first ApplyPass serves only to fetch the selected programs, so that the vertex program
    // can be given an instancing buffer before the renderer builds a layout from it.
    ASSERT_GE(block->ApplyPass(&state, block->shader, FirstPass(block), 0, true, nullptr, &programs, nullptr), 0);
    // The vertex program's slot.
    SubProgram* vertex = programs.stages[1];
    ASSERT_NE(vertex, nullptr);
    GpuProgramParameters::ConstantBuffer cb;
    // The array of 100 colours with four floats each takes 100 * 16 = 1600 bytes. The layout's
    // instance limit of 100 comes from this array.
    cb.nameId = PropertyNameToID("KavriInstancingProps");
    cb.size = 1600;
    cb.kind = 1;
    cb.values.push_back(GpuProgramParameters::ValueParameter{PropertyNameToID("_Color"), 0, 100, 0, 1, 4, 0});
    // The reference leads into the live program's own parameters, so the added buffer stays with
    // the program until pop_back removes it at the end.
    std::vector<GpuProgramParameters::ConstantBuffer>& buffers = vertex->GetParameters().GetConstantBuffers();
    buffers.push_back(cb);

    RenderNode node = MakeLoggedNode();
    node.callbacks.drawBatched = CaptureInstancedBatch;
    RenderNode single = node;
    // Without flags this node would be drawn alone in an ordinary pass. Placed in the middle, it
    // would split the run if instancing did not let it in.
    single.flags = 0;
    for (const RenderNode& n : {node, single, node})
        AddNode(n, block);
    BatchRenderer batch(*GetGfxDevice(), queue, true, true);
    ASSERT_GE(batch.ApplyShaderPass(state, block, block->shader, FirstPass(block), 0, kRenderNodeFlagInstancing, false), 0);
    ASSERT_TRUE(batch.HasInstancingLayout());
    EXPECT_EQ(batch.GetInstancingLayout().GetMaxInstances(), 100u);
    // The fallback is the block's own property sheet, compared by address and not by content, so
    // the block has to stay alive while the layout is in use.
    EXPECT_EQ(batch.GetInstancingLayout().fallbackValues, &block->sheet);
    for (int32_t i = 0; i < 3; ++i)
        batch.Add(RenderNodeBatchPair{i, 0});
    batch.Flush();
    // Comparing addresses shows that the batch points at the renderer's own layout and not at a
    // copy.
    EXPECT_EQ(s_BatchedLayout, &batch.GetInstancingLayout());
    EXPECT_EQ(s_BatchedCount, 3);

    // The same programs: the layout is kept as built.
    buffers.back().values[0].arraySize = 50;
    // The array size was edited inside the same program, so nothing the renderer compares has
    // changed. A rebuild would show up here as 50.
    batch.ApplyShaderPass(state, block, block->shader, FirstPass(block), 0, kRenderNodeFlagInstancing, false);
    EXPECT_EQ(batch.GetInstancingLayout().GetMaxInstances(), 100u);
    // Drawn uninstanced, the layout goes; the next instanced pass builds it again.
    batch.ApplyShaderPass(state, block, block->shader, FirstPass(block), 0, 0, false);
    EXPECT_FALSE(batch.HasInstancingLayout());
    // With the old layout gone, this pass has to read the program's buffers again and now finds
    // the edited size of 50.
    batch.ApplyShaderPass(state, block, block->shader, FirstPass(block), 0, kRenderNodeFlagInstancing, false);
    EXPECT_EQ(batch.GetInstancingLayout().GetMaxInstances(), 50u);

    buffers.pop_back();
    caps.shaderCaps = savedShaderCaps;
    UpdateInstancingSupport();
}

namespace
{
// Volume 2 holds samples; every other volume index has none.
bool SampleTestVolume(int32_t volumeIndex, const Vector3f&, SphericalHarmonicsL2& sh, float occlusion[4])
{
    // A false result leaves both outputs untouched, so the caller has to fall back to its other
    // source.
    if (volumeIndex != 2)
        return false;
    sh.Clear();
    sh.sh[0] = 0.75f;
    const float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::copy(values, values + 4, occlusion);
    return true;
}
int32_t NoVolumeOnGameObject(const GameObject&) { return -1; }
}

// A node drawn with a proxy volume takes the volume's occlusion and SH; a volume without samples
// leaves both to the probes (here none: neutral occlusion and the ambient probe).
TEST_F(BatchRendererTest, AProxyVolumeNodeTakesTheVolumesOcclusionAndSH)
{
    // The table lives on this test's stack and is registered by address, so it has to be
    // unregistered before the test returns.
    const ProbeVolumeQueries queries = {NoVolumeOnGameObject, SampleTestVolume};
    SetProbeVolumeQueries(&queries);
    MaterialStateBlock* block = MakeBlock();
    RenderNode sampled = MakeLoggedNode();
    sampled.lightProbeProxyVolumeIndex = 2;
    RenderNode empty = MakeLoggedNode();
    empty.lightProbeProxyVolumeIndex = 5;
    AddNode(sampled, block);
    AddNode(empty, block);
    BatchRenderer batch(*GetGfxDevice(), queue, false, false);
    SceneLightingData lighting = {};
    lighting.ambient.Clear();
    // The ambient value 0.125 differs from the volume's 0.75, so the first coefficient alone tells
    // which source was used.
    lighting.ambient.sh[0] = 0.125f;

    ProbeOcclusionState occlusion;
    occlusion.Reset(batch);
    // The four occlusion values differ from each other, so swapped components would be noticed as
    // well.
    occlusion.SetForNode(lighting, queue.GetNode(0), true);
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.75f, 1.0f), batch.GetBuiltins().vectors[kShaderVecProbesOcclusion]);
    occlusion.SetForNode(lighting, queue.GetNode(1), true);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), batch.GetBuiltins().vectors[kShaderVecProbesOcclusion]);
    occlusion.SetForNode(lighting, queue.GetNode(0), false);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), batch.GetBuiltins().vectors[kShaderVecProbesOcclusion]) << "without probes the volume is not asked";

    ProbeState probes;
    // The probe state has to be reset against the renderer's built-in values before the first node
    // is set.
    ResetProbeState(batch.GetBuiltins(), probes, &batch, nullptr, nullptr);
    SetAmbientProbeForNode(batch, probes, lighting, queue.GetNode(0), 6);
    EXPECT_FLOAT_EQ(0.75f, probes.current.sh[0]);
    SetAmbientProbeForNode(batch, probes, lighting, queue.GetNode(1), 6);
    EXPECT_FLOAT_EQ(0.125f, probes.current.sh[0]);
    SetProbeVolumeQueries(nullptr);
}
