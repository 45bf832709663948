/*
 * Builds a camera's list of visible lights and starts the culling of their shadow casters.
 * CullVisibleLights gathers the scene's lights, writes the directional entries at once, and tests
 * the spot and point lights' bounding spheres in ranges, either on the spot or as jobs. The
 * ranges' results are compacted, and a last step appends the local entries: on-screen spots,
 * on-screen points, then the off-screen ones in the same order. One scratch block carries all
 * per-light arrays through these steps and is freed by the last. An entry in a list owns one
 * reference to its light's shared data, which clearing the list releases.
 */
#include "Runtime/Camera/Culling/VisibleLights.h"

#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/Culling/SceneCullingDriver.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/SingleBlockAllocator.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include <xmmintrin.h>

namespace
{
    bool IsMixedSubtractive(const VisibleLightEntry& entry) { return entry.lightmapBakeType == kLightBakeMixed && entry.mixedLightingMode == 2; }

    void CopyLightFields(const SharedLightData& light, VisibleLightEntry& entry)
    {
        entry.probeOcclusionLightIndex = light.m_BakingOutput.probeOcclusionLightIndex;
        entry.occlusionMaskChannel = light.m_BakingOutput.occlusionMaskChannel;
        entry.lightmapBakeType = light.m_BakingOutput.lightmapBakeMode.lightmapBakeType;
        entry.mixedLightingMode = light.m_BakingOutput.lightmapBakeMode.mixedLightingMode;
        entry.isBaked = light.m_BakingOutput.isBaked ? 1 : 0;
        entry.lightmapUsage = GetLightBakeUsage(light);
        entry.cullingMask = light.m_CullingMask;
        entry.hasCookie = light.m_HasCookie ? 1 : 0;
        entry.cookie = light.m_CookieDescription;
        entry.renderMode = light.m_RenderMode;
        entry.lightType = light.m_Type;
        entry.importance = ComputeLightImportance(light);
        // Both callers zero the entry first, and 0 could be taken for an index into an array, so
        // -1 is written explicitly.
        entry.shadowEntryIndex = -1;
    }

