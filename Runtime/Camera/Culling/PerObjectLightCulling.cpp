/*
 * Builds for each render node a list of the lights that reach it, strongest first, stored as one
 * shared pair array with an offset per node. Scheduling packs the visible lights into compact
 * tables and splits the nodes into ranges; each range's job fills a pair list of its own and
 * writes offsets relative to it. A final merge joins the lists in range order, rebases the offsets
 * and frees the job. Nodes, lights and the output must therefore stay in place until the fence has
 * been waited for, and runs are to be read only after that. A scalar collector makes the same
 * tests directly on the light entries.
 */
#include "Runtime/Camera/Culling/PerObjectLightCulling.h"

#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <new>

namespace
{
    // With level 5 the lightmap rule in NodeNeedsObjectLights, which asks for level 4 or lower,
    // does not apply by default.
    int32_t DefaultCapabilitiesLevel() { return 5; }
    bool DefaultMaterialsNeedForwardLights(const RenderNode&, int32_t) { return false; }
    const ObjectLightSelectionQueries kDefaultQueries{DefaultCapabilitiesLevel, DefaultMaterialsNeedForwardLights};
    // Never null, so callers use it unchecked. The jobs read it without a lock, so it must not be
    // swapped while a selection is running.
    const ObjectLightSelectionQueries* s_Queries = &kDefaultQueries;

    // The node's own bounds; nodes without a provider carry only their world box.
    AABB GetNodeLocalBounds(const RenderNode& node, bool* hasLocal)
    {
        if (node.provider != nullptr)
        {
            *hasLocal = true;
            return node.provider->PeekTransformInfo().localAABB;
        }
        *hasLocal = false;
        // The world box stands in for the missing local one, and the false flag tells the
        // collectors to skip the point-light test that needs real local bounds.
        return node.worldAABB;
    }

    // The sphere's box against the node's: most lights of a scene miss most nodes by a whole axis.
    inline bool SphereBoxApart(const AABB& box, const Vector3f& center, float radius)
    {
        const Vector3f d = box.m_Center - center;
        // Strictly greater, so a sphere box that just touches is not apart: extent 1, range 4 and
        // a centre 5 away give 5 > 5, which is false.
        return std::fabs(d.x) > box.m_Extent.x + radius || std::fabs(d.y) > box.m_Extent.y + radius || std::fabs(d.z) > box.m_Extent.z + radius;
    }

