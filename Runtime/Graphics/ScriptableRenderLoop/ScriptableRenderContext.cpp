// The scriptable render context: its culls, the recorded command list and Submit.
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <cstring>

namespace
{
// Room made by the constructor, so the first 128 commands need no regrowth. Submit gives the
// storage back, and later recordings grow the list as needed.
constexpr size_t kReservedCommands = 128;
// Camera commands carry the camera's instance id.
struct CameraBlock
{
    int32_t instanceID;
};

// Held by instance id: a material destroyed behind the context's back is made again, never used.
int32_t s_BlitCopyWithDepthMaterialID = 0;

// Looks the function up at each call, so one registered late is still found; while none is
// registered, nothing is set up.
void DefaultSetupRender(Camera& camera)
{
    if (void (*setup)(Camera&, uint32_t) = GetRenderLoopStageFunctions().setupRender)
        setup(camera, 4);
}
bool DefaultSetupRenderStereo(Camera&)
{
    // The camera offers no stereo set-up of this kind: only single-pass stereo would do.
    return false;
}
void DoNothing(Camera&) {}

// Filled by position, so the order must follow the struct's members. Every entry is non-null,
// which lets ExecuteCommand and ApplyCameraProperties call through s_CameraFunctions without
// checks.
const ScriptableRenderCameraFunctions kDefaultCameraFunctions = {
    DefaultSetupRender, DefaultSetupRenderStereo, DoNothing, DoNothing, DoNothing, DoNothing,
};
ScriptableRenderCameraFunctions s_CameraFunctions = kDefaultCameraFunctions;

// Turns the recorded id back into a camera when the command runs, not when it is recorded. A
// camera destroyed in between, an id of 0 or an object of another type gives null, and the command
// is then skipped.
Camera* ResolveCamera(const void* block)
{
    const int32_t instanceID = static_cast<const CameraBlock*>(block)->instanceID;
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(Camera::GetTypeRecord()) ? static_cast<Camera*>(object) : nullptr;
}

RenderTexture* RenderTextureOfInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(RenderTexture::GetTypeRecord()) ? static_cast<RenderTexture*>(object) : nullptr;
}

// Runs of one light share their group and lie next to each other in the entries.
template<typename Function>
void ForEachShadowGroup(const dynamic_array<ShadowRunEntry>& runs, Function function)
{
    // Position 0 marks the first entry of a group, so the function runs once per group and not
    // once per run. With positions 0, 1, 0 for two lights it is called for entries 0 and 2. Submit
    // relies on this to release each group a single time.
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].position == 0)
            function(runs[i].group);
}

bool IsVRDeviceActive()
{
    VRDeviceInterface* vr = GetVRDevice();
    return vr != nullptr && vr->IsActive();
}
}

void SetScriptableRenderCameraFunctions(const ScriptableRenderCameraFunctions* functions)
{
    // Starts from the defaults, so a null entry means the default and not whatever was set before.
    // A table with only renderSkybox filled in therefore resets the other five.
    s_CameraFunctions = kDefaultCameraFunctions;
    if (functions == nullptr)
        return;
    if (functions->setupRender != nullptr)
        s_CameraFunctions.setupRender = functions->setupRender;
    if (functions->setupRenderStereo != nullptr)
        s_CameraFunctions.setupRenderStereo = functions->setupRenderStereo;
    if (functions->renderSkybox != nullptr)
        s_CameraFunctions.renderSkybox = functions->renderSkybox;
    if (functions->stereoEndRender != nullptr)
        s_CameraFunctions.stereoEndRender = functions->stereoEndRender;
    if (functions->startMultiEye != nullptr)
        s_CameraFunctions.startMultiEye = functions->startMultiEye;
    if (functions->stopMultiEye != nullptr)
        s_CameraFunctions.stopMultiEye = functions->stopMultiEye;
}

// Null until some context has made the material, and null again once it is destroyed. The lookup
// and type check on each call mean that no stale pointer is handed out.
Material* GetBlitCopyWithDepthMaterial()
{
    Object* object = s_BlitCopyWithDepthMaterialID != 0 ? FindObjectByInstanceID(s_BlitCopyWithDepthMaterialID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Material::GetTypeRecord()) ? static_cast<Material*>(object) : nullptr;
}

