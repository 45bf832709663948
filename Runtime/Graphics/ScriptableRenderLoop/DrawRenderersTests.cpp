// DrawRenderers: the order of render objects per sort flag, filtering a cull's nodes by pass name,
// render queue and layer, and the drawing of prepared ranges (callback nodes at their queues,
// light index values, render state overrides by render type) on 1 and 8 workers.
#include "Runtime/Graphics/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Graphics/ScriptableRenderLoop/DrawRenderersTestSupport.h"

#include "Runtime/Camera/Culling/PerObjectLightCulling.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One case for Compare, with index 0 of each array for object a and index 1 for object b. The
// table rows fill the fields by position, so a field moved here has to move in every row too.
struct ComparePair
{
    const char* what;
    // Sort flag bits, as the rows use them: 1 sorting key, 2 render queue, 4 back to front, 8
    // quantized distance, 16 fewer state changes, 32 canvas order.
    int32_t flags;
    // Node words and object fields of a and b.
    uint32_t sortingKey[2];
    int16_t queue[2];
    // Distances are negative: -9 is farther than -1, so back to front puts the smaller value first
    // and front to back the larger one.
    float distance[2];
    uint16_t canvas[2];
    uint16_t staticCount[2];
    uint32_t batchKey[2];
    // -1: a first, 1: b first, 0: neither.
    int expected;
};

// Compare is asked in both directions for each pair. A tie must answer false twice, and a single
// call could not tell "b first" from "neither", which matters because a sort needs a strict order.
TEST(DrawRenderersSort, EachSortFlagDecidesInItsOrder)
{
    // A NaN object must tie with the other one. If it fell through to the node order instead, a
    // would win with index 0 and the first direction would answer true.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rows are built so that a later criterion would give another answer. In the second row the
    // queues 1000 and 3000 favour a, yet the keys 2 and 1 put b first, so the key is asked before
    // the queue. In the last row the canvas values 1 and 5 differ, yet the equal static batches
    // already end in a tie.
    const ComparePair pairs[] = {
        {"no flags: node order", 0, {5, 1}, {3000, 1000}, {-9, -1}, {0, 0}, {0, 0}, {0, 0}, -1},
        {"sorting key before queue", 1 | 2, {2, 1}, {1000, 3000}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 1},
        {"equal keys fall to the queue", 1 | 2, {1, 1}, {3000, 1000}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 1},
        {"back to front: farther first", 4, {0, 0}, {0, 0}, {-1, -9}, {0, 0}, {0, 0}, {0, 0}, 1},
        {"a NaN distance never goes first", 4, {0, 0}, {0, 0}, {nan, -9}, {0, 0}, {0, 0}, {0, 0}, 0},
        {"equal distance: canvas ascending", 4, {0, 0}, {0, 0}, {-4, -4}, {7, 3}, {0, 0}, {0, 0}, 1},
        {"canvas order alone: descending", 32, {0, 0}, {0, 0}, {-4, -4}, {3, 7}, {0, 0}, {0, 0}, 1},
        {"quantized: nearer bucket first", 8, {0, 0}, {0, 0}, {-100, -1}, {0, 0}, {0, 0}, {0, 0}, 1},
        {"quantized: same bucket falls through", 8, {0, 0}, {0, 0}, {-1.5f, -1.25f}, {0, 0}, {0, 0}, {0, 0}, -1},
        {"state changes: statically batched first", 16, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 2}, {0, 0}, 1},
        {"state changes: smaller batch key", 16, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {9, 4}, 1},
        {"state changes: equal static batches stop", 16 | 32, {0, 0}, {0, 0}, {0, 0}, {1, 5}, {2, 2}, {4, 4}, 0},
    };
    for (const ComparePair& pair : pairs)
    {
        RenderNode nodes[2] = {MakeLoggedNode(), MakeLoggedNode()};
        DrawRenderObject objects[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            nodes[i].sortingKey = pair.sortingKey[i];
            nodes[i].canvasWord = pair.canvas[i];
            nodes[i].staticBatchSubMeshCount = pair.staticCount[i];
            // Compare reaches the sorting key, canvas word and static batch count through this
            // index. It is also the last tie-break: with no flags a wins because 0 is less than 1.
            objects[i].nodeIndex = i;
            objects[i].renderQueue = pair.queue[i];
            objects[i].sortDistance = pair.distance[i];
            objects[i].batchKey = pair.batchKey[i];
        }
        const bool aFirst = DrawRenderers::Compare(nodes, pair.flags, objects[0], objects[1]);
        const bool bFirst = DrawRenderers::Compare(nodes, pair.flags, objects[1], objects[0]);
        EXPECT_EQ(pair.expected == -1, aFirst) << pair.what;
        EXPECT_EQ(pair.expected == 1, bFirst) << pair.what;
    }
}

