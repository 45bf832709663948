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
#include <new>

struct OcclusionQueryBuffer
{
    const PortalKitData* data;
    // One bit per cell, inside the fixed occlusion buffer.
    uint32_t* cellBits;
    int32_t* objects;
    int32_t objectCount;
    // The static renderer count of the cull that filled the buffer.
    int32_t staticCount;
};

namespace
{
    const PortalKitData* KitOf(const OcclusionTome* tome) { return PortalKitFromStoredBytes(reinterpret_cast<const uint8_t*>(tome)); }

    const PortalKitData* KitOfData(uintptr_t occlusionData)
    {
        const OcclusionCullingData* data = reinterpret_cast<const OcclusionCullingData*>(occlusionData);
        return data != nullptr && data->GetTome() != nullptr ? KitOf(data->GetTome()) : nullptr;
    }

    bool IsGateOpenOrUnknown(const void* context, int32_t gate)
    {
        const OcclusionGateStates* states = static_cast<const OcclusionGateStates*>(context);
        return gate >= EngineOcclusionCullingModule::GetGateCount(states) || EngineOcclusionCullingModule::IsGateOpen(states, gate);
    }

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
static_assert(size_t(kPortalKitMaxCells + 31) / 32 * 4 <= kOcclusionBufferBytes, "every cell's bit fits the occlusion buffer");

OcclusionTome* PortalOcclusionCullingModule::LoadTome(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    PortalKitData* data = nullptr;
    if (PortalKitLoad(bytes, size, &data) != kPortalKitValid)
    {
        WarningString(kDeprecatedOcclusionDataMessage);
        return nullptr;
    }
    return reinterpret_cast<OcclusionTome*>(const_cast<uint8_t*>(PortalKitStoredBytes(data)));
}

void PortalOcclusionCullingModule::UnloadTome(OcclusionTome* tome)
{
    if (tome != nullptr)
        PortalKitRelease(PortalKitFromStoredBytes(reinterpret_cast<uint8_t*>(tome)));
}

size_t PortalOcclusionCullingModule::GetTomeSize(const OcclusionTome* tome) { return tome != nullptr ? PortalKitStoredSize(KitOf(tome)) : 0; }

int PortalOcclusionCullingModule::GetObjectCount(const OcclusionTome* tome) { return tome != nullptr ? int(PortalKitObjectCount(KitOf(tome))) : 0; }

int32_t PortalOcclusionCullingModule::GetObjectUserID(const OcclusionTome* tome, int object)
{
    return tome != nullptr ? PortalKitObjectUserID(KitOf(tome), object) : -1;
}

OcclusionGateStates* PortalOcclusionCullingModule::CreateGateStates(const OcclusionTome* tome, int32_t gateCount)
{
    if (tome == nullptr)
        return nullptr;
    return EngineOcclusionCullingModule::CreateGateStates(tome, std::min(gateCount, PortalKitGateEnd(KitOf(tome))));
}

OcclusionQueryBuffer* PortalOcclusionCullingModule::CreateBuffer(uintptr_t occlusionData, MemLabel label)
{
    const PortalKitData* data = KitOfData(occlusionData);
    if (data == nullptr)
        return nullptr;
    const size_t objects = std::max<size_t>(PortalKitObjectCount(data), 1);
    void* record = KAVRI_MALLOC_ALIGNED(label, sizeof(OcclusionQueryBuffer), 16);
    void* bits = KAVRI_MALLOC_ALIGNED(label, kOcclusionBufferBytes, 16);
    void* list = KAVRI_MALLOC_ALIGNED(label, objects * sizeof(int32_t), 16);
    if (record == nullptr || bits == nullptr || list == nullptr)
    {
        KAVRI_FREE(label, record);
        KAVRI_FREE(label, bits);
        KAVRI_FREE(label, list);
        return nullptr;
    }
    OcclusionQueryBuffer* buffer = new (record) OcclusionQueryBuffer();
    buffer->data = data;
    buffer->cellBits = static_cast<uint32_t*>(bits);
    buffer->objects = static_cast<int32_t*>(list);
    memset(bits, 0, kOcclusionBufferBytes);
    return buffer;
}

void PortalOcclusionCullingModule::ReleaseBuffer(OcclusionQueryBuffer* buffer, MemLabel label)
{
    if (buffer == nullptr)
        return;
    KAVRI_FREE(label, buffer->objects);
    KAVRI_FREE(label, buffer->cellBits);
    KAVRI_FREE(label, buffer);
}

bool PortalOcclusionCullingModule::QueryVisibility(OcclusionQueryBuffer* buffer, const SceneCullingParameters& parameters, uintptr_t, int jobIndex,
    int jobCount)
{
    if (buffer == nullptr)
        return true;
    void* scratch = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, kOcclusionQueryScratchBytes, 16);
    PortalKitQuery query = {};
    query.planes = parameters.cullingPlanes;
    query.planeCount = std::clamp(parameters.cullingPlaneCount, 0, kMaxCullingPlanes);
    query.position = parameters.position;
    if (parameters.portalState != nullptr)
        query.gates = PortalKitGates{IsGateOpenOrUnknown, parameters.portalState};
    query.scratch = scratch;
    query.scratchSize = scratch != nullptr ? kOcclusionQueryScratchBytes : 0;
    buffer->objectCount = 0;
    buffer->staticCount = std::max(parameters.renderers[0].count, 0);
    const PortalKitResult result = PortalKitQueryPortals(buffer->data, query, buffer->cellBits, jobIndex, jobCount, buffer->objects, buffer->objectCount);
    KAVRI_FREE(kMemTempJobAlloc, scratch);
    return result == kPortalKitQueryNoCameraCell;
}

