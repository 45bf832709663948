// DrawShadows: the caster groups of a context's runs, the caster-list job with the per-split
// culling, and each command's sort job and range drawing.
#include "Runtime/Graphics/ScriptableRenderLoop/DrawShadows.h"

#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Capsule.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Shadow-casting mode 2 (the type byte's top two bits): both faces cast.
bool IsTwoSidedCaster(uint8_t typeByte)
{
    // The shift drops the lower six bits, so the bytes 0x80 to 0xBF count as two-sided whatever
    // else they hold.
    return (typeByte >> 6) == 2;
}

// Reduces a fade to 1, -1 or 0 for no fade. DrawCasterRange picks keywords by this sign and breaks
// a batch when it changes, so fades of 0.3 and 0.7 do not differ here.
int32_t LODFadeSign(float fade)
{
    return fade == 0.0f ? 0 : (fade > 0.0f ? 1 : -1);
}

// Holds small buffers on the stack and larger ones in the temporary allocator.
template<typename T, size_t StackBytes>
class ScratchArray
{
public:
    // The comparison is strict, so a request of exactly StackBytes already goes to the heap.
    // Elements are not cleared, and callers write each one before reading it. An object must stay
    // where it was built, since m_Data may point into its own stack buffer.
    explicit ScratchArray(size_t count) : m_Heap(kMemTempJobAlloc)
    {
        if (count * sizeof(T) < StackBytes)
            m_Data = m_Stack;
        else
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    T& operator[](size_t index) { return m_Data[index]; }
    T* data() { return m_Data; }

private:
    alignas(16) T m_Stack[StackBytes / sizeof(T) > 0 ? StackBytes / sizeof(T) : 1];
    dynamic_array<T> m_Heap;
    T* m_Data;
};

// A split's culling sphere in two forms: the centre along the light's axes for the sweep test, and
// in world space for the containment test.
struct SplitSphere
{
    Vector3f lightSpaceCenter;
    Vector3f worldCenter;
    float radius;
};
} // namespace

// The creator owns the first reference and gives it back through Release. The queue is allocated
// separately and belongs to the group.
ShadowCasterGroup::ShadowCasterGroup()
    : refCount(1)
    , extraction(nullptr)
    , queue(KAVRI_NEW(RenderNodeQueue, kMemTempJobAlloc)(kMemTempJobAlloc))
    , casters(kMemTempJobAlloc)
    , entries(kMemTempJobAlloc)
    , splits(kMemTempJobAlloc)
{
    lightMatrix.SetIdentity();
}

ShadowCasterGroup::~ShadowCasterGroup()
{
    // A group dropped before its preparation completed still finishes what it started: the
    // extraction and the caster-list job both write into it.
    if (extraction != nullptr)
        FinishRenderNodeExtraction(extraction);
    WaitForJobFence(fence);
    // Deleted only after both waits, because the extraction fills the queue and the caster-list
    // job reads it.
    if (queue != nullptr)
        KAVRI_DELETE(queue, kMemTempJobAlloc);
}