// Pass names ids: "Forward" (two passes carry it), "Depth", and the untagged pass.
Shader* MakePipelineShader(TestShaders& shaders, const char* name, const char* renderType)
{
    // One subshader with four passes. A pass's position in this list is the number the tests
    // expect after the colon, so "0:2" is node 0 drawn with the Depth pass.
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {{"F0", "F1", "D", "U"}};
    recipe.subShaderTags = {{{"RenderType", renderType}}};
    SerializedShader parsed = ParsedFormOf(name, recipe);
    // Only passes 0 to 2 get a light mode. Pass 3 stays untagged, which the default unlit case
    // relies on.
    const char* modes[] = {"Forward", "Forward", "Depth"};
    for (size_t p = 0; p < 3; ++p)
    {
        // The light mode goes into both tag maps of the pass, so a lookup through either one finds
        // the same name.
        SetTestTag(parsed.m_SubShaders[0].m_Passes[p].m_State.m_Tags, "LIGHTMODE", modes[p]);
        SetTestTag(parsed.m_SubShaders[0].m_Passes[p].m_Tags, "LIGHTMODE", modes[p]);
    }
    return shaders.MakeShaderFromParsedForm(name, parsed);
}

// Stands in for a custom draw and writes one log line. The number it prints is the node's layer
// field, where AddCallbackNode stores the render queue, so the log shows which callback ran and
// where among the batches.
void LogCallbackNode(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext&)
{
    DrawLog::Get().Add("callback " + std::to_string(queue.GetNode(nodeIndex).layer));
}

// Fixture with one cull whose scene queue the tests fill by hand. AddNode and AddCallbackNode
// append nodes, Record describes a draw of that cull, Objects shows what preparation selected and
// Draw what reached the log. Renderer nodes are numbered in the order they were added, and the
// expected strings depend on that.
class DrawRenderersTest : public ::testing::Test
{
protected:
    void SetUp() override { Start(2); }
    // Builds everything that depends on the worker count. It must follow a Stop when called again,
    // as the test with 1 and 8 workers does, because SetUp has already started one job queue.
    void Start(int workers)
    {
        // Lines left in the shared log by earlier work would otherwise show up in the first Take
        // of this test.
        DrawLog::Get().Take();
        CreateJobQueue("DrawRenderers", "DrawRenderers Worker", workers);
        cull = std::make_unique<ScriptableCullResults>();
        cull->common.sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
        shader = MakePipelineShader(shaders, "Test/Pipeline", "Opaque");
        material = shaders.MakeMaterial(shader);
    }
    void Stop()
    {
        // Goes in reverse of Start: the cull with its scene queue first, then the providers its
        // nodes were added from, and the job queue last.
        cull.reset();
        providers.clear();
        DestroyJobQueue();
        DrawLog::Get().Take();
    }
    void TearDown() override { Stop(); }

    // The queue belongs to the cull's shared scene data, so a reference from here must not be kept
    // across Stop.
    RenderNodeQueue& Queue() { return *cull->common.sharedSceneData->queue; }
    // Adds one renderer node with a single material, the fixture's own unless another is given.
    // One material per node keeps the prepared objects at one per matching pass.
    void AddNode(const RenderNode& node, Material* drawn = nullptr)
    {
        Material* m = drawn != nullptr ? drawn : material;
        MaterialStateBlock* block = m->AcquireStateBlock();
        // The provider is kept in the fixture until Stop rather than dropped after the call, and
        // its material entry pairs the state block with the material's instance ID.
        providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{{block, m->GetInstanceID()}}));
        AddRenderNodeImmediate(providers.back().get(), Queue());
        // Gives back the reference AcquireStateBlock handed out above. Leaving this out would leak
        // one reference for each node.
        block->Release();
    }
    void AddCallbackNode(int32_t renderQueue)
    {
        RenderNode& node = Queue().AppendProjectorNode();
        // The layer field carries the queue of a custom drawn node here, so 3000 means that the
        // callback runs at queue 3000, not that it sits on a layer.
        node.layer = renderQueue;
        SetRenderNodeCustomDraw(node, LogCallbackNode);
    }
    // Builds a record over the fixture's cull. The filter holds the lowest queue, the highest
    // queue and the layer mask, and its default takes queues 0 to 5000 on all layers. There must
    // be no more names than the settings have pass name slots.
    DrawRenderersRecord Record(std::vector<const char*> names, int32_t sortFlags = 0, FilterSettings filter = {0, 5000, ~0u})
    {
        DrawRenderersRecord record;
        record.settings = DrawRendererSettings();
        record.settings.sortCameraMatrix = Matrix4x4f::identity;
        // Unused slots are set to -1 so that they name no pass; the names then overwrite the first
        // slots in the order given.
        for (int32_t& slot : record.settings.shaderPassNames)
            slot = -1;
        for (size_t i = 0; i < names.size(); ++i)
            record.settings.shaderPassNames[i] = TagID(names[i]);
        record.settings.sortFlags = sortFlags;
        // The record only borrows the cull, so it is good until the next Stop.
        record.cullResults = cull.get();
        record.filter = filter;
        return record;
    }
    // A result that is not null carries a reference which the caller gives back with Release once
    // it has finished with the objects.
    DrawRenderersJobData* PrepareAndWait(const DrawRenderersRecord& record) { return PrepareDrawRenderersAndWait(record); }
    // "node:pass" of every prepared object, in order.
    std::vector<std::string> Objects(const DrawRenderersRecord& record)
    {
        std::vector<std::string> result;
        DrawRenderersJobData* data = PrepareAndWait(record);
        // Null and a prepared record without objects both come out as an empty list. A test that
        // must tell them apart calls PrepareAndWait itself.
        if (data == nullptr)
            return result;
        for (const DrawRenderObject& object : data->objects)
            result.push_back(std::to_string(object.nodeIndex) + ":" + std::to_string(object.passIndex));
        data->Release();
        return result;
    }
    // Runs the whole path of a frame: prepare, kick, execute, release. Unlike Objects it does not
    // wait for the fence itself, so Execute is handed data whose jobs may still be running.
    std::vector<std::string> Draw(const DrawRenderersRecord& record)
    {
        JobBatch batch(0, kJobBatchMaxPendingWorkerCount);
        DrawRenderersJobData* data = DrawRenderers::Prepare(record, batch);
        batch.KickJobs();
        DrawRenderers::Execute(data);
        DrawRenderers::Release(data);
        // Take empties the log as it returns it, so two calls of Draw in one test do not see each
        // other's lines.
        return DrawLog::Get().Take();
    }

    // Declared first and therefore destroyed last, after the cull and the providers. It also
    // survives Stop, so shaders and materials made before a restart stay owned by it.
    TestShaders shaders;
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
    std::unique_ptr<ScriptableCullResults> cull;
    Shader* shader = nullptr;
    Material* material = nullptr;
};
} // namespace

