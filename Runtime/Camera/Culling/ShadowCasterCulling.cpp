/*
 * Finds, for each light that needs shadows, the renderers whose shadows can reach what the camera
 * sees. Lights that qualify get an entry, and setup gives it index storage and a set of planes
 * built from the camera frustum and its outline as seen from the light. Parallel range jobs then
 * cull each renderer list against those planes or an occlusion query, filter the survivors by
 * layer, distance and light shape, and a closing job packs the indices. Jobs hold pointers into
 * the entries, the context and the output, so these must stay in place until the fences are waited
 * on, and an entry is released only after that.
 */
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"

#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
    // The clip-space direction of each frustum plane: left, right, bottom, top, near, far.
    const Vector3f kClipAxes[6] = {
        Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1), Vector3f(0, 0, 1),
    };

    // A w this small gives the origin instead of a division.
    Vector3f ClipToWorldPoint(const Matrix4x4f& m, const Vector3f& p)
    {
        // The matrix is stored by columns, so each row of the product steps through the data by
        // four and ends with d[12] to d[15].
        const float* d = m.m_Data;
        const float x = d[0] * p.x + d[4] * p.y + d[8] * p.z + d[12];
        const float y = d[1] * p.x + d[5] * p.y + d[9] * p.z + d[13];
        const float z = d[2] * p.x + d[6] * p.y + d[10] * p.z + d[14];
        const float w = d[3] * p.x + d[7] * p.y + d[11] * p.z + d[15];
        if (std::fabs(w) <= 1e-7f)
            return Vector3f(0, 0, 0);
        return Vector3f(x / w, y / w, z / w);
    }

    // The four edges of a face with the side planes, each with its cap: left (bottom), bottom
    // (right), right (top), top (left).
    const int kFaceEdges[4][2] = {
        {kFrustumPlaneLeft, kFrustumPlaneBottom},
        {kFrustumPlaneBottom, kFrustumPlaneRight},
        {kFrustumPlaneRight, kFrustumPlaneTop},
        {kFrustumPlaneTop, kFrustumPlaneLeft},
    };

    // Bit n stands for plane n, so a mask of 1 << kFrustumPlaneFar leaves out the far plane alone.
    inline bool IsSkipped(uint32_t mask, int plane) { return (mask & (1u << plane)) != 0; }

    // The shift drops the lower bits of the word; whatever nonzero value remains counts as
    // casting.
    inline bool CastsShadows(const SceneRendererEntry& entry) { return (entry.lodGroupWord >> kSceneRendererShadowShift) != 0; }

    // Steps 1 to 4 of every caster filter.
    bool PassesCommonCasterTests(const SceneRendererEntry& entry, const AABB& box, const ShadowCasterFilter& filter)
    {
        if (!CastsShadows(entry))
            return false;
        // Without a provider there is no lightmap index to ask for, so such a renderer stays a
        // caster. With one, an index other than 0xFFFF drops it.
        if (filter.excludeLightmapped != 0 && entry.provider != nullptr && entry.provider->GetStoredLightmapIndex(0) != 0xFFFF)
            return false;
        // The mask keeps both the shift and the distance lookup below within 0 to 31, whatever the
        // field holds.
        const int layer = entry.layer & 31;
        if ((filter.lightMask & (1u << layer)) == 0)
            return false;
        const ShadowCullingContext& context = *filter.context;
        const float d = context.layerCullDistances[layer];
        // Zero means the layer has no distance limit, so the renderer has passed. Without this
        // exit a zero would act as a real limit and cull nearly everything on the layer.
        if (d == 0.0f)
            return true;
        // The spherical form measures to the box's centre, not its nearest point, and compares
        // squares to avoid a root.
        if (context.layerCullSpherical != 0)
            return SqrMagnitude(box.m_Center - context.cameraPosition) <= d * d;
        // Keeps the far plane's direction but gives it this layer's own offset. The normal faces
        // into the frustum, so a larger d moves the plane farther out.
        const Plane plane(context.shadowCullingPlanes[kFrustumPlaneFar].m_Normal, d + context.baseDistance);
        return IntersectsPlaneList(box, &plane, 1);
    }

    // Filters in place and keeps the order. The write position never passes the read position, so
    // no unread index is overwritten: {4, 7, 9} with 7 rejected becomes {4, 9} and a count of 2.
    // The shape test comes last because it can be the costly one.
    template<typename Shape>
    void FilterCasters(VisibleList& list, const SceneRendererEntry* entries, const AABB* bounds, const ShadowCasterFilter& filter, Shape shape)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count; ++i)
        {
            const int32_t index = list.indices[i];
            if (PassesCommonCasterTests(entries[index], bounds[index], filter) && shape(index))
                list.indices[kept++] = index;
        }
        list.count = kept;
    }

    // One light's batch over one renderer list.
    struct alignas(16) ShadowCasterCullingJob
    {
        // Points at the entry's own copy, whose planes are the light's and not the camera's.
        const SceneCullingParameters* parameters;
        const ShadowCullingContext* context;
        // Zero means there is no query and the planes do the culling.
        uintptr_t occlusionQuery;
        const SharedLightData* lightData;
        int32_t lightType;
        // Directional (early) jobs also pass the scene's culling filter.
        uint8_t early;
        int32_t listIndex;
        // Shared by all ranges of the batch; each writes only from its own start index, so they
        // need no lock.
        ShadowCasterIndexList* output;
        // Null when bounds are not wanted.
        BoundsMinMax* listBounds;
        // Held by value, since the filter it is copied from is a local that is gone by the time
        // the jobs run.
        ShadowCasterFilter filter;
        // One box per range, so that ranges on different threads never write the same one.
        BoundsMinMax jobBounds[kMaxShadowCasterJobRanges];
        BlockRange ranges[kMaxShadowCasterJobRanges];
        int32_t keptCounts[kMaxShadowCasterJobRanges];
        int32_t rangeCount;
    };

    // The five list boxes of one light, merged into the entry's once all five batches are done.
    struct alignas(16) ShadowCasterBoundsRecord
    {
        // Each box is written by the closing job of one list's batch, and a list without a batch
        // leaves its box empty.
        BoundsMinMax lists[kRendererListCount];
        BoundsMinMax* entryBounds;
    };

    // Runs once per range, possibly on several threads at once. Every stage narrows the same index
    // list, so each later and dearer test sees fewer renderers.
    void ShadowCasterJob(void* userData, unsigned rangeIndex)
    {
        ShadowCasterCullingJob& job = *static_cast<ShadowCasterCullingJob*>(userData);
        const SceneCullingParameters& parameters = *job.parameters;
        const RendererList& renderers = parameters.renderers[job.listIndex];
        const BlockRange& range = job.ranges[rangeIndex];
        // The list starts at the range's own slot in the shared output. A range starting at 64
        // with 32 renderers owns slots 64 to 95, which is enough even if all are kept. The stored
        // indices count from the start of the whole renderer list, not of the range.
        VisibleList list = {job.output->indices + range.startIndex, 0, 0};
        const int end = range.startIndex + range.rangeSize;
        OcclusionCullingModuleInterface* module = job.occlusionQuery != 0 ? GetOcclusionCullingModule() : nullptr;
        // The planes take over when there is no query, no module, or the module reports that it
        // did not cull.
        if (module == nullptr || !module->CullShadowCasters(job.occlusionQuery, renderers.bounds, renderers.count, range.startIndex, end, list))
            CullRenderersInPlanesSoA(parameters, renderers.bounds, range.startIndex, end, list);
        FilterRendererCandidates(parameters, renderers.entries, renderers.bounds, list);
        // The light type picks the filter; a type that is neither directional nor point takes the
        // spot filter.
        if (job.lightType == kLightDirectional)
        {
            FilterDirectionalShadowCasters(list, renderers.entries, renderers.bounds, job.filter);
            // This is called from the range jobs, so calls with the same user data can overlap in
            // time.
            if (job.early != 0 && parameters.customCull != nullptr)
                parameters.customCull(renderers.entries, renderers.bounds, list, parameters.customCullUserData);
        }
        else if (job.lightType == kLightPoint)
            FilterPointShadowCasters(list, renderers.entries, renderers.bounds, job.filter);
        else
            FilterSpotShadowCasters(list, renderers.entries, renderers.bounds, job.filter);
        // Measured after all the filters, so a rejected renderer can't enlarge the box.
        if (job.listBounds != nullptr)
            job.jobBounds[rangeIndex] = ComputeRendererListBounds(renderers.bounds, list);
        job.keptCounts[rangeIndex] = list.count;
    }

    // Runs once, after the last range, and owns the job from then on. It closes the gaps between
    // ranges: if ranges starting at 0 and 64 keep 3 and 5 indices, the five move to slots 3 to 7
    // and the size becomes 8.
    void CompactShadowCasterList(void* userData)
    {
        ShadowCasterCullingJob* job = static_cast<ShadowCasterCullingJob*>(userData);
        if (job->listBounds != nullptr)
        {
            for (int32_t r = 0; r < job->rangeCount; ++r)
                MergeBounds(*job->listBounds, job->jobBounds[r]);
        }
        job->output->size = static_cast<int32_t>(CompactJobRangeOutputs(job->output->indices, sizeof(int32_t), job->ranges, job->keptCounts, job->rangeCount));
        // The bounds, ranges and counts all live inside the job, so it can go only after the merge
        // and the packing have read them.
        job->~ShadowCasterCullingJob();
        KAVRI_FREE(kMemTempJobAlloc, job);
    }

    // Runs after every batch of the entry. Its fence is the entry's, so whoever waits on the entry
    // also finds the bounds complete. It frees the record it was given.
    void MergeShadowCasterBounds(void* userData)
    {
        ShadowCasterBoundsRecord* record = static_cast<ShadowCasterBoundsRecord*>(userData);
        for (const BoundsMinMax& box : record->lists)
            MergeBounds(*record->entryBounds, box);
        record->~ShadowCasterBoundsRecord();
        KAVRI_FREE(kMemTempJobAlloc, record);
    }

    // One light's occlusion query over the gathered boxes.
    struct alignas(16) OcclusionShadowQueryJobData
    {
        const LightCullingOutput* output;
        uintptr_t query;
        Vector3f lightDirection;
    };

    // The light's batches depend on this job, so the query is filled in before they cull with it.
    // The data is freed whether or not a module exists.
    void OcclusionShadowQueryJob(void* userData)
    {
        OcclusionShadowQueryJobData* data = static_cast<OcclusionShadowQueryJobData*>(userData);
        OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
        if (module != nullptr)
        {
            // The camera's query has finished: the inputs job waited for the scene culling.
            const OcclusionVisibility* camera = data->output->cameraOcclusion != nullptr ? data->output->cameraOcclusion->occlusionBuffer : nullptr;
            // The count is that of the indices; the box array holds twice as many vectors, a
            // minimum and a maximum for each.
            module->PrepareShadowCulling(data->query, camera, data->output->occlusionShadowBoxes.data(), data->output->occlusionShadowIndices.data(),
                static_cast<int32_t>(data->output->occlusionShadowIndices.size()), data->lightDirection);
        }
        data->~OcclusionShadowQueryJobData();
        KAVRI_FREE(kMemTempJobAlloc, data);
    }

    struct OcclusionShadowInputsJobData
    {
        const SceneCullingParameters* parameters;
        LightCullingOutput* output;
    };

    // The renderers of the first four lists under one index space (each list after the ones before
    // it), with their boxes as min/max pairs.
    inline constexpr int kOcclusionShadowListCount = 4;

    // The arrays must already have their full size, since this job only fills them. With lists of
    // 3 and 2 renderers, the second list gets indices 3 and 4, and the box of index 3 lands in
    // slots 6 and 7.
    void PrepareOcclusionShadowInputs(void* userData)
    {
        OcclusionShadowInputsJobData* data = static_cast<OcclusionShadowInputsJobData*>(userData);
        LightCullingOutput& output = *data->output;
        int32_t base = 0;
        size_t next = 0;
        for (int j = 0; j < kOcclusionShadowListCount; ++j)
        {
            const RendererList& renderers = data->parameters->renderers[j];
            for (int32_t i = 0; i < renderers.count; ++i, ++next)
            {
                output.occlusionShadowIndices[next] = base + i;
                output.occlusionShadowBoxes[2 * next] = renderers.bounds[i].GetMin();
                output.occlusionShadowBoxes[2 * next + 1] = renderers.bounds[i].GetMax();
            }
            // A negative count adds nothing, just as in the sum that sized the arrays.
            base += std::max(renderers.count, 0);
        }
        KAVRI_FREE(kMemTempJobAlloc, data);
    }

    // With shadow masks on, a light that has a mask channel leaves lightmapped renderers out, and
    // -1 means it has none. In all other cases the light's bake usage decides.
    bool ExcludesLightmapped(const VisibleLightEntry& light, const SceneCullingParameters& parameters)
    {
        if (parameters.shadowMaskEnabled != 0 && light.occlusionMaskChannel != -1)
            return true;
        return GetLightBakeUsage(*light.lightData) != 0;
    }

    // The batches of one entry: one per non-empty list, their fence (or the bounds merge after them)
    // becoming the entry's.
    void ScheduleEntryBatches(ShadowCasterCullingEntry& entry, const VisibleLightEntry& light, const ShadowCullingContext& context, bool early,
        const JobFence& dependency)
    {
        const SceneCullingParameters& parameters = entry.parameters;
        const int listCount = CountNonEmptyRendererLists(parameters.renderers);
        // Taking over the dependency keeps an already scheduled query job covered: a wait on the
        // entry still waits for it before the query is destroyed.
        if (listCount == 0)
        {
            entry.fence = dependency;
            return;
        }
        ShadowCasterBoundsRecord* record = nullptr;
        // If this allocation fails the casters are still culled, and only the entry's bounds stay
        // empty.
        if (parameters.wantCasterBounds != 0)
        {
            void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ShadowCasterBoundsRecord), 16);
            if (memory != nullptr)
            {
                record = new (memory) ShadowCasterBoundsRecord();
                for (BoundsMinMax& box : record->lists)
                    box = MakeEmptyBounds();
                record->entryBounds = &entry.casterBounds;
            }
        }
        ShadowCasterFilter filter = {};
        filter.context = &context;
        filter.excludeLightmapped = ExcludesLightmapped(light, parameters) ? 1 : 0;
        // A layer must be allowed by both the light and the camera: masks 0110 and 0011 leave only
        // 0010.
        filter.lightMask = light.lightData->m_CullingMask & parameters.cullingMask;
        // A directional light needs no shape data, as its filter runs only the common tests.
        if (light.lightType == kLightPoint)
            filter.lightSphere = Vector4f(light.sphereCenter.x, light.sphereCenter.y, light.sphereCenter.z, light.sphereRadius);
        else if (light.lightType == kLightSpot)
            ComputeSpotShadowFilter(*light.lightData, filter);

        JobFenceList fences;
        fences.Begin(listCount);
        for (int j = 0; j < kRendererListCount; ++j)
        {
            const RendererList& renderers = parameters.renderers[j];
            // A skipped list keeps the size of 0 that setup gave it.
            if (renderers.count == 0)
                continue;
            void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ShadowCasterCullingJob), 16);
            // Without memory for its job this list yields no casters, while the other lists go on.
            if (memory == nullptr)
                continue;
            ShadowCasterCullingJob* job = new (memory) ShadowCasterCullingJob();
            job->parameters = &entry.parameters;
            job->context = &context;
            job->occlusionQuery = entry.occlusionQuery;
            job->lightData = light.lightData;
            job->lightType = light.lightType;
            job->early = early ? 1 : 0;
            job->listIndex = j;
            job->output = &entry.casterLists[j];
            job->listBounds = record != nullptr ? &record->lists[j] : nullptr;
            job->filter = filter;
            // The minimum keeps a short list from being cut into jobs too small to be worth
            // starting.
            job->rangeCount = SplitIntoJobRanges(job->ranges, renderers.count, kMinimumRenderersPerShadowCasterJob);
            for (BoundsMinMax& box : job->jobBounds)
                box = MakeEmptyBounds();
            // From here the batch owns the job and the closing callback frees it, so it must not
            // be touched after this call.
            fences.AddJobBatch(ShadowCasterJob, job, job->rangeCount, &dependency, CompactShadowCasterList, 0);
        }
        fences.Finish();
        // With a record the entry is finished only after the merge, because that job still writes
        // into the entry.
        if (record != nullptr)
            ScheduleJob(entry.fence, MergeShadowCasterBounds, record, fences.GetFence());
        else
            entry.fence = fences.GetFence();
    }

    bool WantsCasters(const SceneCullingParameters& parameters)
    {
        return parameters.wantShadowCasters != 0 && CountNonEmptyRendererLists(parameters.renderers) != 0;
    }
}

