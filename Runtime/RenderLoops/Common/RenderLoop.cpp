// The render-loop dispatcher: contexts of camera renders, the opaque and transparent object lists,
// their sort values, and the camera's render stages in their fixed order.
#include "Runtime/RenderLoops/Common/RenderLoop.h"

#include <algorithm>

#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Profiler/ProfilerSampleScope.h"
#include "Runtime/RenderLoops/Common/GrabTextures.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/RenderLoops/ScalableBufferManager.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cmath>
#include <new>

namespace
{
// Turns one camera's culled nodes into an opaque and a transparent object list and runs the
// camera's render stages over them in a fixed order. The stages are function pointers in an active
// table, backed by a second table of defaults, so render paths plug in by registering themselves.
// A RenderLoopContext carries camera data, lists and scene pointers from stage to stage, while the
// scene data is reference counted and can outlive a context. DoRenderLoop needs a context made
// beforehand by CreateRenderLoopContext and returns at once without one.
StaticProfilerMarker s_PrepareMarker("RenderLoop.PrepareObjects", 0);
StaticProfilerMarker s_OpaqueMarker("RenderLoop.OpaqueGeometry", 0);
StaticProfilerMarker s_SkyboxMarker("RenderLoop.Skybox", 0);
StaticProfilerMarker s_MotionVectorsMarker("RenderLoop.MotionVectors", 0);
StaticProfilerMarker s_HalosMarker("RenderLoop.Halos", 0);
StaticProfilerMarker s_ImageEffectsMarker("RenderLoop.ImageEffects", 0);
StaticProfilerMarker s_TransparentMarker("RenderLoop.TransparentGeometry", 0);
StaticProfilerMarker s_TransparentDepthMarker("RenderLoop.TransparentDepth", 0);

// Draws nothing but still raises the before and after events, so command buffers attached to them
// run even when no forward path is registered.
void DefaultRenderForwardObjects(RenderLoopContext& context, dynamic_array<RenderObjectData>&, CullResults&, bool opaque, bool, bool, uint8_t)
{
    ShaderPassState& state = GetDefaultPassContext();
    context.renderLoop->ExecuteCameraEvent(opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha, state);
    context.renderLoop->ExecuteCameraEvent(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha, state);
}
void DefaultRenderForwardLeftovers(int32_t, RenderLoopContext&, CullResults&, dynamic_array<RenderObjectData>&, const DeferredPathOutput&) {}
DeferredPathOutput DefaultDeferredPath(RenderLoopContext&, dynamic_array<RenderObjectData>&, dynamic_array<RenderObjectData>&, CullResults&)
{
    return DeferredPathOutput();
}
void DefaultRenderSkybox(RenderLoopContext& context)
{
    ShaderPassState& state = GetDefaultPassContext();
    context.renderLoop->ExecuteCameraEvent(kCameraEventBeforeSkybox, state);
    context.renderLoop->ExecuteCameraEvent(kCameraEventAfterSkybox, state);
}
void DefaultContextStage(RenderLoopContext&) {}
// Every halo the camera sees, in one draw.
void DefaultRenderHalos(RenderLoopContext& context)
{
    HaloManager* halos = GetHaloManager();
    const bool replacement = context.hasReplacementShader != 0;
    if (halos != nullptr && halos->HasHalos(replacement))
        halos->RenderHalos(replacement, &GetDefaultPassContext(), context.worldToCamera);
}
RenderTexture* DefaultImageFilters(RenderLoop&, bool)
{
    return nullptr;
}
void DefaultSetupRender(Camera&, uint32_t) {}
void DefaultTransparentDepth(RenderLoopContext&, const DeferredPathOutput&, CullResults&) {}

// Function-local so that paths registering from static initialisers find them made.
RenderLoopStageFunctions& DefaultStages()
{
    static RenderLoopStageFunctions s_Defaults = {DefaultRenderForwardObjects, DefaultRenderForwardLeftovers, DefaultDeferredPath,
        DefaultDeferredPath, DefaultRenderSkybox, DefaultContextStage, DefaultRenderHalos, DefaultImageFilters, DefaultSetupRender,
        DefaultTransparentDepth};
    return s_Defaults;
}
RenderLoopStageFunctions& Stages()
{
    // Starts as a copy of the defaults at first use. Later writes to the default table do not
    // reach it by themselves, which is why the Register functions update both.
    static RenderLoopStageFunctions s_Stages = DefaultStages();
    return s_Stages;
}

// The render-loop state of the registration table: installed stages are forgotten at clean-up.
void CleanupRenderLoopState(void*)
{
    // This goes back to the default table, which still holds the paths registered so far, and not
    // to the bare built-in stages.
    Stages() = DefaultStages();
}
RegisterRuntimeInitializeAndCleanup s_RenderLoopRegistration(nullptr, CleanupRenderLoopState, 0);
// The scalable buffer manager records the current quality level's vSyncCount with its settings.
const bool s_ScalableBufferVSyncInstalled = (SetScalableBufferVSyncSource(GetQualityVSyncCount), true);

template<typename T>
void Choose(T& member, T given, T fallback)
{
    // A null entry selects the fallback, not whatever the member held before.
    member = given != nullptr ? given : fallback;
}
}