    Vector3f MinOf(const Vector3f& a, const Vector3f& b) { return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)); }
    Vector3f MaxOf(const Vector3f& a, const Vector3f& b) { return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)); }

    // The geometry both local entry kinds share: bounds, near/far flags and the shadow range.
    void FillLocalGeometry(const LightCullingViewPlane& viewPlane, const ShadowCullingContext& context, const SharedLightData& light,
        const LightBoundingSphere& sphere, VisibleLightEntry& entry)
    {
        const Vector3f& c = sphere.center;
        const float r = sphere.radius;
        // The signed depth of the sphere's centre along the view direction, measured from the
        // camera.
        const float d = Dot(viewPlane.normal, c) + viewPlane.distance;
        const float nearClip = context.nearClip;
        const float farClip = context.farClip;
        float nearest;
        if (light.m_Type == kLightSpot)
        {
            Vector3f points[5];
            GetSpotLightPyramid(light.m_Range, light.m_SpotCotangent, light.m_LightToWorld, points);
            // The depth range and the box are taken over the pyramid's five points, the apex and
            // four base corners, which fit a spot far more tightly than its sphere.
            float minDistance = std::numeric_limits<float>::infinity();
            float maxDistance = -std::numeric_limits<float>::infinity();
            Vector3f low = points[0], high = points[0];
            for (const Vector3f& p : points)
            {
                const float distance = Dot(viewPlane.normal, p) + viewPlane.distance;
                minDistance = std::min(minDistance, distance);
                maxDistance = std::max(maxDistance, distance);
                low = MinOf(low, p);
                high = MaxOf(high, p);
            }
            // The clip distances are relaxed by a thousandth, so a near clip of 0.3 counts as
            // reached from 0.3003 on.
            entry.intersectsNearPlane = 1.001f * nearClip >= minDistance ? 1 : 0;
            entry.intersectsFarPlane = maxDistance >= 0.999f * farClip ? 1 : 0;
            // Both values are lower bounds on the spot's depth, so the larger is the tighter one.
            nearest = std::max(d - r, minDistance);
            // A spot wholly past the far distance loses its rects and its on-screen flag. The part
            // of the list it goes into was already chosen by the caller and does not change.
            // onScreen also feeds the shadow test below, so this has to come first.
            if (nearest > viewPlane.farDistance)
            {
                entry.onScreen = 0;
                entry.screenRects[0] = entry.screenRects[1] = Rectf(0, 0, 0, 0);
            }
            entry.bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
        }
        else
        {
            entry.bounds = AABB(c, Vector3f(r, r, r));
            // The plane flags use a radius widened by 1.27. A light of radius 10 at depth 13
            // reaches down to 0.3 and so touches a near clip of 0.3, while nearest below keeps the
            // plain radius.
            entry.intersectsNearPlane = 1.001f * nearClip >= d - 1.27f * r ? 1 : 0;
            entry.intersectsFarPlane = 0.999f * farClip <= d + 1.27f * r ? 1 : 0;
            nearest = d - r;
        }
        bool inRange = nearest < context.shadowDistance && viewPlane.shadowsPossible != 0 && entry.onScreen != 0;
        if (inRange && context.useShadowSphere != 0)
        {
            // Two spheres overlap when their centres are no further apart than the sum of the
            // radii; comparing squares spares the root. Touching counts as in range.
            const float reach = r + context.shadowSphereRadius;
            inRange = SqrMagnitude(c - context.shadowSphereCenter) <= reach * reach;
        }
        entry.inShadowRange = inRange ? 1 : 0;
    }

    // DistanceBehindNearestPlane over the six culling planes without its branches, four planes to
    // a register: the nearest plane behind is the largest negative distance (a plane in front
    // offers -infinity to the maximum, which takes no order), and each lane makes the same sums in
    // the same order, so the value is the same. Two padding planes (normal 0, distance 1) are
    // never behind.
    const Plane kNoCullingPlanes[6] = {};

    struct NearestPlaneDistances
    {
        explicit NearestPlaneDistances(const Plane* planes)
        {
            // The planes are turned from one record each into one array per component, so that a
            // register holds the same component of four planes. Slots 6 and 7 are the padding
            // planes.
            float x[8], y[8], z[8], w[8];
            for (int i = 0; i < 8; ++i)
            {
                x[i] = i < 6 ? planes[i].m_Normal.x : 0.0f;
                y[i] = i < 6 ? planes[i].m_Normal.y : 0.0f;
                z[i] = i < 6 ? planes[i].m_Normal.z : 0.0f;
                w[i] = i < 6 ? planes[i].m_Distance : 1.0f;
            }
            for (int h = 0; h < 2; ++h)
            {
                nx[h] = _mm_loadu_ps(x + 4 * h);
                ny[h] = _mm_loadu_ps(y + 4 * h);
                nz[h] = _mm_loadu_ps(z + 4 * h);
                d[h] = _mm_loadu_ps(w + 4 * h);
            }
        }
        // Returns how far p lies behind the nearest of the planes it is behind, or 0 when it is
        // behind none. Distances of -2 and -5 with the others positive leave -2 as the maximum,
        // and the result is 2.
        float DistanceBehind(const Vector3f& p) const
        {
            const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y), pz = _mm_set1_ps(p.z);
            const __m128 zero = _mm_setzero_ps();
            const __m128 minusInfinity = _mm_set1_ps(-std::numeric_limits<float>::infinity());
            __m128 candidates[2];
            int behind = 0;
            for (int h = 0; h < 2; ++h)
            {
                const __m128 s = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx[h], px), _mm_mul_ps(ny[h], py)), _mm_mul_ps(nz[h], pz)), d[h]);
                // The comparison is strict, so a point exactly on a plane is not behind it.
                const __m128 isBehind = _mm_cmplt_ps(s, zero);
                behind |= _mm_movemask_ps(isBehind);
                candidates[h] = _mm_or_ps(_mm_and_ps(isBehind, s), _mm_andnot_ps(isBehind, minusInfinity));
            }
            __m128 nearest = _mm_max_ps(candidates[0], candidates[1]);
            // Folds four lanes into one: the upper pair onto the lower pair, then lane 1 onto lane
            // 0.
            nearest = _mm_max_ps(nearest, _mm_movehl_ps(nearest, nearest));
            nearest = _mm_max_ss(nearest, _mm_shuffle_ps(nearest, nearest, 1));
            // With no plane behind, all lanes hold -infinity and the negation would give
            // +infinity, so the movemask bits decide whether the value counts.
            return behind != 0 ? -_mm_cvtss_f32(nearest) : 0.0f;
        }
        __m128 nx[2], ny[2], nz[2], d[2];
    };

    int32_t LocalLightType(const LightCullingJobData& jobData, int32_t i)
    {
        // The byte array spares a read of each light's record; callers without it fall back to the
        // record itself.
        return jobData.lightTypes != nullptr ? jobData.lightTypes[i] : jobData.lightData[i]->m_Type;
    }

    // The entry for local light i holds one reference: the gather's when it is still there to take.
    void TakeLocalReference(const LightCullingJobData& jobData, int32_t i)
    {
        if (jobData.referenceTaken != nullptr && jobData.referenceTaken[i] == 0)
            jobData.referenceTaken[i] = 1;
        else
            jobData.lightData[i]->AddRef();
    }

    void AppendWithReference(VisibleLightList& list, const VisibleLightEntry& entry)
    {
        // The source list releases its own reference when it is cleared, so the copy needs another
        // one.
        entry.lightData->AddRef();
        list.Grow() = entry;
    }

    // The state that has to outlive CullVisibleLights when the work runs in jobs. It is
    // constructed at the start of the block that also holds the per-light arrays, so freeing its
    // address frees them too. FreeScratch is the one place that does this.
    struct LightCullingScratch
    {
        LightCullingScratch() : jobData(), extraLights(kMemTempJobAlloc), context(nullptr), list(nullptr), fullShadowFlags(nullptr), cullingFence(), output(nullptr), localShadows(false) {}

        LightCullingJobData jobData;
        VisibleLightList extraLights;
        const ShadowCullingContext* context;
        VisibleLightList* list;
        dynamic_array<uint8_t>* fullShadowFlags;
        JobFence cullingFence;
        LightCullingOutput* output;
        // The quality level's shadows, read on the culling thread.
        bool localShadows;
    };

    // Without quality settings shadows count as enabled.
    bool QualityLevelHasShadows()
    {
        QualitySettings* settings = GetQualitySettingsIfPresent();
        return settings == nullptr || settings->GetCurrent().shadows != 0;
    }

    void FreeScratch(LightCullingScratch* scratch)
    {
        // The gather took one reference per local light; the entries took over theirs.
        const LightCullingJobData& jobData = scratch->jobData;
        // A null pointer marks a light the gather dropped without taking a reference. A set
        // referenceTaken byte means that a list entry now owns the reference, and releasing it
        // here would leave that entry with a dangling light.
        for (int32_t i = 0; i < jobData.localCount; ++i)
            if ((jobData.referenceTaken == nullptr || jobData.referenceTaken[i] == 0) && jobData.lightData[i] != nullptr)
                jobData.lightData[i]->Release();
        // The label lives inside the record, so it is copied out before the destructor runs. The
        // destructor is called by hand because the record was made with placement new; it also
        // clears extraLights and releases that list's references.
        const MemLabel label = scratch->jobData.label;
        scratch->~LightCullingScratch();
        KAVRI_FREE(label, scratch);
    }

    void AddLocalVisibleLightsJob(void* userData)
    {
        // The last step of CullVisibleLights, called directly for a small set of lights or run as
        // a job behind the sphere test's ranges. The scratch record must not be used after it.
        LightCullingScratch* scratch = static_cast<LightCullingScratch*>(userData);
        AddLocalVisibleLights(scratch->jobData, *scratch->context, *scratch->list);
        // The on-screen local lights' shadow casters.
        LightCullingOutput& output = *scratch->output;
        VisibleLightList& list = *scratch->list;
        // The directional lights' casters are already in the array, so the local ones begin at its
        // present end. The range from here to the new end is what gets scheduled below.
        const int32_t firstEntry = static_cast<int32_t>(output.shadowCasters.size());
        // The on-screen local lights directly follow the directional ones in the list, so this
        // range leaves out the off-screen lights.
        CreateShadowCasterCullingEntries(list, list.directionalCount, list.directionalCount + list.GetOnScreenLocalCount(), output.shadowCasters);
        if (scratch->localShadows)
            ScheduleLocalShadowCasterCulling(firstEntry, static_cast<int32_t>(output.shadowCasters.size()), output);
        FreeScratch(scratch);
    }

    // The entries of the lights one range keeps, made beside their rects and records, which the
    // range has just read: the same fills AddLocalVisibleLights makes without them.
    void PrepareRangeEntries(const LightCullingRangeJob& job, unsigned rangeIndex, int eyes)
    {
        // Entries are stored under the light's own index, not its place in the span. Ranges
        // therefore write to separate slots, and CompactLocalLightResults can move the index
        // arrays without touching the entries.
        const ShadowCullingContext& context = *job.context;
        const bool stereo = context.stereo != 0;
        const Rectf zeroRects[2] = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0)};
        const int32_t first = job.ranges[rangeIndex].startIndex;
        // Uses the count left after the occlusion query, so lights it removed cost no entry.
        for (int32_t k = 0; k < job.visibleCounts[rangeIndex]; ++k)
        {
            const int32_t i = job.visibleIndices[first + k];
            // A light that passed the sphere test with no rect is made off screen, fully faded in.
            const bool onScreen = job.rectValid[i] != 0;
            FillLocalVisibleLight(*job.viewPlane, context, *job.lightData[i], job.spheres[i], onScreen ? job.rects + i * eyes : zeroRects,
                onScreen && stereo, onScreen, 1.0f, job.preparedEntries[i]);
        }
        // Fades are stored by position in the span, beside offScreenIndices, while spheres and
        // light data go by light index.
        for (int32_t k = 0; k < job.offScreenCounts[rangeIndex]; ++k)
        {
            const int32_t i = job.offScreenIndices[first + k];
            FillLocalVisibleLight(*job.viewPlane, context, *job.lightData[i], job.spheres[i], zeroRects, false, false, job.fades[first + k],
                job.preparedEntries[i]);
        }
    }

    void CullLocalLightsJobFunction(void* userData, unsigned index) { CullLocalLightsJob(static_cast<LightCullingRangeJob*>(userData), index); }
    void CompactLocalLightResultsFunction(void* userData) { CompactLocalLightResults(static_cast<LightCullingRangeJob*>(userData)); }

    // Connects light culling to the scene culling driver through its SceneLightCuller interface.
    // It has no state of its own; everything goes through results.lightOutput.
    class VisibleLightCuller : public SceneLightCuller
    {
    public:
        int GetLightCount() override
        {
            LightManager* manager = GetLightManager();
            return manager != nullptr ? manager->GetLightCount() : 0;
        }
        void CullLights(const SceneCullingParameters& parameters, SceneCullingResults& results) override
        {
            // Without an output or a shadow culling context there is nothing to fill, and the
            // culling flag below stays as it was.
            if (results.lightOutput == nullptr || results.lightOutput->context == nullptr)
                return;
            // These fields have to be set before CullVisibleLights runs. Its call to Clear leaves
            // them alone, and a non-null cameraOcclusion makes the range jobs wait for this fence.
            results.lightOutput->cullingFence = results.sceneCullingFence;
            results.lightOutput->occlusionCulling = results.output.occlusionEnabled != 0 && parameters.occlusionData != 0 ? 1 : 0;
            results.lightOutput->cameraOcclusion = results.lightOutput->occlusionCulling != 0 ? &results.output : nullptr;
            CullVisibleLights(parameters, *results.lightOutput);
            results.lightCullingFlags[0] = 1;
        }
        void WaitForRendererReads(SceneCullingResults& results) override
        {
            if (results.lightOutput != nullptr)
                WaitForShadowCasterCulling(*results.lightOutput);
        }
    };
    VisibleLightCuller s_VisibleLightCuller;
}