// Builds the frustum extended towards the light. A camera plane stays if a caster beyond it could
// not throw a shadow into the frustum; the others are dropped. Where a kept plane meets a dropped
// one, a new plane through that edge and along the light closes the volume. Returns the number of
// planes written, at most kMaxShadowCasterCullingPlanes.
int32_t ComputeShadowCasterCullingPlanes(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
    float nearFactor, float farFactor, int32_t lightType, const Vector3f& lightVector, Plane outPlanes[kMaxShadowCasterCullingPlanes], uint32_t skipMask)
{
    Plane planes[6];
    bool facing[6];
    bool usable[6];
    const bool directional = lightType == kLightDirectional;
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = cameraPlanes[i];
        if (directional)
        {
            // The normals face inward, so a negative product means light leaves through this
            // plane. For light going straight down, (0, -1, 0), a floor plane with normal (0, 1,
            // 0) gives -1 and stays, while a ceiling plane with normal (0, -1, 0) gives 1 and is
            // dropped, as casters above it matter.
            facing[i] = Dot(lightVector, planes[i].m_Normal) < 0.0f;
            usable[i] = true;
            continue;
        }
        // For a light with a position, lightVector is that position, and s tells which side of the
        // plane it is on. The plane stays when the light is on its inner side.
        const float s = planes[i].GetDistanceToPoint(lightVector);
        if (s <= -kShadowPlaneLightTolerance)
        {
            facing[i] = false;
            usable[i] = true;
        }
        else if (s < kShadowPlaneLightTolerance)
        {
            // The light lies almost on the plane, so the plane is kept but takes no part in edges,
            // whose planes would nearly coincide with it. For s = -t the distance grows by t,
            // which leaves the light at distance zero.
            facing[i] = true;
            usable[i] = false;
            // Slightly behind it: the plane moves back through the light.
            if (s < 0.0f)
                planes[i].m_Distance -= s;
        }
        else
        {
            facing[i] = true;
            usable[i] = true;
        }
    }

    int32_t count = 0;
    // A skipped plane is not written, but its facing still decides which of its neighbours' edges
    // are on the outline.
    for (int i = 0; i < 6 && count < kMaxShadowCasterCullingPlanes; ++i)
    {
        if (facing[i] && !IsSkipped(skipMask, i))
            outPlanes[count++] = planes[i];
    }

    // An edge is on the outline only when exactly one of its two planes is kept. A plane left out
    // for lack of room or a degenerate edge only makes the volume larger, so no caster is lost by
    // it.
    auto addEdge = [&](int a, int b, int c) {
        if (count >= kMaxShadowCasterCullingPlanes || facing[a] == facing[b] || !usable[a] || !usable[b])
            return;
        Plane plane;
        if (ComputeSilhouetteEdgePlane(orthographic, planes, clipToWorld, nearFactor, farFactor, cameraPosition, a, b, c, lightType, lightVector, plane))
            outPlanes[count++] = plane;
    };
    // The lateral edges, from the near face to the far face.
    static const int kLateral[4][2] = {
        {kFrustumPlaneLeft, kFrustumPlaneBottom},
        {kFrustumPlaneBottom, kFrustumPlaneRight},
        {kFrustumPlaneRight, kFrustumPlaneTop},
        {kFrustumPlaneTop, kFrustumPlaneLeft},
    };
    for (const auto& edge : kLateral)
    {
        // A lateral edge follows the skip bit of its first plane alone.
        if (!IsSkipped(skipMask, edge[0]))
            addEdge(edge[0], edge[1], kFrustumPlaneFar);
    }
    // The edges of the near face, then of the far face.
    for (int face : {int(kFrustumPlaneNear), int(kFrustumPlaneFar)})
    {
        if (IsSkipped(skipMask, face))
            continue;
        // The next side plane in the cycle serves as the cap that marks where the edge ends.
        for (const auto& edge : kFaceEdges)
            addEdge(face, edge[0], edge[1]);
    }
    return count;
}

