// The culling range jobs and their combine steps, and the occlusion query jobs.
#include "Runtime/Camera/SceneCulling.h"

#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Jobs/JobQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <new>

namespace
{
    inline constexpr int kMaxCullingRanges = kMaxSceneCullingRanges;
    inline constexpr int kMinimumRenderersPerCullingJob = 256;
    // Scratch index lists up to this size live on the stack.
    inline constexpr size_t kStackScratchBytes = 2000;

    // One block per non-empty renderer list, shared by that list's range jobs.
    // ScheduleSceneCullingJobs allocates it and CullingCombine destroys and frees it, so nobody
    // may touch it after the combine.
    struct alignas(16) SceneCullingJobData
    {
        // Borrowed, like visibility and output: the objects behind these pointers have to outlive
        // the jobs and the combine.
        const SceneCullingParameters* parameters;
        const OcclusionBuffer* visibility;
        RendererList renderers;
        // A pointer and not a copied value, because OcclusionQueryCombine may still clear the byte
        // after this block is filled. The jobs read it once the query's fence is done.
        uint8_t* occlusionEnabled;
        int32_t listIndex;
        // Its index array needs room for the whole list, since each range writes at its own start
        // index and the survivors are packed together afterwards.
        VisibleList* output;
        CulledRangeFunction culledRange;
        CulledSpanFunction culledSpan;
        void* culledRangeUserData;
        BlockRange ranges[kMaxCullingRanges];
        // Indexed by range, not by job. A job writes just the slot of the range it took, so the
        // counts need no lock.
        int32_t keptCounts[kMaxCullingRanges];
        int32_t rangeCount;
        // One bit per range, set by the job that takes it.
        std::atomic<uint32_t> takenRanges;
        static_assert(kMaxCullingRanges <= kMaxTakenJobRanges, "a bit per range");
    };

    // Shared by the query jobs of one cull. Each job touches its own buffer and its own failure
    // byte, and OcclusionQueryCombine folds them into the output and frees the block.
    struct alignas(16) OcclusionQueryJobData
    {
        const SceneCullingParameters* parameters;
        int32_t jobCount;
        // Entry 0 is the output's own buffer. The entries from 1 up to jobCount are temporary ones
        // made when scheduling and destroyed in the combine.
        OcclusionVisibility* buffers[kOcclusionQueryJobCount];
        uint8_t failed[kOcclusionQueryJobCount];
        SceneCullingOutput* output;
    };

