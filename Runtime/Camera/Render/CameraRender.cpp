// The camera's cull and render entry points: the guards against recursive culling and re-entrant
// rendering, the script messages and callback lists around them, the order of the render stages,
// the standalone render of scripts with its saved graphics state, the stereo path and the custom
// pipeline path. Scripts run in the middle of these; a script that destroys the camera ends the
// entry point at once, before it touches the camera again.
#include "Runtime/Camera/Render/CameraRender.h"

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Camera/Blit/ImageEffects.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/LODGroupManager.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Culling/SceneCullingDriver.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Graphics/ScriptableRenderPipeline.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/RenderLoops/Common/NativePluginInterfaces.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <new>

const char kRecursiveCullingMessage[] = "Recursive culling with the same camera is not possible.";
const char kCameraCurrentlyRenderingMessage[] =
    "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if you wish to do "
    "this.";
const char kCameraInvalidAfterPreRenderMessage[] = "After executing OnPreRender callback Camera is no longer valid to render.";

namespace
{
    const CameraRenderProvider kNoRenderProvider = {};
    const CameraRenderProvider* s_RenderProvider = &kNoRenderProvider;

    void WarnCamera(const char* message, int32_t instanceID)
    {
        ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeWarning, instanceID);
    }

    bool IsAlive(int32_t instanceID, const Camera* camera) { return IsCameraAlive(instanceID, camera); }

    // The draw requests aimed at this camera alone last one render.
    void ClearCameraIntermediateRenderers(int32_t instanceID)
    {
        if (PerCameraIntermediateRenderers* renderers = GetPerCameraIntermediateRenderers())
            renderers->ClearCamera(instanceID, false);
    }

    // A removed camera's own list is dropped with the draw requests still in it.
    void EraseCameraIntermediateRenderers(int32_t instanceID)
    {
        if (PerCameraIntermediateRenderers* renderers = GetPerCameraIntermediateRenderers())
            renderers->Erase(instanceID);
    }
    const bool s_CameraRemovalInstalled = (CameraRegistry::SetCameraRemovedCallback(EraseCameraIntermediateRenderers), true);

    void SetupRenderStage(Camera& camera, uint32_t flags)
    {
        camera.SetupRender(GetDefaultPassContext(), flags);
    }
    const bool s_SetupRenderRegistered = (RegisterRenderSetupStage(SetupRenderStage), true);

    // Only a camera that clears to a skybox, and has one, runs the skybox events.
    void SkyboxStage(RenderLoopContext& context)
    {
        context.renderLoop->GetCamera().RenderSkybox();
    }
    const bool s_SkyboxRegistered = (RegisterSkyboxStage(SkyboxStage), true);

    CameraCullingSource MakeCullingSource(Camera& camera, Shader* replacementShader, int32_t replacementTag, uint32_t flags)
    {
        CameraCullingSource source = {};
        source.camera = &camera;
        source.replacementShader = replacementShader;
        source.replacementTag = replacementTag;
        source.cullFlags = flags;
        return source;
    }

    // The part of a cull's set-up that only the light step and the per-type lists read, done on
    // this thread while the culling jobs run.
    struct CullSetupWhileCulling
    {
        Camera* camera;
        // The camera's culling record to take, or null when it was taken before the culling groups.
        CullingParameters* record;
        CullResults* results;
        float shadowDistance;
        bool shadowSphere;
    };

    void RunCullSetup(void* userData)
    {
        const CullSetupWhileCulling& setup = *static_cast<const CullSetupWhileCulling*>(userData);
        CullResults& results = *setup.results;
        if (setup.record != nullptr)
        {
            setup.camera->GetCullingParameters(false, *setup.record);
            setup.record->pixelRect = Rectf();
        }
        BuildShadowCullingContext(*setup.camera, results.replacementShader, results.replacementTag, results.sceneCullingParameters, setup.shadowDistance,
            setup.shadowSphere, results.shadowCullingContext);
    }

    // The camera's visible renderers into the culling results' render-node queue.
    void ExtractVisibleRenderers(const SceneCullingParameters& parameters, const SceneCullingResults& scene, CullResults& results)
    {
        if (results.sharedSceneData == nullptr)
            results.sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
        RenderNodeQueue* queue = results.sharedSceneData->queue;
        if (queue == nullptr)
            return;
        ExtractRenderNodeQueue(parameters, scene, kExtractProjectors, *queue);
    }
}

Shader* Camera::GetReplacementShader() const
{
    if (m_ReplacementShader == 0)
        return nullptr;
    Object* object = FindOrLoadPPtrTarget(m_ReplacementShader);
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}

bool IsCameraAlive(int32_t instanceID, const Camera* camera)
{
    return FindObjectByInstanceID(instanceID) == camera;
}

void SetCameraRenderProvider(const CameraRenderProvider* provider)
{
    s_RenderProvider = provider != nullptr ? provider : &kNoRenderProvider;
}

const CameraRenderProvider& GetCameraRenderProvider() { return *s_RenderProvider; }

void DefaultRenderLoopHook::Render(Camera* camera, int32_t renderingPath, CullResults* results)
{
    if (camera == nullptr || results == nullptr)
        return;
    DoRenderLoop(*camera->GetRenderLoop(), renderingPath, *results, camera->GetShadowMapCache(), 0);
}

CameraRenderLoopHook* GetDefaultRenderLoopHook()
{
    static DefaultRenderLoopHook s_Hook;
    return &s_Hook;
}

