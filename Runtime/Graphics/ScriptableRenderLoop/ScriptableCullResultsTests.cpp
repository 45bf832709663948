// A scriptable pipeline's cull over a real camera, its intermediate renderers and lights; the
// shadow caster bounds a cull answers; null handles refused.
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"

#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/IntermediateRendererKinds/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Graphics/ScriptableRenderLoop/CullResultsLists.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullingParameters.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Adds nothing to ScriptableCullTest: Draw, CameraParameters, m_Lights, m_Table and m_Camera, used
// by the tests below, are inherited. The derived class gives these tests a suite name of their
// own.
class ScriptableCull : public ScriptableCullTest
{
};
} // namespace

TEST_F(ScriptableCull, CullsTheCamerasAndTheGlobalIntermediateRenderersWithTheLightsThatReachThem)
{
    // Cameras look down their +Z: two draws in view (one for this camera, one for all), one behind.
    Draw(Vector3f(0, 0, 5), true);
    // The flag picks the list: true puts a draw with this camera's intermediate renderers, false
    // with the global ones. So the camera's list gets the draws at z 5 and z -20, and the global
    // list gets this one.
    Draw(Vector3f(1, 0, 6), false);
    Draw(Vector3f(0, 0, -20), true);
    // This light sits 5 in front of the camera with a reach of 4, so it covers the first draw's
    // centre and the second's, about 1.4 away. The next one spans z -32 to -28, wholly behind the
    // camera.
    m_Lights.Add(kLightPoint, Vector3f(0, 0, 5), 4.0f);
    m_Lights.Add(kLightPoint, Vector3f(0, 0, -30), 2.0f);

    const CullingParameters parameters = CameraParameters();
    ScriptableCullResults* results = ScriptableCullResults::Cull(parameters);
    ASSERT_NE(nullptr, results);
    EXPECT_EQ(1, results->shadowsAndLighting) << "the camera fill asks for lights";
    EXPECT_EQ(0, results->stereo);
    EXPECT_EQ(2, results->GetVisibleNodeCount()) << "the draw behind the camera is culled";
    // List counts are taken before culling, so the camera's list still counts the draw behind it.
    // The two visible nodes above are one from this list and one from the global list.
    EXPECT_EQ(2, results->common.sceneCullingParameters.renderers[3].count);
    EXPECT_EQ(1, results->common.sceneCullingParameters.renderers[2].count);
    ASSERT_EQ(1, results->GetVisibleLightCount()) << "the light behind the camera is culled";

    dynamic_array<int32_t> map(kMemTempAlloc);
    ASSERT_TRUE(GetLightIndexMap(results, map));
    // With no map set by the caller, a visible light maps to its own index, so one visible light
    // gives {0}.
    EXPECT_EQ((std::vector<int32_t>{0}), std::vector<int32_t>(map.begin(), map.end()));
    // The count is of light and renderer pairs: one visible light times two visible nodes.
    EXPECT_EQ(2, GetLightIndicesCount(results)) << "the light touches both renderers";
    // An entry of -1 takes the light out of the per-object lists. The map is applied when the
    // count is asked for, so the same results go from 2 to 0 without another cull.
    const int32_t drop[] = {-1};
    SetLightIndexMap(results, drop, 1);
    EXPECT_EQ(0, GetLightIndicesCount(results));

    // The draw jobs' reference keeps the shared data past the cull.
    SharedSceneRenderData* shared = results->common.sharedSceneData;
    // The reference must be taken before Destroy, which gives up the one held by the results. From
    // then on the results are gone, so the queue is read through the local pointer, and the
    // release at the end balances this retain.
    RetainSharedSceneRenderData(shared);
    ScriptableCullResults::Destroy(results);
    EXPECT_EQ(2, shared->queue->GetRendererNodeCount());
    ReleaseSharedSceneRenderData(shared);
}