void PortalOcclusionCullingModule::MergeBuffers(OcclusionQueryBuffer** buffers, int count, uintptr_t)
{
    if (count <= 1 || buffers[0] == nullptr)
        return;
    OcclusionQueryBuffer& into = *buffers[0];
    const uint32_t objectCount = PortalKitObjectCount(into.data);
    const uint32_t words = PortalKitCellWords(std::max<uint32_t>(objectCount, 1));
    uint32_t* seen = static_cast<uint32_t*>(KAVRI_CALLOC(kMemTempAlloc, words, sizeof(uint32_t)));
    if (seen == nullptr)
        return;
    for (int32_t i = 0; i < into.objectCount; ++i)
        TestAndSet(seen, uint32_t(into.objects[i]));
    const uint32_t cellWords = PortalKitCellWords(PortalKitCellCount(into.data));
    for (int b = 1; b < count; ++b)
    {
        const OcclusionQueryBuffer* from = buffers[b];
        if (from == nullptr)
            continue;
        for (int32_t i = 0; i < from->objectCount; ++i)
            if (!TestAndSet(seen, uint32_t(from->objects[i])))
                into.objects[into.objectCount++] = from->objects[i];
        for (uint32_t w = 0; w < cellWords; ++w)
            into.cellBits[w] |= from->cellBits[w];
    }
    KAVRI_FREE(kMemTempAlloc, seen);
}

void PortalOcclusionCullingModule::CombineVisibility(SceneCullingOutput& output, uintptr_t occlusionData, OcclusionQueryBuffer** buffers, int count)
{
    MergeBuffers(buffers, count, occlusionData);
    const OcclusionQueryBuffer* merged = buffers[0];
    VisibleList& list = output.visible[0];
    list.count = 0;
    if (merged == nullptr)
        return;
    // The static list holds one place per renderer: objects past it have no renderer here.
    for (int32_t i = 0; i < merged->objectCount; ++i)
        if (merged->objects[i] < merged->staticCount)
            list.indices[list.count++] = merged->objects[i];
}

const OcclusionVisibility* PortalOcclusionCullingModule::GetVisibility(const OcclusionQueryBuffer* buffer)
{
    return reinterpret_cast<const OcclusionVisibility*>(buffer);
}

void PortalOcclusionCullingModule::CullByOcclusion(const AABB* bounds, const OcclusionVisibility* visibility, VisibleList& list)
{
    const OcclusionQueryBuffer* buffer = reinterpret_cast<const OcclusionQueryBuffer*>(visibility);
    if (buffer == nullptr)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i)
        if (PortalKitBoxMeetsCells(buffer->data, buffer->cellBits, bounds[list.indices[i]]))
            list.indices[kept++] = list.indices[i];
    list.count = kept;
}

