// The culling range jobs and their combine steps, and the occlusion query jobs.
#include "Runtime/Camera/SceneCulling.h"

#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Jobs/JobQueue.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace
{
    inline constexpr int kMaxCullingRanges = 16;
    inline constexpr int kMinimumRenderersPerCullingJob = 256;
    // Scratch index lists up to this size live on the stack.
    inline constexpr size_t kStackScratchBytes = 2000;

    struct alignas(16) SceneCullingJobData
    {
        const SceneCullingParameters* parameters;
        const OcclusionBuffer* visibility;
        RendererList renderers;
        uint8_t* occlusionEnabled;
        int32_t listIndex;
        VisibleList* output;
        BlockRange ranges[kMaxCullingRanges];
        int32_t keptCounts[kMaxCullingRanges];
        int32_t rangeCount;
    };

    struct alignas(16) OcclusionQueryJobData
    {
        const SceneCullingParameters* parameters;
        int32_t jobCount;
        OcclusionVisibility* buffers[kOcclusionQueryJobCount];
        uint8_t failed[kOcclusionQueryJobCount];
        SceneCullingOutput* output;
    };

    void CullListOcclusionOn(const SceneCullingJobData& data, VisibleList& list)
    {
        const SceneCullingParameters& parameters = *data.parameters;
        if (data.listIndex != 1)
        {
            CullRenderersWithOcclusion(data.renderers.bounds, data.visibility, list);
            return;
        }
        // Static occluders were decided by the query itself; the rest is frustum-tested and merged back.
        const size_t bytes = sizeof(int32_t) * static_cast<size_t>(list.count);
        int32_t stackIndices[kStackScratchBytes / sizeof(int32_t)];
        int32_t* scratch = bytes < kStackScratchBytes ? stackIndices : static_cast<int32_t*>(KAVRI_MALLOC(kMemTempAlloc, bytes));
        VisibleList others = {scratch, 0, 0};
        SplitRenderersByFlag(data.renderers.entries, list, others);
        CullRenderersWithOcclusion(data.renderers.bounds, data.visibility, list);
        if (others.count != 0)
        {
            FilterRenderersInPlanesSoA(parameters, data.renderers.bounds, others);
            list.AppendAndSort(others);
        }
        if (scratch != stackIndices)
            KAVRI_FREE(kMemTempAlloc, scratch);
    }

    void CullingRangeJob(void* userData, unsigned rangeIndex)
    {
        SceneCullingJobData& data = *static_cast<SceneCullingJobData*>(userData);
        const bool occlusion = *data.occlusionEnabled != 0;
        if (data.listIndex == 0 && occlusion)
            return;
        const BlockRange& range = data.ranges[rangeIndex];
        VisibleList list = {data.output->indices + range.startIndex, 0, 0};
        const SceneCullingParameters& parameters = *data.parameters;
        CollectCullableRenderers(parameters, data.renderers.entries, range.startIndex, range.startIndex + range.rangeSize, list);
        if (!occlusion)
            FilterRenderersInPlanesSoA(parameters, data.renderers.bounds, list);
        else
            CullListOcclusionOn(data, list);
        FilterByLayerCullDistance(parameters, data.renderers.entries, data.renderers.bounds, list);
        if (parameters.customCull != nullptr)
            parameters.customCull(data.renderers.entries, data.renderers.bounds, list, parameters.customCullUserData);
        data.keptCounts[rangeIndex] = list.count;
    }

    void CullingCombine(void* userData)
    {
        SceneCullingJobData* data = static_cast<SceneCullingJobData*>(userData);
        if (data->listIndex == 0 && *data->occlusionEnabled != 0)
            FilterOcclusionResults(*data->parameters, data->renderers.entries, data->renderers.bounds, *data->output);
        else
            data->output->count = static_cast<int32_t>(CompactJobRangeOutputs(data->output->indices, sizeof(int32_t), data->ranges, data->keptCounts, data->rangeCount));
        data->~SceneCullingJobData();
        KAVRI_FREE(kMemTempJobAlloc, data);
    }

    void OcclusionQueryJob(void* userData, unsigned jobIndex)
    {
        OcclusionQueryJobData& data = *static_cast<OcclusionQueryJobData*>(userData);
        OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
        const bool failed = module == nullptr ||
            module->QueryPortalVisibility(data.buffers[jobIndex], *data.parameters, data.parameters->occlusionExtraArgument, static_cast<int>(jobIndex), data.jobCount);
        data.failed[jobIndex] = failed ? 1 : 0;
    }

    void OcclusionQueryCombine(void* userData)
    {
        OcclusionQueryJobData* data = static_cast<OcclusionQueryJobData*>(userData);
        for (int i = 0; i < data->jobCount; ++i)
        {
            if (data->failed[i] != 0)
                data->output->occlusionEnabled = 0;
        }
        OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
        if (module != nullptr)
        {
            if (data->output->occlusionEnabled != 0)
                module->CombineVisibility(*data->output, data->parameters->occlusionData, data->buffers, data->jobCount);
            for (int i = 1; i < data->jobCount; ++i)
                module->DestroyVisibility(data->buffers[i], kMemTempJobAlloc);
        }
        data->~OcclusionQueryJobData();
        KAVRI_FREE(kMemTempJobAlloc, data);
    }

    template<typename Keep>
    void KeepIf(VisibleList& list, Keep keep)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count; ++i)
        {
            const int32_t index = list.indices[i];
            if (keep(index))
                list.indices[kept++] = index;
        }
        list.count = kept;
    }
}