TEST_F(ScriptableCull, AFailedCullGivesNoHandleAndEveryCallRefusesIt)
{
    CullingParameters parameters = CameraParameters();
    // Zero lies outside the accepted 1..10 planes, so Cull stops at the parameter check, logs its
    // message and returns null.
    parameters.cullingPlaneCount = 0;
    // The capture has to exist before the cull, because the plane message it logs is the first one
    // expected at the end.
    LogTestCapture capture;
    ScriptableCullResults* results = ScriptableCullResults::Cull(parameters);
    EXPECT_EQ(nullptr, results);
    EXPECT_EQ(0, GetLightIndicesCount(results));
    EXPECT_FALSE(FillLightIndices(results, nullptr));
    SetLightIndexMap(results, nullptr, 0);
    dynamic_array<int32_t> map(kMemTempAlloc);
    EXPECT_FALSE(GetLightIndexMap(results, map));
    // Starts as a non-zero box so that the zero centre checked below proves the refused call
    // writes its output rather than leaving it alone.
    AABB bounds(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    EXPECT_FALSE(GetShadowCasterBounds(results, 0, bounds));
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.GetCenter());
    Matrix4x4f view, projection;
    ShadowSplitData split;
    EXPECT_FALSE(ComputeSpotShadowMatrices(results, 0, view, projection, split));
    EXPECT_FALSE(ComputePointShadowMatrices(results, 0, 0, 0.0f, view, projection, split));
    EXPECT_FALSE(ComputeDirectionalShadowMatrices(results, 0, 0, 1, Vector3f(0, 0, 0), 512, 0.0f, view, projection, split));
    // Destroying null is allowed and silent, so it adds nothing to the messages counted below.
    ScriptableCullResults::Destroy(results);
    std::vector<std::string> expected = {kNoValidCullingPlanesMessage};
    // One refusal for each of the eight calls between Cull and Destroy: three on light indices or
    // filling the map, one reading the map, one for bounds and three for shadow views.
    expected.insert(expected.end(), 8, kInvalidCullResultsMessage);
    EXPECT_EQ(expected, capture.ListenedTexts());
}