VisibleLightList::VisibleLightList(MemLabel label)
    : entries(label)
    , mainLightPresent(0)
    , directionalCount(0)
    , onScreenSpotCount(0)
    , onScreenPointCount(0)
    , offScreenSpotCount(0)
    , offScreenPointCount(0)
    , anyDirectionalShadows(0)
    , directionalMixedLight(0)
    , localMixedLight(0)
{
}

VisibleLightList::~VisibleLightList() { Clear(); }

// Adds one entry and returns it uninitialised. The caller has to fill it, because Clear will
// release its lightData. A further Grow may reallocate, so the reference is good until the next
// call.
VisibleLightEntry& VisibleLightList::Grow()
{
    // A capacity below 4 goes to 8 and a larger one doubles, 8 to 16 and so on, so appending many
    // lights reallocates rarely.
    if (entries.size() == entries.capacity())
        entries.reserve(entries.capacity() < 4 ? 8 : entries.capacity() * 2);
    entries.resize_uninitialized(entries.size() + 1);
    return entries.back();
}

void VisibleLightList::Clear()
{
    // One release per entry, matching the one reference that each entry holds.
    for (VisibleLightEntry& entry : entries)
        entry.lightData->Release();
    entries.clear();
    mainLightPresent = 0;
    directionalCount = onScreenSpotCount = onScreenPointCount = offScreenSpotCount = offScreenPointCount = 0;
    anyDirectionalShadows = directionalMixedLight = localMixedLight = 0;
}

// The scene mask starts with all bits set, so it shares a bit with any light's non-zero scene mask
// and filters out no scene until it is narrowed.
LightCullingOutput::LightCullingOutput(MemLabel label)
    : visibleLights(label)
    , fullShadowFlags(label)
    , fence()
    , context(nullptr)
    , sceneCullingMask(~uint64_t(0))
    , shadowCasters(label)
    , cullingParameters(nullptr)
    , cullingFence()
    , occlusionCulling(0)
    , cameraOcclusion(nullptr)
    , occlusionShadowIndices(label)
    , occlusionShadowBoxes(label)
    , occlusionInputsFence()
{
}

LightCullingOutput::~LightCullingOutput() { Clear(); }

void LightCullingOutput::Clear()
{
    // The job behind this fence appends to visibleLights and shadowCasters, so it has to finish
    // before either is touched.
    WaitForJobFence(fence);
    for (ShadowCasterCullingEntry& entry : shadowCasters)
        ReleaseShadowCasterCullingEntry(entry);
    shadowCasters.clear();
    // The fence is waited for before the two occlusion arrays are emptied.
    WaitForJobFence(occlusionInputsFence);
    occlusionShadowIndices.clear();
    occlusionShadowBoxes.clear();
    visibleLights.Clear();
    fullShadowFlags.clear();
}

// Sorts the scene's lights into directional ones, returned as Light pointers without a reference,
// and local ones, written to parallel arrays at localCount. A local light takes a slot even when
// the planes drop it, so an index means the same light in each array.
void GatherCameraLights(dynamic_array<Light*>& directionalLights, SharedLightData** localLightData, LightBoundingSphere* localSpheres,
    int32_t capacity, dynamic_array<uint8_t>& fullShadowFlags, const ShadowCullingContext&, uint32_t cullingMask, uint64_t sceneCullingMask,
    int32_t& localCount, uint8_t* localTypes, const Plane* cullingPlanes, float* behindDistances)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    // Without culling planes the placeholder ones are loaded and their distances are not used:
    // kept stays true below.
    const NearestPlaneDistances planes(cullingPlanes != nullptr ? cullingPlanes : kNoCullingPlanes);
    manager->ForEachLight([&](Light& light) {
        Transform* transform = light.GetTransform();
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        // A light without a game object is judged by the default scene mask.
        const uint64_t lightSceneMask = gameObject != nullptr ? gameObject->GetSceneCullingMask() : GameObject::kDefaultSceneCullingMask;
        if ((lightSceneMask & sceneCullingMask) == 0)
            return;
        // The position read for the sphere below comes from the shared data's matrix, so the
        // transform has to be brought up to date first.
        light.UpdateTransformIfChanged();
        SharedLightData* data = light.GetSharedData();
        if (data == nullptr || GetLightBakeUsage(*data) == 2)
            return;
        // The same three conditions, together with the bake usage above, appear in
        // IsExtraLightVisibleForCamera; a change to one belongs in both.
        if ((data->m_CullingMask & cullingMask) == 0 || data->m_Intensity < 0.001f || !LightHasExtent(*data))
            return;
        if (data->m_Type == kLightDirectional)
        {
            directionalLights.push_back(&light);
            return;
        }
        if (data->m_Type != kLightSpot && data->m_Type != kLightPoint)
        {
            ReportLogEntry(kUnsupportedLightTypeMessage, 0, __FILE__, __LINE__, kLogModeError, data->m_OwnerInstanceID);
            return;
        }
        // The caller's arrays have capacity slots. The check comes after the directional branch,
        // so a full set of local lights does not stop directional ones from being collected.
        if (localCount >= capacity)
            return;
        float radius = data->m_Type == kLightArea ? data->m_AreaLightRange : data->m_Range;
        // The sphere is centred on the light's own position, and for a spot its radius is the
        // range times this factor: 10 with a factor of 1.25 gives 12.5.
        if (data->m_Type == kLightSpot)
            radius *= data->m_SpotInverseCosine;
        localSpheres[localCount] = LightBoundingSphere{data->m_LightToWorld.GetPosition(), radius};
        bool kept = true;
        if (cullingPlanes != nullptr)
        {
            const float behind = planes.DistanceBehind(localSpheres[localCount].center);
            behindDistances[localCount] = behind;
            // The same limits as in CullLocalLightsJob: with a radius of 5, a light 8 behind is
            // kept for its fade and one 10 behind is dropped. The limits must match, because a
            // dropped light has a null pointer below and the ranges would read through it if they
            // kept its index.
            kept = radius > behind || 2.0f * radius > behind;
        }
        // The reference covers the time until a list entry takes it over or FreeScratch releases
        // it. Dropped lights take none.
        if (kept)
            data->AddRef();
        localLightData[localCount] = kept ? data : nullptr;
        if (localTypes != nullptr)
            localTypes[localCount] = static_cast<uint8_t>(data->m_Type);
        ++localCount;
        // One flag is pushed per local slot, so the flags line up with the other arrays as long as
        // the caller passes an empty array and a localCount of 0.
        fullShadowFlags.push_back(data->m_Shadows.m_Type != 0 && data->m_Shadows.m_Strength >= 1.0f ? 1 : 0);
    });
}

