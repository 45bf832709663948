// The forward loop: sub-shader choice with and without lights, pass filtering by light mode, the
// draw keys, the opaque order of first passes, additive draws per pixel light, and a forward camera
// drawn through DoRenderLoop on 0 and 7 job workers with the same draws, grab passes, and callback
// nodes run once at their queue across jobs and passes; light blocks built from the nodes' light
// lists, with their additive draws.
#include "Runtime/RenderLoops/Forward/ForwardRenderLoop.h"

#include "Runtime/Camera/ActiveLight.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Camera/Culling/PerObjectLightCulling.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/RenderLoops/Common/GrabTextures.h"
#include "Runtime/RenderLoops/Common/ProbeValuesTestSupport.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/RenderLoops/Shadows/ForwardShadows.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Sub-shader 0 the forward passes, sub-shader 1 the vertex-lit ones; each pass tagged with its mode.
Shader* MakeLitShader(TestShaders& shaders, const char* name)
{
    // The recipe gives sub-shader 0 two passes and sub-shader 1 three. Their order matters: the
    // tests name passes by index in the keys they expect, such as pass 2 for ALWAYS in the
    // vertex-lit sub-shader and pass 1 for ADD in the forward one.
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {{"BASE", "ADD"}, {"VERTEX", "VERTEXLM", "ALWAYS"}};
    recipe.subShaderTags = {{}, {}};
    SerializedShader parsed = ParsedFormOf(name, recipe);
    // Row and column match the recipe's sub-shader and pass. The forward sub-shader has only two
    // passes, so the null that fills its third column is not reached by the loop, which stops at
    // the number of parsed passes.
    const char* modes[2][3] = {{"FORWARDBASE", "FORWARDADD", nullptr}, {"VERTEX", "VERTEXLM", "ALWAYS"}};
    for (size_t s = 0; s < 2; ++s)
        for (size_t p = 0; p < parsed.m_SubShaders[s].m_Passes.size(); ++p)
        {
            // The mode is written to both tag sets of the pass, the one in its state and its own,
            // so the two cannot disagree about the light mode whichever is read.
            SetTestTag(parsed.m_SubShaders[s].m_Passes[p].m_State.m_Tags, "LIGHTMODE", modes[s][p]);
            SetTestTag(parsed.m_SubShaders[s].m_Passes[p].m_Tags, "LIGHTMODE", modes[s][p]);
        }
    // The additive pass samples its light's shadows.
    SetTestTag(parsed.m_SubShaders[0].m_Passes[1].m_State.m_Tags, "SHADOWSUPPORT", "true");
    return shaders.MakeShaderFromParsedForm(name, parsed);
}

const int s_LightToken = 0;
// How many pixel lights SelectTestLights writes into each block. It is a global because the
// lighting callbacks are plain function pointers and cannot carry test state; SetUp puts it back
// to 0.
int32_t s_PixelLights = 0;
// The main light the test selections name (none while its record is null).
ActiveLight s_MainLight = {};

// Appends one block in the layout GetObjectLights reads: the header, then all light pointers, then
// all factors. The selected node and the limit are ignored, so each object gets the same lights
// from s_PixelLights and s_MainLight, and a test can state the resulting draws exactly.
void SelectTestLights(const ForwardRenderLoop&, const RenderNode&, uint8_t, int32_t, ForwardLightsBuffer& lightData)
{
    const size_t offset = lightData.size();
    // Each light costs a pointer and a float behind the header. With two lights and 8-byte
    // pointers that is 2 * (8 + 4) = 24 bytes. The offset was taken before the resize, and data()
    // is asked again afterwards because growing can move the buffer.
    const size_t size = sizeof(ForwardLightsBlock) + size_t(s_PixelLights) * (sizeof(void*) + sizeof(float));
    lightData.resize_uninitialized(offset + size);
    // Zeroing the header leaves the members not set below, such as the vertex light count, at 0.
    // The bytes from the resize are uninitialised, so the whole header is copied over them.
    ForwardLightsBlock block = {};
    block.addLightCount = s_PixelLights;
    // A fade other than 1 makes the last additive draw recognisable. With two lights whose stored
    // factors are both 1.0, the recorded factors come out as 1.0 and 0.5.
    block.lastAddLightFade = 0.5f;
    block.mainLight = s_MainLight.light != nullptr ? &s_MainLight : nullptr;
    std::memcpy(lightData.data() + offset, &block, sizeof(block));
    uint8_t* cursor = lightData.data() + offset + sizeof(block);
    for (int32_t j = 0; j < s_PixelLights; ++j)
    {
        const void* light = &s_LightToken;
        std::memcpy(cursor + j * sizeof(void*), &light, sizeof(light));
    }
    // The factors start only after the last pointer, hence the second loop. With two lights and
    // 8-byte pointers, the pointers lie at bytes 0 and 8 behind the header and the factors at
    // bytes 16 and 20.
    for (int32_t j = 0; j < s_PixelLights; ++j)
    {
        const float factor = 1.0f;
        std::memcpy(cursor + s_PixelLights * sizeof(void*) + j * sizeof(float), &factor, sizeof(factor));
    }
}

// The list outlives a single test and SetUp does not empty it, so a test that reads it clears it
// before the build it wants to observe. It gains one number per selected object.
std::vector<int32_t>& PixelLightLimits()
{
    static std::vector<int32_t> s_Limits;
    return s_Limits;
}
void RecordPixelLightLimit(const ForwardRenderLoop& loop, const RenderNode& node, uint8_t flags, int32_t limit, ForwardLightsBuffer& lightData)
{
    // The limit is noted first, then the normal test selection still runs, because the build reads
    // a light block for each object and a selection that appended none would leave it without one.
    PixelLightLimits().push_back(limit);
    SelectTestLights(loop, node, flags, limit, lightData);
}

std::vector<float>& AdditiveFactors()
{
    static std::vector<float> s_Factors;
    return s_Factors;
}
void RecordAdditiveLight(ShaderPassState&, const ForwardLightsBlock&, int32_t, float factor)
{
    // One value is stored per additive draw, so the length of the list is the number of additive
    // draws and its order is the draw order. The block is not touched, which keeps the placeholder
    // light pointers from being followed.
    AdditiveFactors().push_back(factor);
}

std::vector<bool>& BaseShadowKeywords()
{
    static std::vector<bool> s_Seen;
    return s_Seen;
}
void RecordBaseShadowKeyword(ShaderPassState& state, const ForwardLightsBlock&)
{
    // The keyword is read at the moment the base lights are set, while the pass is being drawn.
    // Reading it after the loop would tell nothing, since the shadow keywords are off again by
    // then.
    BaseShadowKeywords().push_back(state.keywords.IsEnabled(kKeywordShadowsDepth));
}

// Shadows on for a test: the device samples shadow maps and the quality level casts them.
struct ShadowsOn
{
    // The members' initialisers have run before this body, so savedCaps already holds the
    // capabilities as they were and the edits here can be undone by the destructor. The caps
    // reference is the global record, not a copy.
    ShadowsOn()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasNativeDepthTexture = caps.hasNativeShadowMap = true;
        quality.SetShadows(2);
        // The distance equals the 40 that the tests using this helper put into their own
        // ShadowCullingContext, so the quality level and the culling agree on how far shadows
        // reach.
        quality.SetShadowDistance(40.0f);
    }
    ~ShadowsOn() { GetGraphicsCaps() = savedCaps; }
    GraphicsCaps savedCaps = GetGraphicsCaps();
    QualitySettings quality{kMemDefault};
    // It must be declared after quality, whose address it takes. Members are destroyed in reverse
    // order, so this one goes first, while the settings it points to still exist.
    ScopedManager installed{kManagerQualitySettings, &quality};
};

void RecordEvent(RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t)
{
    // Only the event number is logged. The tests add null command buffers, so the number is all
    // there is to tell events apart, and it lands in the same log as the draws, which makes their
    // relative order testable.
    DrawLog::Get().Add("event " + std::to_string(event));
}

class ForwardRenderLoopTest : public ::testing::Test
{
protected:
    // Builds what each test needs from scratch: empty logs and counters, a two-worker job queue, a
    // camera with its render loop, an empty node queue and one lit material. The scene has no
    // lights, so a test that wants the forward passes raises cull.visibleLightCount itself.
    void SetUp() override
    {
        // The draw log is a process-wide object. Taking its content here drops lines another test
        // may have left, so that counts such as "3 draws" start at zero.
        DrawLog::Get().Take();
        AdditiveFactors().clear();
        s_PixelLights = 0;
        s_MainLight = ActiveLight();
        CreateJobQueue("Forward", "Forward Worker", 2);
        GameObject* gameObject = objects.MakeGameObject("Camera");
        camera = objects.Make<Camera>();
        gameObject->AddComponentInternal(camera);
        camera->Reset();
        loop = RenderLoop::Create(*camera);
        cull.sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
        shader = MakeLitShader(shaders, "Test/Lit");
        material = shaders.MakeMaterial(shader);
        // AcquireStateBlock hands over a reference that TearDown gives back. Nodes added with
        // AddNode all use this one block.
        block = material->AcquireStateBlock();
    }
    // Undoes the global state a test may have changed: the lighting callbacks, the command buffer
    // provider, the threading mode and the job queue. Tests may therefore leave these set, also
    // when a fatal assertion ends them early.
    void TearDown() override
    {
        SetForwardLightingFunctions(nullptr);
        SetCommandBufferExecuteProvider(nullptr);
        // The loop and the state block are let go while the job queue still runs; the queue is
        // destroyed only after them.
        RenderLoop::Destroy(loop);
        block->Release();
        DestroyJobQueue();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        // Shadow maps pooled on this device leave with it.
        GetTempBufferManager().DestroyAll();
        DrawLog::Get().Take();
    }
    void AddNode(const RenderNode& node)
    {
        // The queue is given a raw pointer to the provider, so the fixture owns it for the whole
        // test. Holding it through a unique_ptr keeps its address fixed when the vector grows and
        // moves its elements.
        providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{{block, material->GetInstanceID()}}));
        AddRenderNodeImmediate(providers.back().get(), *cull.sharedSceneData->queue);
    }
    // Gives a fresh context filled with the current nodes. The context of an earlier call is
    // released first, so a reference kept from that call is no longer valid. The camera data is
    // set up before the object lists, which are built for that camera.
    RenderLoopContext& MakeContext()
    {
        loop->ReleaseContext();
        RenderLoopContext* context = CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
        context->SetupCameraData(0, false);
        BuildRenderObjectLists(*context, cull);
        return *context;
    }
    // Builds the forward loop of the opaque list; the caller releases it.
    ForwardRenderLoop* Build()
    {
        // The loop is only built here, neither sorted nor drawn, so its entries are still in build
        // order: object by object, each object's passes in ascending order. Tests that index
        // entries directly rely on this.
        RenderLoopContext& context = MakeContext();
        return BuildForwardRenderLoop(context, context.opaqueObjects, cull, true);
    }
    std::vector<uint32_t> Keys(const ForwardRenderLoop& forward)
    {
        std::vector<uint32_t> keys;
        for (const ForwardDrawEntry& entry : forward.entries)
            keys.push_back(entry.key);
        return keys;
    }

    TestShaders shaders;
    SceneObjects objects;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;
    CullResults cull;
    Shader* shader = nullptr;
    Material* material = nullptr;
    MaterialStateBlock* block = nullptr;
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
};

uint32_t Key(uint32_t bits, int32_t mode, int32_t pass)
{
    // Puts together the key a test expects. For example, the first-pass bit with FORWARDBASE (4)
    // and pass 0 gives 0x01000000 | 0x400 | 0 = 0x01000400, and the several-passes bit with
    // FORWARDADD (5) and pass 1 gives 0x02000501.
    return bits | (uint32_t(mode) << kForwardKeyLightModeShift) | uint32_t(pass);
}
}

// No light is visible, so both objects must take sub-shader 1. Light mode filtering then picks two
// of its three passes for each object, and which two depends only on whether the object is
// lightmapped.
TEST_F(ForwardRenderLoopTest, WithoutLightsObjectsDrawTheirVertexLitPasses)
{
    RenderNode lightmapped = MakeLoggedNode();
    // Index 0 is a valid lightmap, so this alone makes the node lightmapped: it drops VERTEX and
    // draws VERTEXLM instead, and both of its keys carry the lightmapped bit.
    lightmapped.lightmapIndex = 0;
    AddNode(MakeLoggedNode());
    AddNode(lightmapped);
    ForwardRenderLoop* forward = Build();
    EXPECT_EQ(1, forward->objects[0].subShaderIndex);
    const uint32_t several = kForwardKeySeveralPasses;
    // The first-pass bit marks the first pass that survives the filter, not pass 0. The
    // lightmapped object shows the difference: its VERTEX pass 0 is dropped, so pass 1 carries the
    // bit. The several-passes bit stands on both entries of an object, not only on the later one.
    EXPECT_EQ((std::vector<uint32_t>{Key(kForwardKeyFirstPass | several, kForwardLightModeVertex, 0), Key(several, kForwardLightModeAlways, 2),
                  Key(kForwardKeyFirstPass | several | kForwardKeyLightmappedOrProbeLit, kForwardLightModeVertexLM, 1),
                  Key(several | kForwardKeyLightmappedOrProbeLit, kForwardLightModeAlways, 2)}),
        Keys(*forward))
        << "VERTEX and ALWAYS, or VERTEXLM and ALWAYS for the lightmapped object";
    ReleaseGraphicsJobData(forward);
}