void PortalOcclusionCullingModule::CullLights(const LightCullingRangeJob& job, BlockRange& range)
{
    if (job.cameraOcclusion == nullptr || job.cameraOcclusion->occlusionEnabled == 0 || job.cameraOcclusion->occlusionBuffer == nullptr)
        return;
    const OcclusionQueryBuffer* buffer = job.cameraOcclusion->occlusionBuffer;
    int32_t* indices = job.visibleIndices + range.startIndex;
    int32_t kept = 0;
    for (int32_t i = 0; i < range.rangeSize; ++i)
    {
        const LightBoundingSphere& sphere = job.spheres[indices[i]];
        if (PortalKitBoxMeetsCells(buffer->data, buffer->cellBits, AABB(sphere.center, Vector3f(sphere.radius, sphere.radius, sphere.radius))))
            indices[kept++] = indices[i];
    }
    range.rangeSize = kept;
}

namespace
{
    struct CullingGroupQuery
    {
        OcclusionQueryBuffer* buffer;
        Plane planes[kMaxCullingPlanes];
        int32_t planeCount;
    };
}

const void* PortalOcclusionCullingModule::CreateCullingGroupQuery(const SceneCullingParameters& parameters)
{
    OcclusionQueryBuffer* buffer = CreateBuffer(parameters.occlusionData, kMemTempJobAlloc);
    if (buffer == nullptr)
        return nullptr;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CullingGroupQuery), 16);
    if (memory == nullptr || QueryVisibility(buffer, parameters, 0, 0, 1))
    {
        if (memory != nullptr)
            KAVRI_FREE(kMemTempJobAlloc, memory);
        ReleaseBuffer(buffer, kMemTempJobAlloc);
        return nullptr;
    }
    CullingGroupQuery* query = new (memory) CullingGroupQuery();
    query->buffer = buffer;
    query->planeCount = std::clamp(parameters.cullingPlaneCount, 0, kMaxCullingPlanes);
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + query->planeCount, query->planes);
    return query;
}

void PortalOcclusionCullingModule::ReleaseCullingGroupQuery(const void* query)
{
    if (query == nullptr)
        return;
    CullingGroupQuery* owned = static_cast<CullingGroupQuery*>(const_cast<void*>(query));
    ReleaseBuffer(owned->buffer, kMemTempJobAlloc);
    owned->~CullingGroupQuery();
    KAVRI_FREE(kMemTempJobAlloc, owned);
}

void PortalOcclusionCullingModule::SetSphereVisibilityBits(const Vector4f* spheres, const void* query, int start, int end, uint8_t* states, uint8_t bit,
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
        for (int32_t p = 0; p < q.planeCount && seen; ++p)
            seen = q.planes[p].GetDistanceToPoint(centre) >= -sphere.w;
        seen = seen && PortalKitBoxMeetsCells(q.buffer->data, q.buffer->cellBits, AABB(centre, Vector3f(sphere.w, sphere.w, sphere.w)));
        if (seen)
            states[i] = uint8_t(states[i] | bit);
        else if (clear)
            states[i] = uint8_t(states[i] & ~bit);
    }
}

bool PortalOcclusionCullingModule::IsCellVisible(const OcclusionQueryBuffer* buffer, int32_t cell)
{
    if (buffer == nullptr || cell < 0 || uint32_t(cell) >= PortalKitCellCount(buffer->data))
        return false;
    return (buffer->cellBits[cell >> 5] >> (cell & 31)) & 1u;
}

int32_t PortalOcclusionCullingModule::GetVisibleObjectCount(const OcclusionQueryBuffer* buffer) { return buffer != nullptr ? buffer->objectCount : 0; }
const int32_t* PortalOcclusionCullingModule::GetVisibleObjects(const OcclusionQueryBuffer* buffer) { return buffer != nullptr ? buffer->objects : nullptr; }

void InitializeOcclusionCullingModule()
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemCulling, sizeof(PortalOcclusionCullingModule), 16);
    s_Module = new (memory) PortalOcclusionCullingModule();
    SetOcclusionCullingModule(s_Module);
}

void CleanupOcclusionCullingModule()
{
    if (s_Module == nullptr)
        return;
    if (GetOcclusionCullingModule() == s_Module)
        SetOcclusionCullingModule(nullptr);
    s_Module->~PortalOcclusionCullingModule();
    KAVRI_FREE(kMemCulling, s_Module);
    s_Module = nullptr;
}
