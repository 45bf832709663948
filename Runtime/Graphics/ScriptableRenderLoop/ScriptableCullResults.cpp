// A scriptable pipeline's cull and what its later calls read of it.
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Graphics/ScriptableRenderLoop/CullResultsLists.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"

#include <algorithm>
#include <limits>

namespace
{
// Needs the lightmap settings to ask for a shadowmask. The quality settings can then only veto it:
// when there are none, the lightmap settings decide alone.
bool ShadowmaskInUse()
{
    const LightmapSettings* lightmaps = GetLightmapSettings();
    if (lightmaps == nullptr || !lightmaps->m_UseShadowmask)
        return false;
    QualitySettings* quality = GetQualitySettingsIfPresent();
    return quality == nullptr || quality->GetCurrent().shadowmaskMode == 0;
}

// Node lists 0 and 1 from the scene renderer table, 2 its intermediate renderers, 3 the camera's.
void FillNodeLists(SceneCullingParameters& parameters, int32_t cameraInstanceID)
{
    // Every list is emptied first, so a missing table or a camera without renderers of its own
    // leaves an empty list and no stale pointers.
    for (RendererList& list : parameters.renderers)
        list = RendererList{nullptr, nullptr, 0};
    if (SceneRendererTable* table = GetSceneRendererTable())
    {
        FillSceneRendererNodeLists(parameters, *table);
        parameters.renderers[2] = table->GetIntermediateRenderers().GetRendererList();
    }
    if (PerCameraIntermediateRenderers* cameras = GetPerCameraIntermediateRenderers())
        if (IntermediateRenderers* own = cameras->Find(cameraInstanceID))
            parameters.renderers[3] = own->GetRendererList();
}

// Turns the visibility that CullScene left in results.scene into the render node queue. The queue
// has to be filled before GetSharedSceneRenderData, which schedules the light lists over those
// nodes.
void BuildSharedSceneData(ScriptableCullResults& results)
{
    CullResults& common = results.common;
    common.sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
    ExtractRenderNodeQueue(common.sceneCullingParameters, results.scene, 0, *common.sharedSceneData->queue);
    // Waits for the visible lights and schedules the per-object light lists over the nodes.
    common.GetSharedSceneRenderData();
}
} // namespace

// Everything starts as zero, null or identity, so the results can be destroyed at any point. Cull
// fills in only what its flags ask for, and later calls take a null light culling context as
// lighting not culled.
ScriptableCullResults::ScriptableCullResults()
    : common()
    , scene()
    , shadowContext()
    , shadowsAndLighting(0)
    , stereo(0)
    , shadowmask(0)
    , occlusionPresent(0)
    , cullingStarted(0)
    , stereoSeparation(0.0f)
    , stereoView(Matrix4x4f::identity)
    , stereoProjection(Matrix4x4f::identity)
    , callback(nullptr)
    , callbackUserData(nullptr)
    , lightIndexMap(kMemTempJobAlloc)
    , reflectionProbes(kMemTempJobAlloc)
{
}

ScriptableCullResults::~ScriptableCullResults()
{
    // The light jobs read the shadow culling context: they finish before it goes.
    common.perObjectLights.Wait();
    common.lightCulling.Clear();
    // The visibility buffer came from the occlusion module's CreateVisibility and goes back to the
    // same module with the same memory label.
    if (scene.output.occlusionBuffer != nullptr)
        if (OcclusionCullingModuleInterface* occlusion = GetOcclusionCullingModule())
            occlusion->DestroyVisibility(scene.output.occlusionBuffer, kMemTempJobAlloc);
}

// Reads 0 until BuildSharedSceneData has made the shared data and its queue.
int32_t ScriptableCullResults::GetVisibleNodeCount() const
{
    const SharedSceneRenderData* data = common.sharedSceneData;
    return data != nullptr && data->queue != nullptr ? data->queue->GetRendererNodeCount() : 0;
}

