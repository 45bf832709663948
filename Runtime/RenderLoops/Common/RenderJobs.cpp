// The depth-pass and replacement-pass job lists: entry building, the sort job, the split into
// device render jobs and the two draw jobs.
#include "Runtime/RenderLoops/Common/RenderJobs.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>

// Depth and replacement passes are drawn here from sorted entry lists, split over device render
// jobs. A Render function makes a context, fills it with one entry for each accepted pair of node
// and material, and hands it to a Start function, which schedules the sort and then the draw jobs
// that wait for it. The jobs share the context, with its entries and retained scene data, but each
// has its own range and its own copy of the pass state. The list must be complete before the sort
// is scheduled, because the sort holds raw pointers into it.
RenderJobContext::RenderJobContext(RenderJobKind jobKind, SharedSceneRenderData* data)
    : GfxRenderJobData(kMemTempJobAlloc), kind(jobKind), sceneData(data), depthEntries(kMemTempJobAlloc),
      replacementEntries(kMemTempJobAlloc), worldToCamera(Matrix4x4f::identity)
{
    RetainSharedSceneRenderData(sceneData);
}

RenderJobContext::~RenderJobContext()
{
    // Pairs with the retain in the constructor. The draw jobs reach the node queue through
    // sceneData, so the reference has to last as long as the context.
    ReleaseSharedSceneRenderData(sceneData);
}

RenderJobPassData::RenderJobPassData(const ShaderPassState& state, int32_t firstEntry, int32_t entryCount)
    : GraphicsJobData(kMemTempJobAlloc), first(firstEntry), count(entryCount)
{
    // A copy for each job, because the draw jobs switch keywords in their state and would
    // otherwise disturb each other and the caller.
    passState.CopyFrom(state);
}

bool IsRenderJobDynamicBatchingAllowed()
{
    // Without build settings the answer is no. The two threading modes tested below also rule
    // batching out, whatever the settings say.
    const BuildSettings* build = GetBuildSettingsIfPresent();
    const int32_t mode = GetGfxThreadingMode();
    return build != nullptr && build->enableDynamicBatching && mode != kGfxThreadingModeClientWorkerJobs &&
        mode != kGfxThreadingModeNativeJobs;
}

int32_t GetRenderJobSplitCount(GfxDevice& device, int32_t entryCount)
{
    // The added 1 gives an empty list one job, and a list of exactly kRenderJobEntriesPerJob
    // entries two. The device can only lower this number, and since StartJobs divides by the
    // result, its own count has to be at least 1.
    const int32_t byEntries = entryCount / kRenderJobEntriesPerJob + 1;
    const int32_t byDevice = device.GetGraphicsJobCount(entryCount);
    return byEntries < byDevice ? byEntries : byDevice;
}