// The edge runs where planes a and b meet, from the side away from c to the side of c. Returns
// false and leaves outPlane alone when the edge and the light don't span a plane.
bool ComputeSilhouetteEdgePlane(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& clipToWorld, float nearFactor, float farFactor,
    const Vector3f& cameraPosition, int a, int b, int c, int32_t lightType, const Vector3f& lightVector, Plane& outPlane)
{
    // Adding two clip axes gives the middle of their shared edge, and the third gives its ends.
    // Near, left and bottom give (-1, 0, -1), then (-1, 1, -1) and (-1, -1, -1).
    const Vector3f corner = kClipAxes[a] + kClipAxes[b];
    const Vector3f clipEnds[2] = {corner - kClipAxes[c], corner + kClipAxes[c]};
    Vector3f ends[2];
    for (int k = 0; k < 2; ++k)
    {
        ends[k] = ClipToWorldPoint(clipToWorld, clipEnds[k]);
        // A perspective frustum's corners slide along their rays to the wanted near and far distances.
        if (!orthographic)
            ends[k] = cameraPosition + (ends[k] - cameraPosition) * (clipEnds[k].z < 0.0f ? nearFactor : farFactor);
    }
    Vector3f edge = ends[1] - ends[0];
    Vector3f normal;
    if (lightType == kLightDirectional)
    {
        const float length = Magnitude(edge);
        // An edge with no usable length becomes zero, which makes the cross product zero and leads
        // to the false return below instead of a division by almost nothing.
        edge = length > 1e-5f ? edge / length : Vector3f(0, 0, 0);
        normal = Cross(edge, lightVector);
        const float n = Magnitude(normal);
        // With a unit light direction this length is the sine of the angle between edge and light,
        // so 0.001 rejects edges within about 0.06 degrees of parallel.
        if (n < 0.001f)
            return false;
        normal = normal / n;
    }
    else
    {
        // The plane holds the edge and the light's position. The product shrinks to zero as the
        // light nears the line of the edge, where the plane has no defined direction.
        normal = Cross(edge, lightVector - ends[0]);
        const float n = Magnitude(normal);
        if (n < 1e-5f)
            return false;
        normal = normal / n;
    }
    // Chosen so that the plane passes through the edge's first end.
    float distance = -Dot(normal, ends[0]);
    // Facing into the frustum, like the camera planes either side of the edge.
    if (Dot(normal, cameraPlanes[a].m_Normal + cameraPlanes[b].m_Normal) < 0.0f)
    {
        // Negating both parts leaves the plane where it is and swaps only its inner side.
        normal = -normal;
        distance = -distance;
    }
    outPlane = Plane(normal, distance);
    return true;
}