TEST_F(DrawRenderersTest, PassesAreChosenByNameAndNodesFilteredByQueueAndLayer)
{
    RenderNode other = MakeLoggedNode();
    other.layer = 5;
    Material* late = shaders.MakeMaterial(shader, "Late");
    // Moves node 2 to queue 3000 while nodes 0 and 1 stay at the shader's 2000. The case with both
    // bounds at 2000 then keeps two nodes, and the one from 2001 to 3000 keeps the third.
    late->SetCustomRenderQueue(3000);
    AddNode(MakeLoggedNode());
    AddNode(other);
    AddNode(MakeLoggedNode(), late);

    struct Case
    {
        const char* what;
        std::vector<const char*> names;
        FilterSettings filter;
        std::vector<std::string> expected;
    };
    // Expected strings are "node:pass". With the names Depth and Forward, node 0 gives "0:0" and
    // "0:2": passes come in the shader's order, not the order of the names, and pass 1 is skipped
    // because pass 0 already answered to Forward.
    const Case cases[] = {
        {"only the first pass of a repeated name", {"Forward"}, {0, 5000, ~0u}, {"0:0", "1:0", "2:0"}},
        {"one pass per name, in pass order", {"Depth", "Forward"}, {0, 5000, ~0u}, {"0:0", "0:2", "1:0", "1:2", "2:0", "2:2"}},
        {"untagged passes only for the default unlit name", {"SRPDEFAULTUNLIT"}, {0, 5000, ~0u}, {"0:3", "1:3", "2:3"}},
        {"queue bounds are inclusive", {"Forward"}, {2000, 2000, ~0u}, {"0:0", "1:0"}},
        {"custom queue", {"Forward"}, {2001, 3000, ~0u}, {"2:0"}},
        {"layer mask", {"Forward"}, {0, 5000, 1u << 5}, {"1:0"}},
        {"unknown name", {"Nothing"}, {0, 5000, ~0u}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Objects(Record(c.names, 0, c.filter))) << c.what;
}

TEST_F(DrawRenderersTest, DisabledPassesStayOffEvenWithAnOverrideMaterial)
{
    Material* disabled = shaders.MakeMaterial(shader, "Disabled");
    // Switches the pass off on the node's own material. The replacement has it enabled, so node 1
    // appearing in the result would mean that the override's state was asked instead.
    disabled->SetShaderPassEnabled(EngineString("Forward", kMemTempAlloc), false);
    AddNode(MakeLoggedNode());
    AddNode(MakeLoggedNode(), disabled);
    Material* replacement = shaders.MakeMaterial(MakePipelineShader(shaders, "Test/Replacement", "Other"), "Replacement");

    DrawRenderersRecord record = Record({"Forward"});
    record.settings.overrideMaterialInstanceID = replacement->GetInstanceID();
    // Any negative index would do here; the expected "0:0" shows it is treated as 0.
    record.settings.overrideMaterialPassIndex = -4;
    EXPECT_EQ((std::vector<std::string>{"0:0"}), Objects(record)) << "a negative override pass counts as pass 0";
    DrawRenderersJobData* data = PrepareAndWait(record);
    ASSERT_NE(nullptr, data);
    // The node's own shader has a pass 0 too, so the string alone cannot show that the override
    // was used. The shader pointer can.
    EXPECT_EQ(replacement->GetShader(), data->objects[0].shader);
    data->Release();

    // The replacement has passes 0 to 3, so 4 is the first index outside it.
    record.settings.overrideMaterialPassIndex = 4;
    EXPECT_TRUE(Objects(record).empty()) << "an override pass past the shader's passes draws nothing";
}

TEST_F(DrawRenderersTest, PrepareRefusesAMissingCullAndSkipsAnEmptyOne)
{
    // Capturing starts before the first Prepare, and the empty cull is tried first. The check for
    // silence has to run before the missing cull prints its message.
    LogTestCapture capture;
    DrawRenderersRecord record = Record({"Forward"});
    EXPECT_EQ(nullptr, PrepareAndWait(record));
    EXPECT_TRUE(capture.AllPrinted().empty()) << "an empty cull draws nothing silently";
    record.cullResults = nullptr;
    EXPECT_EQ(nullptr, PrepareAndWait(record));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find(kDrawRenderersNeedsCullResultsMessage));
}