    // Culls one range's admitted indices when the query succeeded. List 0 does not get here, as
    // CullingRangeJob returns before it. List 1 is split by dynamicOccludee, for example {3,5,8,9}
    // with 3 and 8 flagged gives {3,8} for the occlusion test and {5,9} for the planes. If 8 is
    // occluded and both others are in view, the result is {3,5,9}.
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
        // The comparison is strict: 499 indices take 1996 bytes and stay on the stack, 500 take
        // 2000 and go to the heap. The size covers the whole list because the split may move every
        // index to the scratch side.
        int32_t* scratch = bytes < kStackScratchBytes ? stackIndices : static_cast<int32_t*>(KAVRI_MALLOC(kMemTempAlloc, bytes));
        VisibleList others = {scratch, 0, 0};
        SplitRenderersByFlag(data.renderers.entries, list, others);
        CullRenderersWithOcclusion(data.renderers.bounds, data.visibility, list);
        if (others.count != 0)
        {
            FilterRenderersInPlanesSoA(parameters, data.renderers.bounds, others);
            // The indices fit, as both parts came out of this list. Appending breaks the ascending
            // order, which the sort restores.
            list.AppendAndSort(others);
        }
        if (scratch != stackIndices)
            KAVRI_FREE(kMemTempAlloc, scratch);
    }

    // Kept inline: the range loops call it for every renderer.
    inline bool AdmitsRenderer(const SceneRendererEntry& entry, const SceneCullingParameters& parameters)
    {
        // Masking the layer with 31 keeps the shift inside 32 bits. Layer 5 asks for bit 0x20 of
        // the culling mask, and the entry must also share at least one scene mask bit.
        if ((parameters.cullingMask & (1u << (entry.layer & 31))) == 0 || (entry.sceneCullingMask & parameters.sceneCullingMask) == 0)
            return false;
        if (entry.provider == nullptr || (entry.flags & kSceneRendererEnabled) == 0 || (entry.lodGroupWord & kSceneRendererExcludedFromCulling) != 0)
            return false;
        const uint32_t group = entry.lodGroupWord & kSceneRendererLODGroupMask;
        // Group 0 means the renderer is in no LOD group. Without LOD data the LOD test is skipped,
        // so renderers of every level are admitted.
        if (group == 0 || parameters.lodData == nullptr)
            return true;
        // One shared bit is enough: a group mask of 0b010 admits a renderer whose own mask is
        // 0b110 and rejects one with 0b001.
        return (parameters.lodData[entry.lodDataIndex].currentMasks[group] & entry.lodMask) != 0;
    }

    // Compared with the full constant and not with zero, so that every bit of
    // kSceneRendererShadowsOnly has to be set.
    inline bool IsShadowsOnlyEntry(const SceneRendererEntry& entry) { return (entry.lodGroupWord & kSceneRendererShadowsOnly) == kSceneRendererShadowsOnly; }

    // The plane groups' test of IntersectsPlanesSoA, here so that the range loop keeps it inline;
    // the same operations in the same order, so the same bits.
    inline bool BoxInPlaneGroups(const AABB& box, const PlaneGroupSoA* groups, int lanes)
    {
        // For each plane the sum is n·c + d + |n|·e, the signed distance of the box corner
        // furthest along the normal. With normal (1,0,0), distance 0 and extent 2, a centre at x =
        // -3 gives -1 and the box is out, while x = -1 gives 1 and it stays.
        const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
        const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
        // Negative zero has just the sign bit set, so the andnot below clears the sign and yields
        // the absolute value.
        const __m128 signBit = _mm_set1_ps(-0.0f);
        for (int g = 0; 4 * g < lanes; ++g)
        {
            const __m128 nx = _mm_load_ps(groups[g].normalX);
            const __m128 ny = _mm_load_ps(groups[g].normalY);
            const __m128 nz = _mm_load_ps(groups[g].normalZ);
            __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz));
            s = _mm_add_ps(s, _mm_load_ps(groups[g].distance));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_andnot_ps(signBit, nx), ex));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_andnot_ps(signBit, ny), ey));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_andnot_ps(signBit, nz), ez));
            // One negative lane rejects the box. A sum of exactly zero, or a NaN, does not compare
            // below zero and keeps it. With no planes the loop does not run and the box passes.
            if (_mm_movemask_ps(_mm_cmplt_ps(s, _mm_setzero_ps())) != 0)
                return false;
        }
        return true;
    }

    // IsRendererVisibleByDistance with the mode decided once per range: the planar test is the
    // plane list's box test of {-forward, limit} written out.
    struct LayerDistanceTest
    {
        int32_t mode;
        Vector3f normal;
        // Computed from normal in the initialiser list, so it must stay declared after it: members
        // are initialised in declaration order.
        Vector3f absNormal;
        Vector3f position;
        // Points at the distances of the parameters given to the constructor, which must outlive
        // this test.
        const float* limits;

        explicit LayerDistanceTest(const SceneCullingParameters& parameters)
            : mode(parameters.layerCullMode)
            , normal(-parameters.forward)
            , absNormal(std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z))
            , position(parameters.position)
            , limits(parameters.layerCullDistances)
        {
        }

        bool Passes(const SceneRendererEntry& entry, const AABB& box) const
        {
            const float limit = limits[entry.layer & 31];
            if (mode == kLayerCullPlanar)
            {
                const Vector3f& c = box.m_Center;
                const Vector3f& e = box.m_Extent;
                // With forward (0,0,1), limit 100 and extent 10, a centre at z = 105 gives -105 +
                // 100 + 10 = 5 and passes, while z = 115 gives -5 and fails. The reach is measured
                // along forward from the origin of the bounds' coordinates; position takes no
                // part.
                const float s = Dot(normal, c) + limit + absNormal.x * e.x + absNormal.y * e.y + absNormal.z * e.z;
                // Written as a negated less-than so that a NaN sum keeps the renderer, as the SSE
                // comparison does.
                return !(s < 0.0f);
            }
            // A limit of 0 means no limit. The distance is taken to the box centre and the extent
            // is ignored, so with limit 50 a box centred 60 away is dropped however large it is.
            // Comparing squares avoids a square root.
            if (mode == kLayerCullSpherical)
                return limit == 0.0f || SqrMagnitude(box.m_Center - position) <= limit * limit;
            return true;
        }
    };

    // The culling planes of a range loop, with planar layer culling's plane {-forward, limit}
    // behind them as one more lane whose distance is the renderer's layer's: one plane test per
    // box answers both. The lane's sum is the scalar test's, operation for operation.
    struct RangeCullingPlanes
    {
        // Sized for the culling planes plus the layer lane, rounded up to whole groups of four.
        // Six planes and the layer make seven lanes and so need two groups.
        PlaneGroupSoA groups[(kMaxCullingPlanes + 1 + 3) / 4];
        // The normals' absolute values, lane for lane.
        PlaneGroupSoA absoluteNormals[(kMaxCullingPlanes + 1 + 3) / 4];
        int32_t lanes;
        // The group holding the layer lane, -1 without one.
        int32_t layerGroup;
        // One row per layer, replacing the distances of the layer's group in the plane test.
        // Filled in planar mode only; otherwise layerGroup is -1 and the rows are not read. The
        // alignment is what _mm_load_ps demands.
        alignas(16) float layerDistances[kCameraLayerCount][4];

        explicit RangeCullingPlanes(const SceneCullingParameters& parameters)
        {
            Plane planes[kMaxCullingPlanes + 1];
            // The clamp keeps the copy inside planes and leaves the last slot free for the layer
            // plane.
            int32_t count = std::clamp(parameters.cullingPlaneCount, 0, kMaxCullingPlanes);
            std::copy(parameters.cullingPlanes, parameters.cullingPlanes + count, planes);
            const bool planar = parameters.layerCullMode == kLayerCullPlanar;
            // Appended behind the culling planes so that its lane follows from count. The distance
            // 0 is a placeholder: the tests read the layer's row of layerDistances instead.
            if (planar)
                planes[count++] = Plane(-parameters.forward, 0.0f);
            lanes = PreparePlanesSoA(planes, count, groups);
            for (int32_t g = 0; 4 * g < lanes; ++g)
                for (int32_t lane = 0; lane < 4; ++lane)
                {
                    absoluteNormals[g].normalX[lane] = std::fabs(groups[g].normalX[lane]);
                    absoluteNormals[g].normalY[lane] = std::fabs(groups[g].normalY[lane]);
                    absoluteNormals[g].normalZ[lane] = std::fabs(groups[g].normalZ[lane]);
                }
            // With six culling planes count is 7, so the layer plane has index 6: group 1, lane 2.
            layerGroup = planar ? (count - 1) / 4 : -1;
            if (!planar)
                return;
            // Padding lanes repeat the last plane, the layer's: they take its distance as well.
            const int32_t firstLayerLane = (count - 1) % 4;
            // In that example lanes 0 and 1 keep the distances of planes 4 and 5, and lanes 2 and
            // 3 take the layer's. A padding lane left at distance 0 would reject boxes well inside
            // the limit: centre 50 along forward with extent 1 gives -50 + 0 + 1, below zero.
            for (int32_t layer = 0; layer < kCameraLayerCount; ++layer)
                for (int32_t lane = 0; lane < 4; ++lane)
                    layerDistances[layer][lane] = lane >= firstLayerLane ? parameters.layerCullDistances[layer] : groups[layerGroup].distance[lane];
        }

        // Whether any lane of group g has the box entirely behind its plane.
        bool BehindGroup(int g, const float* distances, __m128 cx, __m128 cy, __m128 cz, __m128 ex, __m128 ey, __m128 ez) const
        {
            __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(groups[g].normalX), cx), _mm_mul_ps(_mm_load_ps(groups[g].normalY), cy)),
                _mm_mul_ps(_mm_load_ps(groups[g].normalZ), cz));
            // The distances come in as an argument so that the layer's group can pass its row in
            // place of its own. They must be 16-byte aligned, and the additions must keep their
            // order, or rounding could make borderline boxes differ from the scalar test.
            s = _mm_add_ps(s, _mm_load_ps(distances));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(absoluteNormals[g].normalX), ex));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(absoluteNormals[g].normalY), ey));
            s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(absoluteNormals[g].normalZ), ez));
            return _mm_movemask_ps(_mm_cmplt_ps(s, _mm_setzero_ps())) != 0;
        }

        // Answers the culling planes and, in planar mode, the layer distance together. Spherical
        // distances are not covered, so CullRangeInOnePass tests those separately. The layer is
        // masked with 31, so layerDistances needs at least 32 rows.
        bool Contains(const AABB& box, int32_t layer) const
        {
            const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
            const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
            // A camera's six planes and the layer plane: two groups, written out.
            if (lanes == 8 && layerGroup == 1)
                return !BehindGroup(0, groups[0].distance, cx, cy, cz, ex, ey, ez) && !BehindGroup(1, layerDistances[layer & 31], cx, cy, cz, ex, ey, ez);
            for (int g = 0; 4 * g < lanes; ++g)
            {
                // Without a layer lane layerGroup is -1, which equals no group index, and each
                // group uses its own distances.
                if (BehindGroup(g, g == layerGroup ? layerDistances[layer & 31] : groups[g].distance, cx, cy, cz, ex, ey, ez))
                    return false;
            }
            return true;
        }
    };

    // AdmitsRenderer with the parameters it reads held in locals: the range loop's index stores may
    // alias 32-bit fields of the parameters, which would make the compiler load them again per renderer.
    struct RangeAdmission
    {
        uint32_t cullingMask;
        uint64_t sceneCullingMask;
        const CullingLODData* lodData;

        explicit RangeAdmission(const SceneCullingParameters& parameters)
            : cullingMask(parameters.cullingMask), sceneCullingMask(parameters.sceneCullingMask), lodData(parameters.lodData)
        {
        }

        // Has to make the same decisions as AdmitsRenderer, except that it also rejects
        // shadows-only entries. A change to one belongs in the other, or ranges culled with and
        // without occlusion would admit different renderers.
        bool Admits(const SceneRendererEntry& entry) const
        {
            if ((cullingMask & (1u << (entry.layer & 31))) == 0 || (entry.sceneCullingMask & sceneCullingMask) == 0)
                return false;
            if (entry.provider == nullptr || (entry.flags & kSceneRendererEnabled) == 0 || (entry.lodGroupWord & kSceneRendererExcludedFromCulling) != 0)
                return false;
            if (IsShadowsOnlyEntry(entry))
                return false;
            const uint32_t group = entry.lodGroupWord & kSceneRendererLODGroupMask;
            if (group == 0 || lodData == nullptr)
                return true;
            return (lodData[entry.lodDataIndex].currentMasks[group] & entry.lodMask) != 0;
        }
    };

    // The admitted renderers of [start, end) that pass visible(entry, box), appended to out.
    template<typename VisibleTest>
    void CullAdmittedRange(const RangeAdmission& admission, const RendererList& renderers, int start, int end, VisibleList& out, VisibleTest visible)
    {
        const SceneRendererEntry* entries = renderers.entries;
        const AABB* bounds = renderers.bounds;
        int32_t* indices = out.indices;
        // Counting goes on from what the list already holds, and the count lives in a local until
        // the loop ends.
        int32_t kept = out.count;
        for (int i = start; i < end; ++i)
        {
            const SceneRendererEntry& entry = entries[i];
            if (!admission.Admits(entry))
                continue;
            // Written in any case and kept by the count: whether a box is in view is a coin toss
            // to the branch predictor. The slot is inside the range, ahead of no kept index.
            indices[kept] = i;
            // If 100 is in view, 101 is not and 102 is, the slot after 100 first holds 101 and is
            // then overwritten by 102. A rejected last renderer leaves a stale index behind the
            // count, so the array needs a slot for it too.
            kept += visible(entry, bounds[i]) ? 1 : 0;
        }
        out.count = kept;
    }

    // A camera's cull: six planes and the planar layer lane, two groups held in registers over the
    // whole range. The sums are RangeCullingPlanes::BehindGroup's, operation for operation.
    void CullRangeTwoGroupsWithLayer(const RangeCullingPlanes& planes, const RangeAdmission& admission, const RendererList& renderers, int start,
        int end, VisibleList& out)
    {
        const __m128 n0x = _mm_load_ps(planes.groups[0].normalX), n0y = _mm_load_ps(planes.groups[0].normalY), n0z = _mm_load_ps(planes.groups[0].normalZ);
        const __m128 d0 = _mm_load_ps(planes.groups[0].distance);
        const __m128 a0x = _mm_load_ps(planes.absoluteNormals[0].normalX), a0y = _mm_load_ps(planes.absoluteNormals[0].normalY),
                     a0z = _mm_load_ps(planes.absoluteNormals[0].normalZ);
        // The second group's own distances are not loaded, since each renderer takes the row of
        // its layer instead.
        const __m128 n1x = _mm_load_ps(planes.groups[1].normalX), n1y = _mm_load_ps(planes.groups[1].normalY), n1z = _mm_load_ps(planes.groups[1].normalZ);
        const __m128 a1x = _mm_load_ps(planes.absoluteNormals[1].normalX), a1y = _mm_load_ps(planes.absoluteNormals[1].normalY),
                     a1z = _mm_load_ps(planes.absoluteNormals[1].normalZ);
        const float (*layerDistances)[4] = planes.layerDistances;
        CullAdmittedRange(admission, renderers, start, end, out, [&](const SceneRendererEntry& entry, const AABB& box) {
            const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
            const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
            __m128 s0 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n0x, cx), _mm_mul_ps(n0y, cy)), _mm_mul_ps(n0z, cz));
            s0 = _mm_add_ps(s0, d0);
            s0 = _mm_add_ps(s0, _mm_mul_ps(a0x, ex));
            s0 = _mm_add_ps(s0, _mm_mul_ps(a0y, ey));
            s0 = _mm_add_ps(s0, _mm_mul_ps(a0z, ez));
            __m128 s1 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n1x, cx), _mm_mul_ps(n1y, cy)), _mm_mul_ps(n1z, cz));
            // The row holds the layer's limit in the layer and padding lanes and the ordinary
            // plane distances in the lanes before them, so this one addition serves all four.
            s1 = _mm_add_ps(s1, _mm_load_ps(layerDistances[entry.layer & 31]));
            s1 = _mm_add_ps(s1, _mm_mul_ps(a1x, ex));
            s1 = _mm_add_ps(s1, _mm_mul_ps(a1y, ey));
            s1 = _mm_add_ps(s1, _mm_mul_ps(a1z, ez));
            // Any lane of either group with the box behind its plane culls it: both groups at once.
            return _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(s0, _mm_setzero_ps()), _mm_cmplt_ps(s1, _mm_setzero_ps()))) == 0;
        });
    }

    // Admission, not shadows only, the culling planes and the layer distance of each renderer of
    // [start, end) in one pass: the same survivors, in the same order, as the filters one after another.
    void CullRangeInOnePass(const SceneCullingParameters& parameters, const RendererList& renderers, int start, int end, VisibleList& out)
    {
        const RangeCullingPlanes planes(parameters);
        const RangeAdmission admission(parameters);
        // A sphere cannot be expressed as a plane lane, so this mode keeps its scalar test behind
        // the planes.
        const bool spherical = parameters.layerCullMode == kLayerCullSpherical;
        // The layer lane lies in group 1 when there are 4 to 7 culling planes, not just for six.
        // Spherical mode is ruled out by layerGroup as well, which is -1 unless the mode is
        // planar.
        if (!spherical && planes.lanes == 8 && planes.layerGroup == 1)
        {
            CullRangeTwoGroupsWithLayer(planes, admission, renderers, start, end, out);
            return;
        }
        const LayerDistanceTest distance(parameters);
        CullAdmittedRange(admission, renderers, start, end, out, [&](const SceneRendererEntry& entry, const AABB& box) {
            // In planar mode Contains has already applied the layer limit, so the scalar test runs
            // for spherical mode alone, and then just for boxes inside the planes.
            return planes.Contains(box, entry.layer) && (!spherical || distance.Passes(entry, box));
        });
    }

    // A job culls the range its thread takes, not the one of its index, so that each thread reads
    // the same entries and bounds from one cull to the next; the ranges themselves stay as split.
    void CullingRangeJob(void* userData, unsigned)
    {
        SceneCullingJobData& data = *static_cast<SceneCullingJobData*>(userData);
        // A negative result means there is no range for this job. A taken range must be finished
        // here, because its bit keeps the other jobs off it.
        const int taken = TakeJobRangeForThisThread(data.takenRanges, data.rangeCount);
        if (taken < 0)
            return;
        const unsigned rangeIndex = static_cast<unsigned>(taken);
        const bool occlusion = *data.occlusionEnabled != 0;
        // The query itself decides list 0. The job leaves the output alone and CullingCombine
        // filters it; keptCounts is not read in that case.
        if (data.listIndex == 0 && occlusion)
            return;
        const BlockRange& range = data.ranges[rangeIndex];
        // The list is a window into the shared output. A range starting at 512 with 256 renderers
        // writes slots 512 to 767 and cannot reach a neighbour's, as it keeps no more indices than
        // it has renderers.
        VisibleList list = {data.output->indices + range.startIndex, 0, 0};
        const SceneCullingParameters& parameters = *data.parameters;
        if (!occlusion)
            CullRangeInOnePass(parameters, data.renderers, range.startIndex, range.startIndex + range.rangeSize, list);
        else
        {
            // The cheap admission tests come first so that the occlusion module sees fewer boxes.
            // Shadows-only entries are dropped here too, which matches the one-pass route.
            CollectCullableRenderers(parameters, data.renderers.entries, range.startIndex, range.startIndex + range.rangeSize, list);
            CullListOcclusionOn(data, list);
            FilterByLayerCullDistance(parameters, data.renderers.entries, data.renderers.bounds, list);
        }
        // Runs on the worker threads, possibly for several ranges at once with the same user data,
        // so the callback has to cope with concurrent calls.
        if (parameters.customCull != nullptr)
            parameters.customCull(data.renderers.entries, data.renderers.bounds, list, parameters.customCullUserData);
        // Reported after the filters and the custom cull. The indices still sit in the range's own
        // window, and the combine moves them later, so a callback must not hold on to their
        // address.
        if (data.culledRange != nullptr)
            data.culledRange(data.culledRangeUserData, data.listIndex, static_cast<int>(rangeIndex), list);
        if (data.culledSpan != nullptr)
            data.culledSpan(data.culledRangeUserData, data.listIndex, static_cast<int>(rangeIndex), range.startIndex, range.startIndex + range.rangeSize, list);
        // Stored last, so that the count the combine packs by is the one left after the custom
        // cull.
        data.keptCounts[rangeIndex] = list.count;
    }

    // Turns the results of the range jobs into one list. Outside the query's case it closes the
    // gaps between the windows: ranges starting at 0 and 256 that kept 3 and 2 indices end up as 5
    // in a row.
    void CullingCombine(void* userData)
    {
        SceneCullingJobData* data = static_cast<SceneCullingJobData*>(userData);
        if (data->listIndex == 0 && *data->occlusionEnabled != 0)
        {
            // The query decided this list in one range; its survivors are known only now.
            FilterOcclusionResults(*data->parameters, data->renderers.entries, data->renderers.bounds, *data->output);
            // Reported as range 0, since CullingRangeJob returned before its own callbacks for
            // this list. The span below covers the whole renderer list for the same reason.
            if (data->culledRange != nullptr)
                data->culledRange(data->culledRangeUserData, 0, 0, *data->output);
            if (data->culledSpan != nullptr)
                data->culledSpan(data->culledRangeUserData, 0, 0, 0, data->renderers.count, *data->output);
        }
        else
            data->output->count = static_cast<int32_t>(CompactJobRangeOutputs(data->output->indices, sizeof(int32_t), data->ranges, data->keptCounts, data->rangeCount));
        // The block was built with placement new in aligned memory, so its destructor is called by
        // hand before the memory goes back under the label it came from.
        data->~SceneCullingJobData();
        KAVRI_FREE(kMemTempJobAlloc, data);
    }

    void OcclusionQueryJob(void* userData, unsigned jobIndex)
    {
        OcclusionQueryJobData& data = *static_cast<OcclusionQueryJobData*>(userData);
        OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
        // A true result from the query means failure. A missing module counts as failure as well,
        // and testing it first keeps the call off a null pointer.
        const bool failed = module == nullptr ||
            module->QueryPortalVisibility(data.buffers[jobIndex], *data.parameters, data.parameters->occlusionExtraArgument, static_cast<int>(jobIndex), data.jobCount);
        data.failed[jobIndex] = failed ? 1 : 0;
    }

    void OcclusionQueryCombine(void* userData)
    {
        OcclusionQueryJobData* data = static_cast<OcclusionQueryJobData*>(userData);
        // Each job answers just its share of the query, so one failure turns occlusion off for the
        // whole cull. The range jobs then fall back to the plane tests.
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
            // Starts at 1 because buffer 0 belongs to the output and the culling jobs read it
            // after this. The temporary buffers are destroyed whether or not the query succeeded.
            for (int i = 1; i < data->jobCount; ++i)
                module->DestroyVisibility(data->buffers[i], kMemTempJobAlloc);
        }
        data->~OcclusionQueryJobData();
        KAVRI_FREE(kMemTempJobAlloc, data);
    }

    // Compacts the list in place and keeps its order: {4,7,9} without 7 becomes {4,9}. The write
    // position never passes the read position, so no unread index is overwritten.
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