// Runs one whole cull and returns results the caller owns and gives back through Destroy, or null
// when the parameters are refused. The order is fixed: settings and occlusion first, then renderer
// updates and node lists, then the camera's shadow context and LOD data, all of which CullScene
// reads. The probe candidates, the node queue and the identity light map follow it.
ScriptableCullResults* ScriptableCullResults::Cull(const CullingParameters& parameters, ScriptableCullCallback callback, void* callbackUserData)
{
    // Checked before anything is allocated, so a refusal leaves nothing to release.
    if (!ValidateCullingParameters(parameters.cullingPlaneCount, parameters.rendererSource.cameraInstanceID))
        return nullptr;

    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ScriptableCullResults), 16);
    ScriptableCullResults* results = new (memory) ScriptableCullResults();
    SceneCullingParameters& base = results->common.sceneCullingParameters;
    // Copies the scene culling part of the parameters. The changes below go to this copy, which
    // lives as long as the results.
    base = parameters;
    results->shadowsAndLighting = (parameters.cullFlags & kCullFlagNeedsLighting) != 0 ? 1 : 0;
    results->stereo = (parameters.cullFlags & kCullFlagStereoCombined) != 0 ? 1 : 0;
    // Without the stereo flag the separation stays 0 and both matrices stay identity, whatever the
    // parameters hold.
    if (results->stereo != 0)
    {
        results->stereoSeparation = parameters.stereoSeparation;
        results->stereoView = parameters.stereoWorldToCamera;
        results->stereoProjection = parameters.stereoProjection;
    }
    results->shadowmask = ShadowmaskInUse() ? 1 : 0;
    // The casters and their bounds serve DrawShadows and GetShadowCasterBounds.
    base.shadowMaskEnabled = results->shadowmask;
    base.wantShadowCasters = base.wantCasterBounds = results->shadowsAndLighting;
    results->callback = callback;
    results->callbackUserData = callbackUserData;
    // With occlusion culling asked for, the scene renderer table's occlusion data serves the
    // occlusion queries; without data the scene is culled without occlusion.
    SceneRendererTable* table = GetSceneRendererTable();
    const void* occlusionData = (parameters.cullFlags & kCullFlagOcclusionCull) != 0 && table != nullptr ? table->GetOcclusionData() : nullptr;
    base.occlusionData = reinterpret_cast<uintptr_t>(occlusionData);
    // The table needs no null test of its own here: occlusion data can only have come from an
    // existing table.
    base.portalState = occlusionData != nullptr ? table->GetPortalState() : nullptr;
    results->occlusionPresent = occlusionData != nullptr ? 1 : 0;
    // The queries write into a buffer of the occlusion module's.
    OcclusionCullingModuleInterface* occlusion = GetOcclusionCullingModule();
    if (occlusionData != nullptr && occlusion != nullptr)
        results->scene.output.occlusionBuffer = occlusion->CreateVisibility(base.occlusionData, kMemTempJobAlloc);
    // Follows the buffer, not the data: with occlusion data but no occlusion module,
    // occlusionPresent is 1 while the queries stay off.
    results->scene.output.occlusionEnabled = results->scene.output.occlusionBuffer != nullptr ? 1 : 0;

    RendererUpdateRegistry* registry = GetRendererUpdateRegistry();
    // Comes before FillNodeLists, which takes its lists from the same table.
    if (table != nullptr && registry != nullptr)
        registry->UpdateAllRenderers(*table);
    // A custom scene brings its own lists: nothing of the scene's, the terrains' or the camera's
    // is added to them.
    if (parameters.rendererSource.customRendererLists == 0)
    {
        // FillNodeLists empties every list before filling it, so calling it for a custom scene
        // would wipe the lists just copied from the parameters.
        FillNodeLists(base, parameters.rendererSource.cameraInstanceID);
        if (TerrainModuleInterface* terrain = GetTerrainModule())
            if (base.cullingMask != 0)
                terrain->CullAllTerrains(parameters, base);
    }

    // The light and shadow caster culling read the camera's facts.
    Camera* camera = nullptr;
    if (results->shadowsAndLighting != 0)
    {
        Object* object = FindObjectByInstanceID(parameters.rendererSource.cameraInstanceID);
        // The ID may belong to no object or to one of another class, so the type is tested before
        // the cast. Without a camera the lights are not culled, even if lighting was asked for.
        camera = object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
    }
    if (camera != nullptr)
    {
        QualitySettings* quality = GetQualitySettingsIfPresent();
        // Without quality settings the sphere is used.
        const bool useSphere = quality == nullptr || quality->GetCurrent().shadowProjection == 1;
        BuildShadowCullingContext(*camera, nullptr, 0, base, parameters.farDistance, useSphere, results->shadowContext);
        // Points into the results themselves, so they must stay at this address while light jobs
        // run. ComputeDirectionalShadowMatrices also tests this pointer to learn whether lighting
        // was culled.
        results->common.lightCulling.context = &results->shadowContext;
        results->common.lightCulling.sceneCullingMask = parameters.sceneCullingMask;
        results->scene.lightOutput = &results->common.lightCulling;
    }

    // The LOD groups' levels for the camera, kept in the results for the node extraction.
    base.lodData = PrepareCullingLODData(parameters.rendererSource.cameraInstanceID, base.lodParameters, results->common.lodData);
    // Reads the node lists, occlusion buffer, light output and LOD data set up above, so none of
    // these steps can move below it. The camera test switches the light culling on only when its
    // context was built.
    CullScene(base, const_cast<CullingParameters*>(&parameters), nullptr, camera != nullptr, results->scene);
    results->cullingStarted = 1;
    const dynamic_array<const ReflectionProbeData*>& probes = GetReflectionProbeManager().GetActiveProbes();
    // Tests the active probes against this cull's planes and keeps the candidates in the results.
    CollectReflectionProbeCandidates(probes.data(), probes.size(), base.cullingPlanes, base.cullingPlaneCount, results->reflectionProbes);
    // Has to follow CullScene, whose visibility it extracts, and precede the light index map,
    // whose size is the visible light count it waits for.
    BuildSharedSceneData(*results);
    InitLightIndexMap(results->lightIndexMap, results->GetVisibleLightCount());
    return results;
}