// There is no shape test, since a directional light has no range or cone.
void FilterDirectionalShadowCasters(VisibleList& list, const SceneRendererEntry* entries, const AABB* bounds, const ShadowCasterFilter& filter)
{
    FilterCasters(list, entries, bounds, filter, [](int32_t) { return true; });
}

void FilterPointShadowCasters(VisibleList& list, const SceneRendererEntry* entries, const AABB* bounds, const ShadowCasterFilter& filter)
{
    // The filter packs the sphere as centre in x, y, z and radius in w.
    const Sphere sphere(Vector3f(filter.lightSphere.x, filter.lightSphere.y, filter.lightSphere.z), filter.lightSphere.w);
    FilterCasters(list, entries, bounds, filter, [&](int32_t index) { return IntersectAABBSphere(bounds[index], sphere); });
}

void FilterSpotShadowCasters(VisibleList& list, const SceneRendererEntry* entries, const AABB* bounds, const ShadowCasterFilter& filter)
{
    FilterCasters(list, entries, bounds, filter, [&](int32_t index) {
        // The cheap world-space test comes first, so the matrix work below is done only for boxes
        // that pass it.
        if (!IntersectsPlanes(bounds[index], filter.spotPlanes))
            return false;
        const RenderNodeProvider* provider = entries[index].provider;
        // With no provider there is no transform to refine with, so the world-space result stands.
        if (provider == nullptr)
            return true;
        // The cone in the renderer's own space against its local box: tighter for rotated renderers.
        const RendererTransformInfo& transform = provider->PeekTransformInfo();
        Matrix4x4f localToClip;
        // The world matrix applies first, then the cone's. The gain is real for long shapes: a 10
        // by 1 bar turned by 45 degrees has a world box about 7.8 on each side, mostly empty.
        MultiplyMatrices4x4Scalar(filter.spotWorldToClip, transform.worldMatrix, localToClip);
        Plane localPlanes[6];
        // Planes taken from a matrix lie in the space it maps from, here the renderer's own, so
        // they can be tested against the local box directly.
        ExtractFrustumPlanes(localToClip, localPlanes);
        return IntersectsPlanes(transform.localAABB, localPlanes);
    });
}