void VisibleList::AppendAndSort(const VisibleList& more)
{
    std::memcpy(indices + count, more.indices, sizeof(int32_t) * static_cast<size_t>(more.count));
    count += more.count;
    std::sort(indices, indices + count);
}

int CountNonEmptyRendererLists(const RendererList lists[kRendererListCount])
{
    int count = 0;
    for (int i = 0; i < kRendererListCount; ++i)
        count += lists[i].count != 0 ? 1 : 0;
    return count;
}

namespace
{
CameraLODDataProvider s_LODDataProvider = nullptr;
}

void SetCameraLODDataProvider(CameraLODDataProvider provider) { s_LODDataProvider = provider; }

const CullingLODData* PrepareCullingLODData(int32_t cameraInstanceID, const CameraLODParameters& parameters, dynamic_array<CullingLODData>& out)
{
    out.resize_uninitialized(0);
    if (s_LODDataProvider == nullptr)
        return nullptr;
    s_LODDataProvider(cameraInstanceID, parameters, out);
    return out.empty() ? nullptr : out.data();
}

bool IsRendererAdmitted(const SceneRendererEntry& entry, const SceneCullingParameters& parameters)
{
    if ((parameters.cullingMask & (1u << (entry.layer & 31))) == 0 || (entry.sceneCullingMask & parameters.sceneCullingMask) == 0)
        return false;
    if (entry.provider == nullptr || (entry.flags & kSceneRendererEnabled) == 0 || (entry.lodGroupWord & kSceneRendererExcludedFromCulling) != 0)
        return false;
    const uint32_t group = entry.lodGroupWord & kSceneRendererLODGroupMask;
    if (group == 0 || parameters.lodData == nullptr)
        return true;
    return (parameters.lodData[entry.lodDataIndex].currentMasks[group] & entry.lodMask) != 0;
}

bool IsRendererVisibleByDistance(const SceneRendererEntry& entry, const AABB& box, const SceneCullingParameters& parameters)
{
    const float limit = parameters.layerCullDistances[entry.layer & 31];
    if (parameters.layerCullMode == kLayerCullSpherical)
        return limit == 0.0f || SqrMagnitude(box.m_Center - parameters.position) <= limit * limit;
    if (parameters.layerCullMode != kLayerCullPlanar)
        return true;
    // The far plane's normal is minus the forward direction: the plane {-forward, limit} keeps
    // whatever reaches no further than limit along forward.
    const Plane plane(-parameters.forward, limit);
    return IntersectsPlaneList(box, &plane, 1);
}