const RenderLoopStageFunctions& GetRenderLoopStageFunctions()
{
    return Stages();
}

// Replaces the forward path in both tables, including one that SetRenderLoopStageFunctions
// installed. Null for either function brings back its built-in stage.
void RegisterForwardRenderLoop(ForwardObjectsFunction renderObjects, ForwardLeftoversFunction renderLeftovers)
{
    DefaultStages().renderForwardObjects = renderObjects != nullptr ? renderObjects : DefaultRenderForwardObjects;
    DefaultStages().renderForwardLeftovers = renderLeftovers != nullptr ? renderLeftovers : DefaultRenderForwardLeftovers;
    Stages().renderForwardObjects = DefaultStages().renderForwardObjects;
    Stages().renderForwardLeftovers = DefaultStages().renderForwardLeftovers;
}

// Unlike the forward registration, this ignores null and leaves a stage installed through
// SetRenderLoopStageFunctions in place; only the default behind it changes then.
void RegisterRenderSetupStage(void (*setupRender)(Camera& camera, uint32_t flags))
{
    if (setupRender == nullptr)
        return;
    // The comparison has to come before the default is overwritten below. Equal pointers mean that
    // the active stage is still the default and may follow it; after the write, the old default
    // would look like a stage someone had installed.
    if (Stages().setupRender == DefaultStages().setupRender)
        Stages().setupRender = setupRender;
    DefaultStages().setupRender = setupRender;
}

void RegisterSkyboxStage(void (*renderSkybox)(RenderLoopContext& context))
{
    if (renderSkybox == nullptr)
        return;
    // As in RegisterRenderSetupStage, the active stage is compared with the old default before
    // that default changes.
    if (Stages().renderSkybox == DefaultStages().renderSkybox)
        Stages().renderSkybox = renderSkybox;
    DefaultStages().renderSkybox = renderSkybox;
}

// Null brings back the built-in path, which draws nothing and returns a default-constructed
// output.
void RegisterDeferredShadingRenderLoop(DeferredPathFunction function)
{
    DefaultStages().doDeferredShading = function != nullptr ? function : DefaultDeferredPath;
    Stages().doDeferredShading = DefaultStages().doDeferredShading;
}

void RegisterImageFiltersStage(ImageFiltersFunction renderImageFilters)
{
    DefaultStages().renderImageFilters = renderImageFilters != nullptr ? renderImageFilters : DefaultImageFilters;
    Stages().renderImageFilters = DefaultStages().renderImageFilters;
}

void RegisterPrePassRenderLoop(DeferredPathFunction function)
{
    DefaultStages().doPrePass = function != nullptr ? function : DefaultDeferredPath;
    Stages().doPrePass = DefaultStages().doPrePass;
}

void RegisterMotionVectorsRenderStage(void (*function)(RenderLoopContext& context))
{
    DefaultStages().renderMotionVectors = function != nullptr ? function : DefaultContextStage;
    Stages().renderMotionVectors = DefaultStages().renderMotionVectors;
}

// Sets the whole active table in one go. Entries left null take the registered defaults, so
// nothing from an earlier call lingers, and a null table resets all stages. The default table
// itself is not changed.
void SetRenderLoopStageFunctions(const RenderLoopStageFunctions* functions)
{
    if (functions == nullptr)
    {
        Stages() = DefaultStages();
        return;
    }
    RenderLoopStageFunctions& stages = Stages();
    const RenderLoopStageFunctions& defaults = DefaultStages();
    Choose(stages.renderForwardObjects, functions->renderForwardObjects, defaults.renderForwardObjects);
    Choose(stages.renderForwardLeftovers, functions->renderForwardLeftovers, defaults.renderForwardLeftovers);
    Choose(stages.doDeferredShading, functions->doDeferredShading, defaults.doDeferredShading);
    Choose(stages.doPrePass, functions->doPrePass, defaults.doPrePass);
    Choose(stages.renderSkybox, functions->renderSkybox, defaults.renderSkybox);
    Choose(stages.renderMotionVectors, functions->renderMotionVectors, defaults.renderMotionVectors);
    Choose(stages.renderHalos, functions->renderHalos, defaults.renderHalos);
    Choose(stages.renderImageFilters, functions->renderImageFilters, defaults.renderImageFilters);
    Choose(stages.setupRender, functions->setupRender, defaults.setupRender);
    Choose(stages.renderTransparentDepth, functions->renderTransparentDepth, defaults.renderTransparentDepth);
}