    // SqrDistancePointAABB with the axes that are inside adding nothing: the same sum.
    inline float SqrDistanceToBox(const Vector3f& point, const AABB& box)
    {
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            // Negative when the point lies within the box on this axis. For a point at (3, 0, 0)
            // and a box of extent 1 around the origin, only x counts, and the sum is 2 * 2 = 4.
            const float outside = std::fabs(point[i] - box.m_Center[i]) - box.m_Extent[i];
            if (outside > 0.0f)
                sum += outside * outside;
        }
        return sum;
    }

    // Copies what the selection reads from each visible light, in the same order, so a candidate's
    // index is also its index in the light list; the pairs store that index. The arrays start
    // uninitialised, so each field must be written here. Light data stays a borrowed pointer.
    void PackObjectLightCandidates(const VisibleLightList& lights, dynamic_array<ObjectLightCandidate>& out)
    {
        const int32_t count = lights.GetCount();
        out.resize_uninitialized(size_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            const VisibleLightEntry& entry = lights.entries[i];
            ObjectLightCandidate& candidate = out[size_t(i)];
            candidate.position = entry.position;
            candidate.range = entry.range;
            candidate.cullingMask = entry.cullingMask;
            candidate.lightType = entry.lightType;
            candidate.importance = entry.importance;
            // Moves lights of render mode 1 to the front of a node's list and those of mode 2 to
            // the back, as long as importance times factor stays well below 1000.
            candidate.bonus = entry.renderMode == 1 ? 1000.0f : entry.renderMode == 2 ? -1000.0f : 0.0f;
            // Used as it stands only for directional lights, where casting shadows weighs 16 times
            // as much. The other types get a distance factor per node instead.
            candidate.directionalFactor = entry.lightType == kLightDirectional && entry.lightData->m_Shadows.m_Type != 0 ? 16.0f : 1.0f;
            candidate.skipWhenLightmapped = entry.lightmapUsage != 0 ? 1 : 0;
            candidate.bounds = entry.bounds;
            candidate.lightData = entry.lightData;
        }
    }

    // Lays the point lights out for four-wide tests: each group of 16 floats holds four x, four y,
    // four z and four ranges. Light 5 falls into group 1, lane 1, so its values sit at floats 17,
    // 21, 25 and 29.
    void PackApartLanes(const dynamic_array<ObjectLightCandidate>& candidates, dynamic_array<float>& out)
    {
        // Rounds up to whole groups: 5 lights need 2 groups, or 32 floats.
        const size_t groups = (candidates.size() + 3) / 4;
        out.resize_uninitialized(groups * 16);
        const float infinity = std::numeric_limits<float>::infinity();
        for (size_t k = 0; k < groups * 4; ++k)
        {
            float* group = out.data() + (k / 4) * 16;
            const size_t lane = k % 4;
            const bool point = k < candidates.size() && candidates[k].lightType == kLightPoint;
            group[lane] = point ? candidates[k].position.x : 0.0f;
            group[4 + lane] = point ? candidates[k].position.y : 0.0f;
            group[8 + lane] = point ? candidates[k].position.z : 0.0f;
            // An infinite range can never test as apart, so spot and directional lights always go
            // on to their own tests. The padding lanes get it too.
            group[12 + lane] = point ? candidates[k].range : infinity;
        }
    }

    // SphereBoxApart for the lights [first, first + 32) of the packed groups (first a multiple of 4):
    // bit k set when light first + k is apart. Each lane subtracts, takes the magnitude, adds and
    // compares as the scalar test does, so the bits are its answers.
    uint32_t ApartBits(const float* lanes, int32_t first, int32_t end, const AABB& box)
    {
        // Negative zero has only the sign bit set; clearing that bit with andnot gives the
        // absolute value.
        const __m128 signMask = _mm_set1_ps(-0.0f);
        const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
        const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
        uint32_t bits = 0;
        // The last step may load lanes past the final light. That stays within the array because
        // the groups were padded to four.
        for (int32_t g = first; g < end; g += 4)
        {
            const float* group = lanes + size_t(g / 4) * 16;
            const __m128 r = _mm_loadu_ps(group + 12);
            const __m128 dx = _mm_andnot_ps(signMask, _mm_sub_ps(cx, _mm_loadu_ps(group)));
            const __m128 dy = _mm_andnot_ps(signMask, _mm_sub_ps(cy, _mm_loadu_ps(group + 4)));
            const __m128 dz = _mm_andnot_ps(signMask, _mm_sub_ps(cz, _mm_loadu_ps(group + 8)));
            const __m128 apart = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(dx, _mm_add_ps(ex, r)), _mm_cmpgt_ps(dy, _mm_add_ps(ey, r))),
                _mm_cmpgt_ps(dz, _mm_add_ps(ez, r)));
            // Each group gives four bits, placed by its distance from the first light: with first
            // = 32, the group at 40 fills bits 8 to 11.
            bits |= uint32_t(_mm_movemask_ps(apart)) << (g - first);
        }
        return bits;
    }

    // CollectObjectLightsWithLocal over the packed candidates: the same tests in the same order,
    // so the same pairs. The point lights whose sphere box is apart from the node's are found four
    // at a time first and skipped, which the scalar test would have rejected.
    bool CollectFromCandidates(const RenderNode& node, const AABB& localBounds, bool hasLocal, const ObjectLightCandidate* candidates, int32_t count,
        const float* apartLanes, int32_t offScreenFirst, dynamic_array<ObjectLightPair>& pairs)
    {
        const bool lightmapped = node.lightmapIndex < kStaticLightmapLimit;
        // A layer outside 0 to 31 gets no bit, so no light matches it; shifting by such an amount
        // would be undefined.
        const uint32_t layerBit = node.layer >= 0 && node.layer < 32 ? 1u << node.layer : 0u;
        const AABB& box = node.worldAABB;
        const Vector3f center = box.GetCenter();
        bool offScreen = false;
        for (int32_t first = 0; first < count; first += 32)
        {
            const int32_t end = std::min(count, first + 32);
            // A full block is handled apart because shifting by 32 is undefined. With 5 lights
            // left the mask is (1 << 5) - 1 = 31, which also drops the bits of padding lanes.
            uint32_t todo = end - first == 32 ? ~0u : (1u << (end - first)) - 1u;
            todo &= ~ApartBits(apartLanes, first, end, box);
            // Each round clears the lowest set bit, so lights are visited by rising index, and the
            // bit scan in the body never sees zero.
            for (; todo != 0; todo &= todo - 1u)
            {
                const int32_t i = first + __builtin_ctz(todo);
                const ObjectLightCandidate& light = candidates[i];
                if ((lightmapped && light.skipWhenLightmapped != 0) || (light.cullingMask & layerBit) == 0)
                    continue;
                float factor = light.directionalFactor;
                if (light.lightType != kLightDirectional)
                {
                    if (light.lightType == kLightSpot)
                    {
                        // The box overlap is the cheap test and comes first, since the frustum
                        // test builds several matrices for each pair.
                        if (!AABB::Overlaps(box, light.bounds) || IsOutsideSpotFrustum(*light.lightData, localBounds, node))
                            continue;
                    }
                    else
                    {
                        // A sphere that only touches the box is rejected, because the squared
                        // range must be greater than the squared distance.
                        if (SphereBoxApart(box, light.position, light.range) || !(light.range * light.range > SqrDistanceToBox(light.position, box)))
                            continue;
                        // The world box can be much larger than a rotated node, so the sphere is
                        // tested again against the local bounds under the node's transform.
                        if (hasLocal && !IntersectTransformedAABBSphere(localBounds, node.worldMatrix, node.transformType, Sphere(light.position, light.range)))
                            continue;
                    }
                    // Measured from the centre of the node's world box, so a large node can rate a
                    // light low even when it stands close to one end.
                    factor = ComputeLightAttenuationFactor(Magnitude(center - light.position), light.range);
                }
                pairs.push_back(ObjectLightPair{i, light.importance * factor + light.bonus});
                if (i >= offScreenFirst)
                    offScreen = true;
            }
        }
        return offScreen;
    }

    void SelectObjectLightsJobFunction(void* userData, unsigned index) { SelectObjectLightsJob(static_cast<ObjectLightSelectionJob*>(userData), index); }
    void MergeObjectLightListsFunction(void* userData) { MergeObjectLightLists(static_cast<ObjectLightSelectionJob*>(userData)); }

    // The same selection made one light at a time from the full entries. Its tests, factors and
    // order must stay in step with CollectFromCandidates, or the two would give different pairs.
    bool CollectObjectLightsWithLocal(const RenderNode& node, const AABB& localBounds, bool hasLocal, const VisibleLightList& lights,
        dynamic_array<ObjectLightPair>& pairs)
    {
        const bool lightmapped = node.lightmapIndex < kStaticLightmapLimit;
        const uint32_t layerBit = node.layer >= 0 && node.layer < 32 ? 1u << node.layer : 0u;
        // Off-screen lights come last in the list. With 1 directional, 2 on-screen spot and 3
        // on-screen point lights, index 6 is the first of them.
        const int32_t offScreenFirst = lights.directionalCount + lights.onScreenSpotCount + lights.onScreenPointCount;
        const Vector3f center = node.worldAABB.GetCenter();
        bool offScreen = false;
        const int32_t count = lights.GetCount();
        for (int32_t i = 0; i < count; ++i)
        {
            const VisibleLightEntry& entry = lights.entries[i];
            if (lightmapped && entry.lightmapUsage != 0)
                continue;
            if ((entry.cullingMask & layerBit) == 0)
                continue;
            float factor = 1.0f;
            if (entry.lightType == kLightDirectional)
                factor = entry.lightData->m_Shadows.m_Type != 0 ? 16.0f : 1.0f;
            else
            {
                if (entry.lightType == kLightSpot)
                {
                    if (!AABB::Overlaps(node.worldAABB, entry.bounds) || IsOutsideSpotFrustum(*entry.lightData, localBounds, node))
                        continue;
                }
                else
                {
                    const Sphere sphere(entry.position, entry.range);
                    if (SphereBoxApart(node.worldAABB, entry.position, entry.range) || !IntersectAABBSphere(node.worldAABB, sphere))
                        continue;
                    if (hasLocal && !IntersectTransformedAABBSphere(localBounds, node.worldMatrix, node.transformType, sphere))
                        continue;
                }
                factor = ComputeLightAttenuationFactor(Magnitude(center - entry.position), entry.range);
            }
            const float bonus = entry.renderMode == 1 ? 1000.0f : entry.renderMode == 2 ? -1000.0f : 0.0f;
            pairs.push_back(ObjectLightPair{i, entry.importance * factor + bonus});
            if (i >= offScreenFirst)
                offScreen = true;
        }
        return offScreen;
    }
}