namespace
{
float ViewDepth(const Matrix4x4f& worldToCamera, const Vector3f& center)
{
    const float* m = worldToCamera.m_Data;
    // Only the third row of the column-major matrix is needed, which yields the view-space z of
    // the point. With an identity matrix the centre (1, 2, 5) gives 5.
    return m[2] * center.x + m[6] * center.y + m[10] * center.z + m[14];
}

uint64_t NodePassKey(const RenderNode& node, int32_t subShaderIndex, float depth, int32_t materialInstanceID)
{
    // Depth goes in as a bucket, not as the exact distance, so nodes at nearby depths can share
    // that part of the key.
    return MakeRenderPassKey(subShaderIndex, node.subMeshCount != 0, node.lightmapIndex, GetDepthBucket(depth), materialInstanceID,
        node.firstSubMesh);
}

bool NodeCastsShadowsOnly(const RenderNode& node)
{
    // The top two bits hold the mode: 0xC0 gives 3 and matches, while 0x80 gives 2 and does not.
    return (node.typeByte >> 6) == 3;
}

// The depth kind's test of one material: opaque, a subshader, and a shadow-caster pass in it.
bool MakeDepthPassEntry(const RenderNode& node, int32_t nodeIndex, int32_t materialIndex, int32_t queueOverride,
    const ReplacementShader& replacement, float depth, DepthPassEntry& out)
{
    const RenderNodeMaterial& material = node.materials[materialIndex];
    if (material.state == nullptr || material.state->shader == nullptr)
        return false;
    // A negative override means none, and the material's own queue decides. The queue walk passes
    // -1; the list walk passes the object's queue.
    const int32_t queue = queueOverride >= 0 ? queueOverride : GetRenderNodeMaterialQueue(material);
    if (queue > kRenderQueueOpaqueLast)
        return false;
    const int32_t subShader = SelectRenderNodeSubShader(material, replacement.shader, replacement.tagID);
    if (subShader < 0)
        return false;
    // The sub-shader index was chosen for this same shader, so the two must stay together in the
    // entry.
    Shader* shader = replacement.shader != nullptr ? const_cast<Shader*>(replacement.shader) : material.state->shader;
    int32_t passIndex = 0;
    // The pass is looked up only to reject materials without one. The entry does not store it, and
    // DepthPassDrawJob repeats the lookup.
    if (shader->GetShadowCasterPass(subShader, &passIndex) == nullptr)
        return false;
    // Nothing is written to the entry before all tests have passed, so callers may use it only
    // when the result is true.
    out.passKey = NodePassKey(node, subShader, depth, material.materialInstanceID);
    out.nodeIndex = nodeIndex;
    out.subShaderIndex = subShader;
    out.shader = shader;
    out.materialIndex = materialIndex;
    return true;
}

bool MakeReplacementPassEntry(const RenderNode& node, int32_t nodeIndex, int32_t materialIndex, const ReplacementShader& replacement,
    float depth, ReplacementPassEntry& out)
{
    const RenderNodeMaterial& material = node.materials[materialIndex];
    // A replacement shader is required here, whereas the depth kind falls back to the material's
    // own. There is no queue test either, so materials of any render queue are taken.
    if (material.state == nullptr || material.state->shader == nullptr || replacement.shader == nullptr)
        return false;
    const int32_t subShader = SelectRenderNodeSubShader(material, replacement.shader, replacement.tagID);
    if (subShader < 0)
        return false;
    // Callers pass an uninitialised local; the reset gives fields not set below a defined value.
    out = ReplacementPassEntry();
    out.passKey = NodePassKey(node, subShader, depth, material.materialInstanceID);
    out.nodeIndex = nodeIndex;
    out.subShaderIndex = subShader;
    out.shader = const_cast<Shader*>(replacement.shader);
    out.materialIndex = materialIndex;
    out.lodFade = node.lodFade;
    out.sortingWord = node.sortingKey;
    out.sortingGroupWord = int32_t(node.sortingGroupWord);
    out.secondarySortValue = uint16_t(node.canvasWord);
    return true;
}

RenderJobContext* MakeContext(RenderJobKind kind, SharedSceneRenderData* sceneData, const Matrix4x4f& worldToCamera, bool noDynamicBatching)
{
    RenderJobContext* context = KAVRI_NEW(RenderJobContext, kMemTempJobAlloc)(kind, sceneData);
    context->worldToCamera = worldToCamera;
    // The caller can only turn batching off: passing false for noDynamicBatching leaves the
    // decision to the build settings and threading mode.
    context->dynamicBatching = uint8_t(IsRenderJobDynamicBatchingAllowed() && !noDynamicBatching ? 1 : 0);
    if (kind == kRenderJobDepthPass)
    {
        // Read once here so that all jobs of the pass see the same value; 0 is used when there are
        // no quality settings.
        QualitySettings* quality = GetQualitySettingsIfPresent();
        context->shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    }
    return context;
}

template<typename Entry>
void ScheduleEntrySort(RenderJobContext& context, dynamic_array<Entry>& entries, JobFunction sortJob)
{
    RenderEntrySortJobData<Entry>* record = static_cast<RenderEntrySortJobData<Entry>*>(
        KAVRI_MALLOC(kMemTempJobAlloc, sizeof(RenderEntrySortJobData<Entry>)));
    // These point straight into the context's array, so it may not grow or be freed until the sort
    // has finished.
    record->first = entries.data();
    record->end = entries.data() + entries.size();
    record->count = int32_t(entries.size());
    // The empty fence means the sort waits for nothing. The fence it fills in is what StartJobs
    // gives the draw jobs to wait for.
    ScheduleJob(context.sortFence, sortJob, record, JobFence());
}

void StartJobs(RenderJobContext* context, ShaderPassState& state, int32_t entryCount, GfxRenderJobFunction drawJob)
{
    GfxDevice& device = *GetGfxDevice();
    const int32_t jobCount = GetRenderJobSplitCount(device, entryCount);
    const int32_t perJob = entryCount / jobCount;

    RenderJobPassData* stackJobs[kRenderJobStackArrayBytes / sizeof(RenderJobPassData*)];
    // The pointer array stays on the stack while it fits. The same flag decides at the end whether
    // there is anything to free.
    const bool onStack = size_t(jobCount) * sizeof(RenderJobPassData*) <= sizeof(stackJobs);
    RenderJobPassData** jobs = onStack ? stackJobs
                                       : static_cast<RenderJobPassData**>(KAVRI_MALLOC(kMemTempAlloc, sizeof(RenderJobPassData*) * size_t(jobCount)));
    for (int32_t k = 0; k < jobCount; ++k)
    {
        const int32_t first = k * perJob;
        // The last job takes the remainder of the division: 10 entries over 3 jobs make ranges of
        // 3, 3 and 4, starting at 0, 3 and 6.
        const int32_t count = k == jobCount - 1 ? entryCount - first : perJob;
        jobs[k] = KAVRI_NEW(RenderJobPassData, kMemTempJobAlloc)(state, first, count);
    }
    // Without this dependency a draw job could read entries while the sort is still moving them.
    const JobFence dependency = context->sortFence;
    // The cast changes no pointer values, so the GfxRenderJob base has to lie at the very start of
    // RenderJobPassData.
    JobFence done = device.ExecuteGraphicsJobs(jobCount, drawJob, reinterpret_cast<GfxRenderJob* const*>(jobs), context, dependency);
    (void)done;
    ClearJobFence(context->sortFence);
    for (int32_t k = 0; k < jobCount; ++k)
        ReleaseGraphicsJobData(jobs[k]);
    // Gives up the hold taken when MakeContext created the context, so callers must not touch it
    // after this function.
    ReleaseGraphicsJobData(context);
    if (!onStack)
        KAVRI_FREE(kMemTempAlloc, jobs);
}
}