namespace
{
SortingGroupRecordsFunction s_SortingGroupRecords = nullptr;
}

void SetSortingGroupRecordsFunction(SortingGroupRecordsFunction function) { s_SortingGroupRecords = function; }

SharedSceneRenderData* CreateSharedSceneRenderData(MemLabel label)
{
    // Raw aligned memory filled by placement new, so the release mirrors it: an explicit
    // destructor call, then KAVRI_FREE with the same label.
    SharedSceneRenderData* data = static_cast<SharedSceneRenderData*>(KAVRI_MALLOC_ALIGNED(label, sizeof(SharedSceneRenderData), 16));
    // The count starts at one, and that reference belongs to the caller.
    new (data) SharedSceneRenderData{label, {1}, nullptr, nullptr, JobFence(), dynamic_array<SortingGroupRenderData>(label),
        dynamic_array<ProbeVolumeData>(label), nullptr, nullptr, dynamic_array<uint8_t>(label)};
    data->queue = KAVRI_NEW(RenderNodeQueue, label)(label);
    data->secondaryQueue = KAVRI_NEW(RenderNodeQueue, label)(label);
    if (s_SortingGroupRecords != nullptr)
        s_SortingGroupRecords(data->sortingGroups);
    if (const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager())
    {
        const ProbeVolumeTable table = volumes->GetRenderData();
        // Copies the slots, so the render works on the table's entries as they were at this
        // moment.
        if (table.count > 0)
            data->probeVolumes.assign(table.slots, table.slots + table.count);
    }
    // The acquired lighting data is given back when the last reference to the scene data goes.
    if (LightmapSettings* lightmaps = GetLightmapSettings())
        data->lightmapData = lightmaps->AcquireLightingData();
    return data;
}

