/*
 * Puts the portal kit behind the engine's occlusion culling interface. A visibility buffer is
 * created for baked data, filled by a query for one job's share of the objects, and merged with
 * the other jobs' buffers into the first, from which the static visible list is written. The cell
 * bits of a filled buffer then decide about indexed boxes, lights, culling group spheres and
 * shadow receivers. Shadow culling has its own block, which must be prepared from a camera's
 * buffer before casters are tested. Buffers borrow the baked data, so it has to outlive them.
 */
#include "Modules/OcclusionCulling/PortalOcclusionCulling.h"

#include "Modules/OcclusionCulling/Kit/PortalKit.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingData.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

struct OcclusionVisibility
{
    // Borrowed from the loaded occlusion data; DestroyVisibility does not release it.
    const PortalKitData* data;
    // One bit per cell, inside the fixed occlusion buffer.
    uint32_t* cellBits;
    // Has room for every object of the kit, so neither a query nor a merge of distinct objects can
    // outgrow it.
    int32_t* objects;
    int32_t objectCount;
    // The static renderer count of the cull that filled the buffer.
    int32_t staticCount;
};

namespace
{
    // The baked pointer is really the address of the kit's stored bytes, and the kit's header lies
    // just in front of them.
    const PortalKitData* KitOf(const BakedOcclusionData* baked) { return PortalKitFromStoredBytes(reinterpret_cast<const uint8_t*>(baked)); }

    const PortalKitData* KitOfData(uintptr_t occlusionData)
    {
        const OcclusionCullingData* data = reinterpret_cast<const OcclusionCullingData*>(occlusionData);
        return data != nullptr && data->GetBakedData() != nullptr ? KitOf(data->GetBakedData()) : nullptr;
    }

    bool IsGateOpenOrUnknown(const void* context, int32_t gate)
    {
        const OcclusionPortalStates* states = static_cast<const OcclusionPortalStates*>(context);
        // The count is compared first, so IsGateOpen is asked only about gates below it; the rest
        // count as open.
        return gate >= EngineOcclusionCullingModule::GetGateCount(states) || EngineOcclusionCullingModule::IsGateOpen(states, gate);
    }

    // Sets the bit and returns what it was before, so false means the index is seen for the first
    // time.
    bool TestAndSet(uint32_t* bits, uint32_t i)
    {
        const uint32_t mask = 1u << (i & 31);
        const bool was = (bits[i >> 5] & mask) != 0;
        bits[i >> 5] |= mask;
        return was;
    }

    PortalOcclusionCullingModule* s_Module;
}

static_assert(kOcclusionQueryScratchBytes == kPortalKitScratchBytes, "the kit's queue fits the scratch block");
// 25600 cells take 800 words, which is 3200 bytes.
static_assert(size_t(kPortalKitMaxCells + 31) / 32 * 4 <= kOcclusionBufferBytes, "every cell's bit fits the occlusion buffer");

BakedOcclusionData* PortalOcclusionCullingModule::LoadOcclusionData(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    PortalKitData* data = nullptr;
    // Every load failure gives this one warning, whether the version differs or memory ran out.
    // Absent data has already returned without a warning.
    if (PortalKitLoad(bytes, size, &data) != kPortalKitValid)
    {
        WarningString(kDeprecatedOcclusionDataMessage);
        return nullptr;
    }
    // The handle is the address of the stored bytes, so reading GetOcclusionDataSize bytes from it
    // gives the data exactly as it was passed in.
    return reinterpret_cast<BakedOcclusionData*>(const_cast<uint8_t*>(PortalKitStoredBytes(data)));
}

void PortalOcclusionCullingModule::UnloadOcclusionData(BakedOcclusionData* baked)
{
    if (baked != nullptr)
        PortalKitRelease(PortalKitFromStoredBytes(reinterpret_cast<uint8_t*>(baked)));
}

size_t PortalOcclusionCullingModule::GetOcclusionDataSize(const BakedOcclusionData* baked) { return baked != nullptr ? PortalKitStoredSize(KitOf(baked)) : 0; }