// Goes through the same node three times: with a visible light but no pixel lights, with two pixel
// lights, and finally drawn. One additive entry stands for all pixel lights of the object; it is
// the draw that repeats it per light.
TEST_F(ForwardRenderLoopTest, WithLightsTheAdditivePassNeedsAPixelLight)
{
    // The count alone switches the build to the forward sub-shader. No light records stand behind
    // it, so the default selection gives the object no pixel lights.
    cull.visibleLightCount = 1;
    AddNode(MakeLoggedNode());
    ForwardRenderLoop* forward = Build();
    EXPECT_EQ(0, forward->objects[0].subShaderIndex);
    // FORWARDADD would draw nothing without pixel lights, so it gets no entry. That leaves a
    // single pass, which is why the several-passes bit is missing here and present in the keys
    // below.
    EXPECT_EQ((std::vector<uint32_t>{Key(kForwardKeyFirstPass, kForwardLightModeForwardBase, 0)}), Keys(*forward));
    ReleaseGraphicsJobData(forward);

    // Members left null keep their defaults, so only the selection and the additive setter are
    // replaced. The setter has to be, because the test blocks hold placeholder pointers where the
    // default would expect lights.
    ForwardLightingFunctions lighting = {};
    lighting.selectLights = SelectTestLights;
    lighting.setAdditiveLight = RecordAdditiveLight;
    SetForwardLightingFunctions(&lighting);
    s_PixelLights = 2;
    forward = Build();
    EXPECT_EQ((std::vector<uint32_t>{Key(kForwardKeyFirstPass | kForwardKeySeveralPasses, kForwardLightModeForwardBase, 0),
                  Key(kForwardKeySeveralPasses, kForwardLightModeForwardAdd, 1)}),
        Keys(*forward));
    ReleaseGraphicsJobData(forward);

    RenderLoopContext& context = MakeContext();
    // Draws the opaque list with dynamic batching allowed and no clear. The two entries become
    // three draws: one for the base pass and one for each of the two pixel lights of the additive
    // entry.
    RenderForwardObjects(context, context.opaqueObjects, cull, true, false, false, 0);
    const std::vector<std::string> draws = DrawLog::Get().Take();
    ASSERT_EQ(3u, draws.size()) << "the base pass, then one draw per pixel light";
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f}), AdditiveFactors()) << "the last light is faded";
}

// Scripts store the current level's count unchecked; the light selection gets no negative limit.
TEST_F(ForwardRenderLoopTest, PixelLightLimitIsTheQualityCountNeverBelowZero)
{
    // The settings object below is local to the test, so the manager found here is put back at the
    // end, before that object goes out of scope and leaves the table with a dangling pointer.
    GameManager* saved = GetManagerByIndexOrNull(kManagerQualitySettings);
    QualitySettings settings{kMemDefault};
    SetManagerByIndex(kManagerQualitySettings, &settings);
    ForwardLightingFunctions lighting = {};
    lighting.selectLights = RecordPixelLightLimit;
    SetForwardLightingFunctions(&lighting);
    AddNode(MakeLoggedNode());
    struct Case
    {
        int32_t count;
        int32_t visibleLights;
        int32_t limit;
    };
    // Each row is quality count, visible lights, expected limit. Negative counts are raised to 0,
    // and 2 is handed on as it is. The last row shows that without visible lights the limit is 0
    // even though the quality level allows 2.
    const Case cases[] = {{-3, 1, 0}, {-1, 1, 0}, {0, 1, 0}, {2, 1, 2}, {2, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        settings.SetPixelLightCount(c.count);
        cull.visibleLightCount = c.visibleLights;
        // Emptied per case, so the single node must leave exactly one number. The expectation
        // compares whole lists and thus also catches a selection that ran twice or not at all.
        PixelLightLimits().clear();
        ForwardRenderLoop* forward = Build();
        ReleaseGraphicsJobData(forward);
        EXPECT_EQ(std::vector<int32_t>{c.limit}, PixelLightLimits());
    }
    SetManagerByIndex(kManagerQualitySettings, saved);
}

// There are 41 objects with two passes each, so 82 entries: places 0 to 40 must be the first
// passes and 41 to 81 the later ones. Within either half the statically batched object has to
// lead.
TEST_F(ForwardRenderLoopTest, OpaqueOrderDrawsEveryFirstPassBeforeLaterPasses)
{
    for (int i = 0; i < 40; ++i)
        AddNode(MakeLoggedNode(Vector3f(0, 0, float(i))));
    RenderNode batched = MakeLoggedNode(Vector3f(0, 0, 100));
    // More than zero sub-meshes marks the node as statically batched. It is also the farthest
    // node, at z = 100, so when it comes out first the batching must have outweighed the distance.
    batched.subMeshCount = 2;
    AddNode(batched);
    ForwardRenderLoop* forward = Build();
    ASSERT_EQ(82u, forward->entries.size());
    // This sorts with the reference comparison itself, not with the gathered records, so the test
    // pins down the order the other sort tests measure against.
    RenderLoopIntroSort(forward->entries.data(), forward->entries.data() + forward->entries.size(), int(forward->entries.size()),
        [forward](const ForwardDrawEntry& a, const ForwardDrawEntry& b) { return CompareForwardOpaque(*forward, a, b); });
    for (size_t i = 0; i < forward->entries.size(); ++i)
        EXPECT_EQ(i < 41, (forward->entries[i].key & kForwardKeyFirstPass) != 0) << i;
    EXPECT_EQ(40, forward->entries[0].objectIndex) << "the statically batched object first";
    // Place 41 is the first later pass. The batched object leading here too shows that the rule
    // holds within the later passes and not just at the front of the list.
    EXPECT_EQ(40, forward->entries[41].objectIndex);
    ReleaseGraphicsJobData(forward);
}

namespace
{
// The sort tests' numbers: a fixed-seed linear congruential sequence, so a failure repeats.
struct SortTestNumbers
{
    uint32_t seed;
    // The unsigned product wraps modulo 2^32, which is well defined, so a given seed yields the
    // same sequence on every platform.
    uint32_t Word() { return seed = seed * 1664525u + 1013904223u; }
    // A number below range (0 for a range of 1 or less).
    int operator()(int range)
    {
        // A word is consumed even when the range allows only 0. The state then moves on by one
        // step per call, whatever range is asked for.
        Word();
        // The low eight bits are dropped because they are poor in such a generator. With an odd
        // factor and an odd increment the lowest bit just alternates, so next(2) taken from it
        // would give 0, 1, 0, 1.
        return range <= 1 ? 0 : int((seed >> 8) % uint32_t(range));
    }
};

// The draw jobs' opaque sort of the loop's entries against the render loops' sort with the
// reference comparison.
void ExpectOpaqueSortGivesTheReferenceOrder(ForwardRenderLoop& forward)
{
    // The copy is taken before either sort runs. Both must start from the same arrangement, since
    // an unstable sort places tied entries according to where they stood at the start.
    std::vector<ForwardDrawEntry> expected(forward.entries.begin(), forward.entries.end());
    RenderLoopIntroSort(expected.data(), expected.data() + expected.size(), int(expected.size()),
        [&forward](const ForwardDrawEntry& a, const ForwardDrawEntry& b) { return CompareForwardOpaque(forward, a, b); });
    SortForwardOpaqueEntries(forward, forward.entries.data(), forward.entries.data() + forward.entries.size());
    ASSERT_EQ(expected.size(), forward.entries.size());
    // Object and key together identify an entry, so equal pairs at each place mean equal order. A
    // fatal assertion leaves only this helper, not the test calling it, which is why callers check
    // HasFatalFailure afterwards.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ(expected[i].objectIndex, forward.entries[i].objectIndex) << i;
        ASSERT_EQ(expected[i].key, forward.entries[i].key) << i;
    }
}
}

// The draw jobs' sort compares gathered records; it must give the reference order exactly, ties
// (statically batched twins, equal keys) included, since the sort is not stable.
TEST_F(ForwardRenderLoopTest, OpaqueSortOfGatheredRecordsGivesTheReferenceOrder)
{
    constexpr int kNodes = 400;
    for (int i = 0; i < kNodes; ++i)
        AddNode(MakeLoggedNode(Vector3f(0, 0, float(i))));
    // The null stands for an object without a shader. The sort has to place such objects like the
    // reference comparison does, without reading through the pointer.
    Shader* others[] = {shader, MakeLitShader(shaders, "Test/LitB"), nullptr};
    struct Case
    {
        const char* name;
        int spread;
        uint8_t coarse;
        bool notANumber;
    };
    // A small spread makes most fields tie so that later keys decide; a large one the reverse.
    // Distances of both zero signs must tie; one that is not a number must not upset the order.
    const Case cases[] = {{"ties", 2, 1, false}, {"ties, fine distance", 2, 0, false}, {"spread", 50, 1, false},
        {"spread, fine distance", 50, 0, false}, {"not a number", 2, 0, true}};
    SortTestNumbers next{12345u};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderNodeQueue& queue = *cull.sharedSceneData->queue;
        for (int i = 0; i < kNodes; ++i)
        {
            // These fields live in the node, not in the render object, so they are changed in the
            // queue before the build. The reference comparison and the gathered records can then
            // both see the same values.
            RenderNode& node = queue.GetNode(uint32_t(i));
            // About a third of the nodes become statically batched. Mixing both kinds in one list
            // exercises the comparison of a batched entry with an unbatched one, besides the order
            // inside each kind.
            node.subMeshCount = uint16_t(next(3) == 0 ? 2 : 0);
            // With a spread of 2, about half the nodes get no lightmap (0xFFFF) and the rest index
            // 0 or 1, so many nodes agree. With 50, nearly all get an index and few agree.
            node.lightmapIndex = uint16_t(next(c.spread) == 0 ? 0xFFFF : next(c.spread));
            node.lightmapIndexDynamic = uint16_t(next(c.spread));
            node.firstSubMesh = uint16_t(next(c.spread));
            node.canvasWord = uint16_t(next(c.spread));
        }
        ForwardRenderLoop* forward = Build();
        forward->coarseDistance = c.coarse;
        // The sort keys of the built objects are overwritten with random ones. The build only
        // supplies a consistent set of objects and entries; values such as a null shader could not
        // be reached by building alone.
        for (RenderObjectData& object : forward->objects)
        {
            object.sortingWord = next(c.spread) == 0 ? -1 : next(2);
            // The queue varies around 2000 to both sides. With a spread of 50 it runs from 1975 to
            // 2024, with a spread of 2 it is 1999 or 2000.
            object.renderQueue = int16_t(next(2) == 0 ? 2000 : 2000 + next(c.spread) - c.spread / 2);
            object.shader = others[next(3)];
            object.materialSortWord = uint32_t(next(c.spread)) << 20;
            object.subMeshAndLightmap = uint32_t(next(c.spread));
            // Negating a drawn 0 gives -0.0f, so both signs of zero occur among the distances.
            // They compare equal as floats but differ in their bits, which matters to a sort that
            // works on the bits.
            object.sortDistance = next(4) == 0 ? -float(next(c.spread)) : float(next(c.spread)) * 1000.0f;
        }
        // Each comparison with such a value is false, so a plain less-than on distances would call
        // it equal to all others and no longer order the list consistently. One object in the
        // middle is enough to expose that.
        if (c.notANumber)
            forward->objects[forward->objects.size() / 2].sortDistance = std::nanf("");
        // The keys keep only the first-pass bit and a small pass index. An object's two entries
        // may draw the same key here, which makes them tie on everything the comparison looks at.
        for (ForwardDrawEntry& entry : forward->entries)
            entry.key = (next(2) == 0 ? uint32_t(kForwardKeyFirstPass) : 0u) | uint32_t(next(c.spread) % 4);
        ExpectOpaqueSortGivesTheReferenceOrder(*forward);
        // The loop is released before the failure check, so leaving the test early does not leak
        // it.
        ReleaseGraphicsJobData(forward);
        if (HasFatalFailure())
            return;
    }
}

// Without statically batched objects the sort compares keys cut down to the bits that differ
// between them; it must still give the reference order, whether the differing bits fit (few or
// many fields in play) or not (the full keys decide then), and when two entries tie on every field.
TEST_F(ForwardRenderLoopTest, OpaqueSortOfPackedKeysGivesTheReferenceOrder)
{
    // Two entries each: lists this long take the packed keys.
    constexpr int kNodes = 4400;
    for (int i = 0; i < kNodes; ++i)
        AddNode(MakeLoggedNode(Vector3f(0, 0, float(i))));
    Shader* others[] = {shader, MakeLitShader(shaders, "Test/LitPackedB"), nullptr};
    struct Case
    {
        const char* name;
        // Values drawn below the spread; wide fields take all 32 bits instead.
        int spread;
        bool wide;
        // Entries that repeat another's object and pass.
        bool twins;
    };
    // A spread of 1 turns each number drawn below it into 0, leaving mainly the shader, the pass
    // bits and the object to differ. A spread of 100 lets many fields differ in several bits at
    // once, and the wide case fills whole 32-bit words.
    const Case cases[] = {{"one field", 1, false, false}, {"some fields", 4, false, false}, {"more bits than fit", 100, false, false},
        {"full words", 5000, true, false}, {"equal keys", 3, false, true}};
    SortTestNumbers next{777u};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderNodeQueue& queue = *cull.sharedSceneData->queue;
        for (int i = 0; i < kNodes; ++i)
        {
            RenderNode& node = queue.GetNode(uint32_t(i));
            // A single statically batched node would take the list off the path under test, so all
            // nodes are made unbatched.
            node.subMeshCount = 0;
            node.lightmapIndex = uint16_t(next(c.spread));
            node.lightmapIndexDynamic = uint16_t(next(c.spread));
            node.canvasWord = uint16_t(next(c.spread));
        }
        ForwardRenderLoop* forward = Build();
        for (RenderObjectData& object : forward->objects)
        {
            // A wide word uses all 32 bits and becomes negative in about half the objects, so the
            // signed order of this field has to survive being turned into key bits.
            object.sortingWord = c.wide ? int32_t(next.Word()) : next(c.spread);
            object.renderQueue = int16_t(2000 + next(c.spread) % 400);
            object.shader = others[next(3)];
            // The shift moves the values off the lowest bits. With a spread of 4 the words are 0,
            // 128, 256 and 384, so just bits 7 and 8 differ and those below are the same in all of
            // them.
            object.materialSortWord = c.wide ? next.Word() : uint32_t(next(c.spread)) << 7;
            object.subMeshAndLightmap = c.wide ? next.Word() : uint32_t(next(c.spread));
            object.sortDistance = next(4) == 0 ? -float(next(c.spread)) : float(next(c.spread)) * 0.25f;
        }
        for (size_t e = 0; e < forward->entries.size(); ++e)
        {
            ForwardDrawEntry& entry = forward->entries[e];
            // An object's entries follow one another: each takes a pass index of its own.
            entry.key = (next(2) == 0 ? uint32_t(kForwardKeyFirstPass) : 0u) | uint32_t(e % 4);
            // Each seventh entry becomes a full copy of the one before it. Since the pass indices
            // otherwise keep an object's neighbouring entries apart, these copies are the
            // controlled source of complete ties.
            if (c.twins && e % 7 == 6)
                entry = forward->entries[e - 1];
        }
        ExpectOpaqueSortGivesTheReferenceOrder(*forward);
        ReleaseGraphicsJobData(forward);
        if (HasFatalFailure())
            return;
    }
}