// Keeps the pointer, not a copy, so the table must outlive its use; null goes back to the
// defaults.
void SetObjectLightSelectionQueries(const ObjectLightSelectionQueries* queries) { s_Queries = queries != nullptr ? queries : &kDefaultQueries; }

PerObjectLightLists::PerObjectLightLists(MemLabel label)
    : fence()
    , pairs(label)
    , offsets(label)
{
}

// Jobs may still be writing into this object's arrays, so they must finish before the arrays are
// freed.
PerObjectLightLists::~PerObjectLightLists() { Wait(); }

const ObjectLightPair* PerObjectLightLists::GetRun(uint32_t nodeIndex, int32_t* count, bool* hasOffScreen) const
{
    *count = 0;
    if (hasOffScreen != nullptr)
        *hasOffScreen = false;
    // A node's run needs the next offset as well, so n + 1 offsets serve n nodes. An index past
    // the end, or lists that were never filled, give null and a count of 0.
    if (size_t(nodeIndex) + 1 >= offsets.size())
        return nullptr;
    // The top-level flag shares the word with the offset and is masked off both ends. With offsets
    // 0, 2 plus flag, 5, node 1 owns pairs 2 to 4 and has the off-screen mark, while node 0 owns
    // pairs 0 and 1 without it.
    const uint32_t first = offsets[nodeIndex] & ~kObjectLightsOffScreenBit;
    const uint32_t end = offsets[nodeIndex + 1] & ~kObjectLightsOffScreenBit;
    if (hasOffScreen != nullptr)
        *hasOffScreen = (offsets[nodeIndex] & kObjectLightsOffScreenBit) != 0;
    if (end < first || end > pairs.size())
        return nullptr;
    *count = static_cast<int32_t>(end - first);
    return pairs.data() + first;
}