void FillDirectionalVisibleLight(Light& light, VisibleLightEntry& entry)
{
    light.UpdateTransformIfChanged();
    SharedLightData& data = *light.GetSharedData();
    // This is the entry's reference. The gather takes none for directional lights.
    data.AddRef();
    // Grow hands out raw memory, so the fields not set below, such as hasSecondRect and the
    // sphere, need this to be zero.
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
    entry.lightData = &data;
    CopyLightFields(data, entry);
    entry.inShadowRange = 1;
    entry.onScreen = 1;
    const float infinity = std::numeric_limits<float>::infinity();
    // A directional light has no place or end, so its box covers everything and its rects cover
    // the whole view for both eyes.
    entry.bounds = AABB(Vector3f(0, 0, 0), Vector3f(infinity, infinity, infinity));
    entry.screenRects[0] = entry.screenRects[1] = Rectf(0, 0, 1, 1);
    entry.offScreen = 0;
    entry.visibilityFade = 1.0f;
}

int32_t SelectMainLightAndAddDirectionals(Light* const* directionalLights, int32_t count, VisibleLightList& list)
{
    list.anyDirectionalShadows = 0;
    list.directionalMixedLight = 0;
    // The main light is written first, so entry 0 is the main light whenever mainLightPresent is
    // set. A negative index means there is none.
    const int32_t main = FindMainLightIndex(count, [&](int32_t i) { return directionalLights[i]->GetSharedData(); });
    list.mainLightPresent = main >= 0 ? 1 : 0;
    if (main >= 0)
    {
        VisibleLightEntry& entry = list.Grow();
        FillDirectionalVisibleLight(*directionalLights[main], entry);
        if (IsMixedSubtractive(entry))
            list.directionalMixedLight = 1;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        // Tested before the main light is skipped, so the main light's shadows count here as well.
        if (directionalLights[i]->GetSharedData()->m_Shadows.m_Type != 0)
            list.anyDirectionalShadows = 1;
        if (i == main)
            continue;
        VisibleLightEntry& entry = list.Grow();
        FillDirectionalVisibleLight(*directionalLights[i], entry);
        if (IsMixedSubtractive(entry))
            list.directionalMixedLight = 1;
    }
    // Takes the list's total as the directional count, which holds because the list is empty on
    // entry and local lights are appended later.
    list.directionalCount = list.GetCount();
    return list.GetCount();
}

void SetupLightCullingViewPlane(const ShadowCullingContext& context, LightCullingJobData& jobData)
{
    jobData.viewPlane.normal = context.viewDirection;
    // Makes Dot(normal, p) + distance the depth of p ahead of the camera. For a camera at z = 5
    // looking down -Z the distance is 5, and a point at z = -5 gets 5 + 5 = 10.
    jobData.viewPlane.distance = -Dot(context.viewDirection, context.cameraPosition);
    jobData.viewPlane.farDistance = context.farClip;
    // A shadow distance that ends before the near clip plane cannot reach anything drawn, so no
    // local light is put in shadow range.
    jobData.viewPlane.shadowsPossible = context.shadowDistance > context.nearClip ? 1 : 0;
    jobData.viewPlane.cullingMask = context.cullingMask;
}

void CallExtraVisibleLightCallbacks(LightCullingJobData& jobData, LightCullingOutput& results, VisibleLightList& extraLights)
{
    jobData.extraSpotCount = 0;
    jobData.extraPointCount = 0;
    const auto& callbacks = GetEngineEventCallbacks().lightCulling;
    if (callbacks.GetCount() == 0)
        return;
    // Both events append to the one extraLights list, spots before points. AddLocalVisibleLights
    // depends on this order: it reads the points starting at extraSpotCount.
    ExtraVisibleLightsEvent spots{&jobData, &results, &extraLights, &jobData.extraSpotCount, kLightSpot};
    callbacks.Invoke(static_cast<void*>(&spots), static_cast<void*>(&extraLights));
    ExtraVisibleLightsEvent points{&jobData, &results, &extraLights, &jobData.extraPointCount, kLightPoint};
    callbacks.Invoke(static_cast<void*>(&points), static_cast<void*>(&extraLights));
}

// Fills in a job record that runs the sphere test over count lights. It returns null, with both
// counts at 0, when there are no lights or no memory. CompactLocalLightResults destroys the
// record, so a job that has been created must be run to that point.
LightCullingRangeJob* CreateLocalLightCullingJob(const SceneCullingParameters& parameters, int32_t count, const LightBoundingSphere* spheres,
    const uint8_t* fullShadowFlags, SharedLightData* const* lightData, const ShadowCullingContext& context, int32_t* visibleIndices,
    int32_t* outVisibleCount, int32_t* offScreenIndices, int32_t* outOffScreenCount, float* fades, Rectf* rects, uint32_t* rectValid,
    const SceneCullingOutput* cameraOcclusion, const uint8_t* lightTypes)
{
    *outVisibleCount = 0;
    *outOffScreenCount = 0;
    if (count <= 0)
        return nullptr;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(LightCullingRangeJob), 16);
    if (memory == nullptr)
        return nullptr;
    LightCullingRangeJob* job = new (memory) LightCullingRangeJob();
    job->parameters = &parameters;
    job->cameraOcclusion = cameraOcclusion;
    // The planes are copied into the record and go from there into each range's registers, while
    // the other inputs stay pointers and must outlive the job.
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + 6, job->cullingPlanes);
    job->spheres = spheres;
    job->localCount = count;
    job->fullShadowFlags = fullShadowFlags;
    job->lightData = lightData;
    job->lightTypes = lightTypes;
    job->context = &context;
    job->visibleIndices = visibleIndices;
    job->offScreenIndices = offScreenIndices;
    job->fades = fades;
    job->rects = rects;
    job->rectValid = rectValid;
    // These three are optional and may be set by the caller before the job runs. Null means that
    // distances are computed in the range and that no entries are prepared.
    job->behindDistances = nullptr;
    job->viewPlane = nullptr;
    job->preparedEntries = nullptr;
    job->rangeCount = SplitIntoJobRanges(job->ranges, count, kMinimumLightsPerCullingJob);
    job->outVisibleCount = outVisibleCount;
    job->outOffScreenCount = outOffScreenCount;
    return job;
}