// Lists whose queues, materials and passes repeat sort by each key's tuple rank and distance:
// the order must be the reference order when distances tie inside a tuple (the object index
// decides), when they spread over every bit, when the tuples outnumber what the ranks take, and
// when two entries tie on everything.
TEST_F(ForwardRenderLoopTest, OpaqueSortOfRankedTuplesGivesTheReferenceOrder)
{
    constexpr int kNodes = 1500;
    for (int i = 0; i < kNodes; ++i)
        AddNode(MakeLoggedNode(Vector3f(0, 0, float(i))));
    Shader* others[] = {shader, MakeLitShader(shaders, "Test/LitRankedB"), nullptr};
    struct Case
    {
        const char* name;
        // Distinct values of the leading fields; distances drawn below the spread (0: any bits).
        int groups;
        int distanceSpread;
        bool canvas;
        bool twins;
        // Each tuple's distances lie in a range of their own, so that their high bits differ only between tuples.
        bool apartByTuple = false;
    };
    // The rows vary how many entries share a tuple and how close their distances are. One tuple
    // with distances below 3 leaves nearly everything to the object index, while 3000 possible
    // tuples for 1500 objects make most tuples rare.
    const Case cases[] = {{"one tuple, tied distances", 1, 3, false, false}, {"few tuples, spread distances", 6, 100000, false, false},
        {"few tuples, every distance bit", 5, 0, true, false}, {"tuples beyond the ranks", 3000, 50, false, false},
        {"canvas words decide", 4, 2, true, false}, {"equal keys", 4, 3, false, true},
        {"distances apart by tuple", 7, 200, false, false, true}, {"distances apart by tuple, equal keys", 5, 3, true, true, true}};
    SortTestNumbers next{4242u};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderNodeQueue& queue = *cull.sharedSceneData->queue;
        for (int i = 0; i < kNodes; ++i)
        {
            RenderNode& node = queue.GetNode(uint32_t(i));
            node.subMeshCount = 0;
            node.lightmapIndex = 0xFFFF;
            node.lightmapIndexDynamic = 0xFFFF;
            node.canvasWord = uint16_t(c.canvas ? next(1 << 16) : 0);
        }
        ForwardRenderLoop* forward = Build();
        // Guards the premise of the test. Two passes for each of the 1500 nodes give 3000 entries;
        // if pass filtering ever left fewer than 2048, the list would be too short and the cases
        // would pass without testing what they name.
        ASSERT_GE(forward->entries.size(), size_t(2048));
        for (RenderObjectData& object : forward->objects)
        {
            // One number picks queue, shader and material together, so objects of one group agree
            // in all leading fields. Group 7, for example, gets queue 2000 + 7 % 3 = 2001 and
            // shader slot (7 / 3) % 3 = 2, the null one.
            const int group = next(c.groups);
            object.sortingWord = 0;
            object.renderQueue = int16_t(2000 + group % 3);
            object.shader = others[(group / 3) % 3];
            // Multiplying by an odd constant is reversible modulo 2^32, so two groups never share
            // a material word. The products also scatter over the high bits, unlike the small
            // group numbers themselves.
            object.materialSortWord = uint32_t(group) * 0x9E3779B1u;
            object.subMeshAndLightmap = 0;
            // Distances come in three kinds: arbitrary bit patterns, a separate range per group,
            // or small steps of either sign. In the second kind, with a spread of 200, group 0
            // covers 65536 to 65735 and group 1 starts at 131072, so ranges of different groups do
            // not overlap.
            if (c.distanceSpread == 0)
            {
                float value;
                // The mask clears the lowest exponent bit. An exponent of all ones is then
                // impossible, so no infinity and no value that is not a number appears:
                // 0x7FC00000, for example, becomes the finite 0x7F400000. The sign and all other
                // bits stay random.
                const uint32_t bits = next.Word() & 0xFF7FFFFFu;
                std::memcpy(&value, &bits, sizeof(value));
                object.sortDistance = value;
            }
            else if (c.apartByTuple)
                object.sortDistance = float(group + 1) * 65536.0f + float(next(c.distanceSpread));
            else
                object.sortDistance = next(4) == 0 ? -float(next(c.distanceSpread)) : float(next(c.distanceSpread)) * 0.5f;
        }
        for (size_t e = 0; e < forward->entries.size(); ++e)
        {
            ForwardDrawEntry& entry = forward->entries[e];
            // Neighbouring entries get pass indices 0 and 1, so the two entries of one object
            // differ unless the twin step below copies one over the other.
            entry.key = (next(2) == 0 ? uint32_t(kForwardKeyFirstPass) : 0u) | uint32_t(e % 2);
            if (c.twins && e % 9 == 8)
                entry = forward->entries[e - 1];
        }
        ExpectOpaqueSortGivesTheReferenceOrder(*forward);
        ReleaseGraphicsJobData(forward);
        if (HasFatalFailure())
            return;
    }
}

// Runtime materials have negative ids, so their material words have the top bit set: statically
// batched nodes of such materials must still sort as batched, before the others and in the
// reference order among themselves.
TEST_F(ForwardRenderLoopTest, OpaqueSortOrdersStaticallyBatchedNodesOfRuntimeMaterials)
{
    constexpr int kNodes = 400;
    for (int i = 0; i < kNodes; ++i)
        AddNode(MakeLoggedNode(Vector3f(0, 0, float(i))));
    // Two negative and two positive ids, so material words with the top bit set and without it
    // meet in one list, among the batched nodes as well as the others.
    const int32_t materialIDs[] = {-2, -40, 6, 0x7FF};
    SortTestNumbers next{31337u};
    RenderNodeQueue& queue = *cull.sharedSceneData->queue;
    for (int i = 0; i < kNodes; ++i)
    {
        RenderNode& node = queue.GetNode(uint32_t(i));
        // About half the nodes are batched. Three lightmap values and three first sub-meshes over
        // 400 nodes make many of the batched ones agree in these fields, so later fields decide.
        node.subMeshCount = uint16_t(next(2) == 0 ? 2 : 0);
        node.lightmapIndex = uint16_t(next(3));
        node.firstSubMesh = uint16_t(next(3));
    }
    ForwardRenderLoop* forward = Build();
    for (RenderObjectData& object : forward->objects)
    {
        // The word is rebuilt from the chosen id with the same helper the render code has for it,
        // rather than by setting the top bit by hand, so the test follows the helper's real
        // layout.
        object.materialSortWord = MakeMaterialSortWord(materialIDs[next(4)], uint32_t(next(2)), false);
        object.sortDistance = float(next(50));
    }
    ExpectOpaqueSortGivesTheReferenceOrder(*forward);
    ReleaseGraphicsJobData(forward);
}

// A camera's opaque sort starts from the order it gave the frame before and keeps it only while
// every entry in it still sorts strictly before the next. Over frames whose keys change at random
// (or not at all), whose lists shrink and grow and whose entries trade places, each frame's order
// must be the reference order, whichever sort the list's shape takes, ties between statically
// batched twins included; and unchanged frames must take the kept order unless entries tie.
TEST_F(ForwardRenderLoopTest, OpaqueSortKeepsThePreviousOrderOnlyWhileItStillSortsTheKeys)
{
    constexpr int kNodes = 1500;
    for (int i = 0; i < kNodes; ++i)
        AddNode(MakeLoggedNode(Vector3f(0, 0, float(i))));
    Shader* others[] = {shader, MakeLitShader(shaders, "Test/LitKeptOrderB")};
    struct Case
    {
        const char* name;
        // Entries sorted (0: all), tuples of the leading fields, one statically batched node in so many (0: none).
        size_t entries;
        int groups;
        int batchedEvery;
    };
    const Case cases[] = {{"short list", 300, 20, 0}, {"ranked tuples", 0, 6, 0}, {"tuples beyond the ranks", 0, 1500, 0},
        {"statically batched twins", 0, 6, 3}};
    // What changes between two frames. Each kind strikes one input of the sort: nothing,
    // distances, leading fields, list length or the places of the entries. The last name is only
    // the number of kinds, 6, used as the range of the draw.
    enum Change
    {
        kKeepKeys,
        kCopyDistance,
        kRedrawDistances,
        kMoveToTuple,
        kResizeList,
        kSwapEntries,
        kChangeKinds
    };
    SortTestNumbers next{9001u};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderNodeQueue& queue = *cull.sharedSceneData->queue;
        for (int i = 0; i < kNodes; ++i)
        {
            RenderNode& node = queue.GetNode(uint32_t(i));
            // With batchedEvery at 3, nodes 0, 3, 6 and so on are batched. They have few
            // distinguishing fields, so some of their entries tie, and a list with a tie must not
            // keep its order.
            node.subMeshCount = uint16_t(c.batchedEvery != 0 && i % c.batchedEvery == 0 ? 2 : 0);
            node.lightmapIndex = 0xFFFF;
            node.lightmapIndexDynamic = 0xFFFF;
            node.firstSubMesh = uint16_t(next(2));
            node.canvasWord = 0;
        }
        ForwardRenderLoop* forward = Build();
        // Sets all leading fields of an object from one group number, as in the ranked test but
        // with two shaders. Later frames call it again to move a single object into another tuple,
        // which typically changes its place by far.
        auto setTuple = [&](RenderObjectData& object, int group) {
            object.sortingWord = 0;
            object.renderQueue = int16_t(2000 + group % 3);
            object.shader = others[(group / 3) % 2];
            object.materialSortWord = uint32_t(group) * 0x9E3779B1u;
            object.subMeshAndLightmap = 0;
        };
        for (RenderObjectData& object : forward->objects)
        {
            setTuple(object, next(c.groups));
            object.sortDistance = float(next(100000)) * 0.5f;
        }
        const size_t full = c.entries != 0 ? std::min(c.entries, forward->entries.size()) : forward->entries.size();
        // The unsorted entries are kept here and each frame sorts a copy. The order handed from
        // frame to frame refers to places in this input, so sorting it in place would give those
        // places a new meaning.
        std::vector<ForwardDrawEntry> input(forward->entries.begin(), forward->entries.begin() + ptrdiff_t(full));
        size_t count = full;
        // One order serves all frames of a case and starts empty for the next one. The first frame
        // therefore has nothing to keep and must sort afresh.
        dynamic_array<uint32_t> order(kMemTempAlloc);
        bool keptSeen = false, freshSeen = false;
        for (int frame = 0; frame < 60; ++frame)
        {
            SCOPED_TRACE(frame);
            // Frame 0 changes nothing, as there is no earlier frame to differ from. Later frames
            // draw one of the six kinds, so runs of unchanged frames also occur between the
            // changes.
            const int change = frame == 0 ? int(kKeepKeys) : next(int(kChangeKinds));
            dynamic_array<RenderObjectData>& objects = forward->objects;
            // Copying one object's distance to another can create two entries that are equal up to
            // the object index, which a comparison of distances alone would take for a tie.
            if (change == kCopyDistance)
                objects[size_t(next(int(objects.size())))].sortDistance = objects[size_t(next(int(objects.size())))].sortDistance;
            else if (change == kRedrawDistances)
                for (int k = 1 + next(8); k > 0; --k)
                    objects[size_t(next(int(objects.size())))].sortDistance = float(next(100000)) * 0.5f;
            else if (change == kMoveToTuple)
                setTuple(objects[size_t(next(int(objects.size())))], next(c.groups));
            else if (change == kResizeList)
                count = count == full ? full - 1 - size_t(next(5)) : full;
            else if (change == kSwapEntries)
                std::swap(input[size_t(next(int(full)))], input[size_t(next(int(full)))]);
            // The expected order is worked out anew in each frame from the current input, so an
            // error cannot carry over from one frame's expectation to the next.
            std::vector<ForwardDrawEntry> expected(input.begin(), input.begin() + ptrdiff_t(count));
            RenderLoopIntroSort(expected.data(), expected.data() + count, int(count),
                [forward](const ForwardDrawEntry& a, const ForwardDrawEntry& b) { return CompareForwardOpaque(*forward, a, b); });
            std::vector<ForwardDrawEntry> sorted(input.begin(), input.begin() + ptrdiff_t(count));
            // The result tells which way the sort went: true when the previous order was taken as
            // it stands, false when a new one was made. In both cases sorted holds this frame's
            // order, and the call leaves in order what the next frame starts from.
            const bool kept = SortForwardOpaqueEntries(*forward, sorted.data(), sorted.data() + count, &order);
            // Twins tie, and only the full sort may order a tie.
            if (c.batchedEvery != 0)
                EXPECT_FALSE(kept) << "twins tie";
            else if (change == kKeepKeys && frame != 0)
                EXPECT_TRUE(kept) << "the keys did not change";
            (kept ? keptSeen : freshSeen) = true;
            // The order is checked in kept and in fresh frames alike. A kept order that was
            // wrongly taken as still valid shows up here, and the message says which of the two
            // ways produced it.
            for (size_t i = 0; i < count; ++i)
            {
                ASSERT_EQ(expected[i].objectIndex, sorted[i].objectIndex) << i << (kept ? " (kept order)" : " (fresh sort)");
                ASSERT_EQ(expected[i].key, sorted[i].key) << i;
            }
        }
        // Makes sure the frames really covered both ways: lists without batched twins must have
        // kept their order at least once, lists with them not a single time, and each case must
        // have sorted afresh at least once.
        EXPECT_EQ(c.batchedEvery == 0, keptSeen);
        EXPECT_TRUE(freshSeen);
        ReleaseGraphicsJobData(forward);
        if (HasFatalFailure())
            return;
    }
}

