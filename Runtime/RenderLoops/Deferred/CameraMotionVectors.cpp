// The camera's motion vectors: the camera pass, the per-object entries, their sort job and draw jobs.
#include "Runtime/RenderLoops/Deferred/CameraMotionVectors.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/RenderLoops/Common/GrabTextures.h"
#include "Runtime/RenderLoops/Common/RenderJobs.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/RenderLoops/Deferred/DeferredShading.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cstring>

namespace
{
// Draw jobs cover at least this many entries each.
const uint32_t kMinMotionVectorEntriesPerJob = 128;
// Tolerance for the matrix comparison in BuildMotionVectorEntries: an object whose world matrix
// stays this close to last frame's counts as still.
const float kMotionVectorStaticEpsilon = 1e-5f;

// The call runs during static initialization; the comma operator throws its result away and yields
// true, which gives the call an initializer to live in. Nothing reads the flag in this file.
const bool s_MotionVectorsRegistered = (RegisterMotionVectorsRenderStage(RenderCameraMotionVectors), true);

// Filled by GetBuiltinMotionVectorMaterial and kept between calls; null until that function first
// gets past its checks.
Material* s_BuiltinMaterial = nullptr;

// Returns a borrowed pointer into the runtime shader. A null shader, one without a runtime shader
// and one without sub-shaders all give null, so callers need a single check.
const SubShader* ActiveSubShader(const Shader* shader)
{
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // The zero count must be ruled out here, because the fallback below hands out index 0 without
    // asking again.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    // A selected index outside the range falls back to the first sub-shader: with 3 sub-shaders,
    // both -1 and 3 give 0.
    const int32_t index = runtime->GetSelectedSubShaderIndex();
    return &runtime->GetSubShader(index >= 0 && index < runtime->GetSubShaderCount() ? index : 0);
}

// The active sub-shader's motion-vector pass, by a linear search; null without one.
ShaderPass* FindMotionVectorPass(const Shader* shader, int32_t& outIndex)
{
    // Set before the early return, so a caller sees -1 on each path that finds no pass.
    outIndex = -1;
    const SubShader* subShader = ActiveSubShader(shader);
    if (subShader == nullptr)
        return nullptr;
    for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
    {
        // Pass slots may be null and are stepped over. The first match in pass order wins, and its
        // index is the one that goes with the returned pointer when the pass is drawn.
        ShaderPass* pass = subShader->GetPass(p);
        if (pass != nullptr && pass->GetState().GetLightModeIndex() == kLightModeMotionVectors)
        {
            outIndex = p;
            return pass;
        }
    }
    return nullptr;
}

// Null when the graphics settings do not exist; otherwise a borrowed pointer into them.
const BuiltinShaderSettings* MotionVectorSetting()
{
    GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
    return settings != nullptr ? &settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors) : nullptr;
}

void SetMatrixProperty(PropertySheet& sheet, const char* name, const Matrix4x4f& matrix)
{
    sheet.SetMatrix(FastPropertyName(name).index, matrix.m_Data);
}

// Looks for a pooled depth surface first and asks the temporary-buffer provider when there is
// none. The colour surface is fetched because the call returns both, and is dropped.
RenderSurfaceBase* OwnDepthSurface(Object& texture)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetPooledTextureSurfaces(texture, color, depth);
    return depth != nullptr ? depth : GetTempBufferTextureProvider().GetRenderDepthSurface(texture).object;
}

// A null texture counts as one sample. A RenderTexture answers for itself; other objects are
// looked up through their temporary-buffer description.
int32_t TargetSampleCount(Object* texture)
{
    if (texture == nullptr)
        return 1;
    if (texture->Is<RenderTexture>())
        return static_cast<RenderTexture*>(texture)->GetAntiAliasing();
    return GetTempBufferTextureProvider().GetRenderTextureDesc(*texture).antiAliasing;
}