// The array must have room for both counts, and the two lists must not overlap, as memcpy
// requires. Duplicates are kept.
void VisibleList::AppendAndSort(const VisibleList& more)
{
    std::memcpy(indices + count, more.indices, sizeof(int32_t) * static_cast<size_t>(more.count));
    count += more.count;
    std::sort(indices, indices + count);
}

// Gives the number of batches announced to fences.Begin, so it must use the same emptiness test as
// the scheduling loop.
int CountNonEmptyRendererLists(const RendererList lists[kRendererListCount])
{
    int count = 0;
    for (int i = 0; i < kRendererListCount; ++i)
        count += lists[i].count != 0 ? 1 : 0;
    return count;
}

namespace
{
// A plain global without synchronisation: it should not be changed while another thread prepares a
// cull.
CameraLODDataProvider s_LODDataProvider = nullptr;
}

void SetCameraLODDataProvider(CameraLODDataProvider provider) { s_LODDataProvider = provider; }

// The result points into out, so it is valid until out is resized or destroyed. Null, from a
// missing provider or an empty answer, makes the admission tests skip LOD groups.
const CullingLODData* PrepareCullingLODData(int32_t cameraInstanceID, const CameraLODParameters& parameters, dynamic_array<CullingLODData>& out)
{
    out.resize_uninitialized(0);
    if (s_LODDataProvider == nullptr)
        return nullptr;
    s_LODDataProvider(cameraInstanceID, parameters, out);
    return out.empty() ? nullptr : out.data();
}