namespace
{
void SelectLightsByDepth(const ForwardRenderLoop& loop, const RenderNode& node, uint8_t flags, int32_t limit, ForwardLightsBuffer& lightData)
{
    // The centre's depth picks the count: nodes at z = 0, 1 and 2 get 0, 1 and 2 pixel lights, the
    // node at z = 3 gets 0 again. Neighbours that share a material thus differ in whether their
    // additive pass survives.
    s_PixelLights = int32_t(node.worldAABB.GetCenter().z) % 3;
    SelectTestLights(loop, node, flags, limit, lightData);
}
}

// Objects of one material share the answers of its passes; each object must still get exactly
// the entries it gets when it is the only object of the loop, whatever materials, pass switches,
// lightmaps and pixel light counts surround it.
TEST_F(ForwardRenderLoopTest, ObjectsSharingMaterialsGetTheEntriesEachGetsAlone)
{
    Shader* other = MakeLitShader(shaders, "Test/LitPassesB");
    struct MaterialCase
    {
        Shader* shader;
        const char* disabledPass;
    };
    // Three materials share a shader and differ only in a switched-off pass. An answer remembered
    // per shader instead of per material would give one of them another's passes.
    const MaterialCase materialCases[] = {{shader, nullptr}, {shader, "ALWAYS"}, {shader, "FORWARDADD"}, {other, nullptr}, {other, "VERTEXLM"}};
    std::vector<RenderNodeMaterial> materials;
    for (const MaterialCase& m : materialCases)
    {
        Material* made = shaders.MakeMaterial(m.shader);
        if (m.disabledPass != nullptr)
            made->SetShaderPassEnabled(m.disabledPass, false);
        // The acquired block is a reference of the test's own. The loop at the end releases one
        // per material, after the context and the queue have let go of the nodes.
        materials.push_back({made->AcquireStateBlock(), made->GetInstanceID()});
    }
    constexpr int kNodes = 60;
    SortTestNumbers next{9001u};
    std::vector<std::unique_ptr<TemplateNodeProvider>> nodes;
    for (int i = 0; i < kNodes; ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(0, 0, float(i)));
        node.lightmapIndex = uint16_t(next(3) == 0 ? 0 : 0xFFFF);
        nodes.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{materials[size_t(next(int(materials.size())))]}));
    }
    struct Case
    {
        const char* name;
        int32_t visibleLights;
        // -1: 0, 1 or 2 by the node's depth.
        int32_t pixelLights;
    };
    const Case cases[] = {{"no lights", 0, 0}, {"lights, none per pixel", 1, 0}, {"two pixel lights", 1, 2}, {"pixel lights per node", 1, -1}};
    RenderNodeQueue& queue = *cull.sharedSceneData->queue;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        cull.visibleLightCount = c.visibleLights;
        // The -1 of the last case does not reach a block: SelectLightsByDepth overwrites the count
        // for each node before SelectTestLights uses it to size one.
        s_PixelLights = c.pixelLights;
        ForwardLightingFunctions lighting = {};
        lighting.selectLights = c.pixelLights >= 0 ? SelectTestLights : SelectLightsByDepth;
        // Null restores the default selection in the case without lights, so callbacks set for
        // another case do not stay behind.
        SetForwardLightingFunctions(c.visibleLights != 0 ? &lighting : nullptr);
        queue.Clear();
        for (const std::unique_ptr<TemplateNodeProvider>& node : nodes)
            AddRenderNodeImmediate(node.get(), queue);
        ForwardRenderLoop* together = Build();
        ASSERT_EQ(size_t(kNodes), together->objects.size());
        std::vector<std::vector<uint32_t>> keys(static_cast<size_t>(kNodes));
        // Entries are grouped by node, not by object index, because the object list need not be in
        // node order. Within a group they keep the order of the loop, so the lists can be compared
        // directly with a single object's.
        for (const ForwardDrawEntry& entry : together->entries)
            keys[size_t(together->objects[size_t(entry.objectIndex)].nodeIndex)].push_back(entry.key);
        ReleaseGraphicsJobData(together);
        for (int i = 0; i < kNodes; ++i)
        {
            // The queue is refilled with just this node, so nothing another object left behind can
            // help or disturb its build. The keys hold no object index, which is why they match
            // although the node is now the first of its queue.
            queue.Clear();
            AddRenderNodeImmediate(nodes[size_t(i)].get(), queue);
            ForwardRenderLoop* alone = Build();
            EXPECT_EQ(Keys(*alone), keys[size_t(i)]) << "node " << i;
            ReleaseGraphicsJobData(alone);
        }
    }
    // The context and the queue still refer to the nodes' materials, so both are emptied before
    // the references to the state blocks are given back.
    loop->ReleaseContext();
    queue.Clear();
    for (RenderNodeMaterial& material : materials)
        material.state->Release();
}

// Without lights a build copies what an object's shader, given sub-shader, material and state
// flags gave an object before; every object must still get the sub-shader, light block, passes
// and keys it gets as the only object of a build, whatever objects of other combinations
// (shaders, given sub-shaders in range or not, disabled passes, lightmaps) lie between.
TEST_F(ForwardRenderLoopTest, UnlitObjectsGetWhatEachGetsAloneWhateverCameBefore)
{
    Shader* shaderList[] = {shader, MakeLitShader(shaders, "Test/LitOutcomeB")};
    const char* disabledPasses[] = {nullptr, "ALWAYS", "VERTEXLM", "VERTEX"};
    // More materials than the build keeps outcomes for: materials of one shader but other
    // disabled passes meet where the build looks an outcome up.
    std::vector<RenderNodeMaterial> materials;
    // Six copies of two shaders with four pass settings make 48 materials. Materials that agree in
    // shader and switch have equal outcomes but different identities.
    for (int copy = 0; copy < 6; ++copy)
        for (Shader* s : shaderList)
            for (const char* disabled : disabledPasses)
            {
                Material* made = shaders.MakeMaterial(s);
                if (disabled != nullptr)
                    made->SetShaderPassEnabled(disabled, false);
                materials.push_back({made->AcquireStateBlock(), made->GetInstanceID()});
            }
    constexpr int kNodes = 600;
    SortTestNumbers next{4242u};
    RenderNodeQueue& queue = *cull.sharedSceneData->queue;
    queue.Clear();
    std::vector<std::unique_ptr<TemplateNodeProvider>> nodes;
    for (int i = 0; i < kNodes; ++i)
    {
        // About a third of the nodes get baked lightmap 0 or 1 and, drawn separately, about a
        // quarter a realtime one, so all four combinations occur among the nodes.
        RenderNode node = MakeLoggedNode(Vector3f(0, 0, float(i)));
        // Baked and realtime lightmaps, or none: the state flags and probe modes that follow.
        node.lightmapIndex = uint16_t(next(3) == 0 ? next(2) : 0xFFFF);
        node.lightmapIndexDynamic = uint16_t(next(4) == 0 ? 1 : 0xFFFE);
        // Runs of one material as well as interleaved ones.
        const size_t m = size_t(i % 10 < 4 ? 0 : next(int(materials.size())));
        nodes.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{materials[m]}));
        AddRenderNodeImmediate(nodes.back().get(), queue);
    }
    RenderLoopContext& context = MakeContext();
    ASSERT_EQ(size_t(kNodes), context.opaqueObjects.size());
    // Objects a replacement gave a sub-shader keep it (one out of range gets none), and draw with
    // the replacement's passes over their own material.
    const int16_t givenSubShaders[] = {-1, -1, 0, 1, 7};
    for (RenderObjectData& object : context.opaqueObjects)
    {
        object.subShaderIndex = givenSubShaders[next(int(std::size(givenSubShaders)))];
        if (next(4) == 0)
            object.shader = shaderList[next(int(std::size(shaderList)))];
    }
    // The list is passed in directly instead of through Build, which would make the objects anew
    // and lose the sub-shaders and shaders set above.
    ForwardRenderLoop* together = BuildForwardRenderLoop(context, context.opaqueObjects, cull, true);
    for (size_t i = 0; i < context.opaqueObjects.size(); ++i)
    {
        SCOPED_TRACE(i);
        dynamic_array<RenderObjectData> single(kMemTempAlloc);
        // The object is copied with its changes into a list of its own and built in the same
        // context. It keeps its node index, so the lone build reads the same node as the common
        // one.
        single.push_back(context.opaqueObjects[i]);
        ForwardRenderLoop* alone = BuildForwardRenderLoop(context, single, cull, true);
        EXPECT_EQ(alone->objects[0].subShaderIndex, together->objects[i].subShaderIndex);
        std::vector<std::pair<const ShaderPass*, uint32_t>> expected, got;
        for (const ForwardDrawEntry& entry : alone->entries)
            expected.emplace_back(entry.pass, entry.key);
        // An entry's object index is its place in the list the loop was built from, so it can be
        // compared with i directly. In the lone build the same object has index 0.
        for (const ForwardDrawEntry& entry : together->entries)
            if (size_t(entry.objectIndex) == i)
                got.emplace_back(entry.pass, entry.key);
        EXPECT_EQ(expected, got);
        const ForwardLightsBlock& a = alone->GetObjectLights(0);
        const ForwardLightsBlock& b = together->GetObjectLights(int32_t(i));
        // GetObjectLights casts the bytes at this offset to a block, so the offset has to be a
        // multiple of the block's alignment. A copied block must respect this as much as one built
        // in place.
        EXPECT_EQ(0u, uint32_t(together->lightOffsets[i]) % alignof(ForwardLightsBlock));
        EXPECT_EQ(a.probeMode, b.probeMode);
        EXPECT_EQ(a.mainLight, b.mainLight);
        EXPECT_EQ(a.addLightCount, b.addLightCount);
        EXPECT_EQ(a.vertexLightCount, b.vertexLightCount);
        // The coefficients are compared byte by byte, not within a tolerance: a reused result has
        // to be the very same numbers. Both blocks lie inside their loops, so the lone loop is
        // released only after this.
        EXPECT_EQ(0, std::memcmp(a.sh.sh, b.sh.sh, sizeof(a.sh.sh)));
        ReleaseGraphicsJobData(alone);
        if (HasFailure())
            break;
    }
    ReleaseGraphicsJobData(together);
    loop->ReleaseContext();
    queue.Clear();
    for (RenderNodeMaterial& material : materials)
        material.state->Release();
}

// The run without workers sets the reference log and the run with seven must repeat it line by
// line. That covers which objects are drawn, their order across job borders and where the camera
// events fall between them.
TEST_F(ForwardRenderLoopTest, ForwardCameraDrawsTheSameOnEveryWorkerCount)
{
    RenderEventCommandBuffers buffers(kMemTempAlloc);
    // A null buffer is registered for each camera event, so whichever events the loop raises show
    // up in the log through RecordEvent, and the list below also proves that no others were
    // raised.
    for (int32_t event = 0; event < kCameraEventCount; ++event)
        buffers.AddCommandBuffer(event, nullptr, ~0u);
    SetCommandBufferExecuteProvider(RecordEvent);
    loop->SetCommandBuffers(&buffers);
    for (int i = 0; i < 600; ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(float(i % 7), 0, float(i)));
        // Without the batchable flag each draw stays a log line of its own. The 600 objects with
        // two passes can then be counted as 1200 lines, plus six events.
        node.flags = 0;
        AddNode(node);
    }
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    std::vector<std::string> first;
    for (int workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        DestroyJobQueue();
        CreateJobQueue("Forward", "Forward Worker", workers);
        // A loop built only to ask how its 1200 entries would be split. Without this check the
        // comparison of the two logs could pass trivially, because both runs might use one job.
        ForwardRenderLoop* probe = Build();
        int32_t jobs = 0, perJob = 0;
        GetForwardJobSplit(*GetGfxDevice(), *probe, jobs, perJob);
        EXPECT_EQ(workers == 0 ? 1 : 7, jobs) << "a request for no workers settles at one";
        ReleaseGraphicsJobData(probe);
        loop->ReleaseContext();
        CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
        DoRenderLoop(*loop, 1, cull, nullptr, 0);
        std::vector<std::string> log = DrawLog::Get().Take();
        std::vector<std::string> events;
        for (const std::string& line : log)
            if (line.rfind("event", 0) == 0)
                events.push_back(line);
        // No skybox, so no skybox events.
        EXPECT_EQ((std::vector<std::string>{"event 10", "event 11", "event 12", "event 13", "event 16", "event 17"}), events);
        ASSERT_EQ(size_t(1200 + 6), log.size()) << "two vertex-lit passes per object";
        EXPECT_EQ("event 10", log.front());
        if (first.empty())
            first = log;
        else
            EXPECT_EQ(first, log);
    }
    // The buffers are local to the test while the loop lives until TearDown, so the loop must stop
    // pointing to them here.
    loop->SetCommandBuffers(nullptr);
}

