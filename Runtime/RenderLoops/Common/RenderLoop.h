// The per-camera render loop and its dispatcher: the reference-counted context of one camera
// render, the (render node, material) drawing records split into opaque and transparent lists,
// the scene data those lists point into, and DoRenderLoop, which runs the camera's render stages
// in their fixed order.
#pragma once

#include "Runtime/Camera/Culling/PerObjectLightCulling.h"
#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class Camera;
class CameraShadowCache;
class RenderEventCommandBuffers;
class RenderNodeQueue;
class RenderTexture;
class Shader;
struct ShaderPassContext;
struct SharedLightmapSettingsData;
struct ReflectionProbeSceneData;
typedef ShaderPassContext ShaderPassState;

inline constexpr int32_t kRenderQueueOpaqueLast = 2500;

// One drawable pair of a render node and one of its materials.
struct RenderObjectData
{
    Shader* shader;
    uint32_t materialSortWord;
    int32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMeshIndex;
    int16_t subShaderIndex;
    int16_t materialIndex;
    float sortDistance;
    float cameraDepth;
    // Sub-mesh in the low 16 bits, the node's static lightmap index in the high 16 bits.
    uint32_t subMeshAndLightmap;
    int32_t sortingWord;
    int32_t sortingGroupWord;
};

struct SortingGroupRenderData
{
    Vector3f boundsCenter;
    Vector3f boundsExtents;
    uint32_t sortingWord;
};

// The scene data of one culling result that render loops and their jobs read: shared by every
// context made from it, freed by whoever drops the last reference.
struct SharedSceneRenderData
{
    MemLabel label;
    std::atomic<int32_t> refCount;
    RenderNodeQueue* queue;
    RenderNodeQueue* secondaryQueue;
    // Jobs still writing the scene data (light selection); waited for before it is destroyed.
    JobFence fence;
    dynamic_array<SortingGroupRenderData> sortingGroups;
    // The proxy volumes' records of the frame, copied so that the main thread's next refresh
    // leaves what the render jobs read alone.
    dynamic_array<ProbeVolumeData> probeVolumes;
    // One reference on the lightmap record of the frame; a writer copies a held record first, so
    // the values stay while the settings change. Null without lightmap settings.
    SharedLightmapSettingsData* lightmapData;
    // The reflection probes of the frame (bounds and drawing values) with one visibility flag per
    // probe: its bounds in the camera's planes and its scene culling mask sharing a bit with the
    // camera's. Made with the culling results' first request; null before.
    ReflectionProbeSceneData* reflectionProbes;
    dynamic_array<uint8_t> reflectionProbeVisible;

    ProbeVolumeTable GetProbeVolumes() const { return ProbeVolumeTable{probeVolumes.data(), int32_t(probeVolumes.size())}; }
};

// Reference count 1, two empty queues under the label, and copies of the frame's sorting-group
// and proxy-volume records with a reference on its lightmap record.
SharedSceneRenderData* CreateSharedSceneRenderData(MemLabel label);
// Where those records come from (main thread); the sorting groups install it. Null: none.
typedef void (*SortingGroupRecordsFunction)(dynamic_array<SortingGroupRenderData>& out);
void SetSortingGroupRecordsFunction(SortingGroupRecordsFunction function);
void RetainSharedSceneRenderData(SharedSceneRenderData* data);
// At zero: waits for the queue's jobs and the fence, drops the lightmap reference, frees the
// tables, destroys both queues. Any thread may drop the last reference.
void ReleaseSharedSceneRenderData(SharedSceneRenderData* data);

// What the render loop takes from a camera's culling: the rendering path, the replacement shader
// and tag, the scene culling parameters, the visible lights with the per-object light lists and the
// shared scene data (one reference held).
struct CullResults
{
    int32_t renderingPath = 1;
    // Visible lights; none puts the forward path in its no-lights mode.
    int32_t visibleLightCount = 0;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    SceneCullingParameters sceneCullingParameters = {};
    // What sceneCullingParameters.lodData points at: the camera's LOD masks and fades per manager id.
    dynamic_array<CullingLODData> lodData;
    SharedSceneRenderData* sharedSceneData = nullptr;
    // Filled by light culling (SceneCullingResults::lightOutput points here).
    LightCullingOutput lightCulling;
    // Per render node of the shared scene data's queue; scheduled by GetSharedSceneRenderData.
    PerObjectLightLists perObjectLights;
    bool objectLightsScheduled = false;
    // The camera's facts the light jobs read; lives as long as their fence.
    ShadowCullingContext shadowCullingContext = {};
    uint32_t contextWordA = 0;
    uint32_t contextWordB = 0;
    bool cullShadowCasters = false;
    // The scene's occlusion data was attached to the scene culling parameters.
    bool hasOcclusionData = false;
    bool stereo = false;
    // Set when a cull finished; nothing is drawn from results that were not culled.
    bool culled = false;