// Needs no camera or fixture: the results are default constructed and their light lists filled by
// hand, so the bounds lookup is tested without running a cull.
TEST(ScriptableCullShadowCasters, BoundsComeFromTheLightsCasterEntryAndLightsWithoutCastersGiveNone)
{
    ScriptableCullResults results;
    LightCullingOutput& lights = results.common.lightCulling;
    // Light 0 casts nothing, 1 has shadows without casters, 2 has casters in two of its lists.
    const int32_t shadowIndices[3] = {-1, 0, 1};
    for (int32_t shadowIndex : shadowIndices)
    {
        VisibleLightEntry& entry = lights.visibleLights.Grow();
        // Clears the whole entry so that fields the test doesn't set have known values. It must
        // come before the two assignments below, which it would otherwise wipe out.
        std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
        entry.lightData = SharedLightData::Create(kMemTempAlloc);
        // Links the light to its place in shadowCasters, with -1 for a light that has no entry
        // there. Lights 1 and 2 therefore use entries 0 and 1.
        entry.shadowEntryIndex = shadowIndex;
    }
    // Entry 0 stays without casters, so light 1 has a valid entry and still must report no bounds.
    lights.shadowCasters.resize_initialized(2);
    ShadowCasterCullingEntry& casters = lights.shadowCasters[1];
    // The casters are spread over lists 0 and 3, three in total, so a lookup that checked one list
    // alone would not cover this case's data.
    casters.casterLists[0].size = 2;
    casters.casterLists[3].size = 1;
    // The centre is ((-1+3)/2, (0+4)/2, (2+2)/2) = (1, 2, 2) and the extent (2, 2, 0). The box is
    // flat in z on purpose: a zero extent on one axis must not be taken for a lack of casters.
    casters.casterBounds = BoundsMinMax(Vector3f(-1, 0, 2), Vector3f(3, 4, 2));

    struct Case
    {
        int32_t light;
        bool found;
        const char* message;
    };
    // With three lights, 3 and -1 are the nearest indices on either side of the valid range. They
    // log a message, while lights 0 and 1 fail silently because having no casters is a normal
    // answer.
    const Case cases[] = {{0, false, nullptr}, {1, false, nullptr}, {2, true, nullptr}, {3, false, kOutOfRangeLightIndexMessage},
        {-1, false, kOutOfRangeLightIndexMessage}};
    for (const Case& c : cases)
    {
        // A fresh capture per case keeps one case's message out of the next comparison.
        LogTestCapture capture;
        // Filled with nines so that the zeros expected after a failure must have been written by
        // the call.
        AABB bounds(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
        EXPECT_EQ(c.found, results.GetShadowCasterBounds(c.light, bounds)) << c.light;
        EXPECT_EQ(c.found ? Vector3f(1, 2, 2) : Vector3f(0, 0, 0), bounds.GetCenter()) << c.light;
        EXPECT_EQ(c.found ? Vector3f(2, 2, 0) : Vector3f(0, 0, 0), bounds.GetExtent()) << c.light;
        const std::vector<std::string> expected = c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(expected, capture.ListenedTexts()) << c.light;
    }
}

TEST_F(ScriptableCull, TheScriptRecordCarriesEveryCullingValueBothWays)
{
    CullingParameters parameters = CameraParameters();
    // Nine planes go past the six of a plain frustum, and the plane set next is the last one
    // counted, index 8. A conversion that copied six planes would lose it.
    parameters.cullingPlaneCount = 9;
    parameters.cullingPlanes[8] = Plane(Vector3f(0, 1, 0), 3.0f);
    parameters.cullFlags |= kCullFlagStereoCombined;
    parameters.stereoSeparation = 0.25f;
    parameters.stereoProjection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    parameters.baseFarDistance = 2.5f;
    ScriptableCullingParameters record;
    ToScriptableCullingParameters(parameters, record);
    // The record's shadow distance is taken from the far distance of the native parameters.
    EXPECT_EQ(parameters.farDistance, record.shadowDistance);
    EXPECT_EQ(0, record.reflectionProbeSortOption);

    CullingParameters back;
    FromScriptableCullingParameters(record, back);
    EXPECT_EQ(m_Camera->GetInstanceID(), back.cameraInstanceID);
    EXPECT_EQ(parameters.forward, back.forward);
    ScriptableCullingParameters again;
    // Converts a second time so that two records can be compared. A value dropped on the way back
    // would differ here, which is why the test first gives several fields values of its own.
    ToScriptableCullingParameters(back, again);
    // The comparison is bytewise over the whole record, so a field added to it later is covered
    // too, and any padding must also come out the same.
    EXPECT_EQ(0, std::memcmp(&record, &again, sizeof(record))) << "a field is lost on the way";
}

TEST_F(ScriptableCull, OcclusionCullingUsesTheTablesOcclusionDataOnlyWhenAskedFor)
{
    FakeSceneOcclusion occlusion;
    occlusion.scenes = {{0, {}}};
    // The rebuild has to follow the fake's setup: it is what makes the table pick up the occlusion
    // data that the next line requires.
    m_Table.table.RebuildStaticData();
    ASSERT_NE(nullptr, m_Table.table.GetOcclusionData());
    for (bool asked : {false, true})
    {
        CullingParameters parameters = CameraParameters();
        // Sets or clears just the occlusion bit, whatever the camera fill chose, and leaves the
        // other flags as they were.
        parameters.cullFlags = asked ? (parameters.cullFlags | kCullFlagOcclusionCull) : (parameters.cullFlags & ~uint32_t(kCullFlagOcclusionCull));
        ScriptableCullResults* results = ScriptableCullResults::Cull(parameters);
        ASSERT_NE(nullptr, results);
        EXPECT_EQ(asked ? 1 : 0, results->occlusionPresent);
        // The table has data in both rounds, so a zero here comes from the missing flag and not
        // from missing data. The parameters hold the pointer as an integer, hence the cast.
        EXPECT_EQ(asked ? reinterpret_cast<uintptr_t>(m_Table.table.GetOcclusionData()) : 0u, results->common.sceneCullingParameters.occlusionData);
        ScriptableCullResults::Destroy(results);
    }
}

TEST_F(ScriptableCull, ShadowViewsComeFromTheVisibleLightOfTheirType)
{
    // Setting the shadow type to 1 gives the light a shadow caster entry when culled, without
    // which no view is computed. Nothing is drawn in this test, since spot and point views don't
    // depend on casters.
    m_Lights.Add(kLightSpot, Vector3f(0, 0, 4), 6.0f).m_Shadows.m_Type = 1;
    m_Lights.Add(kLightPoint, Vector3f(0, 1, 5), 3.0f).m_Shadows.m_Type = 1;
    CullingParameters parameters = CameraParameters();
    ScriptableCullResults* results = ScriptableCullResults::Cull(parameters);
    ASSERT_NE(nullptr, results);
    ASSERT_EQ(2, results->GetVisibleLightCount());
    int32_t spot = -1, point = -1;
    // The visible list need not follow the order in which the lights were added, so the two are
    // told apart by type.
    for (int32_t i = 0; i < 2; ++i)
        (results->common.lightCulling.visibleLights.entries[size_t(i)].lightType == kLightSpot ? spot : point) = i;
    ASSERT_TRUE(spot != -1 && point != -1);

    Matrix4x4f view, projection, expectedView, expectedProjection;
    ShadowSplitData split, expectedSplit;
    // The expected view is built straight from the light's own data. GetData takes the order of
    // adding, 0 for the spot and 1 for the point light, unlike the visible indices passed to the
    // calls under test.
    ASSERT_TRUE(ComputeSpotShadowView(m_Lights.GetData(0), expectedView, expectedProjection, expectedSplit));
    EXPECT_TRUE(ComputeSpotShadowMatrices(results, spot, view, projection, split));
    EXPECT_EQ(0, std::memcmp(&expectedView, &view, sizeof(view)));
    EXPECT_EQ(expectedSplit.cullingPlaneCount, split.cullingPlaneCount);
    // Face 3 and the bias 0.5 are passed on both sides; values other than zero show that the
    // wrapper hands both arguments on.
    ASSERT_TRUE(ComputePointShadowView(m_Lights.GetData(1), 3, 0.5f, expectedView, expectedProjection, expectedSplit));
    EXPECT_TRUE(ComputePointShadowMatrices(results, point, 3, 0.5f, view, projection, split));
    EXPECT_EQ(0, std::memcmp(&expectedProjection, &projection, sizeof(projection)));

    // A light of another type, an index outside the lights, and a point light as a directional one.
    LogTestCapture capture;
    // Asking for a spot view of the point light must also overwrite the matrices and split left by
    // the successful calls above.
    EXPECT_FALSE(ComputeSpotShadowMatrices(results, point, view, projection, split));
    EXPECT_EQ(0, std::memcmp(&Matrix4x4f::identity, &view, sizeof(view)));
    EXPECT_EQ(0, split.cullingPlaneCount);
    // Two lights are visible, so index 2 is the first one outside.
    EXPECT_FALSE(ComputePointShadowMatrices(results, 2, 0, 0.0f, view, projection, split));
    EXPECT_FALSE(ComputeDirectionalShadowMatrices(results, point, 0, 1, Vector3f(0, 0, 0), 512, 0.0f, view, projection, split));
    // Of the three refused calls one logs: a light of the wrong type is refused without a message.
    EXPECT_EQ((std::vector<std::string>{kOutOfRangeLightIndexMessage}), capture.ListenedTexts());
    ScriptableCullResults::Destroy(results);
}

TEST_F(ScriptableCull, ALightWithoutShadowsGivesNoShadowViewOfAnyKind)
{
    // Puts a possible caster in view, so the directional light's refusal below can't be put down
    // to an empty scene.
    Draw(Vector3f(0, 0, 5), true);
    m_Lights.Add(kLightSpot, Vector3f(0, 0, 4), 6.0f);
    m_Lights.Add(kLightPoint, Vector3f(0, 1, 5), 3.0f);
    m_Lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.0f));
    // The one light with shadows. It serves the last two cases, where the shadow entry exists and
    // the type alone rules the view out.
    m_Lights.Add(kLightSpot, Vector3f(0, 0, 3), 6.0f).m_Shadows.m_Type = 1;
    // The parameters are a temporary that ends with this statement, so whatever later calls read
    // must have been copied into the results.
    ScriptableCullResults* results = ScriptableCullResults::Cull(CameraParameters());
    ASSERT_NE(nullptr, results);
    ASSERT_EQ(4, results->GetVisibleLightCount());
    const VisibleLightList& lights = results->common.lightCulling.visibleLights;
    struct Case
    {
        int32_t type;
        bool shadows;
        // 0 spot, 1 point face 0, 2 directional split 0 of 1.
        int call;
    };
    // The first three cases ask for the view that fits the light's type, leaving missing shadows
    // as the reason to refuse. The last two ask the shadowed spot for a directional and a point
    // view.
    const Case cases[] = {
        {kLightSpot, false, 0},
        {kLightPoint, false, 1},
        {kLightDirectional, false, 2},
        {kLightSpot, true, 2},
        {kLightSpot, true, 1},
    };
    for (const Case& c : cases)
    {
        int32_t index = -1;
        // Type alone is ambiguous with two spots in the scene; a shadow entry index of 0 or more
        // marks the one that casts shadows.
        for (int32_t i = 0; i < lights.GetCount(); ++i)
            if (lights.entries[size_t(i)].lightType == c.type && (lights.entries[size_t(i)].shadowEntryIndex >= 0) == c.shadows)
                index = i;
        ASSERT_NE(-1, index) << c.type << " " << c.shadows;
        Matrix4x4f view, projection;
        // The outputs start with a scale of 2, three planes and a filled sphere, so the checks
        // after the call fail if it returns false without resetting them.
        view.SetScale(Vector3f(2, 2, 2));
        projection = view;
        ShadowSplitData split;
        split.cullingPlaneCount = 3;
        split.cullingSphere = Vector4f(1, 2, 3, 4);
        bool computed = true;
        if (c.call == 0)
            computed = results->ComputeSpotShadowMatrices(index, view, projection, split);
        else if (c.call == 1)
            computed = results->ComputePointShadowMatrices(index, 0, 0.0f, view, projection, split);
        else
            computed = results->ComputeDirectionalShadowMatrices(index, 0, 1, Vector3f(0, 0, 0), 512, 0.0f, view, projection, split);
        EXPECT_FALSE(computed) << c.type << " " << c.shadows << " " << c.call;
        EXPECT_EQ(0, std::memcmp(&Matrix4x4f::identity, &view, sizeof(view)));
        EXPECT_EQ(0, std::memcmp(&Matrix4x4f::identity, &projection, sizeof(projection))) << "no fallback projection either";
        EXPECT_EQ(0, split.cullingPlaneCount);
        // Reset split data carries minus infinity in the sphere's w, not zero, so the seeded 4
        // must be gone and a zeroed struct would fail as well.
        EXPECT_EQ(-std::numeric_limits<float>::infinity(), split.cullingSphere.w);
    }
    ScriptableCullResults::Destroy(results);
}