ScriptableRenderContext::ScriptableRenderContext(ScriptableCullCallback callback, void* callbackUserData)
    : m_Commands(kMemDynamicArray)
    , m_TempRTs(kMemTempAlloc)
    , m_CullResults(kMemTempJobAlloc)
    , m_Callback(callback)
    , m_CallbackUserData(callbackUserData)
    , m_FirstSubPassPending(0)
    , m_RenderPassActive(0)
    , m_ShadowRecords(kMemTempAlloc)
    , m_CommandBuffers(kMemTempAlloc)
    , m_TransientSurfaces(kMemTempAlloc)
    , m_ColorProxy(nullptr)
    , m_DepthProxy(nullptr)
    , m_CameraPropertiesSet(0)
    , m_CameraTarget(nullptr)
{
    // The allocator has to be initialized before the bump allocator takes its first page from it.
    m_PageAllocator.Initialize("ScriptableRenderContext", kMemTempJobAlloc);
    m_Bump.AcquireDefaultPage(m_PageAllocator);
    m_Commands.reserve(kReservedCommands);
    // The id is shared by all contexts, so the material is made once and later contexts find it
    // here. A failure only logs an error; the context can still record and submit.
    if (GetBlitCopyWithDepthMaterial() == nullptr)
    {
        // Tried again by every context until the shader exists.
        ScriptMapper* mapper = GetScriptMapperOrNull();
        Shader* shader = mapper != nullptr ? mapper->LookUpShader(EngineString(kBlitCopyWithDepthShaderName)) : nullptr;
        Material* material = shader != nullptr ? Material::CreateMaterial(shader, Material::kHideAndDontSave) : nullptr;
        if (material != nullptr)
            s_BlitCopyWithDepthMaterialID = material->GetInstanceID();
        else
            ErrorString("Unable to use Blit. Shader is not yet initialized!");
    }
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    // Submit waits for the cull results but doesn't destroy them, so they live as long as the
    // context and can serve several submits.
    for (ScriptableCullResults* results : m_CullResults)
        ScriptableCullResults::Destroy(results);
    // Finds copies only when commands were recorded and never submitted, as Submit empties this
    // list itself.
    ReleaseCommandBuffers();
    TempBufferManager* pool = GetTempBufferManagerPtr();
    // Temporary textures also outlive Submit, so a later submit can still use them. Without a pool
    // the entries are simply dropped.
    for (TempRTPair& pair : m_TempRTs)
        if (pool != nullptr)
            pool->ReleaseTempBuffer(pair.texture);
    m_TempRTs.clear();
    // Only an abandoned pass leaves transient surfaces behind: they go back to the pool too.
    for (RenderTexture* texture : m_TransientSurfaces)
        if (pool != nullptr)
            pool->ReleaseTempBuffer(texture);
    // Commands point into blocks on the pages, so the lists go first and the pages after them.
    FreeRecordedLists();
    m_PageAllocator.ReleaseAllPages();
}

// Takes ownership: the destructor destroys the results, so the caller must not. Null is ignored,
// which lets the loops over m_CullResults dereference each entry.
void ScriptableRenderContext::AddCullResults(ScriptableCullResults* results)
{
    if (results != nullptr)
        m_CullResults.push_back(results);
}

void ScriptableRenderContext::GetCullCallback(ScriptableCullCallback& callback, void*& userData) const
{
    callback = m_Callback;
    userData = m_CallbackUserData;
}

void ScriptableRenderContext::SetRenderCallback(ScriptableCullCallback callback, void* userData)
{
    m_Callback = callback;
    m_CallbackUserData = userData;
}

// Rounds the size up to the pointer size, so the next block starts aligned too: with 8-byte
// pointers a 4-byte CameraBlock takes 8 bytes, while 16 stays 16. Blocks aren't freed one by one
// but with their pages, in Submit or the destructor.
void* ScriptableRenderContext::AllocateBlock(uint32_t size)
{
    // Blocks hold pointers: keep every one pointer-aligned on the 64-byte aligned pages.
    const uint32_t aligned = (size + uint32_t(alignof(void*)) - 1) & ~uint32_t(alignof(void*) - 1);
    return m_Bump.Allocate(aligned);
}

// The kind decides which list recordIndex points into. Indices stay valid because these lists only
// grow while recording and are emptied together with the commands.
void ScriptableRenderContext::AddIndexedCommand(int32_t kind, int32_t recordIndex)
{
    m_Commands.push_back(RenderLoopCommand{kind, recordIndex, nullptr});
}

// Only records; the drawing happens in Submit. The three variants share one command kind, since
// the state overrides stay with the record in m_DrawRenderers and execution needs just the index.
void ScriptableRenderContext::DrawRenderers(ScriptableCullResults* cullResults, const DrawRendererSettings& settings, const FilterSettings& filter)
{
    AddIndexedCommand(kRenderLoopDrawRenderers, m_DrawRenderers.Add(cullResults, settings, filter));
}