void RunLocalLightCullingHere(LightCullingRangeJob* job)
{
    // The compaction frees the job, so it has to come after the loop's last read of rangeCount.
    for (int32_t r = 0; r < job->rangeCount; ++r)
        CullLocalLightsJob(job, unsigned(r));
    CompactLocalLightResults(job);
}

void CullLocalLightsJob(LightCullingRangeJob* job, unsigned rangeIndex)
{
    const BlockRange& range = job->ranges[rangeIndex];
    const int32_t first = range.startIndex;
    const int32_t end = first + range.rangeSize;
    const int eyes = job->context->stereo != 0 ? 2 : 1;
    // Each range packs its results at the front of its own span of the index arrays. Ranges share
    // no slots and can run at the same time without locks.
    int32_t visible = 0, offScreen = 0;
    const NearestPlaneDistances planes(job->cullingPlanes);
    LightScreenRectMatrices matrices;
    SetupLightScreenRectMatrices(*job->context, matrices);
    for (int32_t i = first; i < end; ++i)
    {
        // The arrays come from uninitialised scratch memory, and a light without a computed rect
        // must read as having none.
        job->rectValid[i] = 0;
        const LightBoundingSphere& sphere = job->spheres[i];
        const float d = job->behindDistances != nullptr ? job->behindDistances[i] : planes.DistanceBehind(sphere.center);
        const float r = sphere.radius;
        // A centre inside all the planes has d = 0 and passes with any positive radius. Otherwise
        // the sphere has to reach back past the plane.
        if (r > d)
        {
            job->visibleIndices[first + visible++] = i;
            const int32_t type = job->lightTypes != nullptr ? job->lightTypes[i] : job->lightData[i]->m_Type;
            if (type == kLightSpot || type == kLightPoint)
                ComputeLocalLightScreenRect(*job->context, matrices, *job->lightData[i], job->rects + i * eyes, job->rectValid + i);
        }
        else if (2.0f * r > d)
        {
            job->offScreenIndices[first + offScreen] = i;
            // Falls from 1 where the sphere just touches the plane to 0 at one radius beyond. With
            // r = 10 and d = 12 it is 1 - 2 / 10 = 0.8.
            job->fades[first + offScreen] = 1.0f - (d - r) / r;
            ++offScreen;
        }
    }
    job->visibleCounts[rangeIndex] = visible;
    job->offScreenCounts[rangeIndex] = offScreen;
    // The module may shorten the range. Its answer is clamped to 0 and the number passed in, so a
    // wrong size cannot make later steps read unwritten indices.
    if (OcclusionCullingModuleInterface* module = GetOcclusionCullingModule())
    {
        BlockRange visibleRange = {first, visible, 1};
        module->CullLights(*job, visibleRange);
        // The module keeps a front part of the range; it cannot add lights.
        job->visibleCounts[rangeIndex] = std::min(std::max(visibleRange.rangeSize, 0), visible);
    }
    // Comes last, because it needs the rects from the loop and the visible count after occlusion.
    if (job->preparedEntries != nullptr)
        PrepareRangeEntries(*job, rangeIndex, eyes);
}

void CompactLocalLightResults(LightCullingRangeJob* job)
{
    // The next free place in each packed array. If a first range of 64 lights keeps 10 and the
    // next keeps 5, the second span moves from 64 to 10 and the total is 15.
    int32_t visible = 0, offScreen = 0;
    for (int32_t r = 0; r < job->rangeCount; ++r)
    {
        const int32_t first = job->ranges[r].startIndex;
        // Spans are in ascending order and every write lands at or before its source.
        std::memmove(job->visibleIndices + visible, job->visibleIndices + first, sizeof(int32_t) * size_t(job->visibleCounts[r]));
        // Indices and fades move by the same amounts so that they stay paired. Source and target
        // can overlap when little was dropped, hence memmove. Rects, flags and prepared entries go
        // by light index and stay in place.
        std::memmove(job->offScreenIndices + offScreen, job->offScreenIndices + first, sizeof(int32_t) * size_t(job->offScreenCounts[r]));
        std::memmove(job->fades + offScreen, job->fades + first, sizeof(float) * size_t(job->offScreenCounts[r]));
        visible += job->visibleCounts[r];
        offScreen += job->offScreenCounts[r];
    }
    *job->outVisibleCount = visible;
    *job->outOffScreenCount = offScreen;
    // The job is used up here, after its counts have been written through the out pointers.
    job->~LightCullingRangeJob();
    KAVRI_FREE(kMemTempJobAlloc, job);
}