TEST_F(ScriptableCull, ADirectionalLightsCascadeFitsItsCastersAndTheCullsCamera)
{
    Draw(Vector3f(0, 0, 5), true);
    m_Lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.0f)).m_Shadows.m_Type = 1;
    ScriptableCullResults* results = ScriptableCullResults::Cull(CameraParameters());
    ASSERT_NE(nullptr, results);
    ASSERT_EQ(1, results->GetVisibleLightCount());
    AABB casters;
    // Besides checking for casters, this call returns once the light's caster culling has
    // finished. That makes it right to read casterBounds directly from the entry further down.
    ASSERT_TRUE(results->GetShadowCasterBounds(0, casters)) << "the draw casts shadows";

    Matrix4x4f view, projection, expectedView, expectedProjection;
    ShadowSplitData split;
    Vector4f expectedSphere;
    const ShadowCullingContext& context = results->shadowContext;
    // Rebuilds the camera description from the context kept by this cull. The values are matched
    // by position, so their order must follow the struct's fields.
    const CameraShadowCullingData camera = {context.cameraToWorld, context.clipToWorld, context.projection, context.orthographic != 0,
        context.shadowDistance, context.nearClip, context.farClip, context.fieldOfView};
    const int32_t shadowIndex = results->common.lightCulling.visibleLights.entries[0].shadowEntryIndex;
    const BoundsMinMax& kept = results->common.lightCulling.shadowCasters[size_t(shadowIndex)].casterBounds;
    // Split 1 of 2 is used, with resolution 1024, ratio 0.3 and near plane offset 0.1, matching
    // the arguments of the call below. The helper takes the split count, ratio and offset packed
    // together, the method takes them one by one.
    ASSERT_TRUE(ComputeDirectionalShadowCascade(kept.GetMin(), kept.GetMax(), camera, m_Lights.GetData(0), 1, 1024,
        MakeShadowCascadeSplits(2, Vector3f(0.3f, 0, 0), 0.1f), expectedView, expectedProjection, expectedSphere));
    EXPECT_TRUE(results->ComputeDirectionalShadowMatrices(0, 1, 2, Vector3f(0.3f, 0, 0), 1024, 0.1f, view, projection, split));
    EXPECT_EQ(0, std::memcmp(&expectedView, &view, sizeof(view)));
    EXPECT_EQ(0, std::memcmp(&expectedProjection, &projection, sizeof(projection)));
    // The helper returns the cascade's sphere separately; the method delivers it inside the split
    // data.
    EXPECT_EQ(expectedSphere, split.cullingSphere);
    ScriptableCullResults::Destroy(results);
}