void RetainSharedSceneRenderData(SharedSceneRenderData* data)
{
    // Relaxed order is enough for an increment: the caller already holds a reference, so the data
    // cannot be torn down meanwhile.
    if (data != nullptr)
        data->refCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseSharedSceneRenderData(SharedSceneRenderData* data)
{
    // Only the caller that takes the count from 1 to 0 goes on. The acquire-release order makes
    // the other holders' writes visible to it before it tears the data down.
    if (data == nullptr || data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the label is still needed for KAVRI_FREE after the destructor has
    // ended the object's life.
    const MemLabel label = data->label;
    // Jobs may still be using the queue or the shared arrays, so both waits have to finish before
    // anything below is freed.
    if (data->queue != nullptr)
        data->queue->WaitForJobs();
    WaitForJobFence(data->fence);
    if (data->lightmapData != nullptr)
        data->lightmapData->Release();
    data->probeVolumes.clear_dealloc();
    if (data->reflectionProbes != nullptr)
        KAVRI_DELETE(data->reflectionProbes, label);
    data->reflectionProbeVisible.clear_dealloc();
    data->sortingGroups.clear_dealloc();
    KAVRI_DELETE(data->secondaryQueue, label);
    KAVRI_DELETE(data->queue, label);
    data->~SharedSceneRenderData();
    KAVRI_FREE(label, data);
}

CullResults::~CullResults()
{
    // The light selection was scheduled over the shared queue and the visible lights, so it has to
    // finish before either is let go. The scene reference is dropped last.
    perObjectLights.Wait();
    lightCulling.Clear();
    ReleaseSharedSceneRenderData(sharedSceneData);
}

void CullResults::SetCullingPlanes(const Plane* planes, int32_t count)
{
    // Null planes or a negative count keep no planes, and a count above kMaxCullingPlanes is cut
    // to that limit, so the copy stays within the fixed array.
    const int32_t kept = planes != nullptr ? std::clamp(count, 0, int32_t(kMaxCullingPlanes)) : 0;
    for (int32_t i = 0; i < kept; ++i)
        sceneCullingParameters.cullingPlanes[i] = planes[i];
    sceneCullingParameters.cullingPlaneCount = kept;
}

namespace
{
// The camera's planes in the probe's frame: n' = (c0.n, c1.n, c2.n), d' = d + n.t - t.n', then
// normalised; the probe is visible when its bounds meet them and its scene mask shares a bit with
// the camera's.
bool IsReflectionProbeVisible(const SceneCullingParameters& parameters, const AABB& bounds, const ReflectionProbeData& probe)
{
    if ((parameters.sceneCullingMask & probe.sceneCullingMask) == 0)
        return false;
    const Matrix4x4f& m = probe.localToWorld;
    const Vector3f c0 = m.GetAxisX(), c1 = m.GetAxisY(), c2 = m.GetAxisZ(), t = m.GetPosition();
    Plane planes[kMaxCullingPlanes];
    const int32_t count = std::clamp(parameters.cullingPlaneCount, 0, int32_t(kMaxCullingPlanes));
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3f n = parameters.cullingPlanes[i].GetNormal();
        // For a point p the new plane gives n'.p + d' = n.(M(p - t) + t) + d, where M has the
        // columns c0, c1 and c2. So it tests bounds that are placed at the probe's position but
        // lie along the probe's own axes. With identity axes n' equals n, the two t terms cancel
        // and the plane stays as it was.
        Vector3f transformed(Dot(c0, n), Dot(c1, n), Dot(c2, n));
        float distance = parameters.cullingPlanes[i].m_Distance + Dot(n, t) - Dot(t, transformed);
        const float length = Magnitude(transformed);
        // A scaled matrix stretches the normal: with a scale of 2 on all axes its length becomes
        // 2, and normal and distance are both halved. A zero length is left alone to avoid
        // dividing by zero.
        if (length > 0.0f)
        {
            transformed = transformed / length;
            distance /= length;
        }
        planes[i] = Plane(transformed, distance);
    }
    return IntersectsPlaneList(bounds, planes, count);
}

void CopyReflectionProbes(const SceneCullingParameters& parameters, SharedSceneRenderData& data)
{
    const ReflectionProbeManager* manager = GetReflectionProbeManagerIfPresent();
    // The copy is made once per shared scene data; a later call finds it and returns, keeping the
    // visibility flags already worked out.
    if (manager == nullptr || data.reflectionProbes != nullptr)
        return;
    data.reflectionProbes = KAVRI_NEW(ReflectionProbeSceneData, data.label)(manager->GetSceneData());
    const ReflectionProbeSceneData& probes = *data.reflectionProbes;
    // Bounds and data are parallel arrays read by the same index, so the shorter one sets the
    // count.
    const size_t count = std::min(probes.bounds.size(), probes.data.size());
    data.reflectionProbeVisible.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        data.reflectionProbeVisible[i] = IsReflectionProbeVisible(parameters, probes.bounds[i], probes.data[i]) ? 1 : 0;
}
} // namespace

SharedSceneRenderData* CullResults::GetSharedSceneRenderData()
{
    if (sharedSceneData == nullptr)
        sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
    // Checked apart from the pointer above, so that this work is also done once when the scene
    // data was already set. The flag is raised before the work starts.
    if (!objectLightsScheduled)
    {
        objectLightsScheduled = true;
        CopyReflectionProbes(sceneCullingParameters, *sharedSceneData);
        // The visible lights are counted here and passed on to the selection below, so light
        // culling has to be complete first.
        WaitForJobFence(lightCulling.fence);
        visibleLightCount = lightCulling.visibleLights.GetCount();
        if (sharedSceneData->queue != nullptr)
        {
            // Extraction jobs may still be writing the nodes.
            sharedSceneData->queue->WaitForJobs();
            ScheduleObjectLightSelection(renderingPath, *sharedSceneData->queue, lightCulling.visibleLights, perObjectLights);
        }
    }
    return sharedSceneData;
}

RenderLoopContext::RenderLoopContext()
    : label(kMemTempJobAlloc), refCount(1), camera(nullptr), sceneCullingParameters(), shadowMapCache(nullptr),
      worldToCamera(Matrix4x4f::identity), renderTargetRect(), cameraPosition(), transparencySortAxis(), cameraType(0),
      transparencySortMode(1), callerFlags(0), hasReplacementShader(0), renderTargetMode(2), sharedSceneData(nullptr), queue(nullptr),
      secondaryQueue(nullptr), opaqueObjects(kMemTempJobAlloc), transparentObjects(kMemTempJobAlloc), renderLoop(nullptr)
{
}

// Takes the camera's values once per render, so the list build and the stages read the same copy.
// It must run before BuildRenderObjectLists, which sorts with the position, matrix, axis and mode
// set here.
void RenderLoopContext::SetupCameraData(uint8_t flags, bool hasReplacement)
{
    worldToCamera = camera->GetWorldToCameraMatrix();
    renderTargetRect = camera->GetScreenViewportRect();
    cameraPosition = camera->GetPosition();
    cameraType = camera->GetCameraType();
    // The camera answers its own mode and axis once a script set them, else the graphics settings'.
    int32_t mode = camera->GetTransparencySortMode();
    transparencySortAxis = camera->GetTransparencySortAxis();
    // Mode 0 leaves the choice to the projection: 2 (view depth) for an orthographic camera, 1
    // (distance to the camera) for a perspective one. SortValuesOf has no case for 0, so it has to
    // be resolved here.
    if (mode == 0)
        mode = camera->GetOrthographic() ? 2 : 1;
    transparencySortMode = mode;
    callerFlags = flags;
    hasReplacementShader = hasReplacement ? 1 : 0;
}

void RenderLoopContext::ReleaseData()
{
    // The two queue pointers are borrowed from the scene data, so they are cleared together with
    // the reference that kept them valid.
    ReleaseSharedSceneRenderData(sharedSceneData);
    sharedSceneData = nullptr;
    queue = nullptr;
    secondaryQueue = nullptr;
    transparentObjects.clear_dealloc();
    opaqueObjects.clear_dealloc();
}

void ReleaseRenderLoopContext(RenderLoopContext* context)
{
    if (context == nullptr || context->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    context->ReleaseData();
    // The label lives inside the context, so it is read before the destructor runs and used for
    // the free after it.
    const MemLabel label = context->label;
    context->~RenderLoopContext();
    KAVRI_FREE(label, context);
}

// Builds a context with a count of one and hands it to the loop, whose ReleaseContext gives that
// reference back; the returned pointer carries no extra one. The scene data may be null, in which
// case the queues are null too and the list build does nothing.
RenderLoopContext* CreateRenderLoopContext(Camera& camera, SharedSceneRenderData* sharedSceneData, RenderLoop& loop)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RenderLoopContext), 16);
    RenderLoopContext* context = new (memory) RenderLoopContext();
    // The context takes a reference of its own, returned in ReleaseData, so the caller can drop
    // its reference independently.
    RetainSharedSceneRenderData(sharedSceneData);
    context->camera = &camera;
    context->renderLoop = &loop;
    context->sharedSceneData = sharedSceneData;
    context->queue = sharedSceneData != nullptr ? sharedSceneData->queue : nullptr;
    context->secondaryQueue = sharedSceneData != nullptr ? sharedSceneData->secondaryQueue : nullptr;
    loop.SetContext(context);
    return context;
}