// The camera keeps its opaque order from one frame to the next: frames after objects moved and
// frames where nothing did must draw just what a camera loop without a kept order draws.
TEST_F(ForwardRenderLoopTest, CameraFramesDrawAsAFreshLoopWhetherObjectsMovedOrNot)
{
    // Depths repeat after 50 nodes, so 12 nodes share each of them. Many entries therefore differ
    // only in later fields, where a kept order that is slightly stale would be easiest to miss.
    constexpr int kNodes = 600;
    for (int i = 0; i < kNodes; ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(float(i % 7), 0, float(i % 50) + 1.0f));
        node.flags = 0;
        AddNode(node);
    }
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    // Renders one frame with whichever loop is passed. The context is made anew each time, so the
    // loop itself is the only thing that carries state from frame to frame.
    auto render = [this](RenderLoop& renderLoop) {
        renderLoop.ReleaseContext();
        CreateRenderLoopContext(*camera, cull.sharedSceneData, renderLoop);
        DoRenderLoop(renderLoop, 1, cull, nullptr, 0);
        return DrawLog::Get().Take();
    };
    RenderNodeQueue& queue = *cull.sharedSceneData->queue;
    SortTestNumbers next{2024u};
    for (int frame = 0; frame < 8; ++frame)
    {
        SCOPED_TRACE(frame);
        // Odd frames move up to 40 nodes, since a node can be picked twice. Even frames change
        // nothing, so both a broken and a still valid kept order are met in turn.
        if (frame % 2 == 1)
            for (int k = 0; k < 40; ++k)
            {
                RenderNode& node = queue.GetNode(uint32_t(next(kNodes)));
                // The bounds are changed straight in the shared queue, where the next context
                // reads them. Only the centre moves; the extent is taken from the old bounds.
                node.worldAABB = AABB(Vector3f(float(next(7)), 0, float(next(50)) + 1.0f), node.worldAABB.GetExtent());
            }
        const std::vector<std::string> drawn = render(*loop);
        ASSERT_EQ(size_t(2 * kNodes), drawn.size());
        // A loop created for this frame alone has no earlier order, so it always sorts from
        // scratch. It renders the same camera and nodes, which makes its log the expected one.
        RenderLoop* fresh = RenderLoop::Create(*camera);
        const std::vector<std::string> expected = render(*fresh);
        RenderLoop::Destroy(fresh);
        ASSERT_EQ(expected, drawn);
    }
}

namespace
{
// Three hundred nodes of a material whose shader draws a vertex-lit pass, grabs the screen, then
// draws an always pass; the caller releases the material's block.
MaterialStateBlock* AddGrabNodes(TestShaders& shaders, std::vector<std::unique_ptr<TemplateNodeProvider>>& providers, RenderNodeQueue& queue)
{
    // The vertex-lit pass comes before the grab and the always pass after it, so a grab that ran
    // too early or too late would copy the wrong picture.
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {{"VERTEX", "GRAB", "ALWAYS"}};
    recipe.subShaderTags = {{}};
    SerializedShader parsed = ParsedFormOf("Test/Grab", recipe);
    SetTestTag(parsed.m_SubShaders[0].m_Passes[0].m_State.m_Tags, "LIGHTMODE", "VERTEX");
    SetTestTag(parsed.m_SubShaders[0].m_Passes[0].m_Tags, "LIGHTMODE", "VERTEX");
    // The type makes this a grab pass; the name given in the recipe does not. Only the first pass
    // gets a light mode tag, and the untagged third one is drawn as an always pass.
    parsed.m_SubShaders[0].m_Passes[1].m_Type = kSerializedPassGrab;
    Material* grabMaterial = shaders.MakeMaterial(shaders.MakeShaderFromParsedForm("Test/Grab", parsed));
    MaterialStateBlock* grabBlock = grabMaterial->AcquireStateBlock();
    for (int i = 0; i < 300; ++i)
    {
        providers.push_back(std::make_unique<TemplateNodeProvider>(MakeLoggedNode(Vector3f(0, 0, float(i))),
            std::vector<RenderNodeMaterial>{{grabBlock, grabMaterial->GetInstanceID()}}));
        AddRenderNodeImmediate(providers.back().get(), queue);
    }
    return grabBlock;
}
}

// First looks at the loop as built: which entries are grabs, how many jobs it gets and when the
// grab texture exists. Then the same nodes are drawn through the camera, where the grabs must add
// no draws of their own.
TEST_F(ForwardRenderLoopTest, GrabPassesAreMarkedDrawnByOneJobAndTheirTexturesReleasedWithTheContext)
{
    MaterialStateBlock* grabBlock = AddGrabNodes(shaders, providers, *cull.sharedSceneData->queue);
    DestroyJobQueue();
    // With seven workers a list of 900 ordinary entries could be split, so the single job found
    // below must come from the grab flag.
    CreateJobQueue("Forward", "Forward Worker", 7);
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    // A screen to grab from.
    SetCameraScreenSizeQuery([](int32_t* width, int32_t* height) {
        *width = 32;
        *height = 16;
    });
    ForwardRenderLoop* forward = Build();
    SetCameraScreenSizeQuery(nullptr);
    ASSERT_EQ(900u, forward->entries.size());
    EXPECT_NE(0, forward->flags & kForwardLoopGrabPass);
    // The entries are still in build order, so the first three belong to the first object:
    // vertex-lit, grab, always. Only the middle one may carry the grab bit, while the loop's flag
    // says that some entry does.
    EXPECT_EQ(0u, forward->entries[0].key & kForwardKeyGrabPass);
    EXPECT_NE(0u, forward->entries[1].key & kForwardKeyGrabPass);
    EXPECT_EQ(0u, forward->entries[2].key & kForwardKeyGrabPass);
    int32_t jobs = 0, perJob = 0;
    GetForwardJobSplit(*GetGfxDevice(), *forward, jobs, perJob);
    EXPECT_EQ(1, jobs) << "every grab must see the draws before it";
    EXPECT_NE(nullptr, GetDefaultGrabTexture());
    // Releasing the loop does not yet return the texture; that happens with the context, as the
    // check after the next line shows.
    ReleaseGraphicsJobData(forward);
    loop->ReleaseContext();
    EXPECT_EQ(nullptr, GetDefaultGrabTexture()) << "the camera's grab textures go back to the pool with its context";

    // Drawn through the camera's render: the grab passes draw nothing themselves.
    SetCameraScreenSizeQuery([](int32_t* width, int32_t* height) {
        *width = 32;
        *height = 16;
    });
    DrawLog::Get().Take();
    CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
    DoRenderLoop(*loop, 1, cull, nullptr, 0);
    SetCameraScreenSizeQuery(nullptr);
    size_t drawnNodes = 0;
    // Nodes that were batched share a log line, so lines cannot be counted. Each drawn node adds
    // one colon to its line, and two passes for each of 300 nodes make 600.
    for (const std::string& line : DrawLog::Get().Take())
        for (size_t at = line.find(':'); at != std::string::npos; at = line.find(':', at + 1))
            ++drawnNodes;
    EXPECT_EQ(600u, drawnNodes) << "the vertex-lit and the always pass of every object";
    loop->ReleaseContext();
    EXPECT_EQ(nullptr, GetDefaultGrabTexture());
    grabBlock->Release();
}

// The camera's render keeps a list with grab passes in one job however many workers there are:
// the device sees the same calls as with a single job.
TEST_F(ForwardRenderLoopTest, GrabPassesDrawInOneJobThroughTheCameraOnEveryWorkerCount)
{
    MaterialStateBlock* grabBlock = AddGrabNodes(shaders, providers, *cull.sharedSceneData->queue);
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    SetCameraScreenSizeQuery([](int32_t* width, int32_t* height) {
        *width = 32;
        *height = 16;
    });
    // The cast assumes that the tests run on the recording device. It gives access to the list of
    // calls, which shows grabs and state changes that the draw log leaves out.
    RecordingGfxDevice& device = *static_cast<RecordingGfxDevice*>(GetGfxDevice());
    std::vector<std::string> single;
    // The first render makes the grab texture the later ones take from the pool.
    for (int workers : {0, 0, 7})
    {
        // Both runs without workers store their calls, so the second replaces the first and
        // becomes the reference. It already takes its texture from the pool, as the run with seven
        // workers does, so the calls can match exactly.
        SCOPED_TRACE(workers);
        DestroyJobQueue();
        CreateJobQueue("Forward", "Forward Worker", workers);
        loop->ReleaseContext();
        CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
        // The log is cleared after the context was made, so only the calls of the render itself
        // are compared.
        device.ClearLog();
        DoRenderLoop(*loop, 1, cull, nullptr, 0);
        DrawLog::Get().Take();
        if (workers == 0)
            single = device.calls;
        else
            EXPECT_EQ(single, device.calls) << "the draws split over jobs";
    }
    SetCameraScreenSizeQuery(nullptr);
    loop->ReleaseContext();
    grabBlock->Release();
}

namespace
{
void LogCallbackNode(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassState&)
{
    // The layer is the queue these tests give a callback node, so the log line names the queue at
    // which the node ran.
    DrawLog::Get().Add("callback " + std::to_string(queue.GetNode(nodeIndex).layer));
}
}

// An entry that repeats the last drawn entry's state goes straight to the batch: with that off,
// every entry takes the full per-entry steps, and the device and the draws must see the same calls.
TEST_F(ForwardRenderLoopTest, DrawRunsGiveTheDeviceTheCallsOfTheFullPerEntrySteps)
{
    Material* later = shaders.MakeMaterial(shader, "Later");
    later->SetCustomRenderQueue(2450);
    Material* other = shaders.MakeMaterial(shader, "Other");
    // The first block belongs to the fixture, which releases it in TearDown. The two others are
    // acquired here, and the release loop at the end therefore starts at index 1.
    const std::vector<RenderNodeMaterial> materials = {
        {block, material->GetInstanceID()}, {later->AcquireStateBlock(), later->GetInstanceID()}, {other->AcquireStateBlock(), other->GetInstanceID()}};
    struct Case
    {
        const char* name;
        // Out of 20 nodes: those lightmapped, those fading, those with a probe hint.
        int lightmapped, fading, probeHinted;
        bool callbackNodes;
        int32_t pixelLights;
        int workers;
    };
    const Case cases[] = {
        {"alike but for material and depth", 0, 0, 0, false, 0, 0},
        {"fading, probe hints and mirrored nodes", 0, 2, 2, false, 0, 3},
        {"callback nodes between the queues", 0, 1, 1, true, 0, 3},
        {"lightmapped nodes among them", 2, 1, 0, false, 0, 0},
        {"pixel lights", 0, 1, 1, true, 2, 3},
    };
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    RecordingGfxDevice& device = *static_cast<RecordingGfxDevice*>(GetGfxDevice());
    RenderNodeQueue& queue = *cull.sharedSceneData->queue;
    SortTestNumbers next{4711u};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        queue.Clear();
        std::vector<std::unique_ptr<TemplateNodeProvider>> nodes;
        for (int i = 0; i < 700; ++i)
        {
            // Positions repeat among 7 columns and 60 depths, so over 700 nodes many entries
            // follow one that differs in nothing but the object. Those are the ones that can go
            // straight to the batch.
            RenderNode node = MakeLoggedNode(Vector3f(float(next(7)), 0, float(next(60)) + 1.0f));
            // About a third of the nodes may be batched. Runs thus meet batchable and unbatchable
            // neighbours, and the batches must break at the same places with the shortcut on and
            // off.
            node.flags = next(3) == 0 ? uint32_t(kRenderNodeFlagBatchable) : 0u;
            // Statically batched, so that their scale-offsets do not take the whole loop off runs.
            if (next(20) < c.lightmapped)
            {
                node.lightmapIndex = uint16_t(next(2));
                node.subMeshCount = 1;
            }
            if (next(20) < c.fading)
                node.lodFade = next(2) == 0 ? 0.5f : -0.25f;
            if (next(20) < c.probeHinted)
                node.lightProbeHint = 1 + next(2);
            node.transformType = next(8) == 0 ? 4 : 0;
            nodes.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{materials[size_t(next(3))]}));
            AddRenderNodeImmediate(nodes.back().get(), queue);
        }
        if (c.callbackNodes)
            for (int32_t renderQueue : {2000, 2100, 2450, 3000})
            {
                // Appended after the renderer nodes, in ascending queue order. Such a node runs
                // foreign code between draws, so a run must not carry on over it as if the state
                // were untouched.
                RenderNode& callback = queue.AppendProjectorNode();
                SetRenderNodeCustomDraw(callback, LogCallbackNode);
                callback.layer = renderQueue;
            }
        cull.visibleLightCount = c.pixelLights != 0 ? 1 : 0;
        s_PixelLights = c.pixelLights;
        ForwardLightingFunctions lighting = {};
        lighting.selectLights = SelectTestLights;
        lighting.setAdditiveLight = RecordAdditiveLight;
        SetForwardLightingFunctions(c.pixelLights != 0 ? &lighting : nullptr);
        DestroyJobQueue();
        CreateJobQueue("Forward", "Forward Worker", c.workers);
        std::vector<std::string> calls[2], draws[2];
        // The loop value doubles as the index of the result: element 1 holds the calls with runs
        // on, element 0 those with every entry taking the full steps.
        for (int runs : {1, 0})
        {
            SetForwardDrawRunsEnabled(runs != 0);
            loop->ReleaseContext();
            CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
            device.ClearLog();
            DoRenderLoop(*loop, 1, cull, nullptr, 0);
            draws[runs] = DrawLog::Get().Take();
            calls[runs] = device.calls;
        }
        SetForwardDrawRunsEnabled(true);
        // Two empty logs would also be equal. At least one line per node shows that the scene was
        // really drawn before the logs are compared.
        EXPECT_LE(size_t(700), draws[1].size());
        EXPECT_EQ(draws[0], draws[1]);
        EXPECT_EQ(calls[0], calls[1]);
        // The providers of this case die with the loop body, so the context and the queue that
        // refer to them are emptied first.
        loop->ReleaseContext();
        queue.Clear();
    }
    cull.visibleLightCount = 0;
    for (size_t m = 1; m < materials.size(); ++m)
        materials[m].state->Release();
}