int PortalOcclusionCullingModule::GetObjectCount(const BakedOcclusionData* baked) { return baked != nullptr ? int(PortalKitObjectCount(KitOf(baked))) : 0; }

int32_t PortalOcclusionCullingModule::GetObjectUserID(const BakedOcclusionData* baked, int object)
{
    return baked != nullptr ? PortalKitObjectUserID(KitOf(baked), object) : -1;
}

OcclusionPortalStates* PortalOcclusionCullingModule::CreatePortalStates(const BakedOcclusionData* baked, int32_t gateCount)
{
    if (baked == nullptr)
        return nullptr;
    // Queries ask only about gates that portals name, so the count is cut to that: 500 gates with
    // 119 as the largest id named give 120.
    return EngineOcclusionCullingModule::CreatePortalStates(baked, std::min(gateCount, PortalKitGateEnd(KitOf(baked))));
}

OcclusionVisibility* PortalOcclusionCullingModule::CreateVisibility(uintptr_t occlusionData, MemLabel label)
{
    const PortalKitData* data = KitOfData(occlusionData);
    if (data == nullptr)
        return nullptr;
    // At least one entry, so data without objects does not ask for an allocation of zero bytes.
    const size_t objects = std::max<size_t>(PortalKitObjectCount(data), 1);
    void* record = KAVRI_MALLOC_ALIGNED(label, sizeof(OcclusionVisibility), 16);
    void* bits = KAVRI_MALLOC_ALIGNED(label, kOcclusionBufferBytes, 16);
    void* list = KAVRI_MALLOC_ALIGNED(label, objects * sizeof(int32_t), 16);
    if (record == nullptr || bits == nullptr || list == nullptr)
    {
        KAVRI_FREE(label, record);
        KAVRI_FREE(label, bits);
        KAVRI_FREE(label, list);
        return nullptr;
    }
    OcclusionVisibility* buffer = new (record) OcclusionVisibility();
    buffer->data = data;
    buffer->cellBits = static_cast<uint32_t*>(bits);
    buffer->objects = static_cast<int32_t*>(list);
    // No bit set means no visible cell, so a buffer tested before its query hides everything.
    memset(bits, 0, kOcclusionBufferBytes);
    return buffer;
}

void PortalOcclusionCullingModule::DestroyVisibility(OcclusionVisibility* buffer, MemLabel label)
{
    if (buffer == nullptr)
        return;
    // The arrays go first, because their addresses are kept in the record freed last. The label
    // must be the one given to CreateVisibility.
    KAVRI_FREE(label, buffer->objects);
    KAVRI_FREE(label, buffer->cellBits);
    KAVRI_FREE(label, buffer);
}

// True does not mean success: it says that occlusion has no answer, either for want of a buffer or
// because the camera is in no cell.
bool PortalOcclusionCullingModule::QueryPortalVisibility(OcclusionVisibility* buffer, const SceneCullingParameters& parameters, uintptr_t, int jobIndex,
    int jobCount)
{
    if (buffer == nullptr)
        return true;
    void* scratch = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, kOcclusionQueryScratchBytes, 16);
    // Zeroed, so without portal states the gate callback stays null and the kit treats every gate
    // as open.
    PortalKitQuery query = {};
    query.planes = parameters.cullingPlanes;
    query.planeCount = std::clamp(parameters.cullingPlaneCount, 0, kMaxCullingPlanes);
    query.position = parameters.position;
    if (parameters.portalState != nullptr)
        query.gates = PortalKitGates{IsGateOpenOrUnknown, parameters.portalState};
    query.scratch = scratch;
    query.scratchSize = scratch != nullptr ? kOcclusionQueryScratchBytes : 0;
    // The kit appends to the list, so a buffer used again has to start from an empty one.
    buffer->objectCount = 0;
    // Kept for CombineVisibility, which uses it to drop objects that have no static renderer.
    buffer->staticCount = std::max(parameters.renderers[0].count, 0);
    const PortalKitResult result = PortalKitQueryPortals(buffer->data, query, buffer->cellBits, jobIndex, jobCount, buffer->objects, buffer->objectCount);
    KAVRI_FREE(kMemTempJobAlloc, scratch);
    return result == kPortalKitQueryNoCameraCell;
}