// Undoes the aligned allocation and placement new in Cull: the destructor is called by hand, then
// the memory is freed under the same label. Null is accepted and does nothing.
void ScriptableCullResults::Destroy(ScriptableCullResults* results)
{
    if (results == nullptr)
        return;
    results->~ScriptableCullResults();
    KAVRI_FREE(kMemTempJobAlloc, results);
}

// Goes from the visible light to its shadow entry by index, and returns null without a message
// when the light is out of range or has no entry. The pointer is into the results' own array and
// ends with them.
ShadowCasterCullingEntry* ScriptableCullResults::GetShadowCasterEntry(int32_t visibleLightIndex)
{
    LightCullingOutput& lights = common.lightCulling;
    // The local lights' entries are made by a job: read them only after it.
    WaitForJobFence(lights.fence);
    if (visibleLightIndex < 0 || visibleLightIndex >= lights.visibleLights.GetCount())
        return nullptr;
    const int32_t shadowIndex = lights.visibleLights.entries[size_t(visibleLightIndex)].shadowEntryIndex;
    if (shadowIndex < 0 || size_t(shadowIndex) >= lights.shadowCasters.size())
        return nullptr;
    ShadowCasterCullingEntry& entry = lights.shadowCasters[size_t(shadowIndex)];
    // Each entry has a fence of its own besides the one for the lights. The caster lists and
    // bounds may be read only after both.
    WaitForJobFence(entry.fence);
    return &entry;
}

int64_t GetShadowCasterCount(const ShadowCasterCullingEntry& entry)
{
    int64_t casters = 0;
    // One entry's casters are spread over several lists, so the count is the sum of their sizes.
    for (const ShadowCasterIndexList& list : entry.casterLists)
        casters += list.size;
    return casters;
}

// Returns true only for a light with at least one caster. An index out of range is reported
// through FindVisibleLight, while a light without an entry or without casters fails silently.
bool ScriptableCullResults::GetShadowCasterBounds(int32_t visibleLightIndex, AABB& bounds)
{
    // Set first, so each failing return leaves a zero box at the origin.
    bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (FindVisibleLight(visibleLightIndex) == nullptr)
        return false;
    const ShadowCasterCullingEntry* entry = GetShadowCasterEntry(visibleLightIndex);
    if (entry == nullptr || GetShadowCasterCount(*entry) == 0)
        return false;
    const Vector3f& minimum = entry->casterBounds.GetMin();
    const Vector3f& maximum = entry->casterBounds.GetMax();
    // Converts corners to centre and half size: a minimum of (0, 0, 0) and a maximum of (4, 2, 6)
    // give the centre (2, 1, 3) and the extent (2, 1, 3).
    bounds = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
    return true;
}

namespace
{
// Gives the outputs defined values before any test can fail, so a caller that ignores a false
// result reads identity matrices and a reset split.
void ResetShadowView(Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split)
{
    view = projection = Matrix4x4f::identity;
    split.Reset();
}
} // namespace