void ScriptableRenderContext::DrawRenderersWithStateBlock(ScriptableCullResults* cullResults, const DrawRendererSettings& settings,
    const FilterSettings& filter, const RenderStateBlock& block)
{
    AddIndexedCommand(kRenderLoopDrawRenderers, m_DrawRenderers.AddWithStateBlock(cullResults, settings, filter, block));
}

void ScriptableRenderContext::DrawRenderersWithStateMap(ScriptableCullResults* cullResults, const DrawRendererSettings& settings,
    const FilterSettings& filter, const RenderStateMapEntry* entries, int32_t count)
{
    AddIndexedCommand(kRenderLoopDrawRenderers, m_DrawRenderers.Add(cullResults, settings, filter, entries, count));
}

void ScriptableRenderContext::DrawShadows(const DrawShadowsRecord& record)
{
    // The index of the record later selects an entry of the shadow runs in ExecuteCommand, so
    // records must keep the order in which they were added.
    m_ShadowRecords.push_back(record);
    AddIndexedCommand(kRenderLoopDrawShadows, int32_t(m_ShadowRecords.size() - 1));
}

// Copies the data byte by byte, so the caller's struct may live on the stack but must be plain
// data. If no block can be allocated, the command is dropped without a message. The index of -1
// marks a command that has no record.
void ScriptableRenderContext::AddBlockCommand(int32_t kind, const void* data, uint32_t size)
{
    void* block = AllocateBlock(size);
    if (block == nullptr)
        return;
    std::memcpy(block, data, size);
    m_Commands.push_back(RenderLoopCommand{kind, -1, block});
}

void ScriptableRenderContext::AddCameraCommand(int32_t kind, Camera* camera)
{
    // Stores the id instead of the pointer, as the camera may be gone by the time of Submit. A
    // null camera is recorded as 0, which makes the command do nothing.
    const CameraBlock block = {camera != nullptr ? camera->GetInstanceID() : 0};
    AddBlockCommand(kind, &block, sizeof(block));
}

// Records a copy, which the context owns until ReleaseCommandBuffers. When the copy fails, neither
// list is touched, so the indices of other commands stay right.
void ScriptableRenderContext::AddCommandBufferCopy(int32_t kind, const RenderingCommandBuffer& buffer, int32_t queueType, bool setQueueType)
{
    RenderingCommandBuffer* copy = RenderingCommandBuffer::CopyFrom(buffer.GetMemoryLabel(), buffer);
    if (copy == nullptr)
        return;
    // Only the async path stores a queue type in the copy, and ExecuteCommand reads it back from
    // there. The plain path names the graphics queue when it executes.
    if (setQueueType)
        copy->SetQueueType(queueType);
    m_CommandBuffers.push_back(copy);
    AddIndexedCommand(kind, int32_t(m_CommandBuffers.size() - 1));
}

void ScriptableRenderContext::ExecuteCommandBuffer(const RenderingCommandBuffer& buffer)
{
    AddCommandBufferCopy(kRenderLoopExecuteCommandBuffer, buffer, 0, false);
}

void ScriptableRenderContext::ExecuteCommandBufferAsync(const RenderingCommandBuffer& buffer, int32_t queueType)
{
    AddCommandBufferCopy(kRenderLoopExecuteCommandBufferAsync, buffer, queueType, true);
}

void ScriptableRenderContext::SetupCameraProperties(Camera* camera, bool stereo)
{
    AddCameraCommand(stereo ? kRenderLoopSetupCameraPropertiesStereo : kRenderLoopSetupCameraProperties, camera);
}

void ScriptableRenderContext::DrawSkybox(Camera* camera)
{
    AddCameraCommand(kRenderLoopDrawSkybox, camera);
}

void ScriptableRenderContext::StereoEndRender(Camera* camera)
{
    AddCameraCommand(kRenderLoopStereoEndRender, camera);
}

void ScriptableRenderContext::StartMultiEye(Camera* camera)
{
    AddCameraCommand(kRenderLoopStartMultiEye, camera);
}

void ScriptableRenderContext::StopMultiEye(Camera* camera)
{
    AddCameraCommand(kRenderLoopStopMultiEye, camera);
}