// Sorts the entries in place. The comparison reads data.objects and the node queue through the
// entries' indices, so neither may change until the sort is done.
void MotionVectorSortJob(void* userData)
{
    MotionVectorJobData& data = *static_cast<MotionVectorJobData*>(userData);
    MotionVectorDrawEntry* first = data.entries.data();
    // The job is scheduled for a non-empty list, so there is at least one entry here.
    const int32_t count = int32_t(data.entries.size());
    RenderLoopIntroSort(first, first + count, count,
        [&data](const MotionVectorDrawEntry& a, const MotionVectorDrawEntry& b) { return MotionVectorEntryLess(data, a, b); });
    // The job's own reference: the path may have returned already.
    ReleaseGraphicsJobData(&data);
}
}

// The checks run from cheap to specific: a setting that exists, is switched on and names a shader,
// then a loaded and supported shader, then the device's format table.
bool IsMotionVectorRenderingSupported()
{
    const BuiltinShaderSettings* setting = MotionVectorSetting();
    if (setting == nullptr || setting->m_Mode == 0 || setting->m_Shader.IsNull())
        return false;
    const Shader* shader = setting->m_Shader.Get();
    if (shader == nullptr || !shader->IsSupported())
        return false;
    return GetGraphicsCaps().supportsRenderTextureFormat[kMotionVectorsColorFormat];
}

// Checks the whole chain on each call, so a setting that is switched off later gives null even
// though the cached material still exists.
Material* GetBuiltinMotionVectorMaterial()
{
    if (!IsMotionVectorRenderingSupported())
        return nullptr;
    // The dereference relies on the support check above, which succeeds just when the setting is
    // non-null.
    const BuiltinShaderSettings& setting = *MotionVectorSetting();
    const SubShader* subShader = ActiveSubShader(setting.m_Shader.Get());
    // RenderCameraMotionVectors applies pass 1 or pass 2 by index, so the sub-shader needs at
    // least three passes.
    if (subShader == nullptr || subShader->GetPassCount() <= 2)
        return nullptr;
    BuiltinShaderSettings::UpdateMaterial(setting, s_BuiltinMaterial, 3);
    return s_BuiltinMaterial;
}

MotionVectorJobData::MotionVectorJobData(RenderLoopContext& renderContext, MaterialStateBlock* block)
    : GfxRenderJobData(kMemTempJobAlloc)
    , context(&renderContext)
    , objects(kMemTempJobAlloc)
    , entries(kMemTempJobAlloc)
    , builtinBlock(block)
    , dynamicBatching(false)
{
    // The caller drops its own reference right after construction; this one keeps the block alive
    // until the last job is done with the entries that point to it.
    if (builtinBlock != nullptr)
        builtinBlock->AddRef();
}

MotionVectorJobData::~MotionVectorJobData()
{
    // Runs on whichever thread lets go last, which can be the sort job's.
    if (builtinBlock != nullptr)
        builtinBlock->Release();
}

MotionVectorDrawJobData::MotionVectorDrawJobData(const ShaderPassState& state, RenderLoopContext* renderContext, uint32_t firstEntry, uint32_t endEntry)
    : GraphicsJobData(kMemTempJobAlloc), context(renderContext), first(firstEntry), end(endEntry)
{
    // Each job gets a private copy of the pass state, since it changes keywords and properties per
    // entry. Sharing one state would mix the values of jobs running at the same time.
    passState.CopyFrom(state);
    if (context != nullptr)
        context->AddRef();
}

MotionVectorDrawJobData::~MotionVectorDrawJobData()
{
    if (context != nullptr)
        ReleaseRenderLoopContext(context);
}

