// Culling parameter checks, the visible light records and lists, and the reflection probe order.
#include "Runtime/Graphics/ScriptableRenderLoop/CullResultsLists.h"

#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Plane.h"

#include <algorithm>
#include <cstring>

// Turns what culling found into flat records for lights and reflection probes, after a check that
// the request has one to ten planes and a camera. Lights are filtered by list number and copied in
// their existing order. Probes take two steps: every non-null probe is first turned into a
// candidate with its plane test result, then the visible candidates are sorted through an index
// list and copied out. The output arrays are cleared first, so nothing from an earlier call
// remains.
bool ValidateCullingParameters(int32_t cullingPlaneCount, int32_t cameraInstanceID)
{
    // Unsigned, so that 0 and negative counts fail too.
    if (uint32_t(cullingPlaneCount) - 1u > 9u)
    {
        // A count of 0 wraps to 4294967295 and 11 gives 10, both above 9; 1 to 10 pass. Returning
        // here means that a call failing both checks reports only this one.
        KAVRI_REPORT(kNoValidCullingPlanesMessage, kLogModeError);
        return false;
    }
    if (cameraInstanceID == 0)
    {
        KAVRI_REPORT(kCullNeedsCameraMessage, kLogModeError);
        return false;
    }
    return true;
}

VisibleLight& FillVisibleLightRecord(const VisibleLightEntry& entry, VisibleLight& out)
{
    // Clears padding too, and gives the fields the null-light path below never sets a defined
    // zero.
    std::memset(&out, 0, sizeof(out));
    out.flags = (entry.intersectsNearPlane != 0 ? kVisibleLightIntersectsNearPlane : 0)
        | (entry.intersectsFarPlane != 0 ? kVisibleLightIntersectsFarPlane : 0);
    const Rectf& rect = entry.screenRects[0];
    out.screenRect[0] = rect.x;
    out.screenRect[1] = rect.y;
    out.screenRect[2] = rect.width;
    out.screenRect[3] = rect.height;
    const SharedLightData* light = entry.lightData;
    if (light == nullptr)
    {
        // Without light data the type comes from the entry, and the matrix becomes identity
        // because an all-zero one would collapse every point. Colour, range, spot angle and
        // instance id stay zero.
        out.lightType = entry.lightType;
        out.localToWorld = Matrix4x4f::identity;
        return out;
    }
    out.lightType = light->m_Type;
    out.finalColor[0] = light->m_FinalColor.r;
    out.finalColor[1] = light->m_FinalColor.g;
    out.finalColor[2] = light->m_FinalColor.b;
    out.finalColor[3] = light->m_FinalColor.a;
    out.localToWorld = light->m_LightToWorld;
    // Area lights keep their range in a field of their own.
    out.range = light->m_Type == kLightArea ? light->m_AreaLightRange : light->m_Range;
    out.spotAngle = light->m_SpotAngle;
    out.lightInstanceID = light->m_OwnerInstanceID;
    return out;
}

void CollectVisibleLights(const VisibleLightList& lights, int32_t listNumber, dynamic_array<VisibleLight>& out)
{
    out.clear();
    for (const VisibleLightEntry& entry : lights.entries)
    {
        // The off-screen value doubles as the list number: list 0 takes the entries where it is 0,
        // list 1 those where it is 1.
        if (int32_t(entry.offScreen) != listNumber)
            continue;
        // Appended first and filled in place, which saves copying a finished record.
        out.push_back(VisibleLight{});
        FillVisibleLightRecord(entry, out.back());
    }
}

// a and b are candidate numbers that index keys, not positions in the list being sorted. Lower
// importance comes first, larger size comes first.
bool ReflectionProbeComparator::operator()(int32_t a, int32_t b) const
{
    const ReflectionProbeSortKey& first = keys[a];
    const ReflectionProbeSortKey& second = keys[b];
    if (option == kReflectionProbeSortImportance)
        return first.importance < second.importance;
    // Equal importance falls through to size, as does a sort by size alone.
    if (option == kReflectionProbeSortImportanceThenSize && first.importance != second.importance)
        return first.importance < second.importance;
    const auto squared = [](const Vector3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; };
    // Squared lengths order the same way as lengths, without a root: extents (2,0,0) give 4 and go
    // before (1,1,1) with 3.
    return squared(first.extents) > squared(second.extents);
}

void SortVisibleReflectionProbes(dynamic_array<int32_t>& indices, const ReflectionProbeSortKey* keys, int32_t option)
{
    if (option == kReflectionProbeSortNone || indices.size() < 2)
        return;
    // A stable sort: with too little memory for its buffer it merges in place, equal probes keep
    // their order either way.
    std::stable_sort(indices.begin(), indices.end(), ReflectionProbeComparator{keys, option});
}

// Probes that fail the plane test are kept with visible = 0. Null probes are skipped, so a
// candidate's index can be lower than its probe's.
void CollectReflectionProbeCandidates(const ReflectionProbeData* const* probes, size_t probeCount, const Plane* planes, int32_t planeCount,
    dynamic_array<ReflectionProbeCandidate>& out)
{
    out.clear();
    for (size_t i = 0; i < probeCount; ++i)
    {
        const ReflectionProbeData* probe = probes[i];
        if (probe == nullptr)
            continue;
        ReflectionProbeCandidate candidate;
        std::memset(&candidate, 0, sizeof(candidate));
        VisibleReflectionProbe& record = candidate.record;
        record.bounds = AABB(probe->boundsCenter, probe->boundsExtent);
        record.localToWorld = probe->localToWorld;
        record.hdr[0] = probe->hdrDecode.x;
        record.hdr[1] = probe->hdrDecode.y;
        record.hdr[2] = probe->hdrDecode.z;
        record.hdr[3] = probe->hdrDecode.w;
        record.boxOffset = probe->boxOffset;
        record.blendDistance = probe->blendDistance;
        record.importance = probe->importance;
        record.boxProjection = probe->boxProjection != 0 ? 1 : 0;
        record.probeInstanceID = probe->probeInstanceID;
        record.textureInstanceID = probe->textureInstanceID;
        // A negative plane count is treated as zero.
        candidate.visible = IntersectsPlaneList(record.bounds, planes, std::max(planeCount, 0)) ? 1 : 0;
        out.push_back(candidate);
    }
}

void CollectVisibleReflectionProbes(const dynamic_array<ReflectionProbeCandidate>& candidates, int32_t sortOption,
    dynamic_array<VisibleReflectionProbe>& out)
{
    out.clear();
    dynamic_array<int32_t> indices(kMemTempAlloc);
    dynamic_array<ReflectionProbeSortKey> keys(kMemTempAlloc);
    keys.resize_uninitialized(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        // Keys are written for hidden candidates too, so a candidate's index finds its key
        // directly: with candidate 1 hidden, indices holds 0 and 2, and 2 still reads keys[2].
        // This also fills every uninitialised slot.
        keys[i] = ReflectionProbeSortKey{candidates[i].record.importance, candidates[i].record.bounds.GetExtent()};
        if (candidates[i].visible != 0)
            indices.push_back(int32_t(i));
    }
    SortVisibleReflectionProbes(indices, keys.data(), sortOption);
    // Sorting moved only small indices; each visible record is copied once, in its final order.
    for (int32_t index : indices)
        out.push_back(candidates[size_t(index)].record);
}