bool ScriptableCullResults::ComputeSpotShadowMatrices(int32_t visibleLightIndex, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split)
{
    ResetShadowView(view, projection, split);
    const SharedLightData* light = FindShadowCastingLight(visibleLightIndex);
    // The short circuit keeps a null light from being dereferenced, and the outputs then stay as
    // reset.
    return light != nullptr && ComputeSpotShadowView(*light, view, projection, split);
}

// Works as the spot version does, for one face of the point light per call. The face and the bias
// are passed on unchecked.
bool ScriptableCullResults::ComputePointShadowMatrices(int32_t visibleLightIndex, int32_t face, float fieldOfViewBias, Matrix4x4f& view,
    Matrix4x4f& projection, ShadowSplitData& split)
{
    ResetShadowView(view, projection, split);
    const SharedLightData* light = FindShadowCastingLight(visibleLightIndex);
    return light != nullptr && ComputePointShadowView(*light, face, fieldOfViewBias, view, projection, split);
}

// Fits one cascade around this cull's camera and the light's casters. It needs a directional light
// with a shadow entry, and a cull that had a camera and lighting.
bool ScriptableCullResults::ComputeDirectionalShadowMatrices(int32_t visibleLightIndex, int32_t splitIndex, int32_t splitCount,
    const Vector3f& splitRatio, int32_t shadowResolution, float nearPlaneOffset, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split)
{
    ResetShadowView(view, projection, split);
    const SharedLightData* light = FindShadowCastingLight(visibleLightIndex);
    // The cascades fit this cull's camera: without lighting culled there is none.
    if (light == nullptr || light->m_Type != kLightDirectional || common.lightCulling.context == nullptr)
        return false;
    const int32_t shadowIndex = common.lightCulling.visibleLights.entries[size_t(visibleLightIndex)].shadowEntryIndex;
    // No caster entry: empty caster bounds, which the cascade fit answers with its fallback.
    const float infinity = std::numeric_limits<float>::infinity();
    // Inverted on purpose, with the minimum above the maximum, which no real caster bounds can be.
    BoundsMinMax casters(Vector3f(infinity, infinity, infinity), Vector3f(-infinity, -infinity, -infinity));
    // FindShadowCastingLight has already refused negative indices, so the cast cannot wrap and
    // only the upper end needs testing.
    if (size_t(shadowIndex) < common.lightCulling.shadowCasters.size())
    {
        ShadowCasterCullingEntry& entry = common.lightCulling.shadowCasters[size_t(shadowIndex)];
        // The bounds are written by the entry's job, so the wait comes before the copy.
        WaitForJobFence(entry.fence);
        casters = entry.casterBounds;
    }
    const ShadowCullingContext& context = shadowContext;
    // These are the camera's values as Cull captured them, so moving the camera afterwards does
    // not shift the cascades against the culled casters. The list is positional and must follow
    // the member order of CameraShadowCullingData.
    const CameraShadowCullingData camera = {context.cameraToWorld, context.clipToWorld, context.projection, context.orthographic != 0,
        context.shadowDistance, context.nearClip, context.farClip, context.fieldOfView};
    const ShadowCascadeSplits splits = MakeShadowCascadeSplits(splitCount, splitRatio, nearPlaneOffset);
    // Of the split only the culling sphere is handed over to be written; its other fields keep
    // their reset values.
    return ComputeDirectionalShadowCascade(casters.GetMin(), casters.GetMax(), camera, *light, splitIndex, shadowResolution, splits, view,
        projection, split.cullingSphere);
}

// Narrows FindVisibleLight to lights with a shadow entry, which a negative index marks as absent.
const SharedLightData* ScriptableCullResults::FindShadowCastingLight(int32_t visibleLightIndex)
{
    const SharedLightData* light = FindVisibleLight(visibleLightIndex);
    // The null test must stay first: it proves the index is in range before the entries are
    // indexed with it.
    if (light == nullptr || common.lightCulling.visibleLights.entries[size_t(visibleLightIndex)].shadowEntryIndex < 0)
        return nullptr;
    return light;
}