// Gathers all results in buffers[0] and leaves the others unchanged. The buffers must come from
// the same baked data, since object and cell numbers are compared directly.
void PortalOcclusionCullingModule::MergeVisibilities(OcclusionVisibility** buffers, int count, uintptr_t)
{
    if (count <= 1 || buffers[0] == nullptr)
        return;
    OcclusionVisibility& into = *buffers[0];
    const uint32_t objectCount = PortalKitObjectCount(into.data);
    // The cell helper serves here for one bit per object: 33 objects take 2 words.
    const uint32_t words = PortalKitCellWords(std::max<uint32_t>(objectCount, 1));
    uint32_t* seen = static_cast<uint32_t*>(KAVRI_CALLOC(kMemTempAlloc, words, sizeof(uint32_t)));
    if (seen == nullptr)
        return;
    // The first buffer's own objects are marked before the others are read, so they are not
    // appended a second time.
    for (int32_t i = 0; i < into.objectCount; ++i)
        TestAndSet(seen, uint32_t(into.objects[i]));
    const uint32_t cellWords = PortalKitCellWords(PortalKitCellCount(into.data));
    for (int b = 1; b < count; ++b)
    {
        const OcclusionVisibility* from = buffers[b];
        if (from == nullptr)
            continue;
        // Lists {1, 4} and {4, 6} merge to {1, 4, 6}. Taking each object once keeps the list
        // within the space CreateVisibility allocated.
        for (int32_t i = 0; i < from->objectCount; ++i)
            if (!TestAndSet(seen, uint32_t(from->objects[i])))
                into.objects[into.objectCount++] = from->objects[i];
        // A cell is visible in the result if any of the jobs reached it.
        for (uint32_t w = 0; w < cellWords; ++w)
            into.cellBits[w] |= from->cellBits[w];
    }
    KAVRI_FREE(kMemTempAlloc, seen);
}

void PortalOcclusionCullingModule::CombineVisibility(SceneCullingOutput& output, uintptr_t occlusionData, OcclusionVisibility** buffers, int count)
{
    MergeVisibilities(buffers, count, occlusionData);
    const OcclusionVisibility* merged = buffers[0];
    VisibleList& list = output.visible[0];
    // Emptied before the null check, so a missing first buffer gives an empty list and not the
    // previous contents.
    list.count = 0;
    if (merged == nullptr)
        return;
    // The static list holds one place per renderer: objects past it have no renderer here.
    for (int32_t i = 0; i < merged->objectCount; ++i)
        if (merged->objects[i] < merged->staticCount)
            list.indices[list.count++] = merged->objects[i];
}

const OcclusionBuffer* PortalOcclusionCullingModule::GetVisibilityOcclusionBuffer(const OcclusionVisibility* buffer)
{
    // Only the type changes: CullIndexedBoxes casts it back. The pointer is good until
    // DestroyVisibility.
    return reinterpret_cast<const OcclusionBuffer*>(buffer);
}

void PortalOcclusionCullingModule::CullIndexedBoxes(const AABB* bounds, const OcclusionBuffer* visibility, VisibleList& list)
{
    const OcclusionVisibility* buffer = reinterpret_cast<const OcclusionVisibility*>(visibility);
    if (buffer == nullptr)
        return;
    // Packs the list in place and keeps its order: {3, 5, 8} with 5 hidden becomes {3, 8}. kept
    // never passes i, so no unread entry is overwritten.
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i)
        if (PortalKitBoxMeetsCells(buffer->data, buffer->cellBits, bounds[list.indices[i]]))
            list.indices[kept++] = list.indices[i];
    list.count = kept;
}