RenderLoop* RenderLoop::Create(Camera& camera)
{
    return KAVRI_NEW(RenderLoop, kMemRenderer)(camera);
}

void RenderLoop::Destroy(RenderLoop* loop)
{
    if (loop == nullptr)
        return;
    loop->ReleaseContext();
    KAVRI_DELETE(loop, kMemRenderer);
}

void RenderLoop::ReleaseContext()
{
    // The camera's render is over: its grab textures go back to the pool first.
    ReleaseGrabTextures();
    ReleaseRenderLoopContext(m_Context);
    // Cleared so that a second call, such as the one in Destroy, does not release the same context
    // again.
    m_Context = nullptr;
}

// Runs the command buffers attached to one camera event. Without any this does nothing; without a
// context they still run, but with a null node queue.
void RenderLoop::ExecuteCameraEvent(int32_t cameraEvent, ShaderPassState& state)
{
    if (m_CommandBuffers == nullptr)
        return;
    RenderNodeQueue* queue = m_Context != nullptr ? m_Context->queue : nullptr;
    m_CommandBuffers->ExecuteEvent(cameraEvent, 0xFFFFFFFFu, state, queue, m_Camera->GetInstanceID());
}

// Returns -1 for a material without a state block or shader, which the list build skips. A tag
// override on the material is looked up only when there is a replacement shader and a valid tag; a
// value of 0 is passed on when none is found.
int32_t SelectRenderNodeSubShader(const RenderNodeMaterial& material, const Shader* replacementShader, int32_t tagID)
{
    if (material.state == nullptr || material.state->shader == nullptr)
        return -1;
    const MaterialStateBlock::TagOverride* override = replacementShader != nullptr && tagID > 0 ? material.state->FindTagOverride(tagID) : nullptr;
    return SelectReplacementSubShaderByTag(*material.state->shader, replacementShader, tagID, override != nullptr ? override->value : 0);
}

// A custom queue on the material wins, 0 included, since only negative values count as unset. If
// the id is 0, or no longer leads to a material, the queue comes from the shader in the state
// block.
int32_t GetRenderNodeMaterialQueue(const RenderNodeMaterial& material, bool threadSafe)
{
    Object* object = material.materialInstanceID != 0 ? FindObjectByInstanceID(material.materialInstanceID, threadSafe) : nullptr;
    if (object != nullptr && object->Is<Material>())
    {
        const int32_t custom = static_cast<Material*>(object)->GetCustomRenderQueue();
        if (custom >= 0)
            return custom;
    }
    return GetShaderRenderQueue(material.state != nullptr ? material.state->shader : nullptr);
}