void RenderDepthPassFromQueue(SharedSceneRenderData* sceneData, const ReplacementShader& replacement, const Matrix4x4f& worldToCamera,
    ShaderPassState& state, bool noDynamicBatching)
{
    RenderJobContext* context = MakeContext(kRenderJobDepthPass, sceneData, worldToCamera, noDynamicBatching);
    const RenderNodeQueue& queue = *sceneData->queue;
    const int32_t nodeCount = queue.GetRendererNodeCount();
    // Room for one entry per node; nodes with several materials may make the array grow, which is
    // harmless before the sort is scheduled.
    context->depthEntries.reserve(size_t(nodeCount));
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        const RenderNode& node = queue.GetNode(uint32_t(i));
        if (NodeCastsShadowsOnly(node) || node.materialCount == 0)
            continue;
        // Measured once at the centre of the bounds, so all materials of a node get the same
        // depth.
        const float depth = ViewDepth(worldToCamera, node.worldAABB.GetCenter());
        for (int32_t j = 0; j < node.materialCount; ++j)
        {
            DepthPassEntry entry;
            if (MakeDepthPassEntry(node, i, j, -1, replacement, depth, entry))
                context->depthEntries.push_back(entry);
        }
    }
    StartDepthPassJobs(context, state);
}

// Each object names one node and one material, and brings its own queue and sort distance, so no
// depth is computed. Shadow-only nodes are not filtered here; the list is taken as given.
void RenderDepthPassFromList(const dynamic_array<RenderObjectData>& objects, SharedSceneRenderData* sceneData,
    const ReplacementShader& replacement, const Matrix4x4f& worldToCamera, ShaderPassState& state, bool noDynamicBatching)
{
    RenderJobContext* context = MakeContext(kRenderJobDepthPass, sceneData, worldToCamera, noDynamicBatching);
    const RenderNodeQueue& queue = *sceneData->queue;
    context->depthEntries.reserve(objects.size());
    for (const RenderObjectData& object : objects)
    {
        // The index refers to the shared scene data's queue, so the list must have been built from
        // that same queue.
        const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
        if (node.materialCount == 0)
            continue;
        DepthPassEntry entry;
        if (MakeDepthPassEntry(node, object.nodeIndex, object.materialIndex, object.renderQueue, replacement, object.sortDistance, entry))
            context->depthEntries.push_back(entry);
    }
    StartDepthPassJobs(context, state);
}