bool IsRendererAdmitted(const SceneRendererEntry& entry, const SceneCullingParameters& parameters) { return AdmitsRenderer(entry, parameters); }

// The single-renderer form of LayerDistanceTest. The spherical and unlimited modes are answered
// directly, so the test object with its normals is built for planar mode alone.
bool IsRendererVisibleByDistance(const SceneRendererEntry& entry, const AABB& box, const SceneCullingParameters& parameters)
{
    const float limit = parameters.layerCullDistances[entry.layer & 31];
    if (parameters.layerCullMode == kLayerCullSpherical)
        return limit == 0.0f || SqrMagnitude(box.m_Center - parameters.position) <= limit * limit;
    if (parameters.layerCullMode != kLayerCullPlanar)
        return true;
    // The far plane's normal is minus the forward direction: the plane {-forward, limit} keeps
    // whatever reaches no further than limit along forward.
    return LayerDistanceTest(parameters).Passes(entry, box);
}

namespace
{
    inline bool IsShadowsOnly(const SceneRendererEntry& entry) { return (entry.lodGroupWord & kSceneRendererShadowsOnly) == kSceneRendererShadowsOnly; }

    // Keeps a negative or oversized count from reading past the planes or overrunning the callers'
    // fixed group arrays.
    inline int ClampedPlaneCount(const SceneCullingParameters& parameters)
    {
        return std::clamp(parameters.cullingPlaneCount, 0, kMaxCullingPlanes);
    }
}