TEST_F(DrawRenderersTest, CallbackNodesRunAtTheirQueuesAroundTheObjects)
{
    Material* transparent = shaders.MakeMaterial(shader, "Transparent");
    // Node 0 is added first but has the higher queue, 2500 against 2000. Node order alone would
    // draw it first, so the expected order can come only from the queue sort.
    transparent->SetCustomRenderQueue(2500);
    AddNode(MakeLoggedNode(Vector3f(0, 0, 5)), transparent);
    AddNode(MakeLoggedNode(Vector3f(0, 0, 9)));
    AddCallbackNode(1000);
    AddCallbackNode(3000);
    AddCallbackNode(6000);

    // Merged by queue the sequence is callback 1000, node 1 at 2000, node 0 at 2500, callback
    // 3000. The two nodes land in separate log lines, which gives four lines in all.
    const std::vector<std::string> lines = Draw(Record({"Forward"}, kDrawRendererSortRenderQueue));
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("callback 1000", lines[0]);
    EXPECT_NE(std::string::npos, lines[1].find(" 1:0")) << lines[1];
    EXPECT_NE(std::string::npos, lines[2].find(" 0:0")) << lines[2];
    EXPECT_EQ("callback 3000", lines[3]) << "the 6000 node is above the filter";
}

TEST_F(DrawRenderersTest, OneAndEightWorkersDrawTheSameOrder)
{
    std::vector<std::string> first;
    for (int workers : {1, 8})
    {
        // SetUp has already started two workers, so this drops them before starting the wanted
        // number. The last round is cleaned up by TearDown.
        Stop();
        Start(workers);
        // Enough nodes for several ranges, spread in depth, every fiftieth a callback queue apart.
        Material* late = shaders.MakeMaterial(shader, "Late");
        late->SetCustomRenderQueue(2450);
        // Every third node uses the material at 2450, giving 100 nodes there and 200 at 2000.
        // Depths repeat after 101 nodes: nodes 2 and 103 both get 74 in the same queue, so the
        // order of ties is compared as well.
        for (int i = 0; i < 300; ++i)
            AddNode(MakeLoggedNode(Vector3f(0, 0, float((i * 37) % 101))), i % 3 == 0 ? late : nullptr);
        AddCallbackNode(2100);
        AddCallbackNode(2450);
        // Ranges end batches, so only the sequence of drawn entries and callbacks is compared.
        std::vector<std::string> lines;
        // Breaks each batch line into its drawn entries. Where a batch ends depends on how the
        // objects were split into ranges, while the sequence of entries must not.
        for (const std::string& line : Draw(Record({"Forward"}, kDrawRendererSortRenderQueue | kDrawRendererSortBackToFront)))
        {
            if (line.compare(0, 6, "batch ") != 0)
            {
                lines.push_back(line);
                continue;
            }
            // Reads the words that follow "batch " one at a time and keeps those containing a
            // colon, which are the "node:pass" entries.
            for (size_t at = 6, space; (space = line.find(' ', at)) != std::string::npos; at = space + 1)
                if (line.find(':', at) < space)
                    lines.push_back(line.substr(at, space - at));
        }
        // 300 nodes with one matching pass each, plus the two callbacks. The count catches entries
        // lost or drawn twice at a range border even when both runs agree.
        EXPECT_EQ(302u, lines.size());
        EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "callback 2100"));
        EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "callback 2450"));
        // The run with one worker comes first and becomes the reference for the one with eight.
        if (first.empty())
            first = lines;
        else
            EXPECT_EQ(first, lines);
    }
}