// The general path: it clips the light's volume as polygons, so it also handles lights that cross
// the camera plane. ComputeLocalLightScreenRect falls back to it whenever its shortcut does not
// apply.
void ComputeLightScreenRect(const ShadowCullingContext& context, const SharedLightData& light, Rectf* rects, uint32_t* rectValid)
{
    // Room for a box of six faces with four points each. A spot uses 16: four for its base and
    // three for each of four sides.
    Vector3f points[24];
    uint8_t sizes[6];
    uint8_t polygonCount;
    const Vector3f position = light.m_LightToWorld.GetPosition();
    if (light.m_Type == kLightPoint)
    {
        const float s = light.m_Range;
        // Corner k takes +s on x/y/z when bit 0/1/2 of k is set.
        Vector3f corners[8];
        for (int k = 0; k < 8; ++k)
            corners[k] = position + Vector3f(k & 1 ? s : -s, k & 2 ? s : -s, k & 4 ? s : -s);
        static const uint8_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        for (int f = 0; f < 6; ++f)
        {
            for (int v = 0; v < 4; ++v)
                points[f * 4 + v] = corners[kFaces[f][v]];
            sizes[f] = 4;
        }
        polygonCount = 6;
    }
    else
    {
        Vector3f pyramid[5];
        GetSpotLightPyramid(light.m_Range, light.m_SpotCotangent, light.m_LightToWorld, pyramid);
        int n = 0;
        for (int v = 1; v <= 4; ++v)
            points[n++] = pyramid[v];
        sizes[0] = 4;
        for (int t = 0; t < 4; ++t)
        {
            points[n++] = pyramid[0];
            points[n++] = pyramid[1 + t];
            // The modulo closes the ring of base corners: the last side, t = 3, joins corners 4
            // and 1.
            points[n++] = pyramid[1 + (t + 1) % 4];
            sizes[1 + t] = 3;
        }
        polygonCount = 5;
    }

    *rectValid = 0;
    const int eyes = context.stereo != 0 ? 2 : 1;
    for (int eye = 0; eye < eyes; ++eye)
    {
        const Matrix4x4f& worldToClip = context.stereo != 0 ? context.eyeViewProjection[eye] : context.worldToClip;
        const float inf = std::numeric_limits<float>::infinity();
        // The bounds start inside out. If clipping leaves nothing, hi stays below lo and the eye
        // gets an empty rect and no bit.
        BoundsMinMax bounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
        ComputeClipSpaceBounds(points, sizes, polygonCount, worldToClip, &bounds);
        const Vector3f& lo = bounds.m_Min;
        const Vector3f& hi = bounds.m_Max;
        if (hi.x > lo.x && hi.y > lo.y)
        {
            // Maps clip space from -1..1 to 0..1: x from -0.5 to 0.5 becomes a start of 0.25 and a
            // width of 0.5. Each eye has its own bit, and a light with either bit set counts as on
            // screen.
            rects[eye] = Rectf((1.0f + lo.x) * 0.5f, (1.0f + lo.y) * 0.5f, (hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f);
            *rectValid |= 1u << eye;
        }
        else
            rects[eye] = Rectf(0, 0, 0, 0);
    }
}

void SetupLightScreenRectMatrices(const ShadowCullingContext& context, LightScreenRectMatrices& matrices)
{
    matrices.eyes = context.stereo != 0 ? 2 : 1;
    for (int eye = 0; eye < matrices.eyes; ++eye)
    {
        const Matrix4x4f& worldToClip = context.stereo != 0 ? context.eyeViewProjection[eye] : context.worldToClip;
        // Spreads each matrix element over four lanes once, so that projecting a light needs no
        // shuffling. The aligned store requires the element rows to lie on 16-byte boundaries.
        for (int e = 0; e < 16; ++e)
            _mm_store_ps(matrices.elements[eye][e], _mm_set1_ps(worldToClip[e]));
    }
}

namespace
{
    // One clip-space coordinate of four points: the sums in MultiplyPoint4's order.
    inline __m128 ClipRow(const float (*elements)[4], int row, __m128 x, __m128 y, __m128 z)
    {
        // The elements are stored column by column, so a row is made up of elements row, 4 + row,
        // 8 + row and 12 + row. The last is added unscaled because the points have w = 1. Another
        // order of additions could round differently from the general path.
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(elements[row]), x), _mm_mul_ps(_mm_load_ps(elements[4 + row]), y)),
                              _mm_mul_ps(_mm_load_ps(elements[8 + row]), z)),
            _mm_load_ps(elements[12 + row]));
    }

    // The rect of one eye over eight points (x, y, z four to a register) when all of them pass both
    // clipping stages (w >= 0, then z + w >= 0): the polygons come through whole, so their clip-space
    // bounds are the extremes of the points' x / w and y / w. A minimum or maximum over the same
    // values in another order differs at most in the sign of a zero, which the rect's sums below
    // absorb. False when a point is cut.
    bool InFrontScreenRect(const float (*elements)[4], const __m128* x, const __m128* y, const __m128* z, Rectf& rect, bool& valid)
    {
        const float inf = std::numeric_limits<float>::infinity();
        const __m128 zero = _mm_setzero_ps();
        __m128 lowX = _mm_set1_ps(inf), lowY = lowX, highX = _mm_set1_ps(-inf), highY = highX;
        for (int g = 0; g < 2; ++g)
        {
            const __m128 w = ClipRow(elements, 3, x[g], y[g], z[g]);
            const __m128 clipZ = ClipRow(elements, 2, x[g], y[g], z[g]);
            // All four lanes must pass both tests. A NaN fails the comparisons and so also sends
            // the light to the general path.
            if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(w, zero), _mm_cmpge_ps(_mm_add_ps(clipZ, w), zero))) != 0xF)
                return false;
            const __m128 ndcX = _mm_div_ps(ClipRow(elements, 0, x[g], y[g], z[g]), w);
            const __m128 ndcY = _mm_div_ps(ClipRow(elements, 1, x[g], y[g], z[g]), w);
            // The value when it is below (above) the bound so far, as the one-by-one test: a NaN is never taken.
            lowX = _mm_min_ps(ndcX, lowX);
            // The order of operands matters: these instructions return the second one when either
            // is a NaN, so the bound so far has to stand second.
            lowY = _mm_min_ps(ndcY, lowY);
            highX = _mm_max_ps(ndcX, highX);
            highY = _mm_max_ps(ndcY, highY);
        }
        // Lanes x, y of the low and the high bounds, then their two halves folded.
        __m128 low = _mm_unpacklo_ps(lowX, lowY);
        // Unpacking gives x0 y0 x1 y1 and x2 y2 x3 y3. Their minimum leaves two candidates for
        // each axis, and folding the upper pair down leaves x and y in lanes 0 and 1.
        low = _mm_min_ps(low, _mm_unpackhi_ps(lowX, lowY));
        low = _mm_min_ps(low, _mm_movehl_ps(low, low));
        __m128 high = _mm_unpacklo_ps(highX, highY);
        high = _mm_max_ps(high, _mm_unpackhi_ps(highX, highY));
        high = _mm_max_ps(high, _mm_movehl_ps(high, high));
        float lo[4], hi[4];
        _mm_storeu_ps(lo, low);
        _mm_storeu_ps(hi, high);
        for (int axis = 0; axis < 2; ++axis)
        {
            if (lo[axis] < -1.0f)
                lo[axis] = -1.0f;
            if (hi[axis] > 1.0f)
                hi[axis] = 1.0f;
        }
        // Clamping turns a light wholly beside the view inside out: x from 1.2 to 1.5 becomes 1.2
        // to 1, and the rect is invalid. The function still returns true then, as the result is
        // final and no clipping is needed.
        valid = hi[0] > lo[0] && hi[1] > lo[1];
        rect = valid ? Rectf((1.0f + lo[0]) * 0.5f, (1.0f + lo[1]) * 0.5f, (hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f) : Rectf(0, 0, 0, 0);
        return true;
    }
}