namespace
{
// Adds one terrain list of a single renderer entry, as the terrain module would.
class OneTerrainModule : public TerrainModuleInterface
{
public:
    void CullAllTerrains(const CullingParameters&, SceneCullingParameters& scene) override
    {
        ++calls;
        // Uses the last renderer list slot. The list points at this object's own members, so the
        // module must outlive the results that refer to it; the address of entry is also how the
        // test recognises the list.
        scene.renderers[kRendererListCount - 1] = RendererList{&bounds, &entry, 0};
    }
    int calls = 0;
    AABB bounds = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    SceneRendererEntry entry = {};
};
} // namespace

TEST_F(ScriptableCull, TheTerrainModuleAddsItsTerrainsUnlessTheMaskIsEmptyOrTheSceneIsCustom)
{
    OneTerrainModule terrain;
    // The module is global state, so the one in place is remembered and put back at the end.
    TerrainModuleInterface* previous = GetTerrainModule();
    SetTerrainModule(&terrain);
    struct Case
    {
        uint32_t cullingMask;
        uint32_t customScene;
        int calls;
    };
    // A full mask on a normal scene calls the module once. An empty mask, or custom renderer lists
    // with a full mask, must skip it.
    for (const Case& c : {Case{~0u, 0, 1}, Case{0u, 0, 0}, Case{~0u, 1, 0}})
    {
        // The same module object serves all three cases, so its counter starts again for each.
        terrain.calls = 0;
        CullingParameters parameters = CameraParameters();
        parameters.cullingMask = c.cullingMask;
        parameters.rendererSource.customRendererLists = c.customScene;
        ScriptableCullResults* results = ScriptableCullResults::Cull(parameters);
        ASSERT_NE(nullptr, results);
        EXPECT_EQ(c.calls, terrain.calls) << c.cullingMask << " " << c.customScene;
        // The slot must hold the module's list exactly when the module was called, so a skipped
        // call also must not leave this entry in it.
        EXPECT_EQ(c.calls != 0, results->common.sceneCullingParameters.renderers[kRendererListCount - 1].entries == &terrain.entry);
        ScriptableCullResults::Destroy(results);
    }
    // Has to happen while the local module is still alive, or the global pointer would be left on
    // a dead object.
    SetTerrainModule(previous);
}