// Appends the indices of [start, end) in ascending order behind those already in out, which needs
// room for the whole span. No box is looked at; callers test bounds afterwards.
void CollectCullableRenderers(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, int start, int end, VisibleList& out)
{
    int32_t kept = out.count;
    for (int i = start; i < end; ++i)
    {
        if (AdmitsRenderer(entries[i], parameters) && !IsShadowsOnly(entries[i]))
            out.indices[kept++] = i;
    }
    out.count = kept;
}

void FilterVisibleRenderers(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list)
{
    const LayerDistanceTest distance(parameters);
    KeepIf(list, [&](int32_t index) {
        const SceneRendererEntry& entry = entries[index];
        return AdmitsRenderer(entry, parameters) && !IsShadowsOnly(entry) && distance.Passes(entry, bounds[index]);
    });
}

// Differs from FilterVisibleRenderers in keeping shadows-only renderers.
void FilterRendererCandidates(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list)
{
    const LayerDistanceTest distance(parameters);
    KeepIf(list, [&](int32_t index) { return AdmitsRenderer(entries[index], parameters) && distance.Passes(entries[index], bounds[index]); });
}

void FilterByLayerCullDistance(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list)
{
    // In other modes every renderer would pass, so the list is left unread.
    if (parameters.layerCullMode != kLayerCullPlanar && parameters.layerCullMode != kLayerCullSpherical)
        return;
    const LayerDistanceTest distance(parameters);
    KeepIf(list, [&](int32_t index) { return distance.Passes(entries[index], bounds[index]); });
}