// Gives the same rect and bits as ComputeLightScreenRect, with a shortcut for lights wholly in
// front of the camera. The matrices must have been set up from the same context.
void ComputeLocalLightScreenRect(const ShadowCullingContext& context, const LightScreenRectMatrices& matrices, const SharedLightData& light,
    Rectf* rects, uint32_t* rectValid)
{
    __m128 x[2], y[2], z[2];
    const Vector3f position = light.m_LightToWorld.GetPosition();
    if (light.m_Type == kLightPoint)
    {
        // Corner k takes +s on x/y/z when bit 0/1/2 of k is set, as ComputeLightScreenRect's box.
        const float s = light.m_Range;
        // Corners 0 to 3 and 4 to 7 have the same x and y and differ in z, so one register of each
        // serves both halves.
        x[0] = x[1] = _mm_add_ps(_mm_set1_ps(position.x), _mm_setr_ps(-s, s, -s, s));
        y[0] = y[1] = _mm_add_ps(_mm_set1_ps(position.y), _mm_setr_ps(-s, -s, s, s));
        z[0] = _mm_add_ps(_mm_set1_ps(position.z), _mm_set1_ps(-s));
        z[1] = _mm_add_ps(_mm_set1_ps(position.z), _mm_set1_ps(s));
    }
    else if (light.m_Type == kLightSpot)
    {
        // The pyramid's five points, the apex again in the last three lanes.
        Vector3f p[5];
        GetSpotLightPyramid(light.m_Range, light.m_SpotCotangent, light.m_LightToWorld, p);
        x[0] = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
        y[0] = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
        z[0] = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
        // Repeating the apex fills the register without changing any minimum or maximum.
        x[1] = _mm_setr_ps(p[4].x, p[0].x, p[0].x, p[0].x);
        y[1] = _mm_setr_ps(p[4].y, p[0].y, p[0].y, p[0].y);
        z[1] = _mm_setr_ps(p[4].z, p[0].z, p[0].z, p[0].z);
    }
    else
    {
        ComputeLightScreenRect(context, light, rects, rectValid);
        return;
    }
    uint32_t validBits = 0;
    for (int eye = 0; eye < matrices.eyes; ++eye)
    {
        bool valid = false;
        // One cut eye sends the whole light to the general path, which writes both eyes' rects and
        // the flags again from the start.
        if (!InFrontScreenRect(matrices.elements[eye], x, y, z, rects[eye], valid))
        {
            ComputeLightScreenRect(context, light, rects, rectValid);
            return;
        }
        validBits |= valid ? 1u << eye : 0u;
    }
    *rectValid = validBits;
}

void FillLocalVisibleLight(const LightCullingViewPlane& viewPlane, const ShadowCullingContext& context, SharedLightData& light,
    const LightBoundingSphere& sphere, const Rectf* rects, bool stereo, bool onScreen, float visibilityFade, VisibleLightEntry& entry)
{
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
    // No reference is taken here, unlike in FillDirectionalVisibleLight. An entry may be prepared
    // in a range and then copied, so the reference is settled by TakeLocalReference when the entry
    // joins the list.
    entry.lightData = &light;
    CopyLightFields(light, entry);
    entry.sphereCenter = sphere.center;
    entry.sphereRadius = sphere.radius;
    entry.position = light.m_LightToWorld.GetPosition();
    entry.range = light.m_Type == kLightArea ? light.m_AreaLightRange : light.m_Range;
    entry.onScreen = onScreen ? 1 : 0;
    entry.offScreen = onScreen ? 0 : 1;
    entry.visibilityFade = visibilityFade;
    entry.screenRects[0] = rects[0];
    // The caller has to supply a second rect when stereo is set. Otherwise the second one stays
    // zero from the memset.
    if (stereo)
        entry.screenRects[1] = rects[1];
    entry.hasSecondRect = stereo ? 1 : 0;
    // Has to come after onScreen and the rects are set, because it reads the flag and may clear
    // both for a spot past the far distance.
    FillLocalGeometry(viewPlane, context, light, sphere, entry);
}

// The gather's conditions for a single light, without its scene mask and plane tests.
bool IsExtraLightVisibleForCamera(const SharedLightData& light, uint32_t cullingMask)
{
    return GetLightBakeUsage(light) != 2 && (light.m_CullingMask & cullingMask) != 0 && light.m_Intensity >= 0.001f && LightHasExtent(light);
}

void AddLocalVisibleLights(const LightCullingJobData& jobData, const ShadowCullingContext& context, VisibleLightList& list)
{
    list.localMixedLight = 0;
    const bool stereo = context.stereo != 0;
    const int eyes = stereo ? 2 : 1;
    const int32_t jobOffScreen = jobData.offScreenCount;
    int32_t offScreenCount = jobOffScreen;
    const VisibleLightList& extras = *jobData.extraLights;
    // Running each pass once per type keeps spots and points in separate unbroken runs, which the
    // four counts in the list describe.
    static const int32_t kTypes[2] = {kLightSpot, kLightPoint};

    // Pass 1: on-screen lights; a light that passed the sphere test with no rect moves off screen.
    for (int t = 0; t < 2; ++t)
    {
        const int32_t type = kTypes[t];
        const int32_t before = list.GetCount();
        for (int32_t k = 0; k < jobData.visibleCount; ++k)
        {
            const int32_t i = jobData.visibleIndices[k];
            if (LocalLightType(jobData, i) != type)
                continue;
            // The moved light goes behind the job's own off-screen lights. The array has room,
            // because a light is in at most one of the two index lists and there is a slot for
            // each gathered light.
            if (jobData.rectValid[i] == 0)
            {
                jobData.offScreenIndices[offScreenCount] = i;
                jobData.fades[offScreenCount] = 1.0f;
                ++offScreenCount;
                continue;
            }
            SharedLightData& light = *jobData.lightData[i];
            TakeLocalReference(jobData, i);
            VisibleLightEntry& entry = list.Grow();
            // A prepared entry holds the same fields, made in the range with the same arguments,
            // so copying it is enough.
            if (jobData.preparedEntries != nullptr)
                std::memcpy(static_cast<void*>(&entry), &jobData.preparedEntries[i], sizeof(entry));
            else
                FillLocalVisibleLight(jobData.viewPlane, context, light, jobData.spheres[i], jobData.rects + i * eyes, stereo, true, 1.0f, entry);
            if (IsMixedSubtractive(entry))
                list.localMixedLight = 1;
        }
        // The extra list holds spots first. With 2 spots and 3 points the spots are at 0 and 1 and
        // the points at 2 to 4. The loop also stops at the list's end, in case the counts say more
        // than was added.
        const int32_t extraFirst = t == 0 ? 0 : jobData.extraSpotCount;
        const int32_t extraCount = t == 0 ? jobData.extraSpotCount : jobData.extraPointCount;
        for (int32_t e = extraFirst; e < extraFirst + extraCount && e < extras.GetCount(); ++e)
            AppendWithReference(list, extras.entries[e]);
        (t == 0 ? list.onScreenSpotCount : list.onScreenPointCount) = list.GetCount() - before;
    }

    // Pass 2: off-screen lights, the job's ones first.
    const Rectf zeroRects[2] = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0)};
    for (int t = 0; t < 2; ++t)
    {
        const int32_t type = kTypes[t];
        const int32_t before = list.GetCount();
        // offScreenCount now includes the lights moved in pass 1. They come after the job's own
        // lights within each type.
        for (int32_t k = 0; k < offScreenCount; ++k)
        {
            const int32_t i = jobData.offScreenIndices[k];
            if (LocalLightType(jobData, i) != type)
                continue;
            SharedLightData& light = *jobData.lightData[i];
            TakeLocalReference(jobData, i);
            VisibleLightEntry& entry = list.Grow();
            if (jobData.preparedEntries != nullptr)
                std::memcpy(static_cast<void*>(&entry), &jobData.preparedEntries[i], sizeof(entry));
            else
                FillLocalVisibleLight(jobData.viewPlane, context, light, jobData.spheres[i], zeroRects, false, false, jobData.fades[k], entry);
        }
        (t == 0 ? list.offScreenSpotCount : list.offScreenPointCount) = list.GetCount() - before;
    }
}