    CullResults() = default;
    // Waits for the light jobs before the scene data they read goes.
    ~CullResults();
    // Created on the first request (an empty one unless the culling already made it); the first
    // request also waits for the visible lights and schedules the per-object light selection over
    // the data's render-node queue.
    // The first request also copies the reflection probes with their visibility.
    SharedSceneRenderData* GetSharedSceneRenderData();
    // Stores the count and copies the planes, at most the kMaxCullingPlanes the record holds (a
    // larger count is clamped rather than read or written past the array).
    void SetCullingPlanes(const Plane* planes, int32_t count);
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;
};

class RenderLoop;

// One camera render; 16-byte aligned under TempJobAlloc, reference counted so that render jobs may
// outlive DoRenderLoop.
struct alignas(16) RenderLoopContext
{
    MemLabel label;
    std::atomic<int32_t> refCount;
    Camera* camera;
    SceneCullingParameters sceneCullingParameters;
    CameraShadowCache* shadowMapCache;
    Matrix4x4f worldToCamera;
    Rectf renderTargetRect;
    Vector3f cameraPosition;
    Vector3f transparencySortAxis;
    int32_t cameraType;
    // 1 perspective, 2 orthographic, 3 custom axis.
    int32_t transparencySortMode;
    uint8_t callerFlags;
    uint8_t hasReplacementShader;
    int32_t renderTargetMode;
    SharedSceneRenderData* sharedSceneData;
    RenderNodeQueue* queue;
    RenderNodeQueue* secondaryQueue;
    dynamic_array<RenderObjectData> opaqueObjects;
    dynamic_array<RenderObjectData> transparentObjects;
    RenderLoop* renderLoop;

    RenderLoopContext();
    void SetupCameraData(uint8_t flags, bool hasReplacement);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops the scene data reference and frees both object lists.
    void ReleaseData();
};

// Releases one reference; the last one releases the data and frees the context with its label.
void ReleaseRenderLoopContext(RenderLoopContext* context);

// The render loop textures a deferred path hands back to the dispatcher.
struct DeferredPathOutput
{
    RenderTexture* textureA = nullptr;
    RenderTexture* textureB = nullptr;
    bool depthCopied = false;
};

// The stages other folders own (rendering paths, skybox, motion vectors, halos, image filters,
// render set-up); each path installs its own. The defaults stand in until they land: the forward
// stages and the skybox run their camera events around no drawing, the halo stage draws the halo
// manager's halos, the others do nothing.
struct RenderLoopStageFunctions
{
    void (*renderForwardObjects)(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, CullResults& cullResults,
        bool opaque, bool noDynamicBatching, bool clearCamera, uint8_t flags);
    void (*renderForwardLeftovers)(int32_t path, RenderLoopContext& context, CullResults& cullResults,
        dynamic_array<RenderObjectData>& objects, const DeferredPathOutput& output);
    DeferredPathOutput (*doDeferredShading)(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
        dynamic_array<RenderObjectData>& forward, CullResults& cullResults);
    DeferredPathOutput (*doPrePass)(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
        dynamic_array<RenderObjectData>& forward, CullResults& cullResults);
    void (*renderSkybox)(RenderLoopContext& context);
    void (*renderMotionVectors)(RenderLoopContext& context);
    void (*renderHalos)(RenderLoopContext& context);
    // The after-opaque or final filters; returns the new current render target (null: unchanged).
    RenderTexture* (*renderImageFilters)(RenderLoop& loop, bool afterOpaque);
    void (*setupRender)(Camera& camera, uint32_t flags);
    // The depth of the transparent objects into texture A, and their normals into texture B.
    void (*renderTransparentDepth)(RenderLoopContext& context, const DeferredPathOutput& output, CullResults& cullResults);
};
const RenderLoopStageFunctions& GetRenderLoopStageFunctions();
typedef void (*ForwardObjectsFunction)(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, CullResults& cullResults,
    bool opaque, bool noDynamicBatching, bool clearCamera, uint8_t flags);
typedef void (*ForwardLeftoversFunction)(int32_t path, RenderLoopContext& context, CullResults& cullResults,
    dynamic_array<RenderObjectData>& objects, const DeferredPathOutput& output);