void Camera::CreateRenderResources()
{
    AcquireCommandBuffers(m_CommandBuffers, kMemRenderer);
    m_RenderLoop = RenderLoop::Create(*this);
    m_RenderLoop->SetCommandBuffers(m_CommandBuffers);
    m_ShadowMapCache = CreateCameraShadowCache();
}

RenderLoop* Camera::GetRenderLoop() { return m_RenderLoop; }

RenderEventCommandBuffers& Camera::GetCommandBuffers() { return *m_CommandBuffers; }

bool Camera::HasCommandBuffers() const
{
    return ::HasCommandBuffers(m_CommandBuffers);
}

CameraShadowCache* Camera::GetShadowMapCache() { return m_ShadowMapCache; }

void Camera::ReleaseRenderResources()
{
    // Every event's command buffers let go of their references.
    m_CommandBuffers->ClearAll();
    m_RenderLoop->ReleaseContext();
    ReleaseCameraShadowCache(*m_ShadowMapCache);
    m_IsCulling = false;
    m_InStandaloneRender = false;
    // A camera destroyed from inside its render still holds its depth textures, and draw requests
    // aimed at a camera that was never listed (or already left) would outlive it.
    ReleaseDepthTextures();
    ReleaseCameraLODState(GetInstanceID());
    EraseCameraIntermediateRenderers(GetInstanceID());
}

void Camera::DestroyRenderResources()
{
    RenderLoop::Destroy(m_RenderLoop);
    m_RenderLoop = nullptr;
    DestroyCameraShadowCache(m_ShadowMapCache);
    m_ShadowMapCache = nullptr;
    DestroyCommandBuffers(m_CommandBuffers, kMemRenderer);
}

// ---- Culling ----

void Camera::Cull(CullResults& results, uint32_t extraCullFlags)
{
    const uint32_t flags = extraCullFlags | kCullFlagShadowCasters | (m_OcclusionCulling ? kCullFlagOcclusion : 0u);
    CameraCullingSource source = MakeCullingSource(*this, nullptr, 0, flags);
    CullFromSource(&source, results, true);
}

void Camera::CullWithReplacement(Shader* replacementShader, const EngineString& tag, CullResults& results)
{
    const uint32_t flags = kCullFlagExplicit | kCullFlagShadowCasters | (m_OcclusionCulling ? kCullFlagOcclusion : 0u);
    const int32_t tagID = replacementShader != nullptr ? int32_t(GetShaderTagID(tag)) : 0;
    CameraCullingSource source = MakeCullingSource(*this, replacementShader, tagID, flags);
    CullFromSource(&source, results, true);
}