int32_t ComputeObjectLightJobMinimum(int32_t nodeCount, int32_t lightCount)
{
    if (nodeCount <= 0 || lightCount <= 0)
        return 1;
    // Multiplied in 64 bits, as the product of two 32-bit counts can overflow.
    const uint64_t pairCount = uint64_t(nodeCount) * uint64_t(lightCount);
    const uint64_t jobs = (pairCount + kObjectLightPairsPerJob - 1) / kObjectLightPairsPerJob;
    // Spreads the nodes over the jobs that the pair count calls for: work for 3.5 jobs rounds up
    // to 4, so 1000 nodes give at least 250 per job. The divisor is never 0, since both counts are
    // positive here.
    const uint64_t minimum = uint64_t(nodeCount) / jobs;
    return minimum < 1 ? 1 : static_cast<int32_t>(minimum);
}

// Only rendering paths 2 and 3 can leave a node without a list, and then only when none of the
// reasons below holds. The material query comes last, so it is asked only if the cheaper checks
// have not settled it.
bool NodeNeedsObjectLights(int32_t renderingPath, const RenderNode& node, const VisibleLightList& lights, int32_t capabilitiesLevel)
{
    if (renderingPath != 2 && renderingPath != 3)
        return true;
    if (capabilitiesLevel <= 4 && node.lightmapIndex != kNoStaticLightmap)
        return true;
    if (lights.mainLightPresent != 0 && lights.GetCount() > 0 && lights.entries[0].lightmapUsage == 1 && node.lightmapIndex < kStaticLightmapLimit)
        return true;
    if ((node.flagByte & 3) != 0)
        return true;
    return s_Queries->materialsNeedForwardLights(node, renderingPath);
}