TEST_F(DrawRenderersTest, LightIndexValuesChangeOnlyWithTheLightListAndFlushFirst)
{
    // DrawRange is called directly on a separate recording device so that the builtin values can
    // be read between ranges.
    RecordingGfxDevice device;
    for (int i = 0; i < 3; ++i)
        AddNode(MakeLoggedNode());
    // Node 0 five lights, node 1 the same five, node 2 four others.
    PerObjectLightLists& lists = cull->common.perObjectLights;
    for (int32_t light : {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9})
        lists.pairs.push_back(ObjectLightPair{light, 1.0f});
    // Node n owns the pairs from offsets[n] up to offsets[n + 1], so three nodes need four
    // offsets. Node 2 owns pairs 10 to 13, the lights 6 to 9.
    for (uint32_t offset : {0u, 5u, 10u, 14u})
        lists.offsets.push_back(offset);

    DrawRenderersRecord record = Record({"Forward"});
    record.settings.rendererConfiguration = kRendererConfigEightLightIndices;
    DrawRenderersJobData* data = PrepareAndWait(record);
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(3u, data->objects.size());
    ShaderPassState state;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // A marker that none of these light lists would produce, used to see whether a vector was
    // written at all.
    const Vector4f unset(-1, -1, -1, -1);

    builtins.vectors[kShaderVec4LightIndices1] = unset;
    // Objects 0 and 1 list the same five lights at offsets 0 and 5. The expected value keeps
    // offset 0 with count 5, because node 1's equal list does not count as a change.
    DrawRenderers::DrawRange(data->objects.data(), 2, *data, 0, state, device);
    EXPECT_EQ(Vector4f(0, 5, 0, 0), builtins.vectors[kShaderVecLightIndicesOffsetAndCount]) << "the same indices keep the first offset";
    EXPECT_EQ(Vector4f(1, 2, 3, 4), builtins.vectors[kShaderVec4LightIndices0]);
    EXPECT_EQ(Vector4f(5, 0, 0, 0), builtins.vectors[kShaderVec4LightIndices1]) << "five lights set both vectors";
    EXPECT_EQ(1u, DrawLog::Get().Take().size()) << "the same list keeps one batch";

    // Starts at object 1, so the list changes from offset 5 to offset 10 inside the range. Two log
    // lines mean that node 1 was drawn before node 2's values replaced its own.
    DrawRenderers::DrawRange(data->objects.data() + 1, 2, *data, 0, state, device);
    EXPECT_EQ(Vector4f(10, 4, 0, 0), builtins.vectors[kShaderVecLightIndicesOffsetAndCount]);
    EXPECT_EQ(Vector4f(6, 7, 8, 9), builtins.vectors[kShaderVec4LightIndices0]);
    EXPECT_EQ(2u, DrawLog::Get().Take().size()) << "a new list flushes the batch before it is set";

    // The marker is set again because the ranges above wrote this vector. Four lights fit in the
    // first vector, so the second must still hold the marker afterwards.
    builtins.vectors[kShaderVec4LightIndices1] = unset;
    DrawRenderers::DrawRange(data->objects.data() + 2, 1, *data, 0, state, device);
    EXPECT_EQ(unset, builtins.vectors[kShaderVec4LightIndices1]) << "four lights leave the second vector";
    DrawLog::Get().Take();
    data->Release();
}

TEST_F(DrawRenderersTest, ProbeValuesFollowEachObjectsBakedLightingAndStartFromTheScenesReflection)
{
    RecordingGfxDevice device;
    RenderNode lightmapped = MakeLoggedNode();
    // Index 0 is already a valid lightmap, so a test for "greater than zero" would wrongly treat
    // this node as unlit by a lightmap.
    lightmapped.lightmapIndex = 0;
    lightmapped.lightProbeProxyVolumeIndex = -1;
    RenderNode plain = MakeLoggedNode();
    plain.lightProbeProxyVolumeIndex = -1;
    AddNode(lightmapped);
    AddNode(plain);
    DrawRenderersRecord record = Record({"Forward"});
    record.settings.rendererConfiguration = kRendererConfigLightProbes | kRendererConfigReflectionProbes | kRendererConfigLightProbeProxyVolume;
    DrawRenderersJobData* data = PrepareAndWait(record);
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(2u, data->objects.size());
    // Written into the prepared data after the wait, since DrawRange takes the scene's lighting
    // and reflection from there and not from the settings in force at the time of the draw.
    data->sceneLighting.ambient.Clear();
    data->sceneLighting.ambient.sh[0] = 0.5f;
    data->defaultReflection.probes[0].cubeTexture = 77;
    data->defaultReflection.probes[0].hdrDecode = Vector4f(3, 1, 0, 0);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const Vector4f zero(0, 0, 0, 0);

    ShaderPassState state;
    DrawRenderers::DrawRange(data->objects.data(), 1, *data, 0, state, device);
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLightProbeSH)) << "a lightmapped object takes no probe";
    EXPECT_EQ(zero, builtins.vectors[kShaderVecSHAr]);
    EXPECT_EQ(77u, builtins.textures[kShaderTexSpecCube0].textureID) << "every object starts from the scene's reflection";
    EXPECT_EQ(Vector4f(3, 1, 0, 0), builtins.vectors[kShaderVecSpecCube0HDR]);
    EXPECT_EQ(Vector4f(0, 1, 1, 0), builtins.vectors[kShaderVecProbeVolumeParams]) << "no volume: the default record";
    DrawLog::Get().Take();

    // Uses the same pass state as the lightmapped object, so the keyword has to be switched on by
    // this draw itself.
    DrawRenderers::DrawRange(data->objects.data() + 1, 1, *data, 0, state, device);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordLightProbeSH)) << "a plain object takes the ambient probe";
    EXPECT_NE(zero, builtins.vectors[kShaderVecSHAr]);
    DrawLog::Get().Take();

    // Without the probe bits nothing of the kind is touched.
    data->settings.rendererConfiguration = 0;
    // A fresh state is needed: the previous one still has the probe keyword on from the plain
    // object, which would hide whether this draw touched it.
    ShaderPassState untouched;
    builtins.vectors[kShaderVecSHAr] = Vector4f(9, 9, 9, 9);
    builtins.textures[kShaderTexSpecCube0].textureID = 5;
    DrawRenderers::DrawRange(data->objects.data() + 1, 1, *data, 0, untouched, device);
    EXPECT_EQ(Vector4f(9, 9, 9, 9), builtins.vectors[kShaderVecSHAr]);
    EXPECT_EQ(5u, builtins.textures[kShaderTexSpecCube0].textureID);
    EXPECT_FALSE(untouched.keywords.IsEnabled(kKeywordLightProbeSH));
    DrawLog::Get().Take();
    data->Release();
}