void CullVisibleLights(const SceneCullingParameters& parameters, LightCullingOutput& output)
{
    // Waits for the jobs of an earlier run on this output before anything is reused.
    output.Clear();
    // The pointer is kept, and the jobs read the parameters later, so they have to stay alive
    // until the output's fences are done.
    output.cullingParameters = &parameters;
    if (output.context == nullptr)
        return;
    const ShadowCullingContext& context = *output.context;
    LightManager* manager = GetLightManager();
    // The gather fills at most one slot per light, so the manager's count bounds all the per-light
    // arrays.
    const int32_t capacity = manager != nullptr ? manager->GetLightCount() : 0;
    const int eyes = context.stereo != 0 ? 2 : 1;

    // All per-light scratch arrays come from one block, the scratch record first.
    LightCullingScratch* scratch = nullptr;
    LightCullingJobData planned{};
    SingleBlockAllocator plan;
    const uint32_t n = static_cast<uint32_t>(capacity);
    // Reserved first so that the block starts with the record, whose address is what FreeScratch
    // passes to the allocator.
    plan.Reserve(&scratch, 1, 16);
    plan.Reserve(&planned.lightData, n);
    plan.Reserve(&planned.lightTypes, n);
    plan.Reserve(&planned.referenceTaken, n);
    plan.Reserve(&planned.spheres, n, 16);
    plan.Reserve(&planned.fades, n);
    plan.Reserve(&planned.rects, n * uint32_t(eyes));
    plan.Reserve(&planned.rectValid, n);
    plan.Reserve(&planned.visibleIndices, n);
    plan.Reserve(&planned.offScreenIndices, n);
    plan.Reserve(&planned.behindDistances, n);
    // The ranges make the entries only when they may run as jobs.
    const bool mayCullInJobs = output.cameraOcclusion != nullptr || capacity > kMaxLightsCulledOnCullingThread;
    plan.Reserve(&planned.preparedEntries, mayCullInJobs ? n : 0u, 16);
    // If the block cannot be allocated, the output stays empty as Clear left it.
    if (!plan.Commit(kMemTempJobAlloc))
        return;
    LightCullingScratch* block = scratch;
    // Commit has filled in the planned pointers. The record is constructed first and receives them
    // afterwards, since its constructor resets jobData.
    scratch = new (block) LightCullingScratch();
    LightCullingJobData& jobData = scratch->jobData;
    jobData = planned;
    jobData.label = kMemTempJobAlloc;
    jobData.extraLights = &scratch->extraLights;
    scratch->context = &context;
    scratch->list = &output.visibleLights;
    scratch->fullShadowFlags = &output.fullShadowFlags;
    scratch->output = &output;
    scratch->localShadows = QualityLevelHasShadows();

    // 1. Gather.
    dynamic_array<Light*> directionals(kMemTempAlloc);
    jobData.localCount = 0;
    GatherCameraLights(directionals, jobData.lightData, jobData.spheres, capacity, output.fullShadowFlags, context, context.cullingMask,
        output.sceneCullingMask, jobData.localCount, jobData.lightTypes, parameters.cullingPlanes, jobData.behindDistances);
    // Only the slots in use are cleared. FreeScratch and TakeLocalReference look no further than
    // localCount.
    if (jobData.localCount > 0)
        std::memset(jobData.referenceTaken, 0, size_t(jobData.localCount));
    output.visibleLights.entries.reserve(size_t(jobData.localCount) + directionals.size());
    // 2. Main light and directional entries.
    SelectMainLightAndAddDirectionals(directionals.data(), static_cast<int32_t>(directionals.size()), output.visibleLights);
    // 3. View plane and the lights event callbacks add.
    SetupLightCullingViewPlane(context, jobData);
    CallExtraVisibleLightCallbacks(jobData, output, scratch->extraLights);
    // The directional lights' shadow caster entries, with room for every light that can follow:
    // the local entries are made by a job while the directional ones are culled.
    output.shadowCasters.reserve(output.visibleLights.entries.size() + size_t(jobData.localCount) + size_t(scratch->extraLights.GetCount()));
    CreateShadowCasterCullingEntries(output.visibleLights, 0, output.visibleLights.directionalCount, output.shadowCasters);
    // 4. The sphere test in ranges, compacted in order; the ranges also make the entries of the
    // lights they keep. A small set with no occlusion query to wait for is culled here.
    LightCullingRangeJob* job = CreateLocalLightCullingJob(parameters, jobData.localCount, jobData.spheres, output.fullShadowFlags.data(),
        jobData.lightData, context, jobData.visibleIndices, &jobData.visibleCount, jobData.offScreenIndices, &jobData.offScreenCount,
        jobData.fades, jobData.rects, jobData.rectValid, output.cameraOcclusion, jobData.lightTypes);
    // Whenever this is false, mayCullInJobs was true, because localCount cannot exceed capacity.
    // The jobs therefore find memory for their prepared entries.
    const bool cullHere = output.cameraOcclusion == nullptr && jobData.localCount <= kMaxLightsCulledOnCullingThread;
    // Culled here, the entries are made straight into the list: a copy through the scratch block
    // would only add its stores.
    if (cullHere)
        jobData.preparedEntries = nullptr;
    // The job is null when there are no local lights. Step 5 runs all the same, because it adds
    // the callbacks' lights and frees the scratch record.
    if (job != nullptr)
    {
        job->behindDistances = jobData.behindDistances;
        job->viewPlane = &jobData.viewPlane;
        job->preparedEntries = jobData.preparedEntries;
    }
    if (job != nullptr && cullHere)
        RunLocalLightCullingHere(job);
    else if (job != nullptr)
    {
        // With occlusion culling the ranges query the camera's occlusion output, so they wait for
        // scene culling to finish. Otherwise an empty fence lets them start at once.
        const JobFence dependency = output.cameraOcclusion != nullptr ? output.cullingFence : JobFence();
        // The compaction is passed as the batch's final step, so cullingFence covers it too and
        // step 5 sees packed indices and final counts.
        ScheduleJobBatchWithDependency(scratch->cullingFence, CullLocalLightsJobFunction, job, job->rangeCount, &dependency,
            CompactLocalLightResultsFunction);
    }
    // At this point the array holds the directional casters alone; the local ones are added and
    // scheduled by step 5.
    ScheduleEarlyShadowCasterCulling(static_cast<int32_t>(output.shadowCasters.size()), parameters, output);
    // 5. The local entries, after the ranges; this step frees the scratch block.
    if (cullHere)
        AddLocalVisibleLightsJob(scratch);
    else
        ScheduleJob(output.fence, AddLocalVisibleLightsJob, scratch, scratch->cullingFence);
}

// Passing false removes the culler again by setting a null one.
void InstallVisibleLightCulling(bool install) { SetSceneLightCuller(install ? &s_VisibleLightCuller : nullptr); }

namespace
{
    void InstallAtStartUp(void*) { InstallVisibleLightCulling(true); }
    void UninstallAtCleanup(void*) { InstallVisibleLightCulling(false); }
    // Constructing this static object registers the two functions above, so light culling is
    // installed at start-up and removed at clean-up without an explicit call.
    RegisterRuntimeInitializeAndCleanup s_VisibleLightCullingRegistration(InstallAtStartUp, UninstallAtCleanup, 0);
}
