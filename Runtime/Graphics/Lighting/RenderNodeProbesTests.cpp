// The lighting part of the node fill (probe usage, anchors, samples), the probe coefficients a node
// takes, and the reflection-probe choice and weight.
#include "Runtime/Graphics/Lighting/RenderNodeProbes.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include "Tools/DataWriter/LightProbeCells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A provider whose probe settings a test writes directly.
class ProbeProvider : public RenderNodeProvider
{
public:
    ProbeProvider() : RenderNodeProvider(kRendererTypeIntermediate) {}
    // These tests call the fill directly, so the provider adds no node and returns -1.
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
    // Replaces the usage bits and keeps the others. Both usages go in unmasked, so they must fit
    // their fields: 0 to 3 for light probes.
    void Set(uint8_t lightProbeUsage, uint8_t reflectionUsage, bool ownSample, int32_t anchor, const AABB& bounds)
    {
        m_ProbeUsageByte = static_cast<uint8_t>((m_ProbeUsageByte & ~3u) | lightProbeUsage);
        m_FlagByte = static_cast<uint8_t>((m_FlagByte & 0x1F) | (ownSample ? kProviderOwnProbeSampleBit : 0) |
            (reflectionUsage << kProviderReflectionProbesShift));
        m_ProbeAnchor = anchor;
        m_TransformInfo.worldAABB = bounds;
    }
};

// One cell: probe i < 3 on axis i at distance 4, probe 3 at the origin, so a point's weights are
// its coordinates over 4 and the rest.
void MakeCell(LightProbeData& probes)
{
    // The origin comes last so that its weight is what the other three leave. The point (1, 1, 1)
    // gets 1/4 for each axis probe and 1 - 3/4 = 1/4 for the origin.
    const std::vector<Vector3f> positions = {Vector3f(4, 0, 0), Vector3f(0, 4, 0), Vector3f(0, 0, 4), Vector3f(0, 0, 0)};
    BuildLightProbeCells(positions, {{0, 1, 2, 3}}, probes);
    for (size_t i = 0; i < positions.size(); ++i)
    {
        // One cleared set of coefficients per position keeps the arrays the same length; the tests
        // check cells and weights, not colours.
        SphericalHarmonicsL2 sh;
        sh.Clear();
        probes.bakedCoefficients.push_back(sh);
    }
}
}