// The common lookup behind the bounds and matrix calls. It waits for the light job before reading
// the count, and an index outside 0 to count - 1 is reported and gives null.
const SharedLightData* ScriptableCullResults::FindVisibleLight(int32_t visibleLightIndex)
{
    // The local lights' entries are made by a job.
    WaitForJobFence(common.lightCulling.fence);
    if (visibleLightIndex < 0 || visibleLightIndex >= GetVisibleLightCount())
    {
        KAVRI_REPORT(kOutOfRangeLightIndexMessage, kLogModeError);
        return nullptr;
    }
    return common.lightCulling.visibleLights.entries[size_t(visibleLightIndex)].lightData;
}

namespace
{
// Guards the free functions below, which take the results as a plain handle. Only null is
// recognised, so a handle must not be used after Destroy.
bool CheckHandle(const ScriptableCullResults* results)
{
    if (results != nullptr)
        return true;
    KAVRI_REPORT(kInvalidCullResultsMessage, kLogModeError);
    return false;
}
} // namespace

int32_t GetLightIndicesCount(ScriptableCullResults* results)
{
    if (!CheckHandle(results))
        return 0;
    // The argument type selects the overload for the light lists, which waits for their job before
    // counting.
    return GetLightIndicesCount(results->common.perObjectLights);
}

bool FillLightIndices(ScriptableCullResults* results, ComputeBuffer* buffer)
{
    // A null handle gives its own message and never reaches the buffer check, so the two failures
    // can be told apart.
    if (!CheckHandle(results))
        return false;
    return FillLightIndices(results->common.perObjectLights, buffer);
}

void SetLightIndexMap(ScriptableCullResults* results, const int32_t* values, int32_t valueCount)
{
    if (!CheckHandle(results))
        return;
    // The map's length comes from the cull and not from the caller: with 3 visible lights and 1
    // value, lights 1 and 2 are dropped, and values beyond the third are ignored.
    SetLightIndexMap(results->common.perObjectLights, results->lightIndexMap, results->GetVisibleLightCount(), values, valueCount);
}

// Copies the map as last stored, or the identity from Cull if none was set. With a null handle out
// is left untouched.
bool GetLightIndexMap(const ScriptableCullResults* results, dynamic_array<int32_t>& out)
{
    if (!CheckHandle(results))
        return false;
    // Takes the smaller of both sizes, so the copy cannot run past the end of the map.
    const size_t count = std::min(size_t(std::max(results->GetVisibleLightCount(), 0)), results->lightIndexMap.size());
    out.assign(results->lightIndexMap.begin(), results->lightIndexMap.begin() + count);
    return true;
}

bool GetShadowCasterBounds(ScriptableCullResults* results, int32_t visibleLightIndex, AABB& bounds)
{
    // The method sets the same zero box, but a null handle never gets that far, so it is done here
    // as well.
    bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return CheckHandle(results) && results->GetShadowCasterBounds(visibleLightIndex, bounds);
}

bool ComputeSpotShadowMatrices(ScriptableCullResults* results, int32_t visibleLightIndex, Matrix4x4f& view, Matrix4x4f& projection,
    ShadowSplitData& split)
{
    // Reset ahead of the handle test, because a null handle skips the method that would otherwise
    // do it.
    ResetShadowView(view, projection, split);
    return CheckHandle(results) && results->ComputeSpotShadowMatrices(visibleLightIndex, view, projection, split);
}

bool ComputePointShadowMatrices(ScriptableCullResults* results, int32_t visibleLightIndex, int32_t face, float fieldOfViewBias, Matrix4x4f& view,
    Matrix4x4f& projection, ShadowSplitData& split)
{
    // As for the spot light, the outputs are defined even when the handle is refused.
    ResetShadowView(view, projection, split);
    return CheckHandle(results) && results->ComputePointShadowMatrices(visibleLightIndex, face, fieldOfViewBias, view, projection, split);
}

bool ComputeDirectionalShadowMatrices(ScriptableCullResults* results, int32_t visibleLightIndex, int32_t splitIndex, int32_t splitCount,
    const Vector3f& splitRatio, int32_t shadowResolution, float nearPlaneOffset, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split)
{
    // Identity matrices and a reset split also stand for a refused handle here; with a valid one
    // the method resets them again before its own tests.
    ResetShadowView(view, projection, split);
    return CheckHandle(results)
        && results->ComputeDirectionalShadowMatrices(visibleLightIndex, splitIndex, splitCount, splitRatio, shadowResolution, nearPlaneOffset, view,
            projection, split);
}