void Camera::CullFromSource(CameraCullingSource* source, CullResults& results, bool sendPreCull)
{
    if (source == nullptr)
        return;
    if (m_IsCulling)
    {
        ErrorStringObject(kRecursiveCullingMessage, GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    // False also when a script destroyed the camera.
    if (sendPreCull && !FireOnPreCull(*source))
        return;
    PerformCull(*source, results);
}

void Camera::PerformCull(const CameraCullingSource& source, CullResults& results)
{
    m_IsCulling = true;

    // The header of the results.
    results.renderingPath = CalculateRenderingPath();
    CalculateSceneCullingParameters(results.sceneCullingParameters);
    results.contextWordA = source.contextWordA;
    results.contextWordB = source.contextWordB;
    results.cullShadowCasters = (source.cullFlags & kCullFlagShadowCasters) != 0;
    results.stereo = (source.cullFlags & kCullFlagStereoCombined) != 0;
    SceneCullingParameters& sceneParameters = results.sceneCullingParameters;
    SceneRendererTable* table = GetSceneRendererTable();
    // The scene's baked occlusion data, when the camera culls with it; the occlusion module answers
    // the renderer queries against it.
    const void* occlusionData = (source.cullFlags & kCullFlagOcclusion) != 0 && table != nullptr ? table->GetOcclusionData() : nullptr;
    sceneParameters.occlusionData = reinterpret_cast<uintptr_t>(occlusionData);
    // The culling groups' query below reads the portal states too.
    if (occlusionData != nullptr)
        sceneParameters.portalState = table->GetPortalState();
    results.hasOcclusionData = occlusionData != nullptr;
    QualitySettings* quality = GetQualitySettingsIfPresent();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    sceneParameters.shadowMaskEnabled =
        lightmaps != nullptr && lightmaps->m_UseShadowmask && quality != nullptr && quality->GetCurrent().shadowmaskMode == 0 ? 1 : 0;
    // The light culling culls each shadowed light's casters, with their bounds for the shadow fit.
    sceneParameters.wantShadowCasters = results.cullShadowCasters ? 1 : 0;
    sceneParameters.wantCasterBounds = sceneParameters.wantShadowCasters;

    CullingParameters cullingParameters = {};
    // The terrains read the camera's culling record, and scripts answering the culling groups'
    // events may change the camera: with either, the record is taken here. Otherwise nothing
    // before the culling jobs reads it or can change what it holds, and it is taken while they run.
    TerrainModuleInterface* terrain = sceneParameters.cullingMask != 0 ? GetTerrainModule() : nullptr;
    const bool recordFirst = terrain != nullptr || GetCullingGroupRegistry().GetCount() != 0;
    if (recordFirst)
    {
        GetCullingParameters(false, cullingParameters);
        cullingParameters.pixelRect = Rectf();
    }
    if (terrain != nullptr)
        terrain->CullAllTerrains(cullingParameters, sceneParameters);

    // The groups' spheres ask the occlusion data too; the call waits for its jobs.
    const uint8_t groupOcclusion = results.hasOcclusionData ? 1 : 0;
    UpdateCullingGroupsForCamera(GetCullingGroupRegistry(), sceneParameters, GetInstanceID(), &groupOcclusion, nullptr);

    if (table != nullptr)
    {
        if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
            registry->UpdateAllRenderers(*table);
        FillSceneRendererNodeLists(sceneParameters, *table);
        // The draw requests queued for every camera and for this one (scripts' draws, canvas
        // batches) are culled with the scene, as the scriptable cull does.
        sceneParameters.renderers[2] = table->GetIntermediateRenderers().GetRendererList();
        if (PerCameraIntermediateRenderers* cameras = GetPerCameraIntermediateRenderers())
            if (IntermediateRenderers* own = cameras->Find(GetInstanceID()))
                sceneParameters.renderers[3] = own->GetRendererList();
    }

    if (source.replacementShader != nullptr)
    {
        results.replacementShader = source.replacementShader;
        results.replacementTag = source.replacementTag;
    }
    else if (Shader* own = GetReplacementShader())
    {
        results.replacementShader = own;
        results.replacementTag = int32_t(GetShaderTagID(m_ReplacementTag));
    }

    // The camera's facts for light culling and the shadow casters' culling.
    const int32_t shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    CullSetupWhileCulling setup = {this, recordFirst ? nullptr : &cullingParameters, &results, GetShadowDistance(), shadowProjection == 1};
    results.lightCulling.context = &results.shadowCullingContext;
    results.lightCulling.sceneCullingMask = sceneParameters.sceneCullingMask;

    if (table == nullptr)
        RunCullSetup(&setup);
    else
    {
        SceneCullingResults scene;
        scene.whileCulling = RunCullSetup;
        scene.whileCullingUserData = &setup;
        scene.lightOutput = &results.lightCulling;
        scene.output.occlusionEnabled = results.hasOcclusionData ? 1 : 0;
        // The query writes into a buffer of this cull; without one the module cannot answer.
        OcclusionCullingModuleInterface* occlusion = results.hasOcclusionData ? GetOcclusionCullingModule() : nullptr;
        if (occlusion != nullptr)
        {
            sceneParameters.portalState = table->GetPortalState();
            scene.output.occlusionBuffer = occlusion->CreateVisibility(sceneParameters.occlusionData, kMemTempJobAlloc);
        }
        // The LOD groups' levels for this camera, kept in the results for the node extraction.
        sceneParameters.lodData = PrepareCullingLODData(GetInstanceID(), sceneParameters.lodParameters, results.lodData);
        CullScene(sceneParameters, &cullingParameters, nullptr, true, scene);
        if (occlusion != nullptr && scene.output.occlusionBuffer != nullptr)
        {
            occlusion->DestroyVisibility(scene.output.occlusionBuffer, kMemTempJobAlloc);
            scene.output.occlusionBuffer = nullptr;
        }
        ExtractVisibleRenderers(sceneParameters, scene, results);
    }

    results.culled = true;
    m_IsCulling = false;
}

// ---- Rendering ----

namespace
{
    // The camera stack this camera is rendering in, if any.
    CameraStackRenderingState* StackOf(const Camera* camera)
    {
        CameraStackRenderingState* state = GetCameraRegistry().GetCurrentStackState();
        return state != nullptr && state->currentCamera == camera ? state : nullptr;
    }

    RenderTexture* AsRenderTarget(Object* object)
    {
        return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
    }

    // Inside a stack the camera draws where the stack says; outside one (a cubemap face, a
    // direct render) it keeps its own target.
    void TakeTargetFromStack(Camera& camera)
    {
        if (CameraStackRenderingState* state = StackOf(&camera))
        {
            Object* target = GetOrAllocateStackTarget(*state);
            camera.SetCurrentTargetID(target != nullptr ? target->GetInstanceID() : 0);
        }
    }

    // The first camera of a stack that keeps what is already in the target (clearing depth only
    // or nothing) while it draws into the stack's texture.
    bool DrawsOverEarlierImage(const Camera& camera)
    {
        const CameraStackRenderingState* state = StackOf(&camera);
        return state != nullptr && FirstCameraNeedsTargetContents(*state);
    }
}

void Camera::RenderDefault(CullResults& results, ShaderPassContext& context, uint32_t flags, CameraHaloCallback haloCallback)
{
    Render(results, context, nullptr, flags, GetDefaultRenderLoopHook(), haloCallback);
}

void Camera::RenderDefaultWithMatrices(CullResults& results, ShaderPassContext& context, const CameraRenderMatrices* matrices, uint32_t flags,
    CameraHaloCallback haloCallback)
{
    Render(results, context, matrices, flags, GetDefaultRenderLoopHook(), haloCallback);
}

void Camera::Render(CullResults& results, ShaderPassContext& context, const CameraRenderMatrices* matrices, uint32_t flags,
    CameraRenderLoopHook* hook, CameraHaloCallback haloCallback)
{
    if (!IsValidToRender() || !results.culled)
        return;
    const int32_t instanceID = GetInstanceID();
    if (m_IsRendering)
    {
        WarnCamera(kCameraCurrentlyRenderingMessage, instanceID);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();
    m_IsRendering = true;

    GetEngineEventCallbacks().cameraPreRender.Invoke(this);
    if (!IsAlive(instanceID, this))
        return;

    if ((flags & kRenderFlagNoScriptMessages) == 0)
    {
        SceneRendererTable* table = GetSceneRendererTable();
        if (table != nullptr)
            table->EnterCameraCallbacks();
        // Scripts may not destroy the camera's own data while it prepares; it is hidden from
        // object searches meanwhile.
        const uint32_t hideFlags = GetHideFlags();
        SetHideFlags(hideFlags | 0x40u);
        const int32_t target = m_CurrentTargetID;
        if (GameObject* gameObject = GetGameObjectPtr())
            gameObject->SendMessage(kPreRenderMessage, nullptr);
        bool alive = IsAlive(instanceID, this);
        if (alive)
        {
            if (m_CurrentTargetID != target)
                ApplyViewport();
            InvokeManagedCameraCallback(kManagedCameraPreRender, *this);
            alive = IsAlive(instanceID, this);
        }
        // Lowered on every way out, a camera its scripts destroyed included.
        if (table != nullptr)
            table->LeaveCameraCallbacks();
        if (!alive)
            return;
        SetHideFlags((GetHideFlags() & ~0x40u) | (hideFlags & 0x40u));
    }

    if (!IsValidToRender())
    {
        WarnCamera(kCameraInvalidAfterPreRenderMessage, instanceID);
        m_IsRendering = false;
        return;
    }

    UpdateSceneBeforeRendering();
    m_CurrentTargetID = m_TargetTextureID;
    SharedSceneRenderData* sharedData = results.GetSharedSceneRenderData();
    if (matrices == nullptr)
        GetWorldToCameraMatrix();
    RenderDepthTextures(results, sharedData, flags, &GetCommandBuffers());
    TakeTargetFromStack(*this);
    // An eye's render brings its own matrices.
    if (matrices != nullptr)
        ApplyRenderSetup(context, *matrices, flags);
    else
        SetupRender(context, flags);

    DoRender(results, sharedData, flags, hook);
    if (!IsAlive(instanceID, this))
        return;

    const bool drawsLateStages = (flags & kRenderFlagExplicit) != 0 || GetEnabled();
    if (drawsLateStages)
    {
        if (results.replacementShader == nullptr)
        {
            RenderFlaresAndHalos(results, context, flags, haloCallback);
            if (!IsAlive(instanceID, this))
                return;
        }
        // The temporary-texture pool has no stereo modes yet, so there is no stereo mode to set.
        RenderImageEffects(*GetRenderLoop(), false);
    }
    if (!m_InStereoRender)
        m_CurrentTargetID = m_TargetTextureID;
    m_IsRendering = false;
    if (drawsLateStages)
    {
        if ((flags & kRenderFlagNoScriptMessages) == 0)
            RenderGUILayer(context);
        RenderNodeQueue queue(kMemTempJobAlloc);
        GetCommandBuffers().ExecuteEvent(kCameraEventAfterEverything, 0xFFFFFFFFu, context, &queue, instanceID);
    }

    results.perObjectLights.Wait();
    CleanupAfterRender(results);
}

void Camera::DoRender(CullResults& results, SharedSceneRenderData* sharedData, uint32_t flags, CameraRenderLoopHook* hook)
{
    if (!IsValidToRender())
        return;
    RenderLoop* loop = GetRenderLoop();
    // A render that a script ended early may have left its context.
    loop->ReleaseContext();
    CreateRenderLoopContext(*this, sharedData, *loop);
    if (DrawsOverEarlierImage(*this))
        PrepareIntermediateTarget();
    const int32_t instanceID = GetInstanceID();
    if (hook != nullptr)
        hook->Render(this, results.renderingPath, &results);
    if (!IsAlive(instanceID, this))
        return;
    FireOnPostRender(flags);
}

void Camera::PrepareRenderLoop(CullResults& results)
{
    RenderLoop* loop = GetRenderLoop();
    loop->ReleaseContext();
    CreateRenderLoopContext(*this, results.GetSharedSceneRenderData(), *loop);
    if (DrawsOverEarlierImage(*this))
        PrepareIntermediateTarget();
}

void Camera::PrepareIntermediateTarget()
{
    RenderTexture* current = PPtr<RenderTexture>(m_CurrentTargetID).Get();
    const CameraStackRenderingState* state = StackOf(this);
    // A stereo stack ends in the VR device's eye texture of the eye being drawn.
    RenderTexture* final = state != nullptr ? AsRenderTarget(GetStackFinalTexture(*state)) : PPtr<RenderTexture>(m_TargetTextureID).Get();
    if (current == nullptr || final == current)
        return;
    RectInt rect = RectfToRectIntRounded(ComputePixelRect(true));
    // Textures that start at the top-left hold the rectangle upside down.
    if (!GetGraphicsCaps().usesOpenGLTextureCoords && final != nullptr)
        rect.y = final->GetScaledHeight() - rect.y - rect.height;

    // A grab cannot change the sample count: a temporary of the final target's kind takes it.
    RenderTexture* destination = current;
    RenderTexture* temporary = nullptr;
    if (final == nullptr || final->GetAntiAliasing() != current->GetAntiAliasing())
    {
        Object* pooled = GetTempBufferManager().GetTempBufferSingleSlice(
            rect.width, rect.height, 0, current->GetColorFormat(), 0, 0, 0, final != nullptr ? final->GetAntiAliasing() : 1, 0);
        temporary = AsRenderTarget(pooled);
        if (temporary == nullptr)
        {
            GetTempBufferManager().ReleaseTempBuffer(pooled);
            return;
        }
        temporary->Create();
        destination = temporary;
    }
    rect.width = std::min(rect.width, destination->GetScaledWidth());
    rect.height = std::min(rect.height, destination->GetScaledHeight());
    RenderTexture* previous = RenderTexture::GetActive(0);
    RenderTexture::SetActive(final, 0, -1, 0, 0);
    destination->GrabFromCurrentTarget(rect.x, rect.y, rect.width, rect.height);
    if (temporary != nullptr)
    {
        temporary->SetTexelHeightSign(false);
        BlitCopy(&GetDefaultPassContext(), temporary, current, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), false);
        GetTempBufferManager().ReleaseTempBuffer(temporary);
    }
    if (m_ClearFlags == 4)
    {
        RenderTexture::SetActive(current, 0, -1, 0, 0);
        if (GfxDevice* device = GetGfxDevice())
        {
            const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            device->Clear(kGfxClearDepth | kGfxClearStencil, black, 1.0f, 0);
        }
    }
    NotifyMultisampledTarget(previous, true);
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

void Camera::RenderGUILayer(ShaderPassContext& context)
{
    const CameraRenderProvider& provider = GetCameraRenderProvider();
    if (provider.renderGUILayer != nullptr)
        provider.renderGUILayer(*this, context);
}

// ---- Standalone, stereo and pipeline renders ----

void Camera::StandaloneRenderDefault(uint32_t flags, Shader* replacementShader, const EngineString& tag)
{
    StandaloneRender(flags, replacementShader, tag, GetDefaultRenderLoopHook());
}

void Camera::StandaloneRender(uint32_t flags, Shader* replacementShader, const EngineString& tag, CameraRenderLoopHook* hook)
{
    if (m_InStandaloneRender)
        return;
    m_InStandaloneRender = true;
    const int32_t instanceID = GetInstanceID();
    const CameraRenderProvider& provider = GetCameraRenderProvider();
    UpdateSceneBeforeRendering();
    if (m_CameraType != 4)
    {
        if (provider.beforeStandaloneRender != nullptr)
            provider.beforeStandaloneRender();
        GetEngineEventCallbacks().cameraRenderStarted.Invoke(this);
        if (!IsAlive(instanceID, this))
            return;
    }

    ShaderPassContext& context = GetDefaultPassContext();
    SavedCameraRenderState saved;
    const bool restore = (flags & kRenderFlagNoStateSave) == 0;
    if (restore)
        SaveCameraRenderState(saved, context);

    bool alive = true;
    {
        // The render-target scope: the camera is current, with a render-target state of its own,
        // until the scope closes (after the frame this render began has ended).
        CameraStackScope scope(this);
        if (m_ImplicitAspect)
            ResetAspect();

        GfxDevice* device = GetGfxDevice();
        bool frameBegun = false;
        if (device != nullptr && !device->IsInsideFrame())
        {
            device->BeginFrame();
            frameBegun = true;
            if (!device->IsValidState())
            {
                m_InStandaloneRender = false;
                device->EndFrame();
                return;
            }
        }

        UpdateVelocity();
        flags |= kRenderFlagExplicit;
        if (provider.hasCustomPipeline != nullptr && provider.hasCustomPipeline())
            RenderThroughPipeline(context, flags, 0, 0);
        else
        {
            CullResults results;
            CullWithReplacement(replacementShader, tag, results);
            if (replacementShader != nullptr)
                flags |= kRenderFlagNoScriptMessages;
            if (IsAlive(instanceID, this))
                Render(results, context, nullptr, flags, hook, nullptr);
            ClearCameraIntermediateRenderers(instanceID);
        }
        alive = IsAlive(instanceID, this);

        if (restore)
            RestoreSavedCameraRenderState(saved, context);
        if (frameBegun && device != nullptr)
            device->EndFrame();
    }
    // A camera its scripts destroyed is never left current.
    CameraRegistry& registry = GetCameraRegistry();
    if (!alive && registry.GetCurrentCamera() == this)
        registry.SetCurrentCamera(nullptr);
    if (alive)
        m_InStandaloneRender = false;
}

void Camera::RenderThroughPipeline(ShaderPassContext& context, uint32_t flags, uintptr_t word1, uintptr_t word2)
{
    if (!IsValidToRender())
        return;
    const int32_t instanceID = GetInstanceID();
    if (m_IsRendering)
    {
        WarnCamera(kCameraCurrentlyRenderingMessage, instanceID);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();
    m_IsRendering = true;
    GetEngineEventCallbacks().cameraPreRender.Invoke(this);
    if (!IsAlive(instanceID, this))
        return;
    if (!IsValidToRender())
    {
        WarnCamera(kCameraInvalidAfterPreRenderMessage, instanceID);
        m_IsRendering = false;
        return;
    }
    const CameraRenderProvider& provider = GetCameraRenderProvider();
    UpdateSceneBeforeRendering();
    if (provider.renderWithPipeline != nullptr)
        provider.renderWithPipeline(*this, word1, word2);
    else
    {
        // The pipeline gets the camera alone; the words are the render callback and its value.
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        cameras.push_back(this);
        RenderWithScriptableRenderPipeline(cameras, reinterpret_cast<ScriptableRenderCallback>(word1), reinterpret_cast<void*>(word2));
    }
    if (!IsAlive(instanceID, this))
        return;
    if (!m_InStereoRender)
        m_CurrentTargetID = m_TargetTextureID;
    m_IsRendering = false;
    (void)flags;
    RenderGUILayer(context);
    RenderNodeQueue queue(kMemTempJobAlloc);
    GetCommandBuffers().ExecuteEvent(kCameraEventAfterEverything, 0xFFFFFFFFu, context, &queue, instanceID);
}

void Camera::CullAndRenderStereo(uint32_t eyeRenderFlags, uint32_t cullFlags, CameraEyeRenderer* eyeRenderer)
{
    VRDeviceInterface* vr = GetVRDevice();
    if (eyeRenderer == nullptr || vr == nullptr || !vr->IsActive())
        return;
    const int32_t instanceID = GetInstanceID();
    m_InStereoRender = true;
    const CameraMatrixState savedMatrices = GetMatrixState();
    const Rectf savedViewport = m_NormalizedViewPortRect;
    const float savedAspect = m_Aspect;
    const bool savedImplicitAspect = m_ImplicitAspect;

    const int32_t firstEye = GetFirstEye();
    const int32_t eyeEnd = GetEyeEnd();
    if (m_StereoViewMode != 0 && AreStereoViewMatricesWithinSingleCullTolerance())
        m_StereoViewMode = 2;
    // The first eye's aspect, from the device; the camera keeps its own when the device has none.
    const float eyeAspect = vr->GetEyeViewportAspect(*this, firstEye);
    if (eyeAspect > 0.0f)
        m_Aspect = eyeAspect;
    m_ImplicitAspect = false;
    SetDirty();
    const bool combined = GetStereoSingleCull();
    vr->SetCombinedCulling(combined);

    CullResults results[2];
    if (combined)
    {
        Matrix4x4f view, projection;
        float separation = 0.0f;
        if (vr->GetCombinedCullingMatrices(*this, view, projection, separation))
        {
            SetWorldToCameraMatrix(view);
            SetProjectionMatrix(projection);
        }
        Cull(results[0], cullFlags | kCullFlagStereoCombined);
    }
    else
    {
        m_InStereoRender = false;
        for (int32_t eye = firstEye; eye < eyeEnd; ++eye)
        {
            SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
            SetProjectionMatrix(GetStereoProjectionMatrix(eye));
            Cull(results[eye], cullFlags);
            if (!IsAlive(instanceID, this))
                return;
        }
        m_InStereoRender = true;
    }
    if (!IsAlive(instanceID, this))
        return;
    UpdateVelocity();

    for (int32_t eye = firstEye; eye < eyeEnd; ++eye)
    {
        SendRenderingExtensionEvent(1, reinterpret_cast<void*>(intptr_t(eye)));
        vr->BeginEyeRender(eye);
        SendRenderingExtensionEvent(0, reinterpret_cast<void*>(intptr_t(eye)));
        if (m_StereoNonJitteredSet[eye])
        {
            m_NonJitteredProjection = m_StereoNonJitteredProjection[eye];
            m_NonJitteredProjectionSet = true;
        }
        SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
        SetProjectionMatrix(GetStereoProjectionMatrix(eye));
        // In a stack each eye draws into its own eye's texture.
        if (CameraStackRenderingState* state = StackOf(this))
            SetStackEyeIndex(*state, eye);
        eyeRenderer->RenderEye(*this, results[combined ? 0 : eye], eyeRenderFlags);
        if (!IsAlive(instanceID, this))
            return;
        vr->EndEyeRender(eye);
        m_NormalizedViewPortRect = savedViewport;
        if (m_ImplicitAspect)
            ResetAspect();
    }

    m_InStereoRender = false;
    ClearCameraIntermediateRenderers(instanceID);
    ResetTargetBuffers();
    m_CurrentTargetID = m_TargetTextureID;
    ActivateTargetBuffers();
    ReleaseCameraShadowCache(*GetShadowMapCache());
    m_NormalizedViewPortRect = savedViewport;
    SetMatrixState(savedMatrices);
    SetDirty();
    m_Aspect = savedAspect;
    m_ImplicitAspect = savedImplicitAspect;
    if (m_ImplicitAspect)
        ResetAspect();
}

// ---- The frame's cameras ----

void StereoEyeRenderCallback::Invoke(Camera* camera, CullResults* target, uint32_t flags)
{
    if (camera == nullptr || target == nullptr)
        return;
    const CameraRenderMatrices matrices = camera->GetRenderMatrices();
    camera->RenderDefaultWithMatrices(*target, GetDefaultPassContext(), &matrices, flags, nullptr);
}

namespace
{
    Camera* FindListedCamera(int32_t instanceID)
    {
        Object* object = FindObjectByInstanceID(instanceID);
        return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
    }

    bool IsCameraActiveAndEnabled(const Camera& camera)
    {
        const GameObject* owner = camera.GetGameObjectPtr();
        return camera.GetEnabled() && owner != nullptr && owner->IsActive();
    }

    // What a camera stack reads of a camera: where it draws and what its drawing asks of the target.
    void DescribeCameraForStack(Camera* camera, CameraStackCameraFacts& out)
    {
        out.activeAndEnabled = IsCameraActiveAndEnabled(*camera);
        out.target.viewportRect = camera->GetNormalizedViewportRect();
        out.target.targetTexture = camera->GetTargetTextureID() != 0 ? FindObjectByInstanceID(camera->GetTargetTextureID()) : nullptr;
        // Buffers a script set; otherwise the camera draws into its texture or the back buffer.
        if (camera->HasExplicitBuffers())
        {
            const int32_t count = std::min<int32_t>(camera->GetTargetColorCount(), kCameraTargetColorBufferCount);
            for (int32_t i = 0; i < count; ++i)
                out.target.colorBuffers[i] = camera->GetTargetColorSurface(i);
            out.target.depthBuffer = camera->GetTargetDepthSurface();
        }
        out.target.targetDisplay = camera->GetTargetDisplay();
        out.target.stereo = camera->GetStereoEnabled();
        out.targetEye = camera->GetTargetEye();
        out.clearFlags = camera->GetClearFlags();
        out.needsIntermediate = camera->HasImageFilters() || camera->GetForceIntoRenderTexture();
        out.hdr = camera->GetHDR();
        const int32_t path = camera->CalculateRenderingPath();
        out.deferred = path == kRenderingPathDeferredLighting || path == kRenderingPathDeferredShading;
        out.allowMSAA = camera->GetAllowMSAA();
        out.allowDynamicResolution = camera->GetAllowDynamicResolution();
        out.hasCommandBuffers = camera->HasCommandBuffers();
        out.targetSamples = 1;
        if (out.target.targetTexture != nullptr && out.target.targetTexture->Is<RenderTexture>())
        {
            const RenderTexture& texture = static_cast<const RenderTexture&>(*out.target.targetTexture);
            out.targetColorFormat = texture.GetColorFormat();
            out.targetSamples = texture.GetAntiAliasing();
            out.targetDynamicallyScalable = (texture.GetFlags() & kRTFlagUseDynamicScale) != 0;
        }
    }

    const void* BackBufferColorSurface()
    {
        GfxDevice* device = GetGfxDevice();
        return device != nullptr ? device->GetBackBufferColorSurface().object : nullptr;
    }

    bool DeviceSupportsMSAA() { return GetGraphicsCaps().hasMultiSample; }
    bool DeviceSupportsDynamicScale() { return GetGraphicsCaps().supportsDynamicResolution; }

    bool TierUsesHDR()
    {
        const GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
        return settings != nullptr && settings->GetActiveTierSettings().useHDR;
    }

    int32_t QualityAntiAliasing()
    {
        QualitySettings* quality = GetQualitySettingsIfPresent();
        return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    }
    Object* ActiveRenderTexture() { return RenderTexture::GetActive(0); }

    // The texture that owns the camera's first target buffer (none for the back buffer).
    Object* TargetBuffersTexture(Camera* camera)
    {
        if (!camera->HasExplicitBuffers() || camera->GetTargetColorCount() < 1 || camera->GetTargetColorOwner(0) == 0)
            return nullptr;
        return FindObjectByInstanceID(camera->GetTargetColorOwner(0));
    }

    void SetCameraCurrentTarget(Camera* camera, Object* texture)
    {
        camera->SetCurrentTargetID(texture != nullptr ? texture->GetInstanceID() : 0);
    }

    // The VR device's answers, asked afresh each time: a device may come and go.
    bool HasVRDevice() { return GetVRDevice() != nullptr; }

    bool VREyeTextureDesc(RenderTextureDesc& out)
    {
        VRDeviceInterface* vr = GetVRDevice();
        return vr != nullptr && vr->GetEyeTexture(0) != nullptr && vr->GetEyeTextureDesc(out);
    }

    int32_t VRStereoTextureMode()
    {
        VRDeviceInterface* vr = GetVRDevice();
        return vr != nullptr ? vr->GetStereoTextureMode() : 0;
    }

    bool DeviceSupportsMSAAIntoEyeTextures(int32_t mode)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        return mode == 2 ? caps.hasMSAAIntoEyeTexturesMode2 : (mode == 5 && caps.hasMSAAIntoEyeTexturesMode5);
    }

    bool DeviceKeepsStereoPairFlip() { return GetGraphicsCaps().keepsStereoPairFlip; }

    Object* VREyeTextureObject(int32_t eye)
    {
        VRDeviceInterface* vr = GetVRDevice();
        return vr != nullptr ? vr->GetEyeTexture(eye) : nullptr;
    }

    bool VREyeTextureOptionBit()
    {
        VRDeviceInterface* vr = GetVRDevice();
        return vr != nullptr && vr->GetEyeTextureOptionBit();
    }

    void VRSetRenderViewportScaleSupported(bool supported)
    {
        if (VRDeviceInterface* vr = GetVRDevice())
            vr->SetRenderViewportScaleSupported(supported);
    }

    void VRFinishStereoTargets(StereoRenderTexture& pair, bool resolve)
    {
        if (VRDeviceInterface* vr = GetVRDevice())
            vr->FinishStereoTargets(pair, resolve);
    }

    void VRCheckCameraMSAA(Camera* camera)
    {
        if (VRDeviceInterface* vr = GetVRDevice())
            vr->CheckCameraMSAA(camera);
    }

    void VREndCameraStack()
    {
        if (VRDeviceInterface* vr = GetVRDevice())
            vr->EndCameraStack();
    }

    // The cameras, the device and the VR device answer for themselves; the stacks keep the device
    // layer's pool of temporaries.
    bool InstallCameraStackFacts()
    {
        static CameraStackProvider provider = [] {
            CameraStackProvider facts = GetDefaultCameraStackProvider();
            facts.resolveCamera = FindListedCamera;
            facts.describeCamera = DescribeCameraForStack;
            facts.backBufferColorSurface = BackBufferColorSurface;
            facts.deviceSupportsMSAA = DeviceSupportsMSAA;
            facts.deviceSupportsDynamicScale = DeviceSupportsDynamicScale;
            facts.tierUseHDR = TierUsesHDR;
            facts.qualityAntiAliasing = QualityAntiAliasing;
            facts.activeRenderTexture = ActiveRenderTexture;
            facts.defaultCameraTextureFormat = GetDefaultCameraTextureFormat;
            facts.targetBuffersTexture = TargetBuffersTexture;
            facts.setCameraCurrentTarget = SetCameraCurrentTarget;
            facts.hasVRDevice = HasVRDevice;
            facts.vrEyeTextureDesc = VREyeTextureDesc;
            facts.vrStereoTextureMode = VRStereoTextureMode;
            facts.vrSupportsMSAAInMode = DeviceSupportsMSAAIntoEyeTextures;
            facts.vrEyeTextureObject = VREyeTextureObject;
            facts.deviceKeepsStereoPairFlip = DeviceKeepsStereoPairFlip;
            facts.vrEyeTextureOptionBit = VREyeTextureOptionBit;
            facts.vrSetRenderViewportScaleSupported = VRSetRenderViewportScaleSupported;
            facts.vrFinishStereoTargets = VRFinishStereoTargets;
            facts.vrCheckCameraMSAA = VRCheckCameraMSAA;
            facts.vrEndCameraStack = VREndCameraStack;
            return facts;
        }();
        SetCameraStackProvider(&provider);
        return true;
    }
    const bool s_CameraStackFactsInstalled = InstallCameraStackFacts();

    // The scene renderer table up to date around each camera: changes its scripts made land
    // before the next one culls.
    void PrepareSceneRendererTable()
    {
        if (SceneRendererTable* table = GetSceneRendererTable())
            table->ApplyPendingChangesAndRebuild();
    }
    void ApplySceneRendererChanges()
    {
        if (SceneRendererTable* table = GetSceneRendererTable())
            table->ApplyPendingChanges();
    }

    void RenderMonoCamera(Camera& camera, CameraPreImageEffectsCallback callback)
    {
        const int32_t instanceID = camera.GetInstanceID();
        CullResults results;
        camera.Cull(results, 0);
        // OnPreCull may have destroyed or disabled it.
        if (!IsCameraAlive(instanceID, &camera) || !IsCameraActiveAndEnabled(camera))
            return;
        camera.RenderDefault(results, GetDefaultPassContext(), kRenderFlagApplyViewport, callback);
    }

    // Stereo cameras need a device that can render both eyes; without one they draw nothing.
    bool CanRenderStereo()
    {
        const VRDeviceInterface* vr = GetVRDevice();
        return vr != nullptr && vr->CanRender();
    }

    enum class CameraPass
    {
        kTextures,
        kScreen,
    };

    // One list's cameras, stack by stack: each stack's state is published while its cameras
    // render, and its temporaries go back to the pool when the stack is done.
    void RenderCameraStacks(CameraRegistry& registry, const dynamic_array<int32_t>& cameraIds, CameraPass pass, int32_t display,
        CameraPreImageEffectsCallback callback)
    {
        dynamic_array<CameraStack> stacks(kMemTempAlloc);
        BuildCameraStacks(cameraIds, stacks);
        for (size_t s = 0; s < stacks.size(); ++s)
        {
            CameraStackRenderingState state;
            ResetCameraStackRenderingState(state);
            registry.SetCurrentStackState(&state);
            BeginCameraStack(state, stacks[s], s == 0);
            for (int32_t id : stacks[s].cameraIds)
            {
                // Asked again at its turn: an earlier camera's scripts may have changed it.
                Camera* camera = FindListedCamera(id);
                if (camera == nullptr || !IsCameraActiveAndEnabled(*camera))
                    continue;
                if (pass == CameraPass::kScreen && (camera->GetTargetDisplay() != display || !IsDisplayActiveForCameras(display)))
                    continue;
                PrepareSceneRendererTable();
                SetStackCurrentCamera(state, camera);
                registry.SetCurrentCamera(camera);
                if (camera->GetStereoEnabled())
                {
                    if (pass == CameraPass::kScreen && CanRenderStereo())
                    {
                        StereoEyeRenderCallback eyes;
                        camera->CullAndRenderStereo(kRenderFlagApplyViewport, 0, &eyes);
                    }
                }
                else
                    RenderMonoCamera(*camera, pass == CameraPass::kScreen ? callback : nullptr);
                ApplySceneRendererChanges();
            }
            FinishCameraStackVR(state);
            ReleaseStackTextures(state);
            registry.SetCurrentStackState(nullptr);
        }
    }
}

void CameraRegistry::RenderOffscreenCameras()
{
    // A scriptable pipeline renders texture cameras and probes itself.
    if (IsScriptableRenderPipelineActive())
        return;
    BeginCameraIteration();
    RenderCameraStacks(*this, m_TextureCameras, CameraPass::kTextures, 0, nullptr);
    GetReflectionProbeManager().Update();
    EndCameraIteration();
}

void CameraRegistry::RenderScreenCameras(int32_t display, CameraPreImageEffectsCallback callback)
{
    if (IsScriptableRenderPipelineActive())
    {
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        CollectCamerasForDisplay(display, cameras);
        PrepareSceneRendererTable();
        RenderWithScriptableRenderPipeline(cameras, nullptr, nullptr);
        ApplySceneRendererChanges();
        return;
    }
    BeginCameraIteration();
    RenderCameraStacks(*this, m_ScreenCameras, CameraPass::kScreen, display, callback);
    EndCameraIteration();
}