void PortalOcclusionCullingModule::CullLights(const LightCullingRangeJob& job, BlockRange& range)
{
    // Without an occlusion buffer the range is left as it is, and all its lights stay visible.
    if (job.cameraOcclusion == nullptr || job.cameraOcclusion->occlusionEnabled == 0 || job.cameraOcclusion->occlusionBuffer == nullptr)
        return;
    const OcclusionVisibility* buffer = job.cameraOcclusion->occlusionBuffer;
    // Touches only this range's part of the index array. Entries past the new rangeSize are
    // leftovers and must not be read.
    int32_t* indices = job.visibleIndices + range.startIndex;
    int32_t kept = 0;
    for (int32_t i = 0; i < range.rangeSize; ++i)
    {
        const LightBoundingSphere& sphere = job.spheres[indices[i]];
        // The sphere is tested as the cube around it, so a light may be kept when only a corner of
        // the cube reaches a visible cell.
        if (PortalKitBoxMeetsCells(buffer->data, buffer->cellBits, AABB(sphere.center, Vector3f(sphere.radius, sphere.radius, sphere.radius))))
            indices[kept++] = indices[i];
    }
    range.rangeSize = kept;
}

namespace
{
    // Owns its visibility buffer and holds a copy of the planes, so the culling parameters may go
    // away once it is created.
    struct CullingGroupQuery
    {
        OcclusionVisibility* buffer;
        Plane planes[kMaxCullingPlanes];
        int32_t planeCount;
    };
}

const void* PortalOcclusionCullingModule::CreateCullingGroupQuery(const SceneCullingParameters& parameters)
{
    OcclusionVisibility* buffer = CreateVisibility(parameters.occlusionData, kMemTempJobAlloc);
    if (buffer == nullptr)
        return nullptr;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CullingGroupQuery), 16);
    // Runs the whole object range as one job. With the camera in no cell there is no query at all,
    // and CullSpheres returns on null without changing any state.
    if (memory == nullptr || QueryPortalVisibility(buffer, parameters, 0, 0, 1))
    {
        if (memory != nullptr)
            KAVRI_FREE(kMemTempJobAlloc, memory);
        DestroyVisibility(buffer, kMemTempJobAlloc);
        return nullptr;
    }
    CullingGroupQuery* query = new (memory) CullingGroupQuery();
    query->buffer = buffer;
    // Clamped to the size of the planes array, so the copy below cannot run past it.
    query->planeCount = std::clamp(parameters.cullingPlaneCount, 0, kMaxCullingPlanes);
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + query->planeCount, query->planes);
    return query;
}

void PortalOcclusionCullingModule::ReleaseCullingGroupQuery(const void* query)
{
    if (query == nullptr)
        return;
    // The buffer is destroyed while the query that holds its pointer is still alive. The label
    // matches the one used at creation.
    CullingGroupQuery* owned = static_cast<CullingGroupQuery*>(const_cast<void*>(query));
    DestroyVisibility(owned->buffer, kMemTempJobAlloc);
    owned->~CullingGroupQuery();
    KAVRI_FREE(kMemTempJobAlloc, owned);
}

void PortalOcclusionCullingModule::CullSpheres(const Vector4f* spheres, const void* query, int start, int end, uint8_t* states, uint8_t bit,
    bool clear)
{
    if (query == nullptr || spheres == nullptr || states == nullptr)
        return;
    const CullingGroupQuery& q = *static_cast<const CullingGroupQuery*>(query);
    for (int i = start; i < end; ++i)
    {
        const Vector4f& sphere = spheres[i];
        const Vector3f centre(sphere.x, sphere.y, sphere.z);
        bool seen = true;
        // w is the radius: a sphere of radius 2 passes at distance -2 from a plane and fails at
        // -2.5.
        for (int32_t p = 0; p < q.planeCount && seen; ++p)
            seen = q.planes[p].GetDistanceToPoint(centre) >= -sphere.w;
        seen = seen && PortalKitBoxMeetsCells(q.buffer->data, q.buffer->cellBits, AABB(centre, Vector3f(sphere.w, sphere.w, sphere.w)));
        // Only the given bit changes. Without clear, a hidden sphere keeps the bit it had, so
        // results of several calls can add up.
        if (seen)
            states[i] = uint8_t(states[i] | bit);
        else if (clear)
            states[i] = uint8_t(states[i] & ~bit);
    }
}