// Fills the spot part of the filter: the world-to-clip matrix for the per-renderer test and its
// world-space planes for the first one.
void ComputeSpotShadowFilter(const SharedLightData& light, ShadowCasterFilter& filter)
{
    Matrix4x4f projection;
    // The near distance is tiny but not zero, as a perspective projection needs one above zero,
    // and casters close to the light still count.
    projection.SetPerspectiveCotan(light.m_SpotCotangent, 1e-4f, light.m_Range);
    // The light looks down its +Z axis, the projection down -Z.
    Matrix4x4f mirror = Matrix4x4f::identity;
    // Flips z only, so a point 5 units in front of the light goes from z = 5 to z = -5, where the
    // projection expects it.
    mirror.Get(2, 2) = -1.0f;
    Matrix4x4f mirrored;
    MultiplyMatrices4x4Scalar(projection, mirror, mirrored);
    // Reading from the right, a point goes from world to light space, is mirrored, then projected.
    // Another order would mirror the wrong axis.
    MultiplyMatrices4x4Scalar(mirrored, light.m_WorldToLight, filter.spotWorldToClip);
    ExtractFrustumPlanes(filter.spotWorldToClip, filter.spotPlanes);
}

bool ShadowBoundsInCullingVolume(const ShadowCullingContext& context, const AABB& bounds)
{
    if (context.useShadowSphere != 0)
    {
        // A centre inside the sphere settles it without the box test; a box centred outside may
        // still reach in.
        if (SqrMagnitude(bounds.m_Center - context.shadowSphereCenter) < context.shadowSphereRadiusSquared)
            return true;
        return IntersectAABBSphere(bounds, Sphere(context.shadowSphereCenter, context.shadowSphereRadius));
    }
    // Without a sphere only the far plane is tested, so a box beside or behind the camera also
    // passes.
    return IntersectsPlaneList(bounds, &context.shadowCullingPlanes[kFrustumPlaneFar], 1);
}