TEST_F(DrawRenderersTest, StateOverridesFollowTheShadersRenderType)
{
    RecordingGfxDevice device;
    Shader* other = MakePipelineShader(shaders, "Test/Other", "Transparent");
    RenderStateMapEntry opaque = {};
    opaque.renderTypeKey = TagID("Opaque");
    opaque.stateBlock.mask = kOverrideDepth | kOverrideStencil;
    opaque.stateBlock.depthState = {0, 3};
    opaque.stateBlock.stencilReference = 7;
    // Same key as the first entry but with a blend mask. Had it replaced or joined the first, the
    // mask found for the shader would contain the blend bit.
    RenderStateMapEntry repeated = opaque;
    repeated.stateBlock.mask = kOverrideBlend;
    // The render type key stays 0 from the initializer, and an entry with key 0 is the default for
    // shaders whose type has no entry of its own.
    RenderStateMapEntry fallback = {};
    fallback.stateBlock.mask = kOverrideRaster;
    fallback.stateBlock.rasterState.cullMode = 2;
    RenderStateMapEntry laterFallback = fallback;
    laterFallback.stateBlock.mask = kOverrideBlend;

    dynamic_array<RenderStateMapEntry> entries(kMemTempAlloc);
    for (const RenderStateMapEntry& entry : {opaque, fallback, repeated, laterFallback})
        entries.push_back(entry);
    const DrawRenderersStateOverrides both(device, entries);
    // The list of calls is compared before the second set is built, because that one creates
    // states on the same device and would add to it.
    EXPECT_EQ((std::vector<std::string>{"CreateDepthState(0, 3)", "CreateStencilState", "CreateRasterState(2)"}), device.calls)
        << "a repeated key and a second default make nothing";
    ASSERT_NE(nullptr, both.Find(shader));
    EXPECT_EQ(kOverrideDepth | kOverrideStencil, both.Find(shader)->mask);
    EXPECT_EQ(7, both.Find(shader)->stencilRef);
    ASSERT_NE(nullptr, both.Find(other));
    EXPECT_EQ(kOverrideRaster, both.Find(other)->mask);

    // Cuts the list down to the Opaque entry, which leaves no default for the Transparent shader.
    entries.resize_uninitialized(1);
    const DrawRenderersStateOverrides typed(device, entries);
    EXPECT_NE(nullptr, typed.Find(shader));
    EXPECT_EQ(nullptr, typed.Find(other)) << "without a default other render types get no override";
}

// Four nodes differ only in their reason to draw: none, a changed matrix, and two settings of the
// flag byte. The first result without the motion configuration shows that all four pass the other
// filters.
TEST_F(DrawRenderersTest, MotionVectorsDrawMovedNodesAndSetTheirMatrices)
{
    RenderNode still = MakeLoggedNode();
    still.previousWorldMatrix = still.worldMatrix;
    RenderNode moved = still;
    moved.previousWorldMatrix.SetTranslate(Vector3f(0, 1, 0));
    RenderNode forced = still;
    forced.flagByte = 2;
    RenderNode perObject = still;
    // The value 2 is placed two bits higher than in the forced node, making the byte 8, so the two
    // nodes exercise different fields of it.
    perObject.flagByte = 2 << 2;
    for (const RenderNode& node : {still, moved, forced, perObject})
        AddNode(node);

    DrawRenderersRecord record = Record({"Forward"});
    EXPECT_EQ((std::vector<std::string>{"0:0", "1:0", "2:0", "3:0"}), Objects(record));
    record.settings.rendererConfiguration = kRendererConfigMotionVectors;
    record.settings.previousViewProjection.SetTranslate(Vector3f(5, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"1:0", "2:0", "3:0"}), Objects(record)) << "an unmoved node without a reason to draw is left out";

    RecordingGfxDevice device;
    DrawRenderersJobData* data = PrepareAndWait(record);
    ASSERT_NE(nullptr, data);
    ShaderPassState state;
    // Positions here are not node numbers. Node 0 was left out, so object 1 is node 2 (forced) and
    // object 2 is node 3 (per object).
    DrawRenderers::DrawRange(data->objects.data() + 1, 1, *data, 0, state, device);
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    EXPECT_EQ(Vector4f(1, 1, -0.001f, 0), builtins.vectors[kShaderVecMotionVectorsParams]);
    // Row 0, column 3 holds the x translation, so the 5 set above shows that the settings'
    // previous matrix reached the device.
    EXPECT_EQ(5.0f, builtins.matrices[kShaderMatMatrixPreviousVP].Get(0, 3));
    DrawRenderers::DrawRange(data->objects.data() + 2, 1, *data, 0, state, device);
    EXPECT_EQ(Vector4f(0, 0, -0.001f, 0), builtins.vectors[kShaderVecMotionVectorsParams]) << "per-object motion turns the camera's off";
    DrawLog::Get().Take();
    data->Release();
}