void CullRenderersInPlanesSoA(const SceneCullingParameters& parameters, const AABB* bounds, int start, int end, VisibleList& out)
{
    PlaneGroupSoA groups[(kMaxCullingPlanes + 3) / 4];
    const int lanes = PreparePlanesSoA(parameters.cullingPlanes, ClampedPlaneCount(parameters), groups);
    int32_t kept = out.count;
    for (int i = start; i < end; ++i)
    {
        if (BoxInPlaneGroups(bounds[i], groups, lanes))
            out.indices[kept++] = i;
    }
    out.count = kept;
}

void FilterRenderersInPlanesSoA(const SceneCullingParameters& parameters, const AABB* bounds, VisibleList& list)
{
    PlaneGroupSoA groups[(kMaxCullingPlanes + 3) / 4];
    const int lanes = PreparePlanesSoA(parameters.cullingPlanes, ClampedPlaneCount(parameters), groups);
    KeepIf(list, [&](int32_t index) { return BoxInPlaneGroups(bounds[index], groups, lanes); });
}

// Narrows the list in place. Without a visibility buffer nothing is removed either, so the result
// may hold hidden renderers but loses none.
void CullRenderersWithOcclusion(const AABB* bounds, const OcclusionBuffer* visibility, VisibleList& list)
{
    // A module that went away leaves the list as it is.
    OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
    if (module != nullptr && visibility != nullptr)
        module->CullIndexedBoxes(bounds, visibility, list);
}