void ScheduleObjectLightSelection(int32_t renderingPath, const RenderNodeQueue& queue, const VisibleLightList& lights, PerObjectLightLists& out)
{
    ScheduleObjectLightSelection(renderingPath, queue.GetNodes(), static_cast<int32_t>(queue.GetSize()), lights, out);
}

void ScheduleObjectLightSelection(int32_t renderingPath, const RenderNode* nodes, int32_t nodeCount, const VisibleLightList& lights,
    PerObjectLightLists& out)
{
    if (nodeCount <= 0 || lights.GetCount() == 0)
        return;
    // Jobs from an earlier schedule may still use these arrays, which are about to be resized.
    out.Wait();
    // Allocated by hand because the job outlives this call; the merge destroys and frees it.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ObjectLightSelectionJob), 16);
    ObjectLightSelectionJob* job = new (memory) ObjectLightSelectionJob();
    job->renderingPath = renderingPath;
    // Asked once here, so that all jobs decide with the same level.
    job->capabilitiesLevel = s_Queries->capabilitiesLevel();
    job->nodes = nodes;
    job->lights = &lights;
    job->nodeCount = nodeCount;
    job->rangeCount = SplitIntoJobRanges(job->ranges, nodeCount, ComputeObjectLightJobMinimum(nodeCount, lights.GetCount()));
    for (dynamic_array<ObjectLightPair>& pairs : job->jobPairs)
        pairs.set_memory_label(kMemTempJobAlloc);
    job->candidates.set_memory_label(kMemTempJobAlloc);
    PackObjectLightCandidates(lights, job->candidates);
    job->apartLanes.set_memory_label(kMemTempJobAlloc);
    PackApartLanes(job->candidates, job->apartLanes);
    // One more than the nodes, for the end of the last run. The jobs write through a raw pointer
    // to this array, so it must not be resized before the fence is done.
    out.offsets.resize_uninitialized(size_t(nodeCount) + 1);
    job->offsets = out.offsets.data();
    job->output = &out;
    // The merge runs after the last range job and frees the job, so nothing here may touch it once
    // this call is made.
    ScheduleJobBatch(out.fence, SelectObjectLightsJobFunction, job, job->rangeCount, MergeObjectLightListsFunction);
}

bool CollectObjectLights(const RenderNode& node, const AABB& localBounds, const VisibleLightList& lights, dynamic_array<ObjectLightPair>& pairs)
{
    return CollectObjectLightsWithLocal(node, localBounds, true, lights, pairs);
}

// Handles one range of nodes. It writes only its own pair list and its own slice of the offsets,
// so the jobs need no lock among themselves.
void SelectObjectLightsJob(ObjectLightSelectionJob* job, unsigned jobIndex)
{
    const BlockRange& range = job->ranges[jobIndex];
    dynamic_array<ObjectLightPair>& pairs = job->jobPairs[jobIndex];
    pairs.reserve(size_t(range.rangeSize) * kReservedPairsPerNode);
    const VisibleLightList& lights = *job->lights;
    const int32_t offScreenFirst = lights.directionalCount + lights.onScreenSpotCount + lights.onScreenPointCount;
    for (int32_t n = range.startIndex; n < range.startIndex + range.rangeSize; ++n)
    {
        const RenderNode& node = job->nodes[n];
        // Taken before collecting, so a node that is skipped or gets no light still records an
        // offset, and its run comes out empty.
        const uint32_t first = static_cast<uint32_t>(pairs.size());
        uint32_t offset = first;
        if (NodeNeedsObjectLights(job->renderingPath, node, lights, job->capabilitiesLevel))
        {
            bool hasLocal = false;
            const AABB local = GetNodeLocalBounds(node, &hasLocal);
            if (CollectFromCandidates(node, local, hasLocal, job->candidates.data(), static_cast<int32_t>(job->candidates.size()), job->apartLanes.data(),
                    offScreenFirst, pairs))
                offset |= kObjectLightsOffScreenBit;
            // Sorts this node's pairs alone; those of the earlier nodes lie before first and stay
            // as they are.
            SortObjectLightPairs(pairs.data() + first, pairs.data() + pairs.size());
        }
        job->offsets[n] = offset;
    }
}