// Adds two records, executes one of them and drops both, following the scene data's reference
// count from 3 back to 1.
TEST_F(DrawRenderersTest, ARecordListDrawsEachPreparedRecordOnceAndDropsTheRest)
{
    AddNode(MakeLoggedNode());
    const DrawRenderersRecord base = Record({"Forward"});
    DrawRenderersRecordList list;
    RenderStateBlock block = {};
    block.mask = kOverrideDepth;
    EXPECT_EQ(0, list.Add(cull.get(), base.settings, base.filter));
    EXPECT_EQ(1, list.AddWithStateBlock(cull.get(), base.settings, base.filter, block));
    ASSERT_EQ(1u, list.GetRecord(1).stateOverrides.size());
    // A single state block is stored as one override entry with key 0, the default for every
    // render type.
    EXPECT_EQ(0, list.GetRecord(1).stateOverrides[0].renderTypeKey);

    JobBatch batch(0, kJobBatchMaxPendingWorkerCount);
    list.PrepareAll(batch);
    batch.KickJobs();
    SharedSceneRenderData* shared = cull->common.sharedSceneData;
    // One reference belongs to the cull and one to each of the two prepared records.
    EXPECT_EQ(3, shared->refCount.load()) << "each prepared record holds the scene data";
    list.Execute(1);
    // The repeated index and the index past the end must both do nothing, as the single log line
    // shows.
    list.Execute(1);
    list.Execute(7);
    EXPECT_EQ(1u, DrawLog::Get().Take().size()) << "drawn once";
    list.Clear();
    // Back to the cull's own reference. Record 0 was prepared but never executed, so Clear has to
    // release it.
    EXPECT_EQ(1, shared->refCount.load()) << "the record never executed lets go too";
    EXPECT_EQ(0u, list.GetCount());
    EXPECT_TRUE(DrawLog::Get().Take().empty());
}

TEST_F(DrawRenderersTest, InstancingLetsDifferentPerRendererValuesShareADraw)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are global to the process, so the old value is kept and put back at the end for the
    // tests that follow.
    const uint32_t savedShaderCaps = caps.shaderCaps;
    caps.shaderCaps |= kShaderRequireInstancing;
    // Instancing support is worked out from the caps, so it is refreshed after each change to
    // them, here and at the end.
    UpdateInstancingSupport();
    MaterialStateBlock* block = material->AcquireStateBlock();
    block->flags |= MaterialStateBlock::kInstancingVariants;
    // An instanced colour array in the vertex program's constant buffers.
    ShaderPassState state;
    PassPrograms programs = {};
    ShaderPass* pass = shader->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    // Applied once only to get hold of the pass's programs, whose parameters are extended below.
    ASSERT_GE(block->ApplyPass(&state, shader, pass, 0, true, nullptr, &programs, nullptr), 0);
    ASSERT_NE(nullptr, programs.stages[1]);
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.nameId = PropertyNameToID("KavriInstancingProps");
    buffer.size = 1600;
    buffer.kind = 1;
    buffer.values.push_back(GpuProgramParameters::ValueParameter{PropertyNameToID("_Color"), 0, 100, 0, 1, 4, 0});
    // A reference into the program's own parameters, not a copy. The added buffer is seen by the
    // draws below and must be taken out again before the test ends.
    std::vector<GpuProgramParameters::ConstantBuffer>& buffers = programs.stages[1]->GetParameters().GetConstantBuffers();
    buffers.push_back(buffer);

    PropertySheet* sheets[2];
    for (int i = 0; i < 2; ++i)
    {
        sheets[i] = PropertySheet::CreateStandalone(kMemTempAlloc);
        const float color[4] = {float(i), 0.0f, 0.0f, 1.0f};
        sheets[i]->SetVector(PropertyNameToID("_Color"), color);
        RenderNode node = MakeLoggedNode();
        node.flags |= kRenderNodeFlagInstancing;
        node.customProperties = sheets[i];
        // Hashes 10 and 11 differ, as do the colours, and a differing property hash is what splits
        // a plain batch.
        node.customPropertiesHash = 10u + uint32_t(i);
        // The queue's clear drops the node's reference.
        sheets[i]->AddRef();
        AddNode(node);
    }
    DrawRenderersRecord record = Record({"Forward"});
    // The same record without the instancing flag gives two lines, so the single line afterwards
    // is due to the flag and not to the nodes.
    EXPECT_EQ(2u, Draw(record).size()) << "different values break a plain batch";
    record.settings.drawFlags = kDrawRendererInstancing;
    const std::vector<std::string> instanced = Draw(record);
    ASSERT_EQ(1u, instanced.size()) << "the instanced layout spreads them";
    EXPECT_NE(std::string::npos, instanced[0].find("0:0 1:0")) << instanced[0];

    buffers.pop_back();
    block->Release();
    // Drops the test's own reference on each sheet; the extra one taken for the node is separate.
    for (PropertySheet* sheet : sheets)
        sheet->Release();
    caps.shaderCaps = savedShaderCaps;
    UpdateInstancingSupport();
}