// Prepares shadows and renderers with jobs, plays the commands in recording order and then empties
// the context for the next recording. Cull results and temporary textures are kept for the
// destructor.
void ScriptableRenderContext::Submit()
{
    // Drops the camera of an earlier submit, so command buffers that run before the first camera
    // set-up get no camera target.
    ClearCameraState();
    // The light culling jobs write into the results, so they must be done before anything below
    // draws from them.
    for (ScriptableCullResults* results : m_CullResults)
        WaitForJobFence(results->common.lightCulling.fence);
    if (GfxDevice* device = GetGfxDevice())
        device->SetSRGBWrite(GetActiveColorSpace() == 1);

    {
        // Shadow and renderer preparations are collected here and kicked twice: after the shadow
        // groups, then after the renderer preparations and caster jobs.
        JobBatch batch(0, kJobBatchNeverKick);
        // Declared outside the command loop because ExecuteCommand looks up the group of each
        // DrawShadows command here.
        dynamic_array<ShadowRunEntry> shadowRuns(kMemTempAlloc);
        DrawShadows::PrepareRuns(m_ShadowRecords.data(), int32_t(m_ShadowRecords.size()), &batch, shadowRuns);
        // The batch never kicks on its own, so the shadow jobs must be started here, before the
        // next step completes them.
        batch.KickJobs();
        // A run's entries share its group and are consecutive: each group is visited once.
        ForEachShadowGroup(shadowRuns, DrawShadows::CompletePreparation);
        m_DrawRenderers.PrepareAll(batch);
        // Caster jobs are scheduled from completed groups, so this can't move above the
        // CompletePreparation loop.
        ForEachShadowGroup(shadowRuns, [&batch](ShadowCasterGroup* group) { DrawShadows::ScheduleCasterJob(group, batch); });
        batch.KickJobs();

        for (size_t i = 0; i < m_Commands.size(); ++i)
            ExecuteCommand(i, shadowRuns);

        // Clean-up starts only after the last command, since commands use the buffer copies,
        // groups, records and blocks up to then.
        ReleaseCommandBuffers();
        ForEachShadowGroup(shadowRuns, ShadowCasterGroup::Release);
        FreeRecordedLists();
        m_PageAllocator.ReleaseAllPages();
        // The old bump allocator still refers to the released pages, so it is replaced and given a
        // new page before the next block is recorded.
        m_Bump = PagedBumpAllocator();
        m_Bump.AcquireDefaultPage(m_PageAllocator);
    }
}

void ScriptableRenderContext::ExecuteCommand(size_t index, const dynamic_array<ShadowRunEntry>& shadowRuns)
{
    const RenderLoopCommand& command = m_Commands[index];
    switch (command.kind)
    {
        case kRenderLoopDrawRenderers:
            m_DrawRenderers.Execute(command.recordIndex);
            break;
        case kRenderLoopDrawShadows:
            // The index was counted against the recorded shadows, so it is checked against the
            // runs actually prepared; a command without an entry draws nothing.
            if (command.recordIndex >= 0 && size_t(command.recordIndex) < shadowRuns.size())
            {
                const ShadowRunEntry& entry = shadowRuns[size_t(command.recordIndex)];
                // The group is shared by the runs of a light, and the entry's position picks the
                // part that this command draws.
                DrawShadows::ExecuteGroup(entry.group, GetShadowSplitMask(entry.position));
            }
            break;
        case kRenderLoopExecuteCommandBuffer:
            ExecuteCommandBufferCopy(*m_CommandBuffers[size_t(command.recordIndex)], kComputeQueueGraphics);
            break;
        case kRenderLoopExecuteCommandBufferAsync:
        {
            RenderingCommandBuffer& buffer = *m_CommandBuffers[size_t(command.recordIndex)];
            ExecuteCommandBufferCopy(buffer, buffer.GetQueueType());
            break;
        }
        case kRenderLoopSetupCameraProperties:
        case kRenderLoopSetupCameraPropertiesStereo:
            if (Camera* camera = ResolveCamera(command.block))
                ApplyCameraProperties(*camera, command.kind == kRenderLoopSetupCameraPropertiesStereo);
            break;
        case kRenderLoopDrawSkybox:
            if (Camera* camera = ResolveCamera(command.block))
                s_CameraFunctions.renderSkybox(*camera);
            break;
        case kRenderLoopBeginRenderPass:
            ExecuteBeginRenderPass(index);
            break;
        case kRenderLoopBeginSubPass:
            ExecuteBeginSubPass();
            break;
        case kRenderLoopEndRenderPass:
            ExecuteEndRenderPass();
            break;
        case kRenderLoopStereoEndRender:
            if (Camera* camera = ResolveCamera(command.block))
                if (IsVRDeviceActive())
                {
                    s_CameraFunctions.stereoEndRender(*camera);
                    // Command buffers after this point no longer get the camera's target, until
                    // another set-up command runs.
                    ClearCameraState();
                }
            break;
        case kRenderLoopStartMultiEye:
        case kRenderLoopStopMultiEye:
            if (Camera* camera = ResolveCamera(command.block))
                if (IsVRDeviceActive())
                    (command.kind == kRenderLoopStartMultiEye ? s_CameraFunctions.startMultiEye : s_CameraFunctions.stopMultiEye)(*camera);
            break;
        default:
            // An unknown kind is logged and skipped, and the commands after it still run.
            LogOnce(Format("Unknown RenderLoop command: %d", int(command.kind)), kLogModeError, 0);
            break;
    }
}