namespace
{
    // The light's block: the header, then receiver boxes as min/max pairs.
    struct alignas(16) ShadowCullingHeader
    {
        // 0 not prepared, 1 answering, 2 no answer.
        int32_t state;
        // Counts the boxes behind the header; the boxes themselves are not initialised, so nothing
        // past this count may be read.
        int32_t receiverCount;
        Vector3f direction;
    };
    struct ShadowReceiver
    {
        Vector3f min;
        Vector3f max;
    };
    // As many 24-byte boxes as fit behind the header in the fixed block; the remainder is unused.
    inline constexpr int32_t kShadowReceiverCapacity =
        int32_t((kShadowCullingDataBytes - sizeof(ShadowCullingHeader)) / sizeof(ShadowReceiver));

    ShadowCullingHeader* HeaderOf(uintptr_t shadowData) { return reinterpret_cast<ShadowCullingHeader*>(shadowData); }
    ShadowReceiver* ReceiversOf(uintptr_t shadowData) { return reinterpret_cast<ShadowReceiver*>(shadowData + sizeof(ShadowCullingHeader)); }

    // The caster's box moved from where it is along direction (without end) meets the receiver:
    // the caster's centre's ray against the receiver grown by the caster's extents (slabs).
    bool SweptBoxMeets(const AABB& caster, const Vector3f& direction, const ShadowReceiver& receiver)
    {
        const Vector3f& c = caster.GetCenter();
        const Vector3f& e = caster.GetExtent();
        // The stretch of the ray that lies inside every slab handled so far. Starting at 0 leaves
        // out receivers behind the caster.
        float enter = 0.0f;
        float leave = std::numeric_limits<float>::infinity();
        for (int axis = 0; axis < 3; ++axis)
        {
            // A receiver from 10 to 12 and a caster extent of 1 give 9 to 13; with the centre at 0
            // and direction 1 the ray is inside from 9 to 13.
            const float low = receiver.min[axis] - e[axis];
            const float high = receiver.max[axis] + e[axis];
            const float d = direction[axis];
            // The ray runs parallel to this slab, so the centre is inside it for good or never.
            // Dividing by 0 could give NaN for a centre exactly on a face.
            if (d == 0.0f)
            {
                if (c[axis] < low || c[axis] > high)
                    return false;
                continue;
            }
            float t0 = (low - c[axis]) / d;
            float t1 = (high - c[axis]) / d;
            // A negative direction meets the high side first.
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            // The slabs share no common stretch. Equality passes, so touching an edge counts as a
            // hit.
            if (enter > leave)
                return false;
        }
        return true;
    }
}

uintptr_t PortalOcclusionCullingModule::CreateShadowCullingData(uintptr_t occlusionData)
{
    // 0 stands for no block; the other shadow functions accept it and give no answer.
    if (occlusionData == 0)
        return 0;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempAlloc, kShadowCullingDataBytes, 16);
    if (memory == nullptr)
        return 0;
    ShadowCullingHeader* header = new (memory) ShadowCullingHeader();
    header->state = 0;
    header->receiverCount = 0;
    return reinterpret_cast<uintptr_t>(header);
}

void PortalOcclusionCullingModule::DestroyShadowCullingData(uintptr_t shadowData)
{
    if (shadowData != 0)
        KAVRI_FREE(kMemTempAlloc, reinterpret_cast<void*>(shadowData));
}