// The probe configurations: probe-lit nodes get the scene's SH (here the ambient probe, no probe
// cells), lightmapped nodes none; proxy-volume values follow the node's volume; objects reflect the
// default reflection taken when the record was prepared.
TEST_F(DrawRenderersTest, ProbeConfigurationsSetEachNodesProbeValues)
{
    RenderSettings render;
    render.m_AmbientProbe.Clear();
    render.m_AmbientProbe.sh[0] = 0.5f;
    render.m_AmbientMode = 4;
    render.UpdateAmbientProbe();
    LightmapSettings lightmaps;
    lightmaps.m_HasBakedLighting = true;
    RenderSettings* savedRender = GetRenderSettings();
    LightmapSettings* savedLightmaps = GetLightmapSettings();
    // The settings are locals installed as the global ones before the record is prepared. They
    // must be swapped back before the function returns, or the globals would point at dead
    // objects.
    SetRenderSettings(&render);
    SetLightmapSettings(&lightmaps);

    RenderNode lit = MakeLoggedNode();
    lit.probeUsageByte = 1;
    lit.lightProbeProxyVolumeIndex = -1;
    RenderNode volume = MakeLoggedNode();
    volume.probeUsageByte = 2;
    volume.lightProbeProxyVolumeIndex = 3;
    RenderNode lightmapped = MakeLoggedNode();
    lightmapped.lightmapIndex = 1;
    lightmapped.lightProbeProxyVolumeIndex = -1;
    // The order here sets the node numbers used below: lit is 0, lightmapped is 1 and volume is 2.
    for (const RenderNode& node : {lit, lightmapped, volume})
        AddNode(node);
    DrawRenderersRecord record = Record({"Forward"});
    record.settings.rendererConfiguration = kRendererConfigLightProbes | kRendererConfigLightProbeProxyVolume | kRendererConfigReflectionProbes;
    DrawRenderersJobData* data = PrepareAndWait(record);
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(3u, data->objects.size());
    data->defaultReflection.probes[0].hdrDecode = Vector4f(2, 3, 4, 5);
    // The frame's snapshot holds the published volumes; the node names the fourth.
    ASSERT_NE(nullptr, data->sharedSceneData);
    ProbeVolumeData published;
    GetDefaultProbeVolumeData(published);
    for (int i = 0; i < 4; ++i)
        data->sharedSceneData->probeVolumes.push_back(published);
    // Taken after the last push_back, since a growing array may move its elements and leave the
    // reference dangling.
    ProbeVolumeData& own = data->sharedSceneData->probeVolumes[3];
    own.parameter = 0.25f;
    own.useDefault = 0;
    own.worldToObject = Matrix4x4f::identity;
    own.worldToObject.m_Data[12] = -7.0f;
    RecordingGfxDevice device;
    ShaderPassState state;
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // Looks an object up by node number instead of position. It dereferences the result without a
    // check, so the node must be among the three prepared objects.
    const auto objectOf = [&](int32_t node) {
        return &*std::find_if(data->objects.begin(), data->objects.end(), [node](const DrawRenderObject& o) { return o.nodeIndex == node; });
    };

    DrawRenderers::DrawRange(objectOf(0), 1, *data, 0, state, device);
    EXPECT_FLOAT_EQ(0.5f, builtins.vectors[kShaderVecSHAr].w) << "a probe-lit node takes the ambient probe";
    EXPECT_EQ(Vector4f(0, 1, 1, 0), builtins.vectors[kShaderVecProbeVolumeParams]) << "no volume";
    EXPECT_EQ(Vector4f(2, 3, 4, 5), builtins.vectors[kShaderVecSpecCube0HDR]);
    DrawRenderers::DrawRange(objectOf(1), 1, *data, 0, state, device);
    // The draw before left 0.5 in this vector, so reading 0 proves that the value was replaced and
    // not merely never set.
    EXPECT_FLOAT_EQ(0.0f, builtins.vectors[kShaderVecSHAr].w) << "a lightmapped node draws without SH";
    DrawRenderers::DrawRange(objectOf(2), 1, *data, 0, state, device);
    EXPECT_EQ(Vector4f(1, 0, 0.25f, 0), builtins.vectors[kShaderVecProbeVolumeParams]) << "the node's volume from the snapshot";
    EXPECT_EQ(-7.0f, builtins.matrices[kShaderMatProbeVolumeWorldToObject].m_Data[12]);
    DrawLog::Get().Take();
    data->Release();
    // Puts the saved settings back before the local ones go out of scope.
    SetLightmapSettings(savedLightmaps);
    SetRenderSettings(savedRender);
}