void MergeObjectLightLists(ObjectLightSelectionJob* job)
{
    PerObjectLightLists& out = *job->output;
    size_t total = 0;
    for (int32_t j = 0; j < job->rangeCount; ++j)
        total += job->jobPairs[j].size();
    out.pairs.resize_uninitialized(total);
    uint32_t base = 0;
    for (int32_t j = 0; j < job->rangeCount; ++j)
    {
        const BlockRange& range = job->ranges[j];
        // Turns offsets within a job's list into offsets in the joined array. If the first job
        // made 5 pairs, an offset of 2 in the second becomes 7. The flag survives the addition as
        // long as the total stays below its bit.
        for (int32_t n = range.startIndex; n < range.startIndex + range.rangeSize; ++n)
            job->offsets[n] += base;
        const dynamic_array<ObjectLightPair>& pairs = job->jobPairs[j];
        if (!pairs.empty())
            std::memcpy(out.pairs.data() + base, pairs.data(), sizeof(ObjectLightPair) * pairs.size());
        base += static_cast<uint32_t>(pairs.size());
    }
    // Closes the last node's run; it has no flag because no node starts here.
    job->offsets[job->nodeCount] = static_cast<uint32_t>(total);
    // The job was built with placement new, so its destructor is called by hand, which frees its
    // arrays before the block itself goes.
    job->~ObjectLightSelectionJob();
    KAVRI_FREE(kMemTempJobAlloc, job);
}

bool IsOutsideSpotFrustum(const SharedLightData& light, const AABB& localBounds, const RenderNode& node)
{
    // Keeps the near plane above zero and the far plane beyond it even for tiny ranges: range 100
    // gives a near plane of 0.001, and range 0 gives 0.0001 and 0.0002.
    const float nearPlane = std::max(1e-4f, light.m_Range * 1e-5f);
    const float farPlane = std::max(light.m_Range, nearPlane + 1e-4f);
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(light.m_SpotCotangent, nearPlane, farPlane);
    // The light looks down its +Z axis, the projection down -Z.
    Matrix4x4f mirror = Matrix4x4f::identity;
    mirror.Get(2, 2) = -1.0f;
    Matrix4x4f mirrored, lightToClip, nodeToClip;
    MultiplyMatrices4x4Scalar(projection, mirror, mirrored);
    MultiplyMatrices4x4Scalar(mirrored, light.m_WorldToLight, lightToClip);
    // Going from the node's own space straight to clip space yields planes in that space, so the
    // local box is tested without being transformed.
    MultiplyMatrices4x4Scalar(lightToClip, node.worldMatrix, nodeToClip);
    Plane planes[6];
    ExtractFrustumPlanes(nodeToClip, planes);
    return !IntersectsPlanes(localBounds, planes);
}

// Orders by falling importance. Pairs of equal importance may come out in either order, as
// std::sort is not stable.
void SortObjectLightPairs(ObjectLightPair* first, ObjectLightPair* last)
{
    // The standard introsort: median-of-three pivots, heap sort past 2 floor(log2 n) levels, then
    // insertion sort.
    std::sort(first, last, [](const ObjectLightPair& a, const ObjectLightPair& b) { return a.importance > b.importance; });
}

float ComputeLightAttenuationFactor(float distance, float range)
{
    // Falls from 1 at the light to 1 / 26, about 0.04, at its full range; at half the range it is
    // 1 / 7.25, about 0.14.
    return 1.0f / (1.0f + 25.0f * distance * distance / (range * range));
}