void RenderReplacementFromQueue(SharedSceneRenderData* sceneData, Shader* replacementShader, const char* tagName,
    const Matrix4x4f& worldToCamera, ShaderPassState& state)
{
    RenderJobContext* context = MakeContext(kRenderJobReplacement, sceneData, worldToCamera, false);
    context->replacementShader = replacementShader;
    const ReplacementShader replacement = {replacementShader, GetShaderTagID(EngineString(tagName != nullptr ? tagName : ""))};
    const RenderNodeQueue& queue = *sceneData->queue;
    const int32_t nodeCount = queue.GetRendererNodeCount();
    context->replacementEntries.reserve(size_t(nodeCount));
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        const RenderNode& node = queue.GetNode(uint32_t(i));
        if (node.materialCount == 0)
            continue;
        const float depth = ViewDepth(worldToCamera, node.worldAABB.GetCenter());
        for (int32_t j = 0; j < node.materialCount; ++j)
        {
            ReplacementPassEntry entry;
            if (MakeReplacementPassEntry(node, i, j, replacement, depth, entry))
                context->replacementEntries.push_back(entry);
        }
    }
    StartReplacementJobs(context, state);
}

// Works like the depth version for lists, except that the object's render queue is not consulted.
void RenderReplacementFromList(const dynamic_array<RenderObjectData>& objects, SharedSceneRenderData* sceneData,
    const ReplacementShader& replacement, const Matrix4x4f& worldToCamera, ShaderPassState& state)
{
    RenderJobContext* context = MakeContext(kRenderJobReplacement, sceneData, worldToCamera, false);
    context->replacementShader = const_cast<Shader*>(replacement.shader);
    const RenderNodeQueue& queue = *sceneData->queue;
    context->replacementEntries.reserve(objects.size());
    for (const RenderObjectData& object : objects)
    {
        const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
        if (node.materialCount == 0)
            continue;
        ReplacementPassEntry entry;
        if (MakeReplacementPassEntry(node, object.nodeIndex, object.materialIndex, replacement, object.sortDistance, entry))
            context->replacementEntries.push_back(entry);
    }
    StartReplacementJobs(context, state);
}

// Takes over a context whose entries are complete. The sort comes first because StartJobs reads
// the fence it sets, and the context is given up on return.
void StartDepthPassJobs(RenderJobContext* context, ShaderPassState& state)
{
    ScheduleEntrySort(*context, context->depthEntries, DepthPassEntrySortJob);
    StartJobs(context, state, int32_t(context->depthEntries.size()), DepthPassDrawJob);
}

void StartReplacementJobs(RenderJobContext* context, ShaderPassState& state)
{
    ScheduleEntrySort(*context, context->replacementEntries, ReplacementPassEntrySortJob);
    StartJobs(context, state, int32_t(context->replacementEntries.size()), ReplacementDrawJob);
}

namespace
{
int32_t NodeSubMesh(const RenderNode& node, int32_t materialIndex)
{
    int32_t index = materialIndex;
    // Surplus materials draw the last sub-mesh again: with 2 sub-meshes starting at 4, materials
    // 0, 1 and 2 map to 4, 5 and 5. A count of 0 turns the clamp off.
    if (node.subMeshCount != 0 && index > node.subMeshCount - 1)
        index = node.subMeshCount - 1;
    return node.firstSubMesh + index;
}

int32_t LODFadeMode(float fade)
{
    // Only the sign matters: 0.3 gives 1, -0.3 gives -1, and 0 means no fade.
    return fade > 0.0f ? 1 : (fade < 0.0f ? -1 : 0);
}
}