// Fills a fresh provider and node per row, then checks the usage written back, the sample, the
// reflection bounds and the hint left in the provider, and finally reads the node through
// GetRenderNodeProbeInterpolation.
TEST(RenderNodeProbesTest, FillSamplesByUsageAndAnchor)
{
    SceneObjects objects;
    GameObject* anchorObject = objects.MakeGameObject("anchor");
    Transform* anchor = anchorObject->GetTransform();
    anchor->SetLocalPosition(Vector3f(2.0f, 1.0f, 0.5f));
    LightProbeData probes;
    MakeCell(probes);

    // The centre lies inside the cell, as its coordinates add up to 3 and the far face is where
    // they add up to 4. The other box, with a sum of 30, lies well beyond that face.
    const AABB inside(Vector3f(1, 1, 1), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB outside(Vector3f(10, 10, 10), Vector3f(0.5f, 0.5f, 0.5f));
    struct Case
    {
        const char* what;
        uint8_t usage;
        bool ownSample;
        bool anchored;
        AABB bounds;
        // The usage expected in the node after the fill, which differs from the input where the
        // fill falls back.
        uint8_t nodeUsage;
        int32_t cell;
        float weights[4];
        Vector3f reflectionCenter;
    };
    // The anchored row has its bounds outside the hull, so a result in cell 0 proves that the
    // anchor was sampled: (2, 1, 0.5) over 4 gives 0.5, 0.25 and 0.125, and 0.125 remains. Outside
    // the hull, (10, 10, 10) lies straight above the middle of the face, hence three equal thirds.
    const Case cases[] = {
        {"off", 0, false, false, inside, 0, -1, {0, 0, 0, 0}, Vector3f(1, 1, 1)},
        {"blend at the bounds centre", 1, false, false, inside, 1, 0, {0.25f, 0.25f, 0.25f, 0.25f}, Vector3f(1, 1, 1)},
        // The outer cell beyond the face of probes 0, 1 and 2 (the first hull face the bake lists).
        {"blend outside the hull", 1, false, false, outside, 1, 1, {1.0f / 3, 1.0f / 3, 1.0f / 3, 0}, Vector3f(10, 10, 10)},
        {"blend at the anchor", 1, false, true, outside, 1, 0, {0.5f, 0.25f, 0.125f, 0.125f}, Vector3f(2, 1, 0.5f)},
        {"proxy volume without a volume blends", 2, false, false, inside, 1, 0, {0.25f, 0.25f, 0.25f, 0.25f}, Vector3f(1, 1, 1)},
        {"custom coefficients are not sampled", 3, false, false, inside, 3, -1, {0, 0, 0, 0}, Vector3f(1, 1, 1)},
        {"own probe keeps the provider's probe", 1, true, false, inside, 1, 2, {0, 0, 0, 0}, Vector3f(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProbeProvider provider;
        provider.Set(c.usage, 1, c.ownSample, c.anchored ? anchor->GetInstanceID() : 0, c.bounds);
        // The 2 stands for the probe a provider names itself and must come back as the cell. The
        // -1 means that no earlier cell is known.
        provider.SetLightProbeHint(c.ownSample ? 2 : -1);
        RenderNode node = RenderNode();
        // The fill reads both bytes from the node and not from the provider, so they have to be
        // copied first.
        node.probeUsageByte = provider.GetProbeUsageByte();
        node.flagByte = provider.GetFlagByte();
        FillLightProbesOfNode(provider, &probes, node);
        EXPECT_EQ(c.nodeUsage, node.probeUsageByte & 3);
        EXPECT_EQ(c.cell, node.probeSample.cell);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.weights[i], node.probeSample.weights[i], 1e-5f) << i;
        // Centre and extent are checked apart because an anchor replaces just the centre.
        EXPECT_EQ(c.reflectionCenter, node.reflectionProbeBounds.GetCenter());
        EXPECT_EQ(c.bounds.GetExtent(), node.reflectionProbeBounds.GetExtent()) << "the anchor keeps the renderer's extent";
        // The anchor is a bare transform with no reflection probe on it, so no probe is forced.
        EXPECT_EQ(-1, node.probeIndices[0]);
        EXPECT_EQ(-1, node.lightProbeProxyVolumeIndex);
        if (!c.ownSample)
            EXPECT_EQ(c.cell, provider.GetLightProbeHint()) << "the next search starts in the cell found";

        ProbeInterpolation interpolation;
        // The own-sample row has cell 2, yet the answer must be false, since that number is not a
        // cell.
        EXPECT_EQ(c.cell >= 0 && !c.ownSample, GetRenderNodeProbeInterpolation(node, interpolation));
    }
}

// Goes through FillNodeFromRenderer and not the fill itself, which shows that the static installer
// has hooked the probe part into the general node fill.
TEST(RenderNodeProbesTest, NodeFillInstallsTheSampleAndBatchKey)
{
    LightProbeData probes;
    MakeCell(probes);
    LightmapSettings settings;
    settings.m_LightProbeData = &probes;
    // The settings pointer is global and the replacement lives on this stack frame, so the old one
    // is put back at the end.
    LightmapSettings* saved = GetLightmapSettings();
    SetLightmapSettings(&settings);
    ProbeProvider provider;
    provider.Set(1, 0, false, 0, AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    RenderNode node;
    // The request carries no lighting record, so the probes must come from the settings made
    // current above.
    const RenderNodeRequest request = {&provider, 0.0f, 0, nullptr};
    FillNodeFromRenderer(node, provider, request);
    EXPECT_EQ(0, node.probeSample.cell);
    EXPECT_EQ(0, node.lightProbeHint) << "nodes in one cell share their probe values";

    // Clears the light-probe usage and the reflection usage together, although they live in
    // different bytes.
    node.DisableProbes();
    EXPECT_EQ(0, node.probeUsageByte & 3);
    EXPECT_EQ(0, node.flagByte >> kProviderReflectionProbesShift);
    SetLightmapSettings(saved);
}

namespace
{
// A renderer of a type of its own that fills its node by the default fill and keeps the scene
// lighting its request carried.
class LitProvider : public RenderNodeProvider
{
public:
    // Usage 1 with bounds centred on (1, 1, 1) puts each node in cell 0 of MakeCell's probes, so
    // cell -1 can only mean that there were no probes.
    explicit LitProvider(uint8_t type) : RenderNodeProvider(type)
    {
        m_ProbeUsageByte = static_cast<uint8_t>((m_ProbeUsageByte & ~3u) | 1);
        m_TransformInfo.worldAABB = AABB(Vector3f(1, 1, 1), Vector3f(0.5f, 0.5f, 0.5f));
    }
    // Writes into the node the request names and returns that index, which ExtractLitRun uses to
    // advance the output.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        FillNodeFromRenderer(queue.GetNode(uint32_t(request.nodeIndex)), *this, request);
        seen.push_back(request.sceneLighting);
        // The values are copied during the call because they are checked after the extraction has
        // finished. The pointers in seen are only compared, never followed.
        if (request.sceneLighting != nullptr)
            copies.push_back(*request.sceneLighting);
        return request.nodeIndex;
    }
    std::vector<const SceneLightingData*> seen;
    std::vector<SceneLightingData> copies;
};

// The job function of the test type: each renderer of the run through the request the job makes.
void ExtractLitRun(RenderNodeExtractionJob* job)
{
    // The type is taken once, and the loop ends at the first entry of another type, so the
    // function handles one run and leaves the rest to the caller.
    const uint8_t type = job->CurrentEntry().provider->GetRendererType();
    while (job->position < job->end && job->CurrentEntry().provider->GetRendererType() == type)
    {
        RenderNodeProvider* provider = job->CurrentEntry().provider;
        const int32_t written = provider->AddAsRenderNode(job->GetQueue(), job->MakeRequest(provider));
        // One past the node just written, so the next request does not land on it.
        job->outputIndex = written + 1;
        // The loop must advance the position itself; otherwise it would extract the same renderer
        // again.
        ++job->position;
    }
}

// Only this type gets extraction functions in the test.
constexpr uint8_t kJobType = 12;
// No functions are registered for this type here, so its renderer takes the deferred path.
constexpr uint8_t kDeferredType = 13;
}

// The lighting is gathered once when the extraction is scheduled: renderers extracted in the jobs,
// deferred to the main thread or added immediately all see the ambient probe and the indirect
// scale of the settings active then, and are sampled in the probes of those settings even when
// other settings become active before the jobs run. The lighting record the sampling reads is made
// then, on the main thread.
TEST(RenderNodeProbesTest, ExtractedNodesCarryTheSceneLightingGatheredWhenScheduled)
{
    LightProbeData probes;
    MakeCell(probes);
    LightmapSettings lightmaps;
    lightmaps.m_LightProbeData = &probes;
    // Shows up later as kSceneLightingBakedLighting in the flags of the gathered record.
    lightmaps.m_HasBakedLighting = true;
    RenderSettings render;
    render.m_AmbientProbe.Clear();
    // A single non-zero coefficient makes the ambient probe easy to recognize: sh[0] must arrive
    // as 0.75 and sh[1] as 0.
    render.m_AmbientProbe.sh[0] = 0.75f;
    render.m_AmbientMode = 4;
    // Called after the fields are set, so that the update works from the new probe and mode.
    render.UpdateAmbientProbe();
    // Default settings without probes or baked lighting. A node lit by them shows cell -1, no
    // probes and flags 0, which gives away any late read of the current settings.
    LightmapSettings unlit;
    LightmapSettings* savedLightmaps = GetLightmapSettings();
    RenderSettings* savedRender = GetRenderSettings();
    SetLightmapSettings(&lightmaps);
    SetRenderSettings(&render);
    ASSERT_NE(nullptr, lightmaps.FindSharedLightingData()) << "the settings make their record when they are made, never on a job";

    // The registration is global, so the previous entry is kept and registered again at the end.
    const RenderNodeExtractionEntry savedJob = GetRenderNodeExtraction(kJobType);
    // The same function serves as both extraction variants, so the result does not depend on which
    // one is chosen.
    RegisterRenderNodeExtraction(kJobType, ExtractLitRun, ExtractLitRun, nullptr, nullptr);
    LitProvider inJob(kJobType), deferred(kDeferredType);
    SceneRendererEntry entries[2] = {};
    entries[0].provider = &inJob;
    entries[1].provider = &deferred;
    AABB bounds[2] = {};
    int32_t indices[2] = {0, 1};
    // Only the first list holds renderers; the remaining ones are zero-initialized and therefore
    // empty.
    const RendererList tables[kRendererListCount] = {{bounds, entries, 2}};
    // Both renderers are visible, in table order, which fixes the order of their nodes in the
    // queue.
    const VisibleList visible[kRendererListCount] = {{indices, 2, 0}};

    CreateJobQueue("Lighting Extraction", "Lighting Extraction Worker", 2);
    RenderNodeQueue queue(kMemRenderer);
    {
        // The batch never kicks by itself, so no job starts before KickJobs. This opens a sure gap
        // for switching the settings in between.
        JobBatch batch(0, kJobBatchNeverKick);
        RenderNodeExtractionContext* context = ScheduleRenderNodeExtraction(queue, tables, visible, nullptr, 0, &batch);
        ASSERT_NE(nullptr, context);
        EXPECT_NE(nullptr, lightmaps.FindSharedLightingData()) << "made on the main thread, before any job";
        // Switched after scheduling and before the jobs run. Had the nodes read the current
        // settings, they would come out with cell -1.
        SetLightmapSettings(&unlit);
        batch.KickJobs();
        // Finishing comes before the queue is read and before the job queue is destroyed, because
        // jobs still write nodes until then.
        EXPECT_TRUE(FinishRenderNodeExtraction(context));
    }
    DestroyJobQueue();
    // Added while the unlit settings are active, so this node is expected without probes. The same
    // renderer had them in the job, so the difference comes from the moment of gathering.
    AddRenderNodeImmediate(&inJob, queue);
    SetLightmapSettings(&lightmaps);
    // The lit settings are active again, and this last node finds cell 0.
    AddRenderNodeImmediate(&deferred, queue);

    // Nodes in request order: the job's, the deferred one, then the two immediate additions.
    const int32_t cells[] = {0, 0, -1, 0};
    ASSERT_EQ(4u, queue.GetSize());
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(cells[i], queue.GetNode(i).probeSample.cell) << "node " << i;
    // One call from the extraction and one immediate addition for each provider; the table below
    // uses 0 and 1 to pick between them.
    ASSERT_EQ(2u, inJob.seen.size());
    ASSERT_EQ(2u, deferred.seen.size());
    EXPECT_EQ(inJob.seen[0], deferred.seen[0]) << "one record for the whole extraction";
    struct Case
    {
        const char* what;
        const LitProvider& provider;
        size_t request;
        int32_t probeCount;
        uint8_t flags;
    };
    // The ambient probe is the same in all rows because only the lightmap settings were switched,
    // never the render settings. Only the row added under the unlit settings expects no probes and
    // no flags.
    const Case cases[] = {
        {"in a job", inJob, 0, 4, kSceneLightingBakedLighting},
        {"deferred to the main thread", deferred, 0, 4, kSceneLightingBakedLighting},
        {"immediate while other settings are active", inJob, 1, 0, 0},
        {"immediate", deferred, 1, 4, kSceneLightingBakedLighting},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(2u, c.provider.copies.size()) << "every request carries the lighting";
        const SceneLightingData& seen = c.provider.copies[c.request];
        EXPECT_EQ(0.75f, seen.ambient.sh[0]);
        EXPECT_EQ(0.0f, seen.ambient.sh[1]);
        EXPECT_EQ(1.0f, seen.realtimeIntensity) << "the indirect scale of the default lighting record";
        EXPECT_EQ(c.probeCount, seen.probeCount);
        EXPECT_EQ(c.probeCount != 0 ? &probes : nullptr, seen.lightProbes);
        EXPECT_EQ(c.flags, seen.flags);
    }
    queue.Clear();
    // Registration and both settings go back to what they were, since the providers and settings
    // of this test end with it.
    RegisterRenderNodeExtraction(kJobType, savedJob.extract, savedJob.extractNoLoad, savedJob.prepare, savedJob.finish);
    SetLightmapSettings(savedLightmaps);
    SetRenderSettings(savedRender);
}

// Checks which source wins when lightmaps, LOD and probes compete. The rows mix 0xFFFF and 0xFFFE
// as the missing index, since both must count as no lightmap.
TEST(RenderNodeProbesTest, LightProbeSourceFlags)
{
    struct Case
    {
        const char* what;
        uint16_t staticIndex;
        uint16_t dynamicIndex;
        uint8_t usage;
        bool ownSample;
        uint8_t lodMask;
        bool probes;
        bool cells;
        bool realtimeLightmaps;
        int32_t flags;
    };
    // The two LOD rows differ only in the realtime switch: on gives the realtime flag, off falls
    // through to the baked lightmap. The two rows without cells differ in the own sample, which is
    // usable with probes alone.
    const Case cases[] = {
        {"realtime lightmap", 0xFFFF, 3, 1, false, 0, true, true, true, kLightProbeSourceLightmapped},
        {"baked lightmap in LOD 1, realtime on", 2, 0xFFFF, 1, false, 2, true, true, true, kLightProbeSourceRealtime},
        {"baked lightmap in LOD 1, realtime off", 2, 0xFFFF, 1, false, 2, true, true, false, kLightProbeSourceLightmapped},
        {"blend without cells", 0xFFFF, 0xFFFF, 1, false, 0, true, false, true, kLightProbeSourceUnavailable},
        {"own sample with probes but no cells", 0xFFFF, 0xFFFE, 1, true, 0, true, false, true, kLightProbeSourceBakedAndRealtime},
        {"blend with cells", 0xFFFE, 0xFFFF, 1, false, 0, true, true, false, kLightProbeSourceBakedAndRealtime},
        {"probes off", 0xFFFF, 0xFFFF, 0, false, 0, true, true, true, kLightProbeSourceUnavailable},
    };
    // The function only tests the pointer to the cells, so one cell with empty remaining fields is
    // enough.
    const Tetrahedron cell = {{0, 1, 2, 3}, {}, {}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SceneLightingData lighting = SceneLightingData();
        lighting.probeCount = c.probes ? 4 : 0;
        lighting.tetrahedra = c.cells ? &cell : nullptr;
        lighting.tetrahedronCount = c.cells ? 1 : 0;
        RenderNode node = RenderNode();
        node.lightmapIndex = c.staticIndex;
        node.lightmapIndexDynamic = c.dynamicIndex;
        node.probeUsageByte = c.usage;
        // Set apart from the usage, because the own-sample test reads flagByte and the blend test
        // reads probeUsageByte.
        node.flagByte = c.ownSample ? kProviderOwnProbeSampleBit : 0;
        node.lodMask = c.lodMask;
        EXPECT_EQ(c.flags, GetLightProbeSourceFlags(lighting, node, c.realtimeLightmaps));
    }
}

// Checks which probes are chosen, in what order and with what weight, then how a projection box
// grows and what IntersectionVolume returns at its limits.
TEST(RenderNodeProbesTest, ReflectionProbeChoiceAndWeight)
{
    // Builds a probe from the values the choice depends on. The texture id doubles as the probe's
    // name in the table and starts at 1, since 0 means the default.
    auto probe = [](int16_t importance, const Vector3f& center, const Vector3f& extent, int32_t texture) {
        ReflectionProbeData data;
        data.importance = importance;
        data.boundsCenter = center;
        data.boundsExtent = extent;
        data.textureInstanceID = texture;
        data.position = center;
        return data;
    };
    // Renderer: the unit box around the origin.
    const AABB renderer(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    // Holds the renderer's half with x above 0.
    const ReflectionProbeData half = probe(1, Vector3f(5.0f, 0, 0), Vector3f(5.0f, 5, 5), 1);
    // Has the same box as half and differs in importance and id, so any change in order comes from
    // the importance.
    const ReflectionProbeData important = probe(2, Vector3f(5.0f, 0, 0), Vector3f(5.0f, 5, 5), 2);
    // Reaches from -5 to 5 on each axis and so holds the renderer entirely.
    const ReflectionProbeData whole = probe(1, Vector3f(0, 0, 0), Vector3f(5, 5, 5), 3);
    // Spans -0.8 to 1.2 in x and holds the renderer too, with its centre 0.2 away from the
    // renderer's.
    const ReflectionProbeData nested = probe(1, Vector3f(0.2f, 0, 0), Vector3f(1, 1, 1), 4);
    // Has the highest importance but no overlap, which shows that importance counts for nothing
    // without contact.
    const ReflectionProbeData far = probe(5, Vector3f(50, 0, 0), Vector3f(1, 1, 1), 5);
    // Spans -0.25 to 0.75 in x while the renderer starts at -0.5, so the box has to grow on that
    // side.
    ReflectionProbeData boxed = probe(1, Vector3f(0.25f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), 6);
    boxed.boxProjection = 1;

    struct Case
    {
        const char* what;
        std::vector<const ReflectionProbeData*> probes;
        int32_t forced;
        int32_t usage;
        uint32_t first;
        uint32_t second;
        float weight;
    };
    const uint32_t kDefault = 0;
    // The half probe covers x from 0 to 0.5 of a renderer one unit wide, so blending with the
    // default gives 0.5 in usage 2, while usages 1 and 3 give it the full weight. A row that finds
    // nothing keeps the default 0.75. Forced index 1 picks half although whole holds more of the
    // renderer, and index 4 is past the end of a list of one.
    const Case cases[] = {
        {"no probes", {}, -1, 1, kDefault, kDefault, 0.75f},
        {"outside every box", {&far}, -1, 1, kDefault, kDefault, 0.75f},
        {"half inside, blend", {&half}, -1, 1, 1, kDefault, 1.0f},
        {"half inside, blend with the default", {&half}, -1, 2, 1, kDefault, 0.5f},
        {"half inside, simple", {&half}, -1, 3, 1, kDefault, 1.0f},
        {"importance first whatever the volume", {&whole, &important}, -1, 1, 2, 3, 0.5f},
        // Equal volumes: the closer centre (the outer probe) sorts first and gets none of the weight.
        {"nested probe of equal importance takes the weight", {&whole, &nested}, -1, 1, 3, 4, 0.0f},
        {"forced probe alone", {&whole, &half}, 1, 1, 1, kDefault, 1.0f},
        {"forced probe no longer listed", {&whole}, 4, 1, kDefault, kDefault, 0.75f},
    };
    ReflectionProbeBlend defaults;
    std::memset(&defaults, 0, sizeof(defaults));
    const float inf = std::numeric_limits<float>::infinity();
    // No probe in the table has infinite extents, so a default entry cannot be taken for one of
    // them.
    for (ReflectionProbeBlendEntry& entry : defaults.probes)
        entry.boxExtents = Vector3f(inf, inf, inf);
    // None of the chosen blends has this weight, so finding it proves that the defaults were left
    // alone.
    defaults.blendFactor = 0.75f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReflectionProbeBlend out;
        // The forced importance of 7 is passed in every row, also where the index is -1 and no
        // probe is forced.
        FillReflectionProbeBlend(c.probes.data(), int32_t(c.probes.size()), renderer, c.forced, 7, c.usage, defaults, out);
        // Without a cube function the texture is 0: the probes are told apart by their decode values.
        EXPECT_EQ(0u, out.probes[0].cubeTexture);
        // Finds the probe by its box and returns the first match. Two probes with equal boxes,
        // such as half and important, must therefore not share a row. Exact comparison works
        // because these probes have no box projection and their boxes are copied without growing.
        const auto which = [&](const ReflectionProbeBlendEntry& entry) -> uint32_t {
            for (const ReflectionProbeData* p : c.probes)
                if (entry.boxCenter == p->boundsCenter && entry.boxExtents == p->boundsExtent)
                    return uint32_t(p->textureInstanceID);
            return kDefault;
        };
        EXPECT_EQ(c.first, which(out.probes[0]));
        EXPECT_EQ(c.second, which(out.probes[1]));
        EXPECT_NEAR(c.weight, out.blendFactor, 1e-5f);
    }

    // A projection box smaller than the renderer grows to hold it.
    const ReflectionProbeData* boxedList[] = {&boxed};
    ReflectionProbeBlend out;
    // With a single probe in usage 1 the first entry is the boxed one, and its box is grown after
    // the copy.
    FillReflectionProbeBlend(boxedList, 1, renderer, -1, -1, 1, defaults, out);
    EXPECT_EQ(1.0f, out.probes[0].probePosition.w);
    // The renderer is the one that must lie inside, so the grown box has to reach at least from
    // -0.5 to 0.5 in x.
    EXPECT_TRUE(renderer.IsInside(AABB(out.probes[0].boxCenter, out.probes[0].boxExtents)));
    // This box starts at x = 2 and the renderer ends at 0.5, so there is a gap, reported as -1 and
    // not as 0.
    EXPECT_EQ(-1.0f, IntersectionVolume(renderer, AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1))));
    // This box starts at x = 0.5, just where the renderer ends. The overlap has no thickness, yet
    // the result is a tiny positive volume, which keeps touching apart from separate.
    EXPECT_EQ(0.00001f, IntersectionVolume(renderer, AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)))) << "touching boxes";
}