// Links both ways: the light holds the index of its entry and the entry that of its light. A light
// without an entry holds -1, including those past the array's capacity.
void CreateShadowCasterCullingEntries(VisibleLightList& lights, int32_t first, int32_t end, dynamic_array<ShadowCasterCullingEntry, 0>& entries)
{
    for (int32_t i = first; i < end; ++i)
    {
        VisibleLightEntry& light = lights.entries[i];
        light.shadowEntryIndex = -1;
        if (light.onScreen == 0 || light.inShadowRange == 0 || light.lightData == nullptr || light.lightData->m_Shadows.m_Type == 0)
            continue;
        // The array must not grow, as that would move entries that jobs may point into. The loop
        // goes on so that the remaining lights still have their index reset.
        if (entries.size() == entries.capacity())
            continue;
        light.shadowEntryIndex = static_cast<int32_t>(entries.size());
        ShadowCasterCullingEntry& entry = entries.push_back(ShadowCasterCullingEntry());
        // Zeroed query, storage and list fields are what scheduling and release read as "none".
        // The bounds are set afterwards, because zeros would describe a point at the origin and
        // not an empty box.
        std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
        entry.visibleLightIndex = i;
        entry.casterBounds = MakeEmptyBounds();
    }
}

// Expects parameters to hold the scene's values already, since it reads the renderer counts before
// it replaces the camera and plane fields.
void SetupShadowCasterCulling(const VisibleLightEntry& light, const ShadowCullingContext& context, SceneCullingParameters& parameters,
    ShadowCasterCullingEntry& entry)
{
    // 1. The lists, each with room for its whole renderer list.
    size_t total = 0;
    for (int j = 0; j < kRendererListCount; ++j)
        total += static_cast<size_t>(std::max(parameters.renderers[j].count, 0));
    // One block serves all the lists. With counts of 100, 0 and 40 the first list starts at 0, the
    // second is null and the third starts at 100.
    int32_t* storage = total != 0 ? static_cast<int32_t*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, total * sizeof(int32_t), 16)) : nullptr;
    entry.listStorage = storage;
    int32_t* next = storage;
    for (int j = 0; j < kRendererListCount; ++j)
    {
        const int32_t capacity = storage != nullptr ? std::max(parameters.renderers[j].count, 0) : 0;
        entry.casterLists[j] = ShadowCasterIndexList{capacity != 0 ? next : nullptr, 0, capacity};
        next += capacity;
    }
    // Without room nothing can be culled.
    if (storage == nullptr)
        for (RendererList& renderers : parameters.renderers)
            renderers.count = 0;

    // 2, 3. The light's planes.
    const Vector3f lightVector = light.lightType == kLightDirectional ? light.lightData->m_LightToWorld.GetAxisZ() : light.lightData->m_LightToWorld.GetPosition();
    // Pulls the far corners in to the shadow distance: 50 over a projection far of 200 gives 0.25,
    // a quarter of the way along each corner's ray. The near factor of 1 leaves the near corners
    // as they are.
    const float farFactor = context.shadowDistance / context.projectionFar;
    Plane planes[kMaxShadowCasterCullingPlanes];
    const int32_t count = ComputeShadowCasterCullingPlanes(context.orthographic != 0, context.shadowCullingPlanes, context.clipToWorld, context.cameraPosition,
        1.0f, farFactor, light.lightType, lightVector, planes, kSkipNoPlanes);

    // 4. The camera's culling inputs with the light's planes.
    parameters.cullingMatrix = context.cullingMatrix;
    parameters.position = context.cameraPosition;
    parameters.lodParameters.isOrthographic = context.orthographic;
    parameters.lodParameters.cameraPosition = context.cameraPosition;
    parameters.lodParameters.fieldOfView = context.fieldOfView;
    parameters.lodParameters.orthographicSize = context.orthographicSize;
    parameters.lodParameters.cameraPixelHeight = static_cast<int32_t>(context.cameraPixelHeight);
    parameters.cullingMask = context.cullingMask;
    // Replaces the scene's planes in this entry's copy; only the first count planes are valid.
    std::copy(planes, planes + count, parameters.cullingPlanes);
    parameters.cullingPlaneCount = count;
}