// Walks the objects in order and appends at most one entry for each. Entries refer to objects by
// index, so data.objects must not be reordered or resized afterwards.
void BuildMotionVectorEntries(MotionVectorJobData& data, Material& builtinMaterial, const ShaderPass& builtinPass, int32_t builtinPassIndex,
    const Matrix4x4f& previousViewProjection, const Matrix4x4f& nonJitteredViewProjection)
{
    const RenderNodeQueue& queue = *data.context->queue;
    data.entries.reserve(data.objects.size());
    for (size_t i = 0; i < data.objects.size(); ++i)
    {
        const RenderObjectData& object = data.objects[i];
        const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
        // The mask keeps two bits, so the value is 0 to 3. A 3 matches no named mode and is
        // treated like kMotionVectorsPerObject.
        const int32_t mode = (node.flagByte >> kProviderMotionVectorsShift) & 3;
        if (mode == kMotionVectorsCameraOnly)
            continue;
        int32_t ownPassIndex = -1;
        ShaderPass* ownPass = FindMotionVectorPass(object.shader, ownPassIndex);
        // A still object is left out because the full-screen camera pass has already written its
        // motion. Last-position data, an own pass or the force-no-motion mode each keep it in,
        // since the camera's motion alone would not be the right result for those pixels.
        const bool lastPosition = (node.motionFlags & kRenderNodeHasLastPositionData) != 0;
        if (!lastPosition && ownPass == nullptr && mode != kMotionVectorsForceNoMotion &&
            Matrix4x4f::NearlyEqual(node.worldMatrix, node.previousWorldMatrix, kMotionVectorStaticEpsilon))
            continue;
        MotionVectorDrawEntry entry;
        if (ownPass != nullptr)
        {
            // Taken from the node without adding a reference, unlike the built-in block, which the
            // job data holds.
            entry.material = node.materials[object.materialIndex].state;
            entry.shader = object.shader;
            entry.pass = ownPass;
            entry.passIndex = ownPassIndex;
        }
        else
        {
            entry.material = data.builtinBlock;
            entry.shader = builtinMaterial.GetShader();
            // The entry's field is non-const because an object's own pass is stored there too; the
            // cast merely fits the built-in pass into it.
            entry.pass = const_cast<ShaderPass*>(&builtinPass);
            entry.passIndex = builtinPassIndex;
        }
        // The index into data.objects, not the entry's position: if objects 0 and 2 of three are
        // kept, entries 0 and 1 hold 0 and 2.
        entry.objectIndex = int32_t(i);
        // Both view-projections are the same in each entry of one build; the previous model matrix
        // is the part that differs by object.
        entry.previousViewProjection = previousViewProjection;
        entry.previousModel = node.previousWorldMatrix;
        entry.nonJitteredViewProjection = nonJitteredViewProjection;
        data.entries.push_back(entry);
    }
}

// Keys are compared from most to least significant, and the next one is looked at when the earlier
// ones tie. The final object index makes the order total, so an unstable sort still gives the same
// result for the same input.
bool MotionVectorEntryLess(const MotionVectorJobData& data, const MotionVectorDrawEntry& a, const MotionVectorDrawEntry& b)
{
    const RenderObjectData& objectA = data.objects[size_t(a.objectIndex)];
    const RenderObjectData& objectB = data.objects[size_t(b.objectIndex)];
    // Compared as unsigned 32-bit values: a -1 would become 0xFFFFFFFF and sort last.
    if (uint32_t(objectA.sortingWord) != uint32_t(objectB.sortingWord))
        return uint32_t(objectA.sortingWord) < uint32_t(objectB.sortingWord);
    if (objectA.renderQueue != objectB.renderQueue)
        return objectA.renderQueue < objectB.renderQueue;
    // The float's bits are copied with memcpy because reading them through a cast pointer would
    // break the aliasing rules.
    uint32_t bitsA, bitsB;
    std::memcpy(&bitsA, &objectA.sortDistance, sizeof(bitsA));
    std::memcpy(&bitsB, &objectB.sortDistance, sizeof(bitsB));
    // The top byte holds the sign and the upper seven exponent bits, so a bucket of positive
    // distances spans a factor of four. 3.0 (0x40400000) and 7.0 (0x40E00000) share bucket 0x40
    // and fall to the next keys, while 1.5 (0x3FC00000) is in 0x3F and comes first. Negative
    // distances have the sign bit set and land after the positive ones.
    if ((bitsA >> 24) != (bitsB >> 24))
        return (bitsA >> 24) < (bitsB >> 24);
    if (objectA.subMeshAndLightmap != objectB.subMeshAndLightmap)
        return objectA.subMeshAndLightmap > objectB.subMeshAndLightmap;
    // Inside a bucket the order turns round: 7.0 comes before 3.0, although bucket 0x3F came
    // before both.
    if (objectA.sortDistance != objectB.sortDistance)
        return objectA.sortDistance > objectB.sortDistance;
    const RenderNodeQueue& queue = *data.context->queue;
    const uint16_t wordA = queue.GetNode(uint32_t(objectA.nodeIndex)).canvasWord;
    const uint16_t wordB = queue.GetNode(uint32_t(objectB.nodeIndex)).canvasWord;
    if (wordA != wordB)
        return wordA > wordB;
    return a.objectIndex < b.objectIndex;
}