namespace
{
// Inlined into the list build, which asks once per node.
__attribute__((always_inline)) inline void SortValuesOf(const RenderLoopContext& context, const Vector3f& center, float sortingFudge,
    float& outSortDistance, float& outViewDepth)
{
    const float* m = context.worldToCamera.m_Data;
    // The matrix is stored by columns, so elements 2, 6, 10 and 14 form its third row and this is
    // the z of the centre in view space.
    const float view = m[2] * center.x + m[6] * center.y + m[10] * center.z + m[14];
    switch (context.transparencySortMode)
    {
    case 1:
    {
        const Vector3f d = center - context.cameraPosition;
        float s = d.x * d.x + d.y * d.y + d.z * d.z;
        // Any fudge but a zero, a NaN included, moves the distance.
        if (!(sortingFudge == 0.0f))
        {
            // The fudge applies to the real distance, so the root is taken and the result squared
            // again with its sign kept. A squared distance of 9 with a fudge of 1 gives 4, then
            // 16, and sorts at -16. With a fudge of -5 it gives -2, then -4, and sorts at +4.
            const float distance = std::sqrt(s) + sortingFudge;
            s = distance * distance * (distance < 0.0f ? -1.0f : 1.0f);
        }
        outSortDistance = -s;
        outViewDepth = view;
        break;
    }
    case 2:
        // A positive fudge lowers the value here, as it does in modes 1 and 3, so it shifts an
        // object the same way in all three.
        outSortDistance = view - sortingFudge;
        outViewDepth = view;
        break;
    case 3:
    {
        const Vector3f& axis = context.transparencySortAxis;
        // Projects the centre on the sort axis. With axis (0, 1, 0), a centre at height 2 and a
        // fudge of 0.5 the value is -2.5. The camera's position plays no part.
        outSortDistance = -(center.x * axis.x + center.y * axis.y + center.z * axis.z + sortingFudge);
        outViewDepth = view;
        break;
    }
    // Other modes leave both outputs untouched, so a caller has to initialise them, as the list
    // build does with zeros.
    default:
        break;
    }
}
}

void ComputeRenderObjectSortValues(const RenderLoopContext& context, const Vector3f& center, float sortingFudge, float& outSortDistance,
    float& outViewDepth)
{
    SortValuesOf(context, center, sortingFudge, outSortDistance, outViewDepth);
}

namespace
{
// The render queues of the materials one list build has met: a scene draws few materials over many
// nodes, and each lookup otherwise finds the material by its instance id. Keyed by the id and the
// state block together, as the queue falls back to the block's shader.
class MaterialQueueCache
{
public:
    int32_t Get(const RenderNodeMaterial& material)
    {
        // The multiplication spreads neighbouring ids, and the shift keeps the top 6 bits, giving
        // a slot from 0 to 63.
        Slot& slot = m_Slots[(uint32_t(material.materialInstanceID) * 0x9E3779B1u) >> (32 - kSlotBits)];
        // Each key has one possible slot, and a different key landing there simply overwrites it,
        // so a collision costs another lookup but does not give a wrong queue. The filled flag
        // keeps an empty slot from matching id 0 with a null block.
        if (slot.filled && slot.instanceID == material.materialInstanceID && slot.state == material.state)
            return slot.queue;
        slot = Slot{material.state, material.materialInstanceID, GetRenderNodeMaterialQueue(material), true};
        return slot.queue;
    }

private:
    static constexpr uint32_t kSlotBits = 6;
    struct Slot
    {
        const MaterialStateBlock* state = nullptr;
        int32_t instanceID = 0;
        int32_t queue = 0;
        bool filled = false;
    };
    Slot m_Slots[1u << kSlotBits];
};
}