// The wait must come first, because running jobs still write to the storage and read the query.
// The fields are cleared afterwards, so a second call finds nothing left to free.
void ReleaseShadowCasterCullingEntry(ShadowCasterCullingEntry& entry)
{
    WaitForJobFence(entry.fence);
    if (entry.occlusionQuery != 0)
    {
        if (OcclusionCullingModuleInterface* module = GetOcclusionCullingModule())
            module->DestroyShadowCullingData(entry.occlusionQuery);
        entry.occlusionQuery = 0;
    }
    if (entry.listStorage != nullptr)
        KAVRI_FREE(kMemTempJobAlloc, entry.listStorage);
    entry.listStorage = nullptr;
    for (ShadowCasterIndexList& list : entry.casterLists)
        list = ShadowCasterIndexList{nullptr, 0, 0};
}

// Handles the entries from 0 up to entryCount, with the scene parameters passed in. Without
// occlusion these batches need not wait for the scene culling.
void ScheduleEarlyShadowCasterCulling(int32_t entryCount, const SceneCullingParameters& parameters, LightCullingOutput& output)
{
    if (!WantsCasters(parameters) || output.context == nullptr)
        return;
    const ShadowCullingContext& context = *output.context;
    entryCount = std::min(entryCount, static_cast<int32_t>(output.shadowCasters.size()));
    // Occlusion needs the output's flag, the scene's data and a module; if one is lacking, the
    // planes do the work.
    OcclusionCullingModuleInterface* module = output.occlusionCulling != 0 && parameters.occlusionData != 0 ? GetOcclusionCullingModule() : nullptr;
    if (module != nullptr && entryCount > 0)
    {
        size_t count = 0;
        for (int j = 0; j < kOcclusionShadowListCount; ++j)
            count += static_cast<size_t>(std::max(parameters.renderers[j].count, 0));
        // Sized once here, before the job is scheduled, and then shared by the queries of all the
        // lights.
        output.occlusionShadowIndices.resize_uninitialized(count);
        output.occlusionShadowBoxes.resize_uninitialized(2 * count);
        void* memory = KAVRI_MALLOC(kMemTempJobAlloc, sizeof(OcclusionShadowInputsJobData));
        // Without the gathered boxes no query could be prepared, so every light falls back to its
        // planes.
        if (memory == nullptr)
            module = nullptr;
        else
        {
            OcclusionShadowInputsJobData* data = new (memory) OcclusionShadowInputsJobData{&parameters, &output};
            // Waits for the scene culling, because the query jobs that follow read the camera's
            // occlusion result.
            ScheduleJob(output.occlusionInputsFence, PrepareOcclusionShadowInputs, data, output.cullingFence);
        }
    }
    for (int32_t e = 0; e < entryCount; ++e)
    {
        ShadowCasterCullingEntry& entry = output.shadowCasters[e];
        const VisibleLightEntry& light = output.visibleLights.entries[entry.visibleLightIndex];
        // Each entry needs its own copy, since setup overwrites the planes and the jobs keep a
        // pointer to it.
        entry.parameters = parameters;
        SetupShadowCasterCulling(light, context, entry.parameters, entry);
        // With occlusion the light's query runs first; a module with no query leaves it to the planes.
        JobFence queryFence;
        if (module != nullptr)
            entry.occlusionQuery = module->CreateShadowCullingData(parameters.occlusionData);
        if (entry.occlusionQuery != 0)
        {
            void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(OcclusionShadowQueryJobData), 16);
            if (memory != nullptr)
            {
                OcclusionShadowQueryJobData* data = new (memory) OcclusionShadowQueryJobData();
                data->output = &output;
                data->query = entry.occlusionQuery;
                data->lightDirection = light.lightData->m_LightToWorld.GetAxisZ();
                ScheduleJob(queryFence, OcclusionShadowQueryJob, data, output.occlusionInputsFence);
            }
        }
        // If no query was scheduled the fence is still empty, and the batches can start at once.
        ScheduleEntryBatches(entry, light, context, true, queryFence);
    }
}