// The forward path's registration: its functions become the defaults that a reset returns to.
void RegisterForwardRenderLoop(ForwardObjectsFunction renderObjects, ForwardLeftoversFunction renderLeftovers);
// The camera's render setup (flags 4: apply the viewport), registered by the camera as the default.
void RegisterRenderSetupStage(void (*setupRender)(Camera& camera, uint32_t flags));
// The camera's skybox pass (its events around the skybox), registered by the camera likewise.
void RegisterSkyboxStage(void (*renderSkybox)(RenderLoopContext& context));
typedef DeferredPathOutput (*DeferredPathFunction)(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward, CullResults& cullResults);
// The deferred shading path's registration, likewise.
void RegisterDeferredShadingRenderLoop(DeferredPathFunction function);
typedef RenderTexture* (*ImageFiltersFunction)(RenderLoop& loop, bool afterOpaque);
// The image effects chain's registration: its stage becomes the default that a reset returns to.
void RegisterImageFiltersStage(ImageFiltersFunction renderImageFilters);
// The legacy deferred lighting path's registration, likewise.
void RegisterPrePassRenderLoop(DeferredPathFunction function);
// The motion-vector stage's registration, likewise.
void RegisterMotionVectorsRenderStage(void (*function)(RenderLoopContext& context));
// Members left null keep their defaults; null restores every default.
void SetRenderLoopStageFunctions(const RenderLoopStageFunctions* functions);

class RenderLoop
{
public:
    static RenderLoop* Create(Camera& camera);
    // Ignores null.
    static void Destroy(RenderLoop* loop);

    Camera& GetCamera() const { return *m_Camera; }
    RenderLoopContext* GetContext() const { return m_Context; }
    void SetContext(RenderLoopContext* context) { m_Context = context; }
    // The camera's command buffers by camera event; null runs no events.
    RenderEventCommandBuffers* GetCommandBuffers() const { return m_CommandBuffers; }
    void SetCommandBuffers(RenderEventCommandBuffers* buffers) { m_CommandBuffers = buffers; }
    // Releases the current context's reference and forgets it.
    void ReleaseContext();
    // Runs the camera's command buffers of one camera event (flag mask -1).
    void ExecuteCameraEvent(int32_t cameraEvent, ShaderPassState& state);
    // The order the camera's last opaque forward sort gave (for each sorted place, the entry's place
    // before the sort), which the next frame's sort tries first. Only that sort touches it, and the
    // camera's passes sort one after another.
    dynamic_array<uint32_t>& GetOpaqueSortOrder() { return m_OpaqueSortOrder; }

    explicit RenderLoop(Camera& camera) : m_Camera(&camera), m_OpaqueSortOrder(kMemRenderer) {}

private:
    Camera* m_Camera;
    RenderLoopContext* m_Context = nullptr;
    RenderEventCommandBuffers* m_CommandBuffers = nullptr;
    dynamic_array<uint32_t> m_OpaqueSortOrder;
};

// A fresh context for one render of the loop's camera (one reference on the scene data), stored
// in the loop; the previous one is not touched.
RenderLoopContext* CreateRenderLoopContext(Camera& camera, SharedSceneRenderData* sharedSceneData, RenderLoop& loop);

// The sort distance and view depth of a bounds centre under the context's sort mode.
void ComputeRenderObjectSortValues(const RenderLoopContext& context, const Vector3f& center, float sortingFudge, float& outSortDistance,
    float& outViewDepth);

struct RenderNodeMaterial;
// The subshader a node material draws with: its shader's own selection without a replacement,
// else the replacement's subshader matching the material's value of the tag; -1: not drawn.
int32_t SelectRenderNodeSubShader(const RenderNodeMaterial& material, const Shader* replacementShader, int32_t tagID);
// The material's custom render queue (its Material found by id), else its shader's queue;
// threadSafe for callers on job threads (the id lookup takes the object lock).
int32_t GetRenderNodeMaterialQueue(const RenderNodeMaterial& material, bool threadSafe = false);

// Fills the context's opaque and transparent lists from the main queue's nodes.
void BuildRenderObjectLists(RenderLoopContext& context, const CullResults& cullResults);

// The camera's render stages in their order; flags reach the forward path.
void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullResults& cullResults, CameraShadowCache* shadowMapCache, uint8_t flags);

// Runs the after-opaque (events 12, 13) or final (18, 19) image filters.
void RenderImageEffects(RenderLoop& loop, bool afterOpaque);
// The device's view and projection from the camera; the non-jittered projection unless asked.
void ApplyCameraViewProjection(Camera& camera, bool useJitteredProjection);