// Works out the matrices, draws the camera pass into the acquired texture, starts the object draws
// over it, then puts the camera's target back and stores this frame's view-projection. An early
// return leaves the stored matrix as it was.
void RenderCameraMotionVectors(RenderLoopContext& context)
{
    GfxDevice* devicePointer = GetGfxDevice();
    if (devicePointer == nullptr || context.camera == nullptr || context.queue == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    Camera& camera = *context.camera;
    const DeferredShadingFunctions& functions = GetDeferredShadingFunctions();
    const int32_t depthTextureMode = functions.depthTextureMode(camera);
    // Bits 1 and 4 must both be set: a mode of 5 goes on, while 1 or 4 alone returns.
    if ((depthTextureMode & 1) == 0 || (depthTextureMode & 4) == 0)
        return;
    Material* material = functions.builtinMaterial(kBuiltinShaderMotionVectors);
    const SubShader* subShader = material != nullptr ? ActiveSubShader(material->GetShader()) : nullptr;
    if (subShader == nullptr || subShader->GetPassCount() <= 2)
        return;
    // Last frame's view-projection, and this frame's without the projection jitter; per eye in stereo.
    const int32_t eye = device.GetStereoState().GetCurrentEye();
    // An eye index other than 0 or 1 falls back to the mono matrices, which keeps the per-eye
    // getters within their two eyes. The same flag picks where the result is stored at the end.
    const bool stereo = camera.IsInStereoRender() && (eye == 0 || eye == 1);
    const Matrix4x4f previousViewProjection = stereo ? camera.GetPreviousStereoViewProjection(eye) : camera.GetPreviousViewProjection();
    // Held in a local copy because the device adjustment below changes it in place. The product
    // stored for the next frame contains that adjustment, so both frames' matrices follow the same
    // convention.
    Matrix4x4f projection = stereo ? camera.GetStereoNonJitteredProjectionMatrix(eye) : camera.GetNonJitteredProjectionMatrix();
    if (GfxDevice* backend = GetBackendGfxDevice())
        backend->AdjustProjectionMatrixForDevice(projection, false, !GetGraphicsCaps().usesOpenGLTextureCoords);
    Matrix4x4f nonJitteredViewProjection;
    MultiplyMatrices4x4(projection, stereo ? camera.GetStereoViewMatrix(eye) : camera.GetWorldToCameraMatrix(), nonJitteredViewProjection);

    // The camera pass reads this frame's matrices from the material. They go in before its state
    // block is taken: a material writes into a copy of a block someone holds, and the object
    // draws, whose material values win over the pass state's, would read last frame's.
    material->SetMatrix(FastPropertyName("_PreviousVP").index, previousViewProjection);
    material->SetMatrix(FastPropertyName("_NonJitteredVP").index, nonJitteredViewProjection);
    // This reference has to be released on each way out from here on, including the early returns.
    MaterialStateBlock* block = material->AcquireStateBlock();
    int32_t builtinPassIndex = -1;
    ShaderPass* builtinPass = FindMotionVectorPass(material->GetShader(), builtinPassIndex);
    if (block == nullptr || builtinPass == nullptr)
    {
        if (block != nullptr)
            block->Release();
        return;
    }

    DeferredRenderTarget target;
    functions.resolveTarget(camera, device, target);
    // True for a single-sampled target: the motion texture is then acquired with 0 for depth and
    // the target's depth is used. With 4 samples it is false, so the texture gets its own depth
    // and pass 2 is applied instead of pass 1. A null target texture also gives false, although it
    // counts as one sample.
    const bool sharesDepth = target.texture != nullptr && TargetSampleCount(target.texture) <= 1;
    Object* texture = functions.acquireBuiltinTexture(kMotionVectorsTextureType, target.width, target.height, sharesDepth ? 0 : 2,
        kMotionVectorsColorFormat, 0, 0, 1);
    if (texture == nullptr)
    {
        block->Release();
        return;
    }
    // Must come before the surfaces are fetched from the texture.
    GetTempBufferTextureProvider().Create(*texture);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* unused = nullptr;
    GetPooledTextureSurfaces(*texture, color, unused);
    // Explicit camera buffers win over both other sources, whatever sharesDepth says.
    RenderSurfaceBase* depth = camera.HasExplicitBuffers() ? camera.GetTargetDepthSurface() : (sharesDepth ? target.depth : OwnDepthSurface(*texture));
    // The camera's pass reads the shared depth it tests against; its own depth it writes.
    if (sharesDepth)
        BindDeferredTargetReadingDepth(device, color, depth);
    else
        BindDeferredTarget(device, color, depth);

    ShaderPassState& state = GetDefaultPassContext();
    {
        // The inner scope ends the backup before the object draws are prepared, so they do not
        // start from the full-screen projection.
        DeviceMatricesBackup matrices(device);
        SetUnitOrthoProjection(0.0f, camera.GetProjectionFar(), device);
        const int32_t passID = ApplyDeferredMaterialPass(*material, sharesDepth ? 1 : 2, state, true);
        DrawLightQuad(device, camera, passID, Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetProjectionNear());
    }

    // The job data takes its own reference on the block, so the local one can go at once. The
    // reference the data is created with belongs to this function until the release further down.
    MotionVectorJobData* data = KAVRI_NEW(MotionVectorJobData, kMemTempJobAlloc)(context, block);
    block->Release();
    // Copied, because the jobs may still be reading the list after this function has returned.
    data->objects = context.opaqueObjects;
    data->dynamicBatching = IsRenderJobDynamicBatchingAllowed();
    BuildMotionVectorEntries(*data, *material, *builtinPass, builtinPassIndex, previousViewProjection, nonJitteredViewProjection);
    if (!data->entries.empty())
    {
        JobFence sortFence;
        // Taken before scheduling: the sort job may finish and release its reference before
        // ScheduleJob even returns.
        data->AddRef();
        ScheduleJob(sortFence, MotionVectorSortJob, data, JobFence());
        // Draw jobs take ranges of entry positions, so they must wait for the sort. Reading during
        // it could draw one entry twice and miss another.
        ScheduleMotionVectorDrawJobs(*data, sortFence);
        ClearJobFence(sortFence);
    }
    ReleaseGraphicsJobData(data);

    // The target's colour surface comes back in both cases; just the depth differs when the camera
    // has explicit buffers.
    if (camera.HasExplicitBuffers())
        BindDeferredTarget(device, target.color, camera.GetTargetDepthSurface());
    else
        BindDeferredTarget(device, target.color, target.depth);
    BindPooledTexture(state.properties, FastPropertyName("_CameraMotionVectorsTexture").index, *texture);
    if (stereo)
        camera.SetCurrentStereoViewProjection(eye, nonJitteredViewProjection);
    else
        camera.SetCurrentViewProjection(nonJitteredViewProjection);
}

// Splits the sorted entries into consecutive ranges, one per job. Ranges do not overlap and
// together cover the whole list.
void ScheduleMotionVectorDrawJobs(MotionVectorJobData& data, const JobFence& sortFence)
{
    GfxDevice& device = *GetGfxDevice();
    const uint32_t n = uint32_t(data.entries.size());
    // At least 1, since it is the divisor below.
    const uint32_t workers = std::max<uint32_t>(GetJobWorkerCount(), 1u);
    // The +1 keeps the number of jobs at or below the number of workers. 1000 entries on 4 workers
    // give chunks of 251, so 4 jobs, the last with 247; 300 entries on 8 workers would give 38,
    // which is raised to 128, so 3 jobs.
    const uint32_t chunk = std::max(n / workers + 1, kMinMotionVectorEntriesPerJob);
    dynamic_array<MotionVectorDrawJobData*> jobs(kMemTempAlloc);
    const ShaderPassState& state = GetDefaultPassContext();
    for (uint32_t first = 0; first < n; first += chunk)
        jobs.push_back(KAVRI_NEW(MotionVectorDrawJobData, kMemTempJobAlloc)(state, data.context, first, std::min(first + chunk, n)));
    // The cast adjusts no pointers, so it depends on the GfxRenderJob base lying at the start of
    // MotionVectorDrawJobData.
    device.ExecuteGraphicsJobs(int32_t(jobs.size()), MotionVectorDrawJob, reinterpret_cast<GfxRenderJob* const*>(jobs.data()), &data, sortFence);
    // Drops the creation references; a job then lives as long as another holder keeps it.
    for (MotionVectorDrawJobData* job : jobs)
        ReleaseGraphicsJobData(job);
}

// Draws one range of the sorted entries with the job's private pass state. The shared data is
// read-only here, because other draw jobs read it too.
void MotionVectorDrawJob(GfxRenderJob* jobBase, GfxRenderJobData* userData)
{
    MotionVectorDrawJobData& job = *static_cast<MotionVectorDrawJobData*>(jobBase);
    const MotionVectorJobData& data = *static_cast<const MotionVectorJobData*>(userData);
    GfxDevice& device = *job.device;
    const RenderNodeQueue& queue = *data.context->queue;
    ShaderPassState& state = job.passState;
    PropertySheet& sheet = state.properties;
    BatchRenderer batch(device, queue, data.dynamicBatching, false);
    device.SetViewMatrix(data.context->worldToCamera);
    // Resolved once, ahead of the loop, as the indices are the same for each entry.
    const int32_t hasLastPosition = FastPropertyName("_HasLastPositionData").index;
    const int32_t forceNoMotion = FastPropertyName("_ForceNoMotion").index;
    const int32_t depthBias = FastPropertyName("_MotionVectorDepthBias").index;

    const uint32_t end = std::min(job.end, uint32_t(data.entries.size()));
    for (uint32_t i = job.first; i < end; ++i)
    {
        const MotionVectorDrawEntry& entry = data.entries[i];
        const RenderObjectData& object = data.objects[size_t(entry.objectIndex)];
        const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
        const bool lastPosition = (node.motionFlags & kRenderNodeHasLastPositionData) != 0;
        const int32_t mode = (node.flagByte >> kProviderMotionVectorsShift) & 3;
        // Only the sign of the fade picks the keyword: 0.25 gives 1, -0.75 gives -1 and 0 gives 0.
        SetLODFadeKeywords(state, node.lodFade > 0.0f ? 1 : (node.lodFade < 0.0f ? -1 : 0));
        SetOddNegativeScaleSign(device.GetBuiltinParamValues(), (node.transformType & 4) != 0);
        // These are written for each entry, zeros included, because the state is reused and would
        // otherwise carry the previous object's values.
        sheet.SetFloat(hasLastPosition, lastPosition ? 1.0f : 0.0f);
        sheet.SetFloat(forceNoMotion, mode == kMotionVectorsForceNoMotion ? 1.0f : 0.0f);
        sheet.SetFloat(depthBias, data.dynamicBatching ? -0.001f : 0.0f);
        SetMatrixProperty(sheet, "_NonJitteredVP", entry.nonJitteredViewProjection);
        SetMatrixProperty(sheet, "_PreviousVP", entry.previousViewProjection);
        SetMatrixProperty(sheet, "_PreviousM", entry.previousModel);
        batch.RenderSingle(state, entry.material, entry.shader, entry.pass, entry.passIndex, nullptr, object.nodeIndex, object.subMeshIndex,
            lastPosition);
    }
    // Draws still held by the batch have to go out before the batch and the job's state disappear.
    batch.Flush();
}