void DepthPassDrawJob(GfxRenderJob* job, GfxRenderJobData* userData)
{
    RenderJobPassData& data = *static_cast<RenderJobPassData*>(job);
    RenderJobContext& context = *static_cast<RenderJobContext*>(userData);
    GfxDevice& device = *data.device;
    const RenderNodeQueue& queue = *context.sceneData->queue;
    BatchRenderer batch(device, queue, context.dynamicBatching != 0, context.instancing != 0);
    LODFadeTracker fade;
    ResetLODFade(fade, &batch, &device.GetBuiltinParamValues());
    // Each job draws through the device in its own job data, so view matrix and parameters are set
    // in every job and not once for the pass.
    device.SetViewMatrix(context.worldToCamera);

    ShaderPassState& state = data.passState;
    // The shadow-caster passes compile as for a directional light's hard shadow depth.
    state.keywords.Enable(kKeywordShadowsDepth);
    state.keywords.Disable(kKeywordShadowsScreen);
    state.keywords.Disable(kKeywordShadowsCube);
    state.keywords.Disable(kKeywordShadowsSoft);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // Shadow-caster passes can offset their depth by this bias; zero keeps the depth where the
    // surface is.
    builtins.vectors[kShaderVecLightShadowBias] = Vector4f(0, 0, 0, 0);
    // The vector was written directly into the block, so the change has to be flagged by hand.
    builtins.dirty = 1;

    // Entries never have a null material state, so starting from null makes the first entry of the
    // range apply its pass.
    MaterialStateBlock* lastMaterial = nullptr;
    ShaderPass* lastPass = nullptr;
    int32_t lastSubShader = -1;
    const DepthPassEntry* entries = context.depthEntries.data();
    for (int32_t e = data.first; e < data.first + data.count; ++e)
    {
        const DepthPassEntry& entry = entries[e];
        const RenderNode& node = queue.GetNode(uint32_t(entry.nodeIndex));
        MaterialStateBlock* material = node.materials[entry.materialIndex].state;
        int32_t passIndex = 0;
        ShaderPass* pass = entry.shader->GetShadowCasterPass(entry.subShaderIndex, &passIndex);
        RecordLODFade(fade, node.lodFade);
        // Neighbours that share material, pass, sub-shader and probe key go on in one batch. For
        // materials A, A, B, A with all else equal, the pass is applied three times, which is why
        // the sort order matters.
        const bool joins = material == lastMaterial && pass == lastPass && entry.subShaderIndex == lastSubShader &&
            node.lightProbeHint == batch.GetProbeKey();
        if (!joins)
        {
            // Pending draws belong to the previous material and must go out before the state
            // changes.
            batch.Flush();
            lastMaterial = material;
            lastPass = pass;
            lastSubShader = entry.subShaderIndex;
            // Keywords and winding are set before the pass is applied, since ApplyShaderPass works
            // from this state.
            SetLODFadeKeywords(state, LODFadeMode(node.lodFade));
            device.SetNegativeScaleWinding((node.transformType & 4) != 0, uint32_t(node.transformType));
            batch.ApplyShaderPass(state, material, entry.shader, pass, passIndex, node.flags, false);
        }
        batch.Add(RenderNodeBatchPair{entry.nodeIndex, NodeSubMesh(node, entry.materialIndex)});
    }
    // The last run has no following entry to flush it.
    batch.Flush();
    state.keywords.Disable(kKeywordInstancingOn);
}

void ReplacementDrawJob(GfxRenderJob* job, GfxRenderJobData* userData)
{
    RenderJobPassData& data = *static_cast<RenderJobPassData*>(job);
    RenderJobContext& context = *static_cast<RenderJobContext*>(userData);
    GfxDevice& device = *data.device;
    const RenderNodeQueue& queue = *context.sceneData->queue;
    // Instancing is always on here, while the depth job takes it from the context.
    BatchRenderer batch(device, queue, context.dynamicBatching != 0, true);
    device.SetViewMatrix(context.worldToCamera);
    LODFadeTracker fade;
    ResetLODFade(fade, nullptr, &device.GetBuiltinParamValues());

    ShaderPassState& state = data.passState;
    const ReplacementPassEntry* entries = context.replacementEntries.data();
    for (int32_t e = data.first; e < data.first + data.count; ++e)
    {
        const ReplacementPassEntry& entry = entries[e];
        const RenderNode& node = queue.GetNode(uint32_t(entry.nodeIndex));
        MaterialStateBlock* material = node.materials[entry.materialIndex].state;
        RecordLODFade(fade, entry.lodFade);
        // Set for each entry, as nothing is joined across entries here and neighbours may fade
        // differently.
        SetLODFadeKeywords(state, LODFadeMode(entry.lodFade));
        device.SetNegativeScaleWinding((node.transformType & 4) != 0, uint32_t(node.transformType));
        const RuntimeShader* runtime = entry.shader->GetRuntimeShader();
        // Guards the GetSubShader call below; such an entry is skipped and the rest of the range
        // still draws.
        if (runtime == nullptr || entry.subShaderIndex >= runtime->GetSubShaderCount())
            continue;
        const SubShader& subShader = runtime->GetSubShader(entry.subShaderIndex);
        // Draws all passes of the sub-shader in order for this entry, not a single chosen pass as
        // in the depth job.
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
            batch.RenderSingle(state, material, entry.shader, subShader.GetPass(p), p, nullptr, entry.nodeIndex,
                NodeSubMesh(node, entry.materialIndex), false);
    }
    state.keywords.Disable(kKeywordInstancingOn);
}