// Reads the blend through the node and the global manager, where the test above passes its own
// list.
TEST(RenderNodeProbesTest, NodeReflectionBlendFromTheActiveProbes)
{
    ReflectionProbeData data;
    data.boundsCenter = Vector3f(0, 0, 0);
    data.boundsExtent = Vector3f(5, 5, 5);
    data.hdrDecode = Vector4f(3, 1, 0, 0);
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    // The manager is given the address of a local, so the probe has to be removed before the test
    // returns.
    manager.AddActiveProbe(&data);
    ReflectionProbeBlend defaults;
    std::memset(&defaults, 0, sizeof(defaults));
    RenderNode node = RenderNode();
    node.reflectionProbeBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Needed because a value-initialized node has 0 here, which would name the first probe as
    // forced.
    node.probeIndices[0] = -1;
    ReflectionProbeBlend out;
    EXPECT_FALSE(GetRenderNodeReflectionProbeBlend(node, defaults, out)) << "usage 0 keeps the scene default";
    // The lowest usage bit alone turns the blend on; the same node returned false just before.
    node.flagByte = uint8_t(1u << kProviderReflectionProbesShift);
    ASSERT_TRUE(GetRenderNodeReflectionProbeBlend(node, defaults, out));
    // The decode values are copied from the probe, while the defaults are all zero, so they show
    // where the entry came from.
    EXPECT_EQ(Vector4f(3, 1, 0, 0), out.probes[0].hdrDecode);
    EXPECT_EQ(1.0f, out.blendFactor);
    manager.RemoveActiveProbe(&data);
}