void PortalOcclusionCullingModule::PrepareShadowCulling(uintptr_t shadowData, const OcclusionVisibility* camera, const Vector3f* boxes,
    const int32_t*, int32_t count, const Vector3f& lightDirection)
{
    if (shadowData == 0)
        return;
    ShadowCullingHeader& header = *HeaderOf(shadowData);
    // Set to no answer first, so each early return below leaves it that way. State 1 is written
    // last, once the receiver list is whole.
    header.state = 2;
    header.receiverCount = 0;
    header.direction = lightDirection;
    if (camera == nullptr || camera->data == nullptr || camera->cellBits == nullptr || (count > 0 && boxes == nullptr))
        return;
    ShadowReceiver* receivers = ReceiversOf(shadowData);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // The boxes come as min and max pairs: receiver 3 is at 6 and 7.
        ShadowReceiver box{boxes[2 * i], boxes[2 * i + 1]};
        // A receiver in no visible cell is not seen by this camera, so a shadow falling on it need
        // not be drawn.
        if (!PortalKitBoxMeetsCells(camera->data, camera->cellBits, AABB((box.min + box.max) * 0.5f, (box.max - box.min) * 0.5f)))
            continue;
        // A receiver list cut short would drop casters it needs: the planes decide instead.
        if (kept == kShadowReceiverCapacity)
            return;
        receivers[kept++] = box;
    }
    header.receiverCount = kept;
    header.state = 1;
}

bool PortalOcclusionCullingModule::CullShadowCasters(uintptr_t shadowData, const AABB* bounds, int32_t size, int32_t start, int32_t end,
    VisibleList& out)
{
    // False means no answer and leaves out untouched, so the caller has to decide by other means.
    // True with nothing added means that no caster in the range is needed, as when there are no
    // receivers.
    if (shadowData == 0 || HeaderOf(shadowData)->state != 1 || bounds == nullptr || start < 0 || end > size)
        return false;
    const ShadowCullingHeader& header = *HeaderOf(shadowData);
    const ShadowReceiver* receivers = ReceiversOf(shadowData);
    for (int32_t i = start; i < end; ++i)
    {
        for (int32_t r = 0; r < header.receiverCount; ++r)
        {
            if (SweptBoxMeets(bounds[i], header.direction, receivers[r]))
            {
                // One receiver is enough; leaving the loop here keeps a caster from being listed
                // twice.
                out.indices[out.count++] = i;
                break;
            }
        }
    }
    return true;
}

int32_t PortalOcclusionCullingModule::GetShadowReceiverCount(uintptr_t shadowData)
{
    // -1 separates a block without an answer from a prepared one with 0 receivers.
    return shadowData != 0 && HeaderOf(shadowData)->state == 1 ? HeaderOf(shadowData)->receiverCount : -1;
}

bool PortalOcclusionCullingModule::IsCellVisible(const OcclusionVisibility* buffer, int32_t cell)
{
    // Cell numbers outside the data count as not visible, which also keeps the bit lookup within
    // the cells.
    if (buffer == nullptr || cell < 0 || uint32_t(cell) >= PortalKitCellCount(buffer->data))
        return false;
    return (buffer->cellBits[cell >> 5] >> (cell & 31)) & 1u;
}

int32_t PortalOcclusionCullingModule::GetVisibleObjectCount(const OcclusionVisibility* buffer) { return buffer != nullptr ? buffer->objectCount : 0; }
const int32_t* PortalOcclusionCullingModule::GetVisibleObjects(const OcclusionVisibility* buffer) { return buffer != nullptr ? buffer->objects : nullptr; }

void InitializeOcclusionCullingModule()
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemCulling, sizeof(PortalOcclusionCullingModule), 16);
    // Built in place in memory from the culling label, so cleanup has to call the destructor
    // itself before freeing.
    s_Module = new (memory) PortalOcclusionCullingModule();
    SetOcclusionCullingModule(s_Module);
}

void CleanupOcclusionCullingModule()
{
    if (s_Module == nullptr)
        return;
    // Withdrawn before it is destroyed, and only if it is still the published one, so a module set
    // in its place stays.
    if (GetOcclusionCullingModule() == s_Module)
        SetOcclusionCullingModule(nullptr);
    s_Module->~PortalOcclusionCullingModule();
    KAVRI_FREE(kMemCulling, s_Module);
    // Makes a second cleanup do nothing.
    s_Module = nullptr;
}