// Handles the entries from first up to end, with the parameters stored in the output. No query is
// created here, so entries fresh from creation are culled by planes, once the scene culling is
// done.
void ScheduleLocalShadowCasterCulling(int32_t first, int32_t end, LightCullingOutput& output)
{
    if (output.cullingParameters == nullptr || output.context == nullptr || !WantsCasters(*output.cullingParameters))
        return;
    const ShadowCullingContext& context = *output.context;
    end = std::min(end, static_cast<int32_t>(output.shadowCasters.size()));
    for (int32_t e = first; e < end; ++e)
    {
        ShadowCasterCullingEntry& entry = output.shadowCasters[e];
        const VisibleLightEntry& light = output.visibleLights.entries[entry.visibleLightIndex];
        entry.parameters = *output.cullingParameters;
        SetupShadowCasterCulling(light, context, entry.parameters, entry);
        ScheduleEntryBatches(entry, light, context, false, output.cullingFence);
    }
}

// Only waits; the lists stay readable until each entry is released.
void WaitForShadowCasterCulling(LightCullingOutput& output)
{
    WaitForJobFence(output.fence);
    for (ShadowCasterCullingEntry& entry : output.shadowCasters)
        WaitForJobFence(entry.fence);
    // Needs its own wait: if no light got a query, no entry depends on the inputs job, yet it
    // still writes to the output's arrays.
    WaitForJobFence(output.occlusionInputsFence);
}