// Appends one object per node material to the opaque or transparent list, without sorting them.
// The lists are not cleared first, so entries already in the context stay. Without a queue it
// leaves them unchanged.
void BuildRenderObjectLists(RenderLoopContext& context, const CullResults& cullResults)
{
    ProfilerSampleScope sample(s_PrepareMarker.marker);
    if (context.queue == nullptr)
        return;
    const RenderNodeQueue& queue = *context.queue;
    const int32_t nodeCount = queue.GetRendererNodeCount();
    const SharedSceneRenderData* shared = context.sharedSceneData;
    Shader* replacement = cullResults.replacementShader;
    MaterialQueueCache queues;
    // Most nodes draw one material into one of the lists: room for all of them in the opaque one
    // (the usual case), so the lists do not grow step by step.
    context.opaqueObjects.reserve(context.opaqueObjects.size() + size_t(nodeCount));
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        const RenderNode& node = queue.GetNode(uint32_t(i));
        // The top two bits of the type byte equal to 3 mark a node that only casts shadows: 193 >>
        // 6 is 3, for example. Such a node belongs in neither list.
        if ((node.typeByte >> 6) == 3)
            continue;
        Vector3f center = node.worldAABB.GetCenter();
        int32_t sortingWord = int32_t(node.sortingKey);
        // The group index sits above the low 12 bits, so a word of 0x5003 names group 5. The
        // entire word is still stored in the object further down.
        const uint32_t groupIndex = node.sortingGroupWord >> 12;
        if (groupIndex != kSortingGroupNone && shared != nullptr && groupIndex < shared->sortingGroups.size())
        {
            const SortingGroupRenderData& group = shared->sortingGroups[groupIndex];
            // Members of a group take the group's centre and sorting word, so they share one place
            // in the order. The node's own fudge is still applied to that centre.
            center = group.boundsCenter;
            sortingWord = int32_t(group.sortingWord);
        }
        float sortDistance = 0.0f, viewDepth = 0.0f;
        SortValuesOf(context, center, node.sortingFudge, sortDistance, viewDepth);

        for (int32_t k = 0; k < node.materialCount; ++k)
        {
            const RenderNodeMaterial& material = node.materials[k];
            if (material.state == nullptr || material.state->shader == nullptr)
                continue;
            RenderObjectData object;
            const int32_t custom = queues.Get(material);
            int32_t renderQueue;
            if (replacement != nullptr)
            {
                const int32_t subShader = SelectRenderNodeSubShader(material, replacement, cullResults.replacementTag);
                // A material for which the replacement shader offers no sub-shader is left out of
                // both lists.
                if (subShader < 0)
                    continue;
                object.subShaderIndex = int16_t(subShader);
                object.shader = replacement;
                const Material* owner = nullptr;
                Object* found = material.materialInstanceID != 0 ? FindObjectByInstanceID(material.materialInstanceID) : nullptr;
                if (found != nullptr && found->Is<Material>())
                    owner = static_cast<const Material*>(found);
                const RuntimeShader* runtime = replacement->GetRuntimeShader();
                const int32_t own = owner != nullptr ? owner->GetCustomRenderQueue() : -1;
                // The material's own custom queue comes first, then the queue of the chosen
                // sub-shader, and the replacement shader's general queue only when there is no
                // runtime shader or the index lies outside it.
                renderQueue = own >= 0 ? own
                    : (runtime != nullptr && subShader < runtime->GetSubShaderCount() ? runtime->GetSubShaderQueue(subShader)
                                                                                        : GetShaderRenderQueue(replacement));
            }
            else
            {
                object.subShaderIndex = -1;
                object.shader = material.state->shader;
                renderQueue = custom;
            }
            const bool instanced = material.state->HasFlag(MaterialStateBlock::kInstancingVariants);
            object.materialSortWord = MakeMaterialSortWord(material.materialInstanceID, node.customPropertiesHash, instanced);
            object.nodeIndex = i;
            object.renderQueue = int16_t(renderQueue);
            int32_t materialIndex = k;
            // Surplus materials draw the last sub-mesh again: with 2 sub-meshes and 3 materials,
            // material 2 is clamped to sub-mesh 1. The object's materialIndex below stays at 2, so
            // the right material is still used. A sub-mesh count of 0 skips the clamp.
            if (node.subMeshCount != 0 && materialIndex > node.subMeshCount - 1)
                materialIndex = node.subMeshCount - 1;
            object.subMeshIndex = uint16_t(node.firstSubMesh + materialIndex);
            object.materialIndex = int16_t(k);
            object.sortDistance = sortDistance;
            // The sign is flipped from view space, so a view z of -5 is stored as a depth of 5.
            object.cameraDepth = -viewDepth;
            // Sub-mesh in the low 16 bits, lightmap index in the high ones: sub-mesh 1 with
            // lightmap 2 packs to 0x00020001.
            object.subMeshAndLightmap = uint32_t(object.subMeshIndex) | (uint32_t(node.lightmapIndex) << 16);
            object.sortingWord = sortingWord;
            object.sortingGroupWord = int32_t(node.sortingGroupWord);
            // The bound is inclusive, so an object whose queue equals kRenderQueueOpaqueLast still
            // counts as opaque.
            if (renderQueue <= kRenderQueueOpaqueLast)
                context.opaqueObjects.push_back(object);
            else
                context.transparentObjects.push_back(object);
        }
    }
}