TEST_F(ScriptableCull, EveryActiveReflectionProbeIsACandidateAndThoseInTheFrustumReachScripts)
{
    ReflectionProbeData near, far, behind;
    near.boundsCenter = Vector3f(0, 0, 6);
    near.importance = 2;
    near.probeInstanceID = 11;
    near.textureInstanceID = 12;
    near.boxProjection = 1;
    near.boxOffset = Vector3f(0, 1, 0);
    near.hdrDecode = Vector4f(2, 1, 0, 0);
    near.localToWorld.SetTranslate(Vector3f(0, 0, 6));
    far.boundsCenter = Vector3f(0, 0, 30);
    // With this extent the box spans z 10 to 50 and is larger than the near probe's, which spans 1
    // to 11. Higher size and lower importance than the near probe let the sort cases below tell
    // the orders apart.
    far.boundsExtent = Vector3f(20, 20, 20);
    far.importance = 1;
    behind.boundsCenter = Vector3f(0, 0, -40);
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    manager.AddActiveProbe(&near);
    manager.AddActiveProbe(&far);
    manager.AddActiveProbe(&behind);

    ScriptableCullResults* results = ScriptableCullResults::Cull(CameraParameters());
    // The manager was given pointers to locals, so they are taken out before any assertion can
    // leave the test early. The checks that follow read the copies in the results.
    manager.RemoveActiveProbe(&near);
    manager.RemoveActiveProbe(&far);
    manager.RemoveActiveProbe(&behind);
    ASSERT_NE(nullptr, results);
    // The probe behind the camera, spanning z -45 to -35, is still listed as a candidate, with
    // visible 0.
    ASSERT_EQ(3u, results->reflectionProbes.size());
    EXPECT_EQ((std::vector<int>{1, 1, 0}), (std::vector<int>{results->reflectionProbes[0].visible, results->reflectionProbes[1].visible,
                                               results->reflectionProbes[2].visible}));

    struct Case
    {
        int32_t option;
        std::vector<int32_t> probes;
    };
    // Id 11 is the near probe and 0 the far one, whose id was not set. Unsorted keeps the order of
    // adding; importance puts 1 before 2; size puts the larger box, extent 20 against 5, first.
    for (const Case& c : {Case{kReflectionProbeSortNone, {11, 0}}, Case{kReflectionProbeSortImportance, {0, 11}}, Case{kReflectionProbeSortSize, {0, 11}}})
    {
        dynamic_array<VisibleReflectionProbe> visible(kMemTempAlloc);
        // Sorting happens when the visible probes are collected, so one cull can serve all three
        // options. The probe behind the camera is left out here.
        CollectVisibleReflectionProbes(results->reflectionProbes, c.option, visible);
        std::vector<int32_t> ids;
        for (const VisibleReflectionProbe& probe : visible)
            ids.push_back(probe.probeInstanceID);
        EXPECT_EQ(c.probes, ids) << c.option;
    }
    // Candidates keep the order of adding, so index 0 is the near probe. The extent of 5 and blend
    // distance of 1 checked below were not set above: they are the defaults of
    // ReflectionProbeData.
    const VisibleReflectionProbe& record = results->reflectionProbes[0].record;
    EXPECT_EQ(Vector3f(0, 0, 6), record.bounds.GetCenter());
    EXPECT_EQ(Vector3f(5, 5, 5), record.bounds.GetExtent());
    EXPECT_EQ(6.0f, record.localToWorld.GetPosition().z);
    EXPECT_EQ(2.0f, record.hdr[0]);
    EXPECT_EQ(Vector3f(0, 1, 0), record.boxOffset);
    EXPECT_EQ(1.0f, record.blendDistance);
    EXPECT_EQ(2, record.importance);
    EXPECT_EQ(1, record.boxProjection);
    EXPECT_EQ(12, record.textureInstanceID);
    ScriptableCullResults::Destroy(results);
}