namespace
{
    inline bool IsShadowsOnly(const SceneRendererEntry& entry) { return (entry.lodGroupWord & kSceneRendererShadowsOnly) == kSceneRendererShadowsOnly; }

    inline int ClampedPlaneCount(const SceneCullingParameters& parameters)
    {
        return std::clamp(parameters.cullingPlaneCount, 0, kMaxCullingPlanes);
    }
}

void CollectCullableRenderers(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, int start, int end, VisibleList& out)
{
    int32_t kept = out.count;
    for (int i = start; i < end; ++i)
    {
        if (IsRendererAdmitted(entries[i], parameters) && !IsShadowsOnly(entries[i]))
            out.indices[kept++] = i;
    }
    out.count = kept;
}

void FilterVisibleRenderers(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list)
{
    KeepIf(list, [&](int32_t index) {
        const SceneRendererEntry& entry = entries[index];
        return IsRendererAdmitted(entry, parameters) && !IsShadowsOnly(entry) && IsRendererVisibleByDistance(entry, bounds[index], parameters);
    });
}

void FilterRendererCandidates(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list)
{
    KeepIf(list, [&](int32_t index) { return IsRendererAdmitted(entries[index], parameters) && IsRendererVisibleByDistance(entries[index], bounds[index], parameters); });
}

void FilterByLayerCullDistance(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list)
{
    if (parameters.layerCullMode != kLayerCullPlanar && parameters.layerCullMode != kLayerCullSpherical)
        return;
    KeepIf(list, [&](int32_t index) { return IsRendererVisibleByDistance(entries[index], bounds[index], parameters); });
}

void CullRenderersInPlanesSoA(const SceneCullingParameters& parameters, const AABB* bounds, int start, int end, VisibleList& out)
{
    PlaneGroupSoA groups[(kMaxCullingPlanes + 3) / 4];
    const int lanes = PreparePlanesSoA(parameters.cullingPlanes, ClampedPlaneCount(parameters), groups);
    int32_t kept = out.count;
    for (int i = start; i < end; ++i)
    {
        if (IntersectsPlanesSoA(bounds[i], groups, lanes))
            out.indices[kept++] = i;
    }
    out.count = kept;
}

void FilterRenderersInPlanesSoA(const SceneCullingParameters& parameters, const AABB* bounds, VisibleList& list)
{
    PlaneGroupSoA groups[(kMaxCullingPlanes + 3) / 4];
    const int lanes = PreparePlanesSoA(parameters.cullingPlanes, ClampedPlaneCount(parameters), groups);
    KeepIf(list, [&](int32_t index) { return IntersectsPlanesSoA(bounds[index], groups, lanes); });
}

void CullRenderersWithOcclusion(const AABB* bounds, const OcclusionBuffer* visibility, VisibleList& list)
{
    // A module that went away leaves the list as it is.
    OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
    if (module != nullptr && visibility != nullptr)
        module->CullIndexedBoxes(bounds, visibility, list);
}

void SplitRenderersByFlag(const SceneRendererEntry* entries, VisibleList& list, VisibleList& others)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i)
    {
        const int32_t index = list.indices[i];
        if (entries[index].dynamicOccludee != 0)
            list.indices[kept++] = index;
        else
            others.indices[others.count++] = index;
    }
    list.count = kept;
}