// The callbacks lie at queues before, at, between and after those of the objects, and 600 objects
// are spread over up to seven jobs. A callback must neither be repeated by each job nor be lost at
// a border between jobs or passes.
TEST_F(ForwardRenderLoopTest, CallbackNodesRunOnceAtTheirQueueAcrossJobsAndPasses)
{
    // Nodes 0..299 draw at queue 2000, nodes 300..599 at 2450.
    Material* later = shaders.MakeMaterial(shader, "Later");
    later->SetCustomRenderQueue(2450);
    MaterialStateBlock* laterBlock = later->AcquireStateBlock();
    for (int i = 0; i < 600; ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(0, 0, float(i)));
        node.flags = 0;
        if (i < 300)
            AddNode(node);
        else
        {
            providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{{laterBlock, later->GetInstanceID()}}));
            AddRenderNodeImmediate(providers.back().get(), *cull.sharedSceneData->queue);
        }
    }
    // Behind the renderer nodes, ascending by queue as the extraction leaves them.
    for (int32_t renderQueue : {1000, 2000, 2400, 2501, 3000, 5000})
    {
        RenderNode& callback = cull.sharedSceneData->queue->AppendProjectorNode();
        SetRenderNodeCustomDraw(callback, LogCallbackNode);
        callback.layer = renderQueue;
    }
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    std::vector<std::string> first;
    for (int workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        DestroyJobQueue();
        CreateJobQueue("Forward", "Forward Worker", workers);
        loop->ReleaseContext();
        CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
        DoRenderLoop(*loop, 1, cull, nullptr, 0);
        std::vector<std::string> log = DrawLog::Get().Take();
        std::vector<std::string> callbacks;
        // Starts at the size of the log, which means that no draw was seen yet. The loop below
        // sets it once, at the first line that is not a callback.
        size_t firstDraw = log.size();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind("callback", 0) == 0)
                callbacks.push_back(log[i]);
            else if (firstDraw == log.size())
                firstDraw = i;
        EXPECT_EQ((std::vector<std::string>{"callback 1000", "callback 2000", "callback 2400", "callback 2501", "callback 3000"}), callbacks)
            << "each once; 5000 lies at the end of the transparent window";
        EXPECT_EQ("callback 1000", log[0]);
        // Queue 1000 has no objects and 2000 has the first ones. A callback whose queue equals
        // that of an object runs before the object, so both lie in front of the first draw.
        EXPECT_EQ("callback 2000", log[1]) << "both run before the first object of queue 2000";
        EXPECT_EQ(2u, firstDraw);
        // 2400 runs between the last object of queue 2000 and the first of 2450, whichever job holds them.
        const size_t between = size_t(std::find(log.begin(), log.end(), "callback 2400") - log.begin());
        // The number after "draw " is the node index, and nodes below 300 are those of queue 2000.
        // This holds for both passes of each node, so the render queue outweighs the rule that
        // first passes come before later ones.
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind("draw ", 0) == 0)
                EXPECT_EQ(std::stoi(log[i].substr(5)) < 300, i < between) << log[i];
        if (first.empty())
            first = log;
        else
            EXPECT_EQ(first, log);
    }
    laterBlock->Release();
}

// Follows one shadowed directional light through a whole opaque pass: its map is drawn, the base
// pass sees the keyword on, and afterwards the keyword, the map and the light's reference are all
// given back.
TEST_F(ForwardRenderLoopTest, MainLightShadowMapIsDrawnBeforeTheBasePassesThatSampleIt)
{
    ShadowCullingContext culling = {};
    culling.nearClip = 0.3f;
    culling.shadowDistance = 40.0f;
    culling.farClip = 100.0f;
    culling.pixelRectWidth = culling.pixelRectHeight = 64;
    cull.visibleLightCount = 1;
    // The results keep only a pointer to this local context, so they must not be used for a render
    // once the test has returned.
    cull.lightCulling.context = &culling;
    // The light's shadowEntryIndex of 0 below refers to this entry. Without one the light would
    // have no casters to look up and would count as unshadowed.
    cull.lightCulling.shadowCasters.push_back(ShadowCasterCullingEntry{});
    VisibleLightEntry& main = cull.lightCulling.visibleLights.Grow();
    main = VisibleLightEntry();
    main.lightData = SharedLightData::Create(kMemTempAlloc);
    main.lightData->Reset();
    main.lightData->m_Type = kLightDirectional;
    main.lightData->m_Shadows.m_Type = 1;
    main.lightType = kLightDirectional;
    main.shadowEntryIndex = 0;
    main.screenRects[0] = Rectf(0, 0, 1, 1);
    cull.lightCulling.visibleLights.mainLightPresent = 1;
    SharedLightData* light = main.lightData;
    // The entry owns the first reference. This second one keeps the light alive after the culling
    // results are cleared, so that its reference count can still be read at the end.
    light->AddRef();
    s_MainLight.light = light;
    s_MainLight.lightType = kLightDirectional;
    ShadowsOn shadows;

    RenderNode receiver = MakeLoggedNode();
    // Only a node that receives shadows makes the main light's map necessary. Without the flag the
    // pass would have no receivers and the keyword would stay off.
    receiver.flagByte = kProviderReceiveShadowsBit;
    AddNode(receiver);
    ForwardLightingFunctions lighting = {};
    lighting.selectLights = SelectTestLights;
    lighting.setBaseLights = RecordBaseShadowKeyword;
    SetForwardLightingFunctions(&lighting);
    BaseShadowKeywords().clear();
    // Taken before the context exists, so the later comparison covers the temporary buffers of the
    // whole render, whatever else was in use.
    const size_t inUse = GetTempBufferManager().GetInUseCount();

    RenderLoopContext& context = MakeContext();
    RenderForwardObjects(context, context.opaqueObjects, cull, true, false, false, 0);
    EXPECT_EQ(std::vector<bool>{true}, BaseShadowKeywords()) << "the base pass samples the main light's map";
    EXPECT_FALSE(GetDefaultPassContext().keywords.IsEnabled(kKeywordShadowsDepth)) << "cleared when the pass ends";
    EXPECT_EQ(inUse, GetTempBufferManager().GetInUseCount()) << "the map is given back";
    cull.lightCulling.Clear();
    // The two references were the entry's own and the one added by the test. Clearing drops the
    // first, so exactly 1 is left if the render gave back whatever it took; a higher count would
    // be a leak.
    EXPECT_EQ(1, light->GetRefCount()) << "the shadow record's reference was dropped once";
    light->Release();
}

namespace
{
ActiveLight s_AdditiveLight = {};
// Writes the same layout as SelectTestLights but with exactly one additive light, and that a real
// record. The shadow code can therefore follow the pointer and find the matching visible light.
void SelectOneAdditiveLight(const ForwardRenderLoop&, const RenderNode&, uint8_t, int32_t, ForwardLightsBuffer& lightData)
{
    const size_t offset = lightData.size();
    lightData.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + sizeof(void*) + sizeof(float));
    ForwardLightsBlock block = {};
    block.addLightCount = 1;
    block.lastAddLightFade = 1.0f;
    block.mainLight = &s_MainLight;
    std::memcpy(lightData.data() + offset, &block, sizeof(block));
    const ActiveLight* light = &s_AdditiveLight;
    std::memcpy(lightData.data() + offset + sizeof(block), &light, sizeof(light));
    const float fade = 1.0f;
    std::memcpy(lightData.data() + offset + sizeof(block) + sizeof(void*), &fade, sizeof(fade));
}
std::vector<std::string>& AdditiveShadowKeywords()
{
    static std::vector<std::string> s_Seen;
    return s_Seen;
}
void RecordAdditiveShadowKeywords(ShaderPassState& state, const ForwardLightsBlock&, int32_t, float)
{
    // Both keywords are joined into one word: "depth" for a flat map, "cube" for a point light's
    // map and an empty string for none. "depthcube" would mean that two lights' shadows are on at
    // once.
    AdditiveShadowKeywords().push_back(std::string(state.keywords.IsEnabled(kKeywordShadowsDepth) ? "depth" : "") +
        (state.keywords.IsEnabled(kKeywordShadowsCube) ? "cube" : ""));
}
}

// The main light is shadowed in both rounds and only the point light changes. If the state of the
// base pass leaked into the additive one, the first round would record "depth" instead of nothing.
TEST_F(ForwardRenderLoopTest, AdditiveLightsSampleTheirOwnShadowsOrNone)
{
    ShadowsOn shadows;
    GraphicsCaps& caps = GetGraphicsCaps();
    // This copy is taken after ShadowsOn has made its changes and undoes only the ones below.
    // ShadowsOn's destructor then restores the capabilities from before the test.
    const GraphicsCaps saved = caps;
    // A point light's shadow map is a cube, so the device must be able to render into one, and
    // into whichever texture format is chosen for it.
    caps.hasRenderToCubemap = true;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    ShadowCullingContext culling = {};
    culling.nearClip = 0.3f;
    culling.shadowDistance = 40.0f;
    culling.farClip = 100.0f;
    culling.pixelRectWidth = culling.pixelRectHeight = 64;
    cull.visibleLightCount = 2;
    cull.lightCulling.context = &culling;
    cull.lightCulling.shadowCasters.push_back(ShadowCasterCullingEntry{});
    cull.lightCulling.shadowCasters.push_back(ShadowCasterCullingEntry{});
    for (int32_t type : {kLightDirectional, kLightPoint})
    {
        VisibleLightEntry& light = cull.lightCulling.visibleLights.Grow();
        light = VisibleLightEntry();
        light.lightData = SharedLightData::Create(kMemTempAlloc);
        light.lightData->Reset();
        light.lightData->m_Type = type;
        light.lightData->m_Range = 10.0f;
        light.lightData->m_Shadows.m_Type = 1;
        light.lightType = type;
        light.shadowEntryIndex = type == kLightDirectional ? 0 : -1;
        light.screenRects[0] = Rectf(0, 0, 1, 1);
    }
    cull.lightCulling.visibleLights.mainLightPresent = 1;
    // The records borrow the lights without adding references. The culling results own them and
    // are cleared only after the last render.
    s_MainLight.light = cull.lightCulling.visibleLights.entries[0].lightData;
    s_MainLight.lightType = kLightDirectional;
    s_AdditiveLight = ActiveLight();
    s_AdditiveLight.light = cull.lightCulling.visibleLights.entries[1].lightData;
    s_AdditiveLight.lightType = kLightPoint;

    RenderNode receiver = MakeLoggedNode();
    receiver.flagByte = kProviderReceiveShadowsBit;
    AddNode(receiver);
    ForwardLightingFunctions lighting = {};
    lighting.selectLights = SelectOneAdditiveLight;
    lighting.setBaseLights = RecordBaseShadowKeyword;
    lighting.setAdditiveLight = RecordAdditiveShadowKeywords;
    SetForwardLightingFunctions(&lighting);
    for (bool pointShadowed : {false, true})
    {
        SCOPED_TRACE(pointShadowed);
        // The index refers to the second caster entry added above, and -1 means that the light has
        // none. The range flag has to go along with it, because a pixel light out of shadow range
        // gets no map either.
        cull.lightCulling.visibleLights.entries[1].shadowEntryIndex = pointShadowed ? 1 : -1;
        cull.lightCulling.visibleLights.entries[1].inShadowRange = pointShadowed ? 1 : 0;
        BaseShadowKeywords().clear();
        AdditiveShadowKeywords().clear();
        RenderLoopContext& context = MakeContext();
        RenderForwardObjects(context, context.opaqueObjects, cull, true, false, false, 0);
        EXPECT_EQ(std::vector<bool>{true}, BaseShadowKeywords()) << "the base pass samples the main light's map";
        EXPECT_EQ(std::vector<std::string>{pointShadowed ? "cube" : ""}, AdditiveShadowKeywords())
            << "the additive pass never keeps the main light's shadow";
    }
    cull.lightCulling.Clear();
    caps = saved;
}