// Both outputs keep the input order. The others are appended behind what that list holds, so it
// needs free room for list.count more indices.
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

// Inverted infinities are the neutral start for MergeBounds: the first box merged in replaces them
// on every axis.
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

// One inverted axis is enough. A box whose minimum equals its maximum is a point and does not
// count as empty.
bool IsEmptyBounds(const BoundsMinMax& box)
{
    return box.m_Min.x > box.m_Max.x || box.m_Min.y > box.m_Max.y || box.m_Min.z > box.m_Max.z;
}

// Converts each box from centre and extent to corners before merging, so centre 5 with extent 2
// covers 3 to 7. An empty list gives a box for which IsEmptyBounds is true.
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
        // An entry is dropped for its flags when all the drop bits are set together; having some
        // of them is not enough. Admission is tested here because list 0 skipped it in the range
        // jobs.
        return (entry.flags & kSceneRendererOcclusionDropBits) != kSceneRendererOcclusionDropBits && IsRendererAdmitted(entry, parameters) && !IsShadowsOnly(entry);
    });
    FilterByLayerCullDistance(parameters, entries, bounds, list);
}

// Both references are kept as pointers in the job data, so they must stay valid until the fence is
// done. The occlusion byte is cleared on failure but not set on success: the caller sets it
// beforehand.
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
    // One job when there are fewer than three workers or the parameters ask for it, otherwise
    // kOcclusionQueryJobCount.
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
    // A scheduled query is taken as successful for now. The visibility buffer is fetched in
    // advance, and the range jobs check the byte again before they use it.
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
        // No job or combine runs for an empty list, so its visible count stays as the caller left
        // it.
        if (renderers.count == 0)
            continue;
        void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SceneCullingJobData), 16);
        // The empty parentheses zero the block first, so no range starts out marked as taken.
        SceneCullingJobData* data = new (memory) SceneCullingJobData();
        data->parameters = &parameters;
        data->visibility = visibility;
        // Copies the list record, not the entries and bounds it points to, which must stay in
        // place while the jobs run.
        data->renderers = renderers;
        data->occlusionEnabled = &output.occlusionEnabled;
        data->listIndex = i;
        data->output = &output.visible[i];
        data->culledRange = output.culledRange;
        data->culledSpan = output.culledSpan;
        data->culledRangeUserData = output.culledRangeUserData;
        // List 0 gets a single range when the query may decide it. If the query fails after all,
        // that one job culls the whole list by planes.
        if (i == 0 && occlusion)
            data->rangeCount = SplitIntoFixedJobRanges(data->ranges, renderers.count, 1);
        else
            data->rangeCount = SplitIntoJobRanges(data->ranges, renderers.count, kMinimumRenderersPerCullingJob);
        // The dependency on the query's fence makes it right for the jobs to read the occlusion
        // byte. CullingCombine frees data, so it must not be used after this call.
        fences.AddJobBatch(CullingRangeJob, data, data->rangeCount, &occlusionFence, CullingCombine, 0);
    }
    fences.Finish();
}