void ScriptableRenderContext::ExecuteCommandBufferCopy(RenderingCommandBuffer& buffer, int32_t queueType)
{
    RenderNodeQueue queue(kMemTempAlloc);
    // All buffers share m_TempRTs, so a temporary texture made by one can be used by a later one.
    // The camera target is passed only while camera properties are in force.
    buffer.Execute(GetDefaultPassContext(), queue, 1, &m_TempRTs, queueType, m_CameraPropertiesSet ? m_CameraTarget : nullptr);
    queue.Clear();
}

void ScriptableRenderContext::ApplyCameraProperties(Camera& camera, bool stereo)
{
    if (!stereo)
    {
        // Set before the set-up call, and needed by SetCameraState, which takes the camera target
        // from this current id.
        camera.SetCurrentTargetID(camera.GetTargetTextureID());
        s_CameraFunctions.setupRender(camera);
        SetCameraState(camera);
        return;
    }
    // Only a warning: the set-up goes on without a device and uses the camera's own target.
    if (!IsVRDeviceActive())
        LogOnce(EngineString("SetupCameraProperties called with steroSetup == true, but no VRDevice active."), kLogModeWarning, 0);
    // Without a target texture the camera renders into the VR device's first eye texture (the
    // screen when there is no device or no eye texture).
    int32_t target = camera.GetTargetTextureID();
    if (target == 0)
        if (VRDeviceInterface* vr = GetVRDevice())
            if (RenderTexture* eye = vr->GetEyeTexture(0))
                target = eye->GetInstanceID();
    camera.SetCurrentTargetID(target);
    // The default function returns false, so this path is taken until a stereo set-up is
    // registered. The remembered camera state is then left as it was.
    if (!s_CameraFunctions.setupRenderStereo(camera))
    {
        LogOnce(EngineString("Scriptable Render Pipeline stereo support requires single-pass stereo."), kLogModeWarning, 0);
        return;
    }
    SetCameraState(camera);
}

RenderTexture* ScriptableRenderContext::AllocateTransientSurface(int32_t width, int32_t height, int32_t sampleCount, int32_t format)
{
    TempBufferManager* pool = GetTempBufferManagerPtr();
    Object* object = pool != nullptr ? pool->GetTempBuffer(width, height, format == 1 ? 2 : 0, format, 0, 1, 0, 0, sampleCount, 0) : nullptr;
    RenderTexture* texture = object != nullptr && object->IsDerivedFrom(RenderTexture::GetTypeRecord()) ? static_cast<RenderTexture*>(object) : nullptr;
    // Remembered even when null, so the list gains one entry per request. The caller has to cope
    // with a null result.
    m_TransientSurfaces.push_back(texture);
    return texture;
}

void ScriptableRenderContext::ReleaseCommandBuffers()
{
    for (RenderingCommandBuffer* buffer : m_CommandBuffers)
    {
        // Cleaned up before Release, after which the buffer may no longer exist. Clearing the list
        // afterwards keeps the destructor from releasing the same copies again.
        buffer->CleanupAfterExecute();
        buffer->Release();
    }
    m_CommandBuffers.clear();
}

void ScriptableRenderContext::ClearCameraState()
{
    m_CameraPropertiesSet = 0;
    m_CameraTarget = nullptr;
}

void ScriptableRenderContext::SetCameraState(Camera& camera)
{
    m_CameraPropertiesSet = 1;
    // Keeps the texture and not the id; a current target of 0 gives null, the same as having no
    // camera target.
    m_CameraTarget = RenderTextureOfInstanceID(camera.GetCurrentTargetID());
}

void ScriptableRenderContext::FreeRecordedLists()
{
    m_Commands.clear_dealloc();
    m_ShadowRecords.clear_dealloc();
    // The post-draw step of every record, then the records (with their overrides) go.
    m_DrawRenderers.Clear();
    // Drops just the pointers. Both callers run ReleaseCommandBuffers first, and without that the
    // copies would leak.
    m_CommandBuffers.clear_dealloc();
}