BoundsMinMax MakeEmptyBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    return BoundsMinMax(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

void MergeBounds(BoundsMinMax& box, const BoundsMinMax& other)
{
    box.m_Min = Vector3f(std::min(box.m_Min.x, other.m_Min.x), std::min(box.m_Min.y, other.m_Min.y), std::min(box.m_Min.z, other.m_Min.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, other.m_Max.x), std::max(box.m_Max.y, other.m_Max.y), std::max(box.m_Max.z, other.m_Max.z));
}

bool IsEmptyBounds(const BoundsMinMax& box)
{
    return box.m_Min.x > box.m_Max.x || box.m_Min.y > box.m_Max.y || box.m_Min.z > box.m_Max.z;
}

BoundsMinMax ComputeRendererListBounds(const AABB* bounds, const VisibleList& list)
{
    BoundsMinMax box = MakeEmptyBounds();
    for (int32_t i = 0; i < list.count; ++i)
    {
        const AABB& b = bounds[list.indices[i]];
        MergeBounds(box, BoundsMinMax(b.m_Center - b.m_Extent, b.m_Center + b.m_Extent));
    }
    return box;
}

void FilterOcclusionResults(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list)
{
    KeepIf(list, [&](int32_t index) {
        const SceneRendererEntry& entry = entries[index];
        return (entry.flags & kSceneRendererOcclusionDropBits) != kSceneRendererOcclusionDropBits && IsRendererAdmitted(entry, parameters) && !IsShadowsOnly(entry);
    });
    FilterByLayerCullDistance(parameters, entries, bounds, list);
}

void ScheduleOcclusionQueryJobs(JobFence& outFence, const SceneCullingParameters& parameters, SceneCullingOutput& output)
{
    OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
    if (module == nullptr)
    {
        output.occlusionEnabled = 0;
        ClearJobFence(outFence);
        return;
    }
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(OcclusionQueryJobData), 16);
    OcclusionQueryJobData* data = new (memory) OcclusionQueryJobData();
    data->parameters = &parameters;
    data->output = &output;
    data->jobCount = GetJobWorkerCount() < 3 || parameters.singleQueryJob != 0 ? 1 : kOcclusionQueryJobCount;
    data->buffers[0] = output.occlusionBuffer;
    for (int i = 1; i < data->jobCount; ++i)
        data->buffers[i] = module->CreateVisibility(parameters.occlusionData, kMemTempJobAlloc);
    ScheduleJobBatch(outFence, OcclusionQueryJob, data, data->jobCount, OcclusionQueryCombine, kJobFlagPriority);
}

void ScheduleSceneCullingJobs(JobFenceList& fences, const JobFence& occlusionFence, const SceneCullingParameters& parameters, SceneCullingOutput& output)
{
    // A scheduled query may clear the occlusion byte at any moment until its fence: while it runs
    // the byte is not read here, only by the jobs, which wait for that fence.
    OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
    const bool queryScheduled = occlusionFence.group != nullptr;
    const bool occlusion = module != nullptr && (queryScheduled || output.occlusionEnabled != 0);
    const OcclusionBuffer* visibility = nullptr;
    if (occlusion)
        visibility = module->GetVisibilityOcclusionBuffer(output.occlusionBuffer);
    else if (!queryScheduled)
        output.occlusionEnabled = 0;
    fences.Begin(CountNonEmptyRendererLists(parameters.renderers));
    for (int i = 0; i < kRendererListCount; ++i)
    {
        const RendererList& renderers = parameters.renderers[i];
        if (renderers.count == 0)
            continue;
        void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SceneCullingJobData), 16);
        SceneCullingJobData* data = new (memory) SceneCullingJobData();
        data->parameters = &parameters;
        data->visibility = visibility;
        data->renderers = renderers;
        data->occlusionEnabled = &output.occlusionEnabled;
        data->listIndex = i;
        data->output = &output.visible[i];
        if (i == 0 && occlusion)
            data->rangeCount = SplitIntoFixedJobRanges(data->ranges, renderers.count, 1);
        else
            data->rangeCount = SplitIntoJobRanges(data->ranges, renderers.count, kMinimumRenderersPerCullingJob);
        fences.AddJobBatch(CullingRangeJob, data, data->rangeCount, &occlusionFence, CullingCombine, 0);
    }
    fences.Finish();
}