// Sets the projection, jittered or not as asked, and then the view matrix on the device. It does
// nothing when there is no device.
void ApplyCameraViewProjection(Camera& camera, bool useJitteredProjection)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f projection = useJitteredProjection ? camera.GetProjectionMatrix() : camera.GetNonJitteredProjectionMatrix();
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(camera.GetWorldToCameraMatrix());
}

// Runs the image filters between their two camera events; afterOpaque chooses which pair. The
// setup stage runs after the filters and before the closing event, so command buffers on that
// event see the state it leaves.
void RenderImageEffects(RenderLoop& loop, bool afterOpaque)
{
    ProfilerSampleScope sample(s_ImageEffectsMarker.marker);
    ShaderPassState& state = GetDefaultPassContext();
    loop.ExecuteCameraEvent(afterOpaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects, state);
    Stages().renderImageFilters(loop, afterOpaque);
    Stages().setupRender(loop.GetCamera(), 4);
    loop.ExecuteCameraEvent(afterOpaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects, state);
}

// Runs one camera's render: context data and object lists first, then opaque geometry, skybox,
// motion vectors, halos, the effects after opaque, and transparent geometry. The lists depend on
// the camera data, and the stages on both, so the set-up steps keep their order. The later image
// effects are not run from here.
void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullResults& cullResults, CameraShadowCache* shadowMapCache, uint8_t flags)
{
    RenderLoopContext* context = loop.GetContext();
    if (context == nullptr)
        return;
    Camera& camera = loop.GetCamera();
    GfxDevice* device = GetGfxDevice();

    context->sceneCullingParameters = cullResults.sceneCullingParameters;
    context->shadowMapCache = shadowMapCache;
    // Remembered now and put back at the end, so a stage that changes wireframe does not affect
    // what follows this render.
    const bool wireframe = device != nullptr && device->GetWireframe();
    context->SetupCameraData(flags, cullResults.replacementShader != nullptr);
    // The scene's ambient values as built-ins for this camera's passes.
    if (const RenderSettings* settings = GetRenderSettings())
        settings->SetupAmbient();
    BuildRenderObjectLists(*context, cullResults);
    if (device != nullptr)
        device->SetSRGBWrite(GetActiveColorSpace() == 1);

    // Declared outside the opaque block because the transparent depth step near the end reads it.
    // On the forward path it keeps its default values.
    DeferredPathOutput output;
    {
        ProfilerSampleScope sample(s_OpaqueMarker.marker);
        if (renderingPath == 3 || renderingPath == 2)
        {
            // Objects the deferred or pre-pass path cannot draw itself are collected here, and the
            // forward leftovers stage draws them afterwards if there are any.
            dynamic_array<RenderObjectData> forward(renderingPath == 3 ? kMemTempJobAlloc : kMemTempAlloc);
            output = renderingPath == 3 ? Stages().doDeferredShading(*context, context->opaqueObjects, forward, cullResults)
                                        : Stages().doPrePass(*context, context->opaqueObjects, forward, cullResults);
            if (!forward.empty())
                Stages().renderForwardLeftovers(renderingPath, *context, cullResults, forward, output);
        }
        else
            Stages().renderForwardObjects(*context, context->opaqueObjects, cullResults, true, false, true, 0);
    }
    {
        ProfilerSampleScope sample(s_SkyboxMarker.marker);
        Stages().renderSkybox(*context);
    }
    {
        ProfilerSampleScope sample(s_MotionVectorsMarker.marker);
        Stages().renderMotionVectors(*context);
    }
    if (cullResults.replacementShader == nullptr)
    {
        ProfilerSampleScope sample(s_HalosMarker.marker);
        Stages().renderHalos(*context);
    }
    RenderImageEffects(loop, true);
    // The image effects may have set other matrices, so the camera's jittered view and projection
    // are applied again before the transparent objects draw.
    ApplyCameraViewProjection(camera, true);
    {
        ProfilerSampleScope sample(s_TransparentMarker.marker);
        Stages().renderForwardObjects(*context, context->transparentObjects, cullResults, false, false, false, 0);
    }
    // Needs both a texture from the deferred or pre-pass path and at least one transparent object;
    // otherwise the step is skipped.
    if (output.textureA != nullptr && !context->transparentObjects.empty())
    {
        ProfilerSampleScope sample(s_TransparentDepthMarker.marker);
        Stages().renderTransparentDepth(*context, output, cullResults);
    }
    // Leaves the device with the camera's matrices, whatever the transparent stages set.
    ApplyCameraViewProjection(camera, true);
    if (device != nullptr)
        device->SetWireframe(wireframe);
}