void ShadowCasterGroup::Release(ShadowCasterGroup* group)
{
    if (group == nullptr)
        return;
    // Comes before the decrement: once this reference is gone another thread may free the group,
    // so nothing in it may be touched afterwards.
    if (group->queue != nullptr)
        group->queue->WaitForJobs();
    if (group->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KAVRI_DELETE(group, kMemTempJobAlloc);
}

// Holds its own reference on the group, so a draw may outlive the caller's. The job count is only
// an upper limit until SortCasters replaces it with the number of ranges really filled.
ShadowCasterJobData::ShadowCasterJobData(ShadowCasterGroup& owner, uint32_t mask, int32_t jobCount)
    : GfxRenderJobData(kMemTempJobAlloc)
    , group(&owner)
    , splitMask(mask)
    , rangeCount(jobCount)
    , items(kMemTempJobAlloc)
{
    owner.AddRef();
    // With the identity matrix, CasterDepth yields the z of the caster's centre, limited to 0 to
    // 1.
    depthMatrix.SetIdentity();
    std::memset(ranges, 0, sizeof(ranges));
}

ShadowCasterJobData::~ShadowCasterJobData()
{
    ShadowCasterGroup::Release(group);
}

ShadowCasterJobContext::ShadowCasterJobContext(const ShaderPassState& state, int32_t jobIndex)
    : GfxRenderJob(kMemTempJobAlloc)
    , index(jobIndex)
{
    // Each range gets its own copy of the pass state, because DrawCasterRange changes keywords in
    // it while other ranges may be drawing.
    passState.CopyFrom(state);
    flags[0] = 0;
    flags[1] = 1;
}

namespace DrawShadows
{
// Checks the run's first record and starts extracting the light's casters. A failed check logs one
// message and returns null; otherwise the caller owns the new group's single reference. The record
// must be an element of an array with runLength records in a row, since the splits are read from
// its neighbours.
ShadowCasterGroup* Prepare(const DrawShadowsRecord& first, int32_t runLength, JobBatch* batch)
{
    ScriptableCullResults* results = first.cullResults;
    if (results == nullptr)
    {
        ErrorString(kDrawShadowsNullCullResultsMessage);
        return nullptr;
    }
    LightCullingOutput& lights = results->common.lightCulling;
    ShadowCasterCullingEntry* casterEntry = results->GetShadowCasterEntry(first.lightIndex);
    // The light index is used only once a caster entry was found for it, so an index without one
    // never reaches the array.
    const SharedLightData* light = casterEntry != nullptr ? lights.visibleLights.entries[size_t(first.lightIndex)].lightData : nullptr;
    if (light == nullptr)
    {
        ErrorString(kDrawShadowsInvalidLightMessage);
        return nullptr;
    }
    if (GetShadowCasterCount(*casterEntry) == 0)
    {
        ErrorString(kDrawShadowsNoCastersMessage);
        return nullptr;
    }

    ShadowCasterGroup* group = KAVRI_NEW(ShadowCasterGroup, kMemTempJobAlloc)();
    VisibleList lists[kRendererListCount];
    for (int32_t l = 0; l < kRendererListCount; ++l)
        lists[l] = VisibleList{casterEntry->casterLists[l].indices, casterEntry->casterLists[l].size, 0};
    const SceneCullingParameters& scene = results->common.sceneCullingParameters;
    group->extraction = ScheduleRenderNodeExtraction(*group->queue, scene.renderers, lists, scene.lodData, 0, batch);
    if (lights.context != nullptr)
        std::copy(lights.context->shadowCullingPlanes, lights.context->shadowCullingPlanes + 6, group->cullingPlanes);
    group->lightMatrix = light->m_LightToWorld;
    const int32_t count = std::max(runLength, 0);
    group->splits.reserve(size_t(count));
    for (int32_t r = 0; r < count; ++r)
        group->splits.push_back((&first)[r].splitData);
    return group;
}

// Neighbouring records with the same light share one group. Light indices 2, 2, 5, 2 give three
// groups with run lengths 2, 1 and 1, because a light that returns later starts a new run. A
// shared group still has one reference, not one per entry.
void PrepareRuns(const DrawShadowsRecord* records, int32_t count, JobBatch* batch, dynamic_array<ShadowRunEntry>& out)
{
    out.clear();
    out.reserve(size_t(std::max(count, 0)));
    for (int32_t start = 0; start < count;)
    {
        int32_t end = start + 1;
        while (end < count && records[end].lightIndex == records[start].lightIndex)
            ++end;
        ShadowCasterGroup* group = Prepare(records[start], end - start, batch);
        // One entry is added for each record even when the group is null, so positions in the
        // output match the records. The second value is the record's split index in the group,
        // which is also its bit in the cascade masks.
        for (int32_t r = start; r < end; ++r)
            out.push_back(ShadowRunEntry{group, r - start});
        start = end;
    }
}

void CompletePreparation(ShadowCasterGroup* group)
{
    if (group == nullptr || group->extraction == nullptr)
        return;
    FinishRenderNodeExtraction(group->extraction);
    // Clearing the pointer makes a second call, and the destructor, skip the extraction that is
    // already finished.
    group->extraction = nullptr;
}

void ScheduleCasterJob(ShadowCasterGroup* group, JobBatch& batch)
{
    if (group == nullptr)
        return;
    // The job is given an empty fence to depend on, yet it reads the extracted nodes.
    // CompletePreparation therefore has to run before the batch is kicked.
    batch.ScheduleJob(group->fence, BuildCasterListJob, group, JobFence());
}

void BuildCasterListJob(void* userData)
{
    BuildCasterList(*static_cast<ShadowCasterGroup*>(userData));
}

// Turns the extracted nodes into casters with a contiguous span of entries, one entry per material
// that has an enabled shadow caster pass. The casters point at the nodes' bounds, so the queue
// must not change while they are in use.
void BuildCasterList(ShadowCasterGroup& group)
{
    const RenderNodeQueue& queue = *group.queue;
    const int32_t nodeCount = queue.GetRendererNodeCount();
    for (int32_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = queue.GetNode(uint32_t(n));
        // Marks where this node's span starts. With 5 entries present and 3 materials of which one
        // has no caster pass, the span is 5 to 7, the end not included. A node that adds nothing
        // gets no caster.
        const int32_t first = int32_t(group.entries.size());
        for (int32_t m = 0; m < node.materialCount; ++m)
        {
            MaterialStateBlock* block = node.materials[m].state;
            Shader* shader = block != nullptr ? block->shader : nullptr;
            if (shader == nullptr)
                continue;
            const int32_t subShader = shader->GetSelectedSubShaderIndex();
            int32_t passIndex = 0;
            if (subShader < 0 || shader->GetShadowCasterPass(subShader, &passIndex) == nullptr)
                continue;
            if (std::find(block->disabledPasses.begin(), block->disabledPasses.end(), kShaderTagShadowCaster) != block->disabledPasses.end())
                continue;
            group.entries.push_back(ShadowCasterEntry{node.firstSubMesh + m, subShader, shader, block});
        }
        const int32_t end = int32_t(group.entries.size());
        if (end != first)
            group.casters.push_back(ShadowCasterRecord{0, &node.worldAABB, n, 1, first, end});
    }
    CullCastersPerSplit(group.casters.data(), int32_t(group.casters.size()), group.lightMatrix, group.splits.data(), int32_t(group.splits.size()),
        group.cullingPlanes);
}

// Gives each caster a mask with bit i set when it may throw a shadow into split i. The sphere
// test, if the splits have spheres, builds the mask; the plane test then only removes bits.
// Without spheres every split starts as a candidate.
void CullCastersPerSplit(ShadowCasterRecord* casters, int32_t casterCount, const Matrix4x4f& lightMatrix, const ShadowSplitData* splits,
    int32_t splitCount, const Plane* planes)
{
    // A mask has a bit for the first 32 splits only.
    splitCount = std::clamp(splitCount, 0, 32);
    // Planes are tested in groups of four, so the count is rounded up: 10 planes would take 3
    // groups. Split i starts at group i * groupsPerSplit.
    const int32_t groupsPerSplit = (kMaxCascadeCullingPlanes + 3) / 4;
    ScratchArray<PlaneGroupSoA, 2048> groups(size_t(std::max(splitCount, 1) * groupsPerSplit));
    ScratchArray<int32_t, 2000> planeCounts(size_t(std::max(splitCount, 1)));
    for (int32_t i = 0; i < splitCount; ++i)
    {
        // The count comes from a script.
        planeCounts[size_t(i)] = std::clamp(splits[i].cullingPlaneCount, 0, kMaxCascadeCullingPlanes);
        PreparePlanesSoA(splits[i].cullingPlanes, planeCounts[size_t(i)], &groups[size_t(i * groupsPerSplit)]);
    }
    // A shift by 32 bits is undefined for a 32-bit value, so the full mask is its own case. Four
    // splits give 0xF and no splits give 0.
    const uint32_t allSplits = splitCount >= 32 ? 0xFFFFFFFFu : (1u << splitCount) - 1u;
    // The first split's radius decides for the whole run whether the sphere test is used.
    const bool sphereCulling = splitCount > 0 && splits[0].cullingSphere.w > 0.0f;
    const Vector3f axisX = lightMatrix.GetAxisX();
    const Vector3f axisY = lightMatrix.GetAxisY();
    const Vector3f axisZ = lightMatrix.GetAxisZ();
    ScratchArray<SplitSphere, 2000> spheres(size_t(sphereCulling ? splitCount : 1));
    if (sphereCulling)
    {
        for (int32_t i = 0; i < splitCount; ++i)
        {
            const Vector3f centre(splits[i].cullingSphere.x, splits[i].cullingSphere.y, splits[i].cullingSphere.z);
            // The dot products rotate the centre into the light's axes without its position.
            // Casters are treated the same way below, so the differences between them are right.
            spheres[size_t(i)] = SplitSphere{Vector3f(Dot(axisX, centre), Dot(axisY, centre), Dot(axisZ, centre)), centre, splits[i].cullingSphere.w};
        }
    }

    for (int32_t c = 0; c < casterCount; ++c)
    {
        const AABB& bounds = *casters[c].bounds;
        uint32_t mask = allSplits;
        if (sphereCulling)
        {
            mask = 0;
            const Vector3f centre = bounds.GetCenter();
            // Radius of the sphere around the box: an extent of (3, 4, 0) gives 5.
            const float r = Magnitude(bounds.GetExtent());
            const Vector3f p(Dot(axisX, centre), Dot(axisY, centre), Dot(axisZ, centre));
            // The caster swept along the light up to the shadow culling volume's far side.
            const float sweep = ExtendDistanceToPlanes(axisZ, centre, r, planes, 6);
            const Capsule swept(centre, centre + axisZ * sweep, r);
            for (int32_t i = 0; i < splitCount; ++i)
            {
                const SplitSphere& sphere = spheres[size_t(i)];
                const float reach = sphere.radius + r;
                // Squared distance between the two centres as seen along the light, with the depth
                // left out.
                const float across = (p.x - sphere.lightSpaceCenter.x) * (p.x - sphere.lightSpaceCenter.x) +
                    (p.y - sphere.lightSpaceCenter.y) * (p.y - sphere.lightSpaceCenter.y);
                if (reach * reach < across)
                    continue;
                // Skips a caster that lies beyond the split along the light, since its shadow
                // falls away from it. With a reach of 5 and a squared distance of 9 the limit is 4
                // past the split's centre.
                if (p.z > sphere.lightSpaceCenter.z + std::sqrt(reach * reach - across))
                    continue;
                mask |= 1u << i;
                // Well inside this split: later splits cover it at a coarser resolution only.
                if (SphereContainsCapsule(swept, sphere.worldCenter, 0.6f * sphere.radius))
                    break;
            }
        }
        // Tests only the splits still set in the mask, so the work done by the sphere test is not
        // repeated for rejected ones.
        for (int32_t i = 0; i < splitCount; ++i)
        {
            if ((mask & (1u << i)) != 0 && !IntersectsPlanesSoA(bounds, &groups[size_t(i * groupsPerSplit)], planeCounts[size_t(i)]))
                mask &= ~(1u << i);
        }
        casters[c].cascadeMask = mask;
    }
}

void ExecuteGroup(ShadowCasterGroup* group, uint32_t splitMask)
{
    if (group == nullptr || group->queue == nullptr || group->queue->GetRendererNodeCount() == 0)
        return;
    // The caster-list job may still be running, so the number of casters cannot be read yet. The
    // node count serves as the estimate, and contexts left without a range draw nothing.
    const int32_t jobCount = std::min(CalculateJobCount(group->queue->GetRendererNodeCount(), kMinShadowCastersPerRange), kMaxShadowCasterRanges);
    ShadowCasterJobData* data = KAVRI_NEW(ShadowCasterJobData, kMemTempJobAlloc)(*group, splitMask, jobCount);
    JobFence sortFence;
    // Depends on the group's fence because the sort reads the casters, entries and masks that the
    // caster-list job writes.
    ScheduleJob(sortFence, SortCastersJob, data, group->fence);

    GfxDevice& device = *GetGfxDevice();
    const ShaderPassState& global = GetDefaultPassContext();
    GfxRenderJob* contexts[kMaxShadowCasterRanges];
    for (int32_t j = 0; j < jobCount; ++j)
        contexts[j] = KAVRI_NEW(ShadowCasterJobContext, kMemTempJobAlloc)(global, j);
    device.ExecuteGraphicsJobs(jobCount, DrawRangeCallback, contexts, data, sortFence);
    // A context still drawing holds its own reference; the last one frees it.
    for (int32_t j = 0; j < jobCount; ++j)
        ReleaseGraphicsJobData(contexts[j]);
    ReleaseGraphicsJobData(data);
    // The device waited for the sort before the first range.
    WaitForJobFence(sortFence);
}

void SortCastersJob(void* userData)
{
    SortCasters(*static_cast<ShadowCasterJobData*>(userData));
}

float CasterDepth(const Matrix4x4f& m, const Vector3f& p)
{
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    // A z of 3 over a w of 4 gives 0.75. A positive z over a w of 0 gives infinity, which is cut
    // to 1, and negative results become 0.
    const float d = z / w;
    // Not a number (w of 0 at z of 0) counts as the near end.
    return d > 0.0f ? std::min(d, 1.0f) : 0.0f;
}

// From the top: bit 63 two-sided, bits 62 to 40 material, bits 39 to 24 mesh, then the first
// submesh for static batches, or the submesh in bits 23 to 16 and a 14-bit depth. Material 1, mesh
// 2, submesh 3 and depth 0.5 (8191) give 0x10002031FFF. DrawCasterRange compares the bits from 40
// up, so its shift must follow any change to this layout.
uint64_t MakeCasterSortKey(bool twoSided, uint32_t materialKey, uint32_t meshRenderID, bool staticBatched, int32_t firstSubMesh,
    int32_t subMeshIndex, float depth)
{
    uint64_t key = uint64_t(twoSided ? 1 : 0) << 63;
    key |= uint64_t(materialKey & 0x7FFFFFu) << 40;
    key |= uint64_t(meshRenderID & 0xFFFFu) << 24;
    if (staticBatched)
        key |= uint64_t(uint32_t(firstSubMesh) & 0xFFFFu);
    else
    {
        key |= uint64_t(uint32_t(subMeshIndex) & 0xFFu) << 16;
        key |= uint64_t(uint32_t(std::clamp(depth, 0.0f, 1.0f) * 16383.0f));
    }
    return key;
}

void SortCasters(ShadowCasterJobData& data)
{
    const ShadowCasterGroup& group = *data.group;
    const RenderNodeQueue& queue = *group.queue;
    // Sized for the case that every entry is drawn. Casters own separate spans, so no entry is
    // written twice, and the array is cut to the written count before sorting.
    data.items.resize_uninitialized(group.entries.size());
    size_t written = 0;
    for (size_t c = 0; c < group.casters.size(); ++c)
    {
        const ShadowCasterRecord& caster = group.casters[c];
        // Skips a caster that reaches none of the splits this command draws.
        if ((caster.cascadeMask & data.splitMask) == 0)
            continue;
        const RenderNode& node = queue.GetNode(uint32_t(caster.nodeIndex));
        const bool staticBatched = node.staticBatchSubMeshCount != 0;
        const float depth = staticBatched ? 0.0f : CasterDepth(data.depthMatrix, caster.bounds->GetCenter());
        for (int32_t e = caster.firstEntry; e < caster.endEntry; ++e)
        {
            const ShadowCasterEntry& entry = group.entries[size_t(e)];
            const uint32_t materialKey = entry.material != nullptr ? entry.material->variantHash : 0u;
            const uint64_t key = MakeCasterSortKey(IsTwoSidedCaster(node.typeByte), materialKey, node.meshRenderID, staticBatched, node.firstSubMesh,
                entry.subMeshIndex, depth);
            data.items[written++] = ShadowCasterSortItem{key, int32_t(c), e};
        }
    }
    data.items.resize_uninitialized(written);
    SortShadowCasterDraws(data.items.data(), int32_t(written));
    // The old range count goes in as the limit and the real one comes out. With nothing written it
    // becomes 0, so every context returns at once.
    data.rangeCount = written == 0 ? 0 : SplitIntoFixedJobRanges(data.ranges, int32_t(written), data.rangeCount);
}

void DrawRangeCallback(GfxRenderJob* job, GfxRenderJobData* shared)
{
    ShadowCasterJobContext& context = *static_cast<ShadowCasterJobContext*>(job);
    const ShadowCasterJobData& data = *static_cast<const ShadowCasterJobData*>(shared);
    // The count is final here because the ranges wait for the sort. If 4 contexts were made and
    // the sort filled 2 ranges, contexts 2 and 3 leave here.
    if (context.index >= data.rangeCount)
        return;
    const BlockRange& range = data.ranges[context.index];
    const ShadowCasterGroup& group = *data.group;
    GfxDevice* device = context.device != nullptr ? context.device : GetGfxDevice();
    DrawCasterRange(*device, context.passState, *group.queue, group.casters.data(), group.entries.data(), data.items.data() + range.startIndex,
        range.rangeSize, false);
}

// Draws a run of sorted items, batching neighbours until the material bits, fade sign, request
// flags or property hash change. Nothing is carried over from another range, so a range can be
// drawn on its own with any state copy.
void DrawCasterRange(GfxDevice& device, ShaderPassState& state, const RenderNodeQueue& nodes, const ShadowCasterRecord* casters,
    const ShadowCasterEntry* entries, const ShadowCasterSortItem* items, int32_t itemCount, bool dynamicBatching)
{
    BatchRenderer batch(device, nodes, dynamicBatching, true);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    LODFadeTracker fade;
    ResetLODFade(fade, &batch, &builtins);
    int32_t forcedCull = -1;
    uint32_t lastHigh = 0;
    int32_t lastSign = 0;
    uint32_t lastFlags = 0;
    uint32_t lastHash = 0;
    ShaderPass* pass = nullptr;
    int32_t passIndex = 0;
    for (int32_t i = 0; i < itemCount; ++i)
    {
        const ShadowCasterSortItem& item = items[i];
        // The item's node field is an index into the casters, not into the queue. The queue index
        // comes from the caster.
        const ShadowCasterRecord& caster = casters[item.node];
        const ShadowCasterEntry& entry = entries[item.entry];
        const RenderNode& node = nodes.GetNode(uint32_t(caster.nodeIndex));
        RecordLODFade(fade, node.lodFade);
        const int32_t sign = LODFadeSign(node.lodFade);
        const uint32_t high = uint32_t(item.key >> 40);
        const uint32_t requestFlags = node.flags & kRenderNodeRequestBits;
        // The first item counts as a change even if its high bits are 0, the starting value of
        // lastHigh; otherwise no pass would be chosen for it.
        const bool keyChanged = i == 0 || high != lastHigh;
        if (keyChanged || sign != lastSign || requestFlags != lastFlags || node.customPropertiesHash != lastHash)
        {
            // Items already queued belong to the old state, so they are drawn before keywords,
            // cull mode or pass change.
            batch.Flush();
            SetLODFadeKeywords(state, sign);
            builtins.vectors[kShaderVecWorldTransformParams].w = (node.transformType & 4) != 0 ? -1.0f : 1.0f;
            builtins.dirty = 1;
            const int32_t cull = IsTwoSidedCaster(node.typeByte) ? 0 : -1;
            if (cull != forcedCull)
            {
                device.SetForcedCullMode(cull);
                forcedCull = cull;
            }
            // The pass is looked up again only for new high bits. Changes of fade, flags or
            // properties keep it but still apply it again below. A null pass makes the loop skip
            // items until the next key.
            if (keyChanged)
                pass = entry.shader != nullptr ? entry.shader->GetShadowCasterPass(entry.subShaderIndex, &passIndex) : nullptr;
            if (pass != nullptr)
                batch.ApplyShaderPass(state, entry.material, entry.shader, pass, passIndex, node.flags, false);
            lastHigh = high;
            lastSign = sign;
            lastFlags = requestFlags;
            lastHash = node.customPropertiesHash;
        }
        if (pass != nullptr)
            batch.Add(RenderNodeBatchPair{caster.nodeIndex, uint16_t(entry.subMeshIndex)});
    }
    // The last batch goes out while its forced cull mode is still set. After that the mode and the
    // instancing keyword are reset, so neither carries over to what the device or this state draws
    // next.
    batch.Flush();
    device.SetForcedCullMode(-1);
    state.keywords.Disable(kKeywordInstancingOn);
}
} // namespace DrawShadows