namespace
{
// Adds a light that reaches all layers and casts no shadow unless the caller changes the returned
// entry. The visible light count is kept equal to the list, so the build sees a lit scene at once.
VisibleLightEntry& AddVisibleLight(CullResults& cull, int32_t type, int32_t renderMode, bool onScreen)
{
    VisibleLightEntry& light = cull.lightCulling.visibleLights.Grow();
    light = VisibleLightEntry();
    light.lightData = SharedLightData::Create(kMemTempAlloc);
    light.lightData->Reset();
    light.lightData->m_Type = type;
    light.lightData->m_Range = 10.0f;
    light.lightType = type;
    light.renderMode = renderMode;
    light.cullingMask = ~0u;
    light.onScreen = onScreen ? 1 : 0;
    light.shadowEntryIndex = -1;
    light.position = Vector3f(0, 2, 0);
    light.range = 10.0f;
    light.screenRects[0] = Rectf(0, 0, 1, 1);
    cull.visibleLightCount = cull.lightCulling.visibleLights.GetCount();
    return light;
}

// A main directional light, then point lights 1..pointCount; every one of nodeCount nodes gets the
// same run, most important first, the main light on top.
struct LitScene
{
    int32_t pointCount;
    // Importances 3, 2, 1 ... that cross-fade at the cuts, else 2000 apart.
    bool close;
    int32_t importantLight;
    int32_t offScreenLight;
};

// Fills the light lists by hand in the form the culling leaves them: one array of pairs for all
// nodes and one array of offsets into it. The results are cleared first, so the function can be
// called again for each case.
void MakeLitScene(CullResults& cull, const LitScene& scene, int32_t nodeCount)
{
    cull.lightCulling.Clear();
    AddVisibleLight(cull, kLightDirectional, 0, true);
    cull.lightCulling.visibleLights.mainLightPresent = 1;
    for (int32_t j = 1; j <= scene.pointCount; ++j)
        AddVisibleLight(cull, kLightPoint, j == scene.importantLight ? 1 : 0, j != scene.offScreenLight);
    PerObjectLightLists& lists = cull.perObjectLights;
    lists.pairs.clear();
    lists.offsets.clear();
    for (int32_t n = 0; n < nodeCount; ++n)
    {
        // Node n's run goes from its offset to the next one, as far as the low bits are concerned.
        // The off-screen flag shares the word, so a reader has to mask it out before using the
        // offset.
        lists.offsets.push_back(uint32_t(lists.pairs.size()) | (scene.offScreenLight > 0 ? kObjectLightsOffScreenBit : 0u));
        // The main light is light 0 and leads each run. Its importance of a million is far above
        // the point lights' highest, 18000, so they do not compete with it.
        lists.pairs.push_back(ObjectLightPair{0, 1.0e6f});
        // For three lights the close scene gives the importances 3, 2 and 1, the other one 18000,
        // 16000 and 14000. Both descend, as the runs must be sorted with the most important light
        // first.
        for (int32_t j = 1; j <= scene.pointCount; ++j)
            lists.pairs.push_back(ObjectLightPair{j, scene.close ? float(scene.pointCount + 1 - j) : 20000.0f - 2000.0f * float(j)});
    }
    // One offset more than there are nodes closes the last run, whose length could not be told
    // otherwise.
    lists.offsets.push_back(uint32_t(lists.pairs.size()));
    // The lists stand as made here; the render does not select them again.
    cull.objectLightsScheduled = true;
}

class ForwardObjectLightsTest : public ForwardRenderLoopTest
{
protected:
    void SetUp() override
    {
        ForwardRenderLoopTest::SetUp();
        // The manager is swapped only after the base fixture has set itself up, and TearDown puts
        // it back before the base one runs. The settings object is a member and outlives both
        // steps.
        savedQuality = GetManagerByIndexOrNull(kManagerQualitySettings);
        SetManagerByIndex(kManagerQualitySettings, &quality);
    }
    void TearDown() override
    {
        cull.lightCulling.Clear();
        SetManagerByIndex(kManagerQualitySettings, savedQuality);
        ForwardRenderLoopTest::TearDown();
    }
    QualitySettings quality{kMemDefault};
    GameManager* savedQuality = nullptr;
};
}

// Each case is checked twice: first the block that the default selection builds, then the number
// of draws that follow from it. The vertex lights do not add draws, only the pixel lights do.
TEST_F(ForwardObjectLightsTest, BlocksComeFromTheNodesListsAndEachPixelLightDrawsOneAdditivePass)
{
    AddNode(MakeLoggedNode());
    struct Case
    {
        const char* name;
        LitScene scene;
        int32_t pixelLights;
        int32_t addLights;
        int32_t vertexLights;
        bool lastPixelFaded;
    };
    // Of six point lights with a limit of one, 1 is per pixel, 4 are per vertex and the last is
    // dropped. In the fading case two pixel and two vertex lights come from only three lights,
    // since the fading one is counted in both groups. An important light is taken even with a
    // limit of 0.
    const Case cases[] = {
        {"main light only", {0, false, -1, -1}, 2, 0, 0, false},
        {"two of three per pixel", {3, false, -1, -1}, 2, 2, 1, false},
        {"no pixel lights", {3, false, -1, -1}, 0, 0, 3, false},
        {"four vertex lights at most", {6, false, -1, -1}, 1, 1, 4, false},
        {"the last pixel light fades into the vertex lights", {3, true, -1, -1}, 2, 2, 2, true},
        {"an important light is always per pixel", {1, false, 1, -1}, 0, 1, 0, false},
        {"an off-screen light is dropped", {2, false, -1, 2}, 2, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeLitScene(cull, c.scene, 1);
        quality.SetPixelLightCount(c.pixelLights);
        ForwardRenderLoop* forward = Build();
        const ForwardLightsBlock& lights = forward->GetObjectLights(0);
        ASSERT_NE(nullptr, lights.mainLight);
        EXPECT_EQ(cull.lightCulling.visibleLights.entries[0].lightData, lights.mainLight->light);
        EXPECT_EQ(c.addLights, lights.addLightCount);
        EXPECT_EQ(c.vertexLights, lights.vertexLightCount);
        EXPECT_EQ(c.lastPixelFaded, lights.lastAddLightFade < 1.0f);
        // The block's pointer list holds the pixel lights first and the vertex lights right behind
        // them, so one loop over the sum of both counts reaches all of them but not the main
        // light.
        for (int32_t j = 0; j < lights.addLightCount + lights.vertexLightCount; ++j)
        {
            const ActiveLight* light = lights.GetLights()[j];
            // The pointers must lead into the loop's own array, which lives as long as the draw
            // jobs. Pointers into the culling results could outlast what they refer to.
            ASSERT_TRUE(light >= forward->activeLights.begin() && light < forward->activeLights.end()) << "the loop's own records";
            EXPECT_EQ(kLightPoint, light->lightType);
            EXPECT_EQ(0, light->isExcluded);
        }
        ReleaseGraphicsJobData(forward);

        RenderLoopContext& context = MakeContext();
        RenderForwardObjects(context, context.opaqueObjects, cull, true, false, false, 0);
        EXPECT_EQ(size_t(1 + c.addLights), DrawLog::Get().Take().size()) << "the base pass, then one draw per pixel light";
    }
}

// Checks that the padding put between blocks does not shift what is read: each object's offset is
// aligned, and the block found there still has that object's two pixel lights and one vertex
// light.
TEST_F(ForwardObjectLightsTest, ObjectsOfOneLoopKeepTheirOwnAlignedBlocks)
{
    // Three lights per object give blocks whose size is no multiple of a pointer on 64 bits.
    for (int i = 0; i < 3; ++i)
        AddNode(MakeLoggedNode(Vector3f(0, 0, float(i))));
    MakeLitScene(cull, {3, false, -1, -1}, 3);
    quality.SetPixelLightCount(2);
    ForwardRenderLoop* forward = Build();
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0u, uint32_t(forward->lightOffsets[size_t(i)]) % alignof(ForwardLightsBlock)) << i;
        EXPECT_EQ(2, forward->GetObjectLights(i).addLightCount) << i;
        EXPECT_EQ(1, forward->GetObjectLights(i).vertexLightCount) << i;
    }
    ReleaseGraphicsJobData(forward);
}

// The lit counterpart of the unlit worker test. Here one additive entry turns into two draws, so
// the number of entries and the number of draws differ, and splitting by entries must still keep
// the order.
TEST_F(ForwardObjectLightsTest, LitCameraDrawsTheSameOnEveryWorkerCount)
{
    const int32_t nodeCount = 300;
    for (int i = 0; i < nodeCount; ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(float(i % 5), 0, float(i)));
        node.flags = 0;
        AddNode(node);
    }
    MakeLitScene(cull, {3, true, -1, -1}, nodeCount);
    quality.SetPixelLightCount(2);
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    std::vector<std::string> first;
    for (int workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        DestroyJobQueue();
        CreateJobQueue("Forward", "Forward Worker", workers);
        loop->ReleaseContext();
        CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
        DoRenderLoop(*loop, 1, cull, nullptr, 0);
        std::vector<std::string> log = DrawLog::Get().Take();
        // Each object has the entries base and additive, and the additive one is drawn once per
        // pixel light: 300 * (1 + 2) = 900 lines.
        EXPECT_EQ(size_t(nodeCount * 3), log.size()) << "a base pass and two additive passes per object";
        if (first.empty())
            first = log;
        else
            EXPECT_EQ(first, log);
    }
}

namespace
{
// What each base-pass draw saw of its device's per-object values.
struct ProbeDrawValues
{
    Vector4f shAr;
    Vector4f cubeDecode;
};
// Keyed by node index, so the draw order does not matter. A node drawn by several passes keeps the
// values of its last draw.
std::map<uint32_t, ProbeDrawValues> s_ProbeDraws;

// Runs in place of the node's draw and reads the device's values at that moment, which is after
// the loop has set them for this node. Reading them after the render would show only the last
// node's.
void RecordProbeValues(const RenderNodeQueue&, uint32_t nodeIndex, int32_t, int32_t)
{
    const BuiltinShaderParamValues& values = GetGfxDevice()->GetBuiltinParamValues();
    s_ProbeDraws[nodeIndex] = {values.vectors[kShaderVecSHAr], values.vectors[kShaderVecSpecCube0HDR]};
}
}

// The nodes share a material and are drawn in one pass, so only the steps taken per node can give
// them different probe values. Each row states the coefficients and the reflection decoding its
// node must see.
TEST_F(ForwardRenderLoopTest, BasePassesTakeTheProbeSHAndReflectionTheirRenderersFillIn)
{
    ProbeCellScene scene(false);
    Transform* anchor = objects.MakeGameObject("anchor")->GetTransform();
    anchor->SetLocalPosition(Vector3f(2.0f, 1.0f, 0.5f));

    const ProbeValuesCase cases[] = {
        {"probes off: the ambient probe and the default reflection", 0, 0, scene.inCell, false, 1.0f, scene.defaultDecode},
        {"blend: the cell at the bounds centre, the probe around it", 1, 1, scene.inCell, false, 25.0f, scene.probe.hdrDecode},
        {"blend at the anchor", 1, 3, scene.outside, true, 18.75f, scene.probe.hdrDecode},
        {"custom coefficients: the ambient probe", 3, 2, scene.inCell, false, 1.0f, scene.probe.hdrDecode},
        // By symmetry a third of each of the three hull probes it faces.
        {"outside the hull and every probe: the outer cell of probes 0, 1 and 2", 1, 1, scene.outside, false, 20.0f, scene.defaultDecode},
    };
    const size_t count = sizeof(cases) / sizeof(cases[0]);
    AddProbeFilledNodes(cases, count, RecordProbeValues, {block, material->GetInstanceID()}, *anchor, providers, *cull.sharedSceneData->queue);
    // A visible light makes the nodes draw their base pass. With no light records behind it there
    // are no pixel lights, so each node is drawn just once.
    cull.visibleLightCount = 1;
    s_ProbeDraws.clear();
    RenderLoopContext& context = MakeContext();
    RenderForwardObjects(context, context.opaqueObjects, cull, true, false, false, 0);
    // The map gains an element per node drawn, so its size proves that all were. It also keeps the
    // lookup below from silently adding a zeroed element for a missing node.
    ASSERT_EQ(count, s_ProbeDraws.size());
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const ProbeDrawValues& seen = s_ProbeDraws[uint32_t(i)];
        ExpectFirstSHVector(cases[i].sh, seen.shAr);
        EXPECT_EQ(cases[i].decode, seen.cubeDecode);
    }
}

// Nodes without probes of their own between nodes blended with a probe: each draw must see its own
// reflection, the scene default again after a probe's, in either depth order.
TEST_F(ForwardRenderLoopTest, NodesWithoutProbesAfterProbeBlendsTakeTheDefaultReflectionAgain)
{
    ProbeCellScene scene(false);
    Transform* anchor = objects.MakeGameObject("anchor")->GetTransform();
    const ProbeValuesCase off = {"no probes", 0, 0, scene.inCell, false, 1.0f, scene.defaultDecode};
    const ProbeValuesCase blend = {"probe blend", 0, 1, scene.inCell, false, 1.0f, scene.probe.hdrDecode};
    // The sequence has each kind of step between neighbours: into a blend, out of one, and two
    // alike of either kind. It reads differently from the two ends, so leftovers show up whichever
    // end is drawn first.
    const ProbeValuesCase cases[] = {off, blend, off, off, blend, blend, off};
    const size_t count = sizeof(cases) / sizeof(cases[0]);
    AddProbeFilledNodes(cases, count, RecordProbeValues, {block, material->GetInstanceID()}, *anchor, providers, *cull.sharedSceneData->queue);
    s_ProbeDraws.clear();
    RenderLoopContext& context = MakeContext();
    RenderForwardObjects(context, context.opaqueObjects, cull, true, false, false, 0);
    ASSERT_EQ(count, s_ProbeDraws.size());
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].decode, s_ProbeDraws[uint32_t(i)].cubeDecode) << cases[i].what;
    }
}

// The shadow-mask fade of an object: baked occlusion far away (0), realtime shadows near the
// camera (1), a linear band in between; only with a shadow mask faded by distance (mode 1).
TEST(ForwardShadowFade, TheFactorFollowsTheDistanceInTheFadingShadowMaskModeOnly)
{
    GameManager* saved = GetManagerByIndexOrNull(kManagerQualitySettings);
    QualitySettings quality{kMemDefault};
    SetManagerByIndex(kManagerQualitySettings, &quality);
    LightmapSettings lightmaps;
    LightmapSettings* savedLightmaps = GetLightmapSettings();
    SetLightmapSettings(&lightmaps);
    // The far clip lies well beyond the shadow distance, so the shadow distance is the one that
    // limits the fade in all cases.
    ShadowCullingContext culling = {};
    culling.shadowDistance = 50.0f;
    culling.farClip = 100.0f;

    struct Case
    {
        bool shadowMask;
        int32_t mode;
        float distance;
        int16_t volume;
        float shadowDistance;
        float factor;
    };
    // The band is the last fifth before the shadow distance: 40 to 50.
    const Case cases[] = {
        {false, 1, 10.0f, -1, 50.0f, 0.0f},
        {true, 0, 10.0f, -1, 50.0f, 0.0f},
        {true, 1, 10.0f, -1, 50.0f, 1.0f},
        {true, 1, 45.0f, -1, 50.0f, 0.5f},
        {true, 1, 60.0f, -1, 50.0f, 0.0f},
        {true, 1, 60.0f, 3, 50.0f, 1.0f},
        {true, 1, 10.0f, -1, 0.0f, 0.0f},
    };
    // With a shadow distance of 50 the factor at 45 is (50 - 45) / (50 - 40) = 0.5. At 10 it is
    // capped at 1 and at 60 it is held at 0, unless a proxy volume overrides the distance
    // altogether.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        lightmaps.m_UseShadowmask = c.shadowMask;
        quality.GetCurrent().shadowmaskMode = c.mode;
        culling.shadowDistance = c.shadowDistance;
        RenderNode node;
        // The camera stands at the origin, so the centre at -distance is exactly that far away.
        // Using the negative side shows that the distance and not the plain z value counts.
        node.worldAABB = AABB(Vector3f(0.0f, 0.0f, -c.distance), Vector3f(1.0f, 1.0f, 1.0f));
        node.lightProbeProxyVolumeIndex = c.volume;
        EXPECT_NEAR(c.factor, ComputeForwardShadowFadeFactor(node, Vector3f(0.0f, 0.0f, 0.0f), &culling), 1e-5f);
    }
    // Without a shadow culling context the answer is 0 before the node matters, so a default node
    // is enough here.
    EXPECT_EQ(0.0f, ComputeForwardShadowFadeFactor(RenderNode(), Vector3f(0, 0, 0), nullptr));
    SetLightmapSettings(savedLightmaps);
    SetManagerByIndex(kManagerQualitySettings, saved);
}

namespace
{
// Per node (by the z of its position): the indices of its main light and pixel lights among the
// loop's active lights, -1 for no main light.
struct ReceiverSelection
{
    int32_t mainLight;
    std::vector<int32_t> pixelLights;
};
std::vector<ReceiverSelection> s_ReceiverSelections;
void SelectReceiverLights(const ForwardRenderLoop& loop, const RenderNode& node, uint8_t, int32_t, ForwardLightsBuffer& lightData)
{
    // The rounded z modulo the number of selections picks the row. The node at z = 10 wraps around
    // to row 0 of the five, so it names the same main light as node 0 although it lies out of
    // reach.
    const ReceiverSelection& selection = s_ReceiverSelections[size_t(std::lround(node.worldAABB.m_Center.z)) % s_ReceiverSelections.size()];
    const int32_t count = int32_t(selection.pixelLights.size());
    const size_t offset = lightData.size();
    lightData.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + size_t(count) * (sizeof(void*) + sizeof(float)));
    ForwardLightsBlock block = {};
    // The pointers lead into the loop's active lights, whose order is that of the visible lights.
    // The receiver collection can thus get from a pointer back to the visible light and its shadow
    // settings.
    block.mainLight = selection.mainLight >= 0 ? &loop.activeLights[size_t(selection.mainLight)] : nullptr;
    block.addLightCount = count;
    block.lastAddLightFade = 1.0f;
    std::memcpy(lightData.data() + offset, &block, sizeof(block));
    for (int32_t j = 0; j < count; ++j)
    {
        const ActiveLight* light = &loop.activeLights[size_t(selection.pixelLights[size_t(j)])];
        const float fade = 1.0f;
        std::memcpy(lightData.data() + offset + sizeof(block) + size_t(j) * sizeof(void*), &light, sizeof(light));
        std::memcpy(lightData.data() + offset + sizeof(block) + size_t(count) * sizeof(void*) + size_t(j) * sizeof(float), &fade, sizeof(fade));
    }
}
}

// Receivers are collected while the objects' lights are selected: the first shadowed main light is
// the pass's main shadow light over its receivers' bounds; another shadowed main light and the
// shadowed pixel lights in shadow range get records of their own; objects that receive no shadows,
// lie beyond the shadow culling far plane or belong to a transparent pass add nothing.
TEST_F(ForwardRenderLoopTest, ShadowReceiversAreCollectedAsTheObjectsLightsAreSelected)
{
    ShadowsOn shadows;
    // Only the far plane set below cuts anything off. Its normal points to -z with a distance of
    // 5, so a point at z = 3 lies 2 in front of it and one at z = 10 lies 5 behind it.
    ShadowCullingContext culling = {};
    culling.shadowDistance = 40.0f;
    // Everything beyond z = 5 lies behind the far plane.
    culling.shadowCullingPlanes[kFrustumPlaneFar] = Plane(Vector3f(0, 0, -1), 5.0f);
    cull.lightCulling.context = &culling;
    struct LightRow
    {
        int32_t type;
        int32_t shadowType;
        bool inShadowRange;
    };
    // 0 and 1 shadowed directional lights, 2 a shadowed point light in range, 3 one out of range,
    // 4 an unshadowed directional light.
    const LightRow rows[] = {
        {kLightDirectional, 1, true}, {kLightDirectional, 2, true}, {kLightPoint, 1, true}, {kLightPoint, 1, false}, {kLightDirectional, 0, true}};
    for (const LightRow& row : rows)
    {
        VisibleLightEntry& light = AddVisibleLight(cull, row.type, 0, true);
        light.lightData->m_Shadows.m_Type = row.shadowType;
        light.inShadowRange = row.inShadowRange ? 1 : 0;
    }
    // Nodes 0 and 1 name main light 0, node 2 names light 1 and node 3 the unshadowed light 4
    // together with the pixel lights 2 and 3. Each light thus has few receivers, and a wrong one
    // would widen its bounds visibly.
    s_ReceiverSelections = {{0, {}}, {0, {}}, {1, {}}, {4, {2, 3}}, {0, {}}};
    ForwardLightingFunctions lighting = {};
    lighting.selectLights = SelectReceiverLights;
    SetForwardLightingFunctions(&lighting);
    // Node z picks selection z; node 1 receives no shadows; node 4 (at z = 10, selection 0) lies
    // beyond the far plane.
    const float depths[] = {0.0f, 1.0f, 2.0f, 3.0f, 10.0f};
    for (size_t i = 0; i < 5; ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(float(i), 0, depths[i]));
        node.flagByte = i == 1 ? 0 : kProviderReceiveShadowsBit;
        AddNode(node);
    }
    const VisibleLightList& visible = cull.lightCulling.visibleLights;

    for (bool opaque : {true, false})
    {
        SCOPED_TRACE(opaque ? "opaque" : "transparent");
        RenderLoopContext& context = MakeContext();
        ForwardRenderLoop* forward = BuildForwardRenderLoop(context, context.opaqueObjects, cull, opaque);
        // Starting from -1 tells a node that did not reach the object list from one that was found
        // not to receive shadows. The results are stored by node index because the objects may be
        // in another order.
        std::vector<int> receives(5, -1);
        for (size_t i = 0; i < forward->objects.size(); ++i)
            receives[size_t(forward->objects[i].nodeIndex)] = forward->receivesShadows[i];
        // The same nodes and lights built as a transparent pass must leave no trace: no receiver
        // flags, no main shadow light and no additional records.
        if (!opaque)
        {
            EXPECT_EQ(std::vector<int>(5, 0), receives);
            EXPECT_EQ(nullptr, forward->mainShadowLight);
            EXPECT_TRUE(forward->shadows.additional.empty());
            ReleaseGraphicsJobData(forward);
            continue;
        }
        EXPECT_EQ((std::vector<int>{1, 0, 1, 1, 0}), receives);
        // Main light 0 is met first and takes the main record. Node 3 still receives shadows
        // although its own main light casts none, since the flag depends on the node and its
        // place, not on its lights.
        EXPECT_EQ(&visible.entries[0], forward->mainShadowLight);
        EXPECT_EQ(Vector3f(-0.5f, -0.5f, -0.5f), forward->shadows.main.receivers.m_Min) << "node 0 alone";
        // Node 1 at (1, 0, 1) and the far node name the same light. Had either been counted, the
        // upper corner would lie beyond 0.5.
        EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), forward->shadows.main.receivers.m_Max);
        // One record for the second main light and one for point light 2. Point light 3 is out of
        // shadow range and light 4 has no shadows, so neither gets one.
        ASSERT_EQ(2u, forward->shadows.additional.size());
        EXPECT_EQ(&visible.entries[1], forward->shadows.additional[0].light) << "the second main light";
        EXPECT_EQ(Vector3f(1.5f, -0.5f, 1.5f), forward->shadows.additional[0].receivers.m_Min);
        EXPECT_EQ(&visible.entries[2], forward->shadows.additional[1].light) << "the pixel light in shadow range";
        // Node 3 stands at (3, 0, 3) with half a unit to each side, so its upper corner is (3.5,
        // 0.5, 3.5).
        EXPECT_EQ(Vector3f(3.5f, 0.5f, 3.5f), forward->shadows.additional[1].receivers.m_Max);
        ReleaseGraphicsJobData(forward);
    }
    cull.lightCulling.Clear();
}

namespace
{
std::map<int, float>& ShadowFades()
{
    static std::map<int, float> s_Fades;
    return s_Fades;
}
void RecordShadowFade(const ForwardRenderLoop& loop, const RenderNode& node, uint8_t flags, int32_t limit, ForwardLightsBuffer& lightData)
{
    // The depth serves as the key, and 1000 is added for a node with a proxy volume. The two nodes
    // at z = 36 thus get the keys 36 and 1036 instead of overwriting each other.
    ShadowFades()[int(std::lround(node.worldAABB.m_Center.z)) + (node.lightProbeProxyVolumeIndex >= 0 ? 1000 : 0)] = loop.selectingShadowFade;
    SelectTestLights(loop, node, flags, limit, lightData);
}
}

// The fade factor handed to light selection: 0 unless the shadow mask replaces realtime shadows at
// a distance; then it runs from 1 where the realtime shadows fade in to 0 at the shadow distance.
// Objects with a proxy volume always get 1.
TEST_F(ForwardRenderLoopTest, ShadowFadeFactorFollowsTheDistanceShadowMask)
{
    ShadowCullingContext culling = {};
    culling.shadowDistance = 40.0f;
    culling.farClip = 100.0f;
    cull.lightCulling.context = &culling;
    AddVisibleLight(cull, kLightDirectional, 0, true);
    QualitySettings quality{kMemDefault};
    ScopedManager installed{kManagerQualitySettings, &quality};
    LightmapSettings lightmaps;
    LightmapSettings* savedLightmaps = GetLightmapSettings();
    SetLightmapSettings(&lightmaps);
    // The three depths are the start, the middle and the end of the fade band, so both limits and
    // the slope between them are covered.
    for (float z : {32.0f, 36.0f, 40.0f})
        AddNode(MakeLoggedNode(Vector3f(0, 0, z)));
    AddNode(MakeLoggedNode(Vector3f(0, 0, 36.0f)));
    // Only the fourth node samples a proxy volume.
    for (uint32_t i = 0; i < 4; ++i)
        cull.sharedSceneData->queue->GetNode(i).lightProbeProxyVolumeIndex = int16_t(i == 3 ? 0 : -1);
    ForwardLightingFunctions lighting = {};
    lighting.selectLights = RecordShadowFade;
    SetForwardLightingFunctions(&lighting);
    struct Case
    {
        bool shadowmask;
        int32_t mode;
        std::map<int, float> fades;
    };
    // Fade distance = shadow distance 40: realtime shadows fade over its last fifth, 32 to 40.
    const Case cases[] = {
        {false, 1, {{32, 0.0f}, {36, 0.0f}, {40, 0.0f}, {1036, 1.0f}}},
        {true, 0, {{32, 0.0f}, {36, 0.0f}, {40, 0.0f}, {1036, 1.0f}}},
        {true, 1, {{32, 1.0f}, {36, 0.5f}, {40, 0.0f}, {1036, 1.0f}}},
    };
    // In the fading mode the node at 36 gets (40 - 36) / (40 - 32) = 0.5. The other two cases each
    // lack one of the conditions, so only the node with the proxy volume keeps its 1.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.shadowmask) + " " + std::to_string(c.mode));
        lightmaps.m_UseShadowmask = c.shadowmask;
        quality.SetShadowmaskMode(c.mode);
        ShadowFades().clear();
        // The fade is computed and handed over while the loop is being built, so it is released
        // straight away and nothing needs to be sorted or drawn.
        ReleaseGraphicsJobData(Build());
        // Equal sizes show that all four nodes were selected. Without this a missing node would
        // read as 0 in the lookup below and pass wherever 0 is expected.
        ASSERT_EQ(c.fades.size(), ShadowFades().size());
        for (const auto& [z, fade] : c.fades)
            EXPECT_NEAR(fade, ShadowFades()[z], 1e-5f) << z;
    }
    // The global pointer is set back before the local settings go out of scope, and the culling
    // results are cleared while the context they point to still exists.
    SetLightmapSettings(savedLightmaps);
    cull.lightCulling.Clear();
}
