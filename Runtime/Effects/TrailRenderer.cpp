// The trail renderer: ring recording by distance against game time, expiry, bounds, per-camera
// geometry jobs and render nodes.
#include "Runtime/Effects/TrailRenderer.h"

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Effects/LineGeometryJobs.h"
#include "Runtime/Effects/LineWidthBinding.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/RendererUpdateData.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Scene/TransformHierarchy.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/CallbackLists.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// The count starts at 1, so whoever calls Create already owns a reference and must balance it with
// Release, without an AddRef of its own.
TrailPoints::TrailPoints(MemLabel label) : m_Label(label), m_Storage(label), m_RefCount(1) {}

TrailPoints* TrailPoints::Create(MemLabel label)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(TrailPoints), 16);
    return new (memory) TrailPoints(label);
}

void TrailPoints::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release ordering makes the other holders' earlier accesses complete before the block
    // is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is copied out first because it is a member, and reading it after the destructor
    // has run would touch a dead object.
    const MemLabel label = m_Label;
    this->~TrailPoints();
    KavriFree(this, label);
}

TrailPoints* TrailPoints::Unshare(TrailPoints*& holder)
{
    // Only the holder adds references, so a count of 1 cannot grow meanwhile.
    if (holder->GetRefCount() == 1)
        return holder;
    TrailPoints* copy = Create(holder->m_Label);
    copy->m_Storage.reserve(holder->m_Storage.size());
    copy->m_Storage.assign(holder->m_Storage.begin(), holder->m_Storage.end());
    // The old block is released only after the copy is complete, since that release may free it if
    // a job dropped its reference meanwhile. The copy's initial reference passes to the holder.
    holder->Release();
    holder = copy;
    return copy;
}

namespace
{
// Change-system index handed out by the dispatch. A negative value means not registered, and the
// functions that use it check for that first.
int s_TrailSystem = -1;

Object* ProduceTrailRenderer(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(TrailRenderer), 16);
    return new (memory) TrailRenderer(label);
}

const bool s_TrailRendererFunctions = SetEngineClassFunctions(
    kTypeRecordTrailRenderer, ProduceTrailRenderer, sizeof(TrailRenderer), TrailRenderer::InitializeClass, nullptr, TrailRenderer::CleanupClass);

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A NaN in b (the new point) is passed over, as the library's fmin and fmax do, without their call.
inline float Lesser(float a, float b) { return b < a ? b : a; }
// With an accumulator of -infinity the first ordinary value wins, which is why empty bounds can
// start inverted. Argument order matters: Greater(3, NaN) gives 3, but Greater(NaN, 3) gives NaN.
inline float Greater(float a, float b) { return b > a ? b : a; }
inline Vector3f Min3(const Vector3f& a, const Vector3f& b) { return Vector3f(Lesser(a.x, b.x), Lesser(a.y, b.y), Lesser(a.z, b.z)); }
inline Vector3f Max3(const Vector3f& a, const Vector3f& b) { return Vector3f(Greater(a.x, b.x), Greater(a.y, b.y), Greater(a.z, b.z)); }

Matrix4x4f WorldMatrixOf(const TransformHierarchyRef& ref)
{
    Matrix4x4f world = Matrix4x4f::identity;
    Transform* transform = ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
    if (transform != nullptr)
        transform->GetLocalToWorldMatrix(world);
    return world;
}

// Every trail component of each moved transform's game object records the move.
void RecordTransformChanges(void*, int, const TransformHierarchyRef* refs, const uint64_t*, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Transform* transform = refs[i].hierarchy != nullptr ? refs[i].hierarchy->m_Transforms[refs[i].index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // The position is read once per moved transform and shared by every trail on that game
        // object.
        const Vector3f p = WorldMatrixOf(refs[i]).GetPosition();
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component != nullptr && component->IsDerivedFrom(&kTypeRecordTrailRenderer))
                static_cast<TrailRenderer*>(component)->RecordMove(p);
        }
    }
}

// A full renderer update records every watched trail's moves before the bounds are refreshed.
RendererUpdateData* CreateTrailUpdateData(const SceneRendererTable& table, MemLabel label)
{
    TrailRenderer::RecordAllTransformChanges();
    return CreateRendererUpdateData(table, label);
}

// Single-renderer counterpart of CreateTrailUpdateData. It records only this trail's transform,
// and only if the dispatch has flagged it for the trail system. The flag is not cleared here;
// recording the same position again adds nothing while that point is still the newest, because a
// zero distance never passes the test in AddPositionAt.
RendererUpdateData* CreateTrailUpdateDataFor(const SceneRendererTable& table, const Renderer* renderer, MemLabel label)
{
    if (renderer != nullptr && s_TrailSystem >= 0 && renderer->IsDerivedFrom(&kTypeRecordTrailRenderer))
        if (Transform* transform = renderer->GetEffectiveTransform())
        {
            const TransformHierarchyRef ref = transform->GetTransformHierarchyRef();
            if (ref.hierarchy != nullptr && (ref.hierarchy->m_ChangedMasks[ref.index] & TransformChangeDispatch::SystemBit(s_TrailSystem)) != 0)
                RecordTransformChanges(nullptr, 0, &ref, nullptr, 1);
        }
    return CreateRendererUpdateDataFor(table, renderer, label);
}

template<bool kNoLoad>
void ExtractTrailRenderNodes(RenderNodeExtractionJob* job)
{
    ExtractRibbonRenderNodes(job, kRendererTypeTrail);
}

// One trail's job: its points newest first behind the current position.
struct TrailGeometryJobRecord
{
    // Snapshot taken on the preparing thread, so the job never reads the component. It carries one
    // reference each on points and parameters, which TrailGeometryJob gives back.
    Matrix4x4f buildMatrix;
    Matrix4x4f outputMatrix;
    Vector3f currentPosition;
    LineParameters* parameters;
    TrailPoints* points;
    // Counts the current position as well as the stored points, so a trail with 3 points has 4
    // here.
    uint32_t positionCount;
    uint32_t tailIndex;
};

// Sits directly in front of the request array in the same allocation. The alignment also rounds
// its size up to a multiple of 16, so the requests that follow stay 16-byte aligned.
struct alignas(16) TrailGeometryBatchHeader
{
    TrailGeometryJobRecord* jobs;
    int32_t count;
};

TrailGeometryBatchHeader* TrailHeaderOf(void* requests)
{
    // Job callbacks receive only the request pointer, so the header is found by stepping back over
    // its size. This holds only while PrepareGeometryJobsFor places the requests immediately after
    // the header.
    return reinterpret_cast<TrailGeometryBatchHeader*>(static_cast<uint8_t*>(requests) - sizeof(TrailGeometryBatchHeader));
}

// Scratch up to this many bytes lives on the stack. That is 166 positions of 12 bytes (1992) or
// 124 trail points of 16 bytes (1984); one more of either goes to the heap array.
constexpr size_t kStackScratchBytes = 1999;

// Builds the vertices of one trail. The index selects both the request and the job record, so the
// two arrays must be filled in step. The references are released even when there is no vertex
// memory to write to; otherwise they would leak.
void TrailGeometryJob(void* requests, unsigned index)
{
    TrailGeometryBatchHeader* header = TrailHeaderOf(requests);
    const DynamicGeometryJobRequest& request = static_cast<DynamicGeometryJobRequest*>(requests)[index];
    TrailGeometryJobRecord& job = header->jobs[index];
    if (request.vertexWrite != nullptr && job.positionCount >= 2)
    {
        const uint32_t c = job.positionCount;
        Vector3f stack[kStackScratchBytes / sizeof(Vector3f)];
        dynamic_array<Vector3f> heap(kMemTempAlloc);
        Vector3f* positions = stack;
        if (sizeof(Vector3f) * c > kStackScratchBytes)
        {
            heap.resize_uninitialized(c);
            positions = heap.data();
        }
        const dynamic_array<TrailPoint>& storage = job.points->m_Storage;
        const uint32_t s = uint32_t(storage.size());
        positions[0] = job.currentPosition;
        // Walks the ring backwards from the newest point. With tail 3, a ring of 4 slots and c =
        // 4, j = 1, 2, 3 read slots 1, 0 and 3, the last being the oldest point.
        for (uint32_t j = 1; j < c; ++j)
            positions[j] = storage[(job.tailIndex + c - 1 - j) % s].position;
        uint8_t* cursor = static_cast<uint8_t*>(request.vertexWrite);
        BuildLineVertices(cursor, *job.parameters, job.buildMatrix, job.outputMatrix, positions, c, false);
    }
    job.points->Release();
    job.parameters->Release();
    job.points = nullptr;
    job.parameters = nullptr;
}

// Frees the single block that holds header, requests and job records. It starts at the header, so
// the request pointer itself must not be passed to the allocator. The references in the records
// are released by the jobs, not here.
void ReleaseTrailGeometryJobs(void* requests)
{
    if (requests != nullptr)
        KavriFree(TrailHeaderOf(requests), kMemTempJobAlloc);
}

// The alignment must be a power of two for the mask to work. For example, 52 aligned to 16 is (52
// + 15) & ~15 = 64.
size_t AlignTo(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
} // namespace

double GetTrailGameTime() { return GetTimeManagerClocks().currentTime; }

// Bounds start inverted so that the first point replaces them entirely. Lifetime and minimum
// distance are 0 here; the usual defaults come from Reset.
TrailRenderer::TrailRenderer(MemLabel label)
    : Renderer(label, kRendererTypeTrail)
    , m_PointBoundsDirty(true)
    , m_HadPoints(false)
    , m_Points(TrailPoints::Create(label))
    , m_HeadIndex(0)
    , m_TailIndex(0)
    , m_PointCount(0)
    , m_PointBoundsMin(kInfinity, kInfinity, kInfinity)
    , m_PointBoundsMax(-kInfinity, -kInfinity, -kInfinity)
    , m_Parameters(LineParameters::Create(label))
    , m_Time(0.0f)
    , m_MinVertexDistance(0.0f)
    , m_Autodestruct(false)
{
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
}

TrailRenderer::~TrailRenderer() { ReleaseSharedData(); }

// Drops only this component's references, so geometry jobs still running keep their blocks alive.
// Clearing the pointers makes a second call do nothing.
void TrailRenderer::ReleaseSharedData()
{
    if (m_Parameters != nullptr)
        m_Parameters->Release();
    if (m_Points != nullptr)
        m_Points->Release();
    m_Parameters = nullptr;
    m_Points = nullptr;
}

const TypeRecord* TrailRenderer::GetTypeRecord() { return &kTypeRecordTrailRenderer; }
int TrailRenderer::GetTransformSystem() { return s_TrailSystem; }

void TrailRenderer::InitializeClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        if (s_TrailSystem < 0)
            s_TrailSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
    RegisterRenderNodeExtraction(kRendererTypeTrail, ExtractTrailRenderNodes<false>, ExtractTrailRenderNodes<true>, nullptr, nullptr);
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->RegisterRendererType(kRendererTypeTrail, UpdateRendererTransforms, CreateTrailUpdateData, CreateTrailUpdateDataFor, DestroyRendererUpdateData);
    RegisterRibbonGeometryCallback(kRendererTypeTrail, PrepareGeometryJobs);
    SetLineRendererParametersProvider(RibbonRendererParametersOf);
    RegisterTrailWidthMultiplierBinding();
}

void TrailRenderer::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        if (s_TrailSystem >= 0)
            dispatch->UnregisterSystem(s_TrailSystem);
    // Back to -1 so that later watch and record calls do nothing, and a new InitializeClass can
    // register again.
    s_TrailSystem = -1;
    GetEngineEventCallbacks().rendererCulling[kRendererTypeTrail].Unregister(PrepareGeometryJobs);
    UnregisterTrailWidthMultiplierBinding();
}

void TrailRenderer::RecordAllTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != nullptr && s_TrailSystem >= 0)
        dispatch->ForEachChangedTransform(TransformChangeDispatch::SystemBit(s_TrailSystem), RecordTransformChanges, nullptr, nullptr);
}

void TrailRenderer::EmptyPoints()
{
    // Unsharing first leaves the points of a prepared geometry job intact; only this component's
    // own block is cleared.
    TrailPoints* points = TrailPoints::Unshare(m_Points);
    // The storage ends at size 0, which equals the point count, so the next AddPositionAt takes
    // the full-ring path and grows it from nothing.
    points->m_Storage.clear_dealloc();
    m_PointBoundsMin = Vector3f(kInfinity, kInfinity, kInfinity);
    m_PointBoundsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    m_HeadIndex = 0;
    m_TailIndex = 0;
    m_PointCount = 0;
}

void TrailRenderer::Reset()
{
    // Defaults are a lifetime of 5 seconds and a spacing of 0.1 world units.
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    GetWritableParameters().RestoreDefaults();
    EmptyPoints();
}

void TrailRenderer::CheckConsistency()
{
    // Writing goes through an unshared block, because a geometry job may still be reading the
    // current one.
    LineParameters& parameters = GetWritableParameters();
    parameters.numCornerVertices = parameters.numCornerVertices < 0 ? 0 : (parameters.numCornerVertices > 90 ? 90 : parameters.numCornerVertices);
    parameters.numCapVertices = parameters.numCapVertices < 0 ? 0 : (parameters.numCapVertices > 90 ? 90 : parameters.numCapVertices);
    // fmax turns a NaN multiplier into 0.
    parameters.widthMultiplier = std::fmax(parameters.widthMultiplier, 0.0f);
}

void TrailRenderer::OnLoaded()
{
    Renderer::OnLoaded();
    // A trail made from code starts at its transform.
    if ((GetAwakeModeInProgress() & 4) == 0)
        return;
    const Vector3f p = GetCurrentPosition();
    AddPosition(p);
    // AddPosition does not touch the point bounds, so they have to be extended separately here.
    ExtendPointBounds(p);
    RendererTransformInfo& info = GetTransformInfoForUpdate();
    // Gives the renderer a zero-size box at its position, with the matching local box at the
    // origin, until UpdateTransformInfo computes padded ones.
    info.worldAABB = AABB(p, Vector3f(0, 0, 0));
    info.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void TrailRenderer::SetTransformWatched(bool watched)
{
    Transform* transform = GetEffectiveTransform();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (transform == nullptr || dispatch == nullptr || s_TrailSystem < 0)
        return;
    // Interest is set on the transform's slot in its hierarchy, not on the component. Without it,
    // RecordAllTransformChanges would not be told of the moves.
    const TransformHierarchyRef ref = transform->GetTransformHierarchyRef();
    if (ref.hierarchy != nullptr)
        dispatch->SetSystemInterested(ref.hierarchy, ref.index, s_TrailSystem, watched);
}

void TrailRenderer::OnAddedToScene() { SetTransformWatched(true); }
void TrailRenderer::OnRemovedFromScene() { SetTransformWatched(false); }

void TrailRenderer::Clear() { EmptyPoints(); }

Vector3f TrailRenderer::GetPosition(int index) const
{
    if (index < 0 || index >= m_PointCount)
    {
        KAVRI_REPORT(kTrailGetPositionRangeMessage, kLogModeError);
        return Vector3f(0, 0, 0);
    }
    const dynamic_array<TrailPoint>& storage = m_Points->m_Storage;
    // Logical index to slot: with tail 3 in a ring of 4, index 2 is slot (3 + 2) % 4 = 1. The
    // range check above also guarantees a non-empty storage, so the modulo never divides by zero.
    return storage[(m_TailIndex + uint32_t(index)) % storage.size()].position;
}

// Copies the points oldest first and returns how many were written. If the array is too small, the
// error is reported and the oldest points that fit are still copied. A null array yields 0.
int TrailRenderer::GetPositions(Vector3f* out, int capacity) const
{
    int n = m_PointCount;
    if (n > capacity)
    {
        KAVRI_REPORT(kTrailGetPositionsTooSmallMessage, kLogModeError);
        n = capacity < 0 ? 0 : capacity;
    }
    if (out == nullptr)
        return 0;
    const dynamic_array<TrailPoint>& storage = m_Points->m_Storage;
    for (int i = 0; i < n; ++i)
        out[i] = storage[(m_TailIndex + uint32_t(i)) % storage.size()].position;
    return n;
}

void TrailRenderer::AddPosition(const Vector3f& p)
{
    AddPositionAt(p, float(GetTrailGameTime()));
}

// Appends a point to the ring if it is far enough from the newest one. While points exist, the
// newest slot is (tail + count - 1) % size, and both branches below must preserve that. Distance
// is measured from the last recorded point, so small moves add up until one of them qualifies.
inline void TrailRenderer::AddPositionAt(const Vector3f& p, float now)
{
    if (m_PointCount > 0)
    {
        const Vector3f& newest = m_Points->m_Storage[m_HeadIndex].position;
        const Vector3f d = p - newest;
        // Compares squared lengths to avoid a square root: with a minimum of 0.1, a move of 0.05
        // gives 0.0025, not above 0.01, and is dropped. The negated form also rejects a NaN
        // distance, and an exactly equal distance does not count.
        if (!(d.x * d.x + d.y * d.y + d.z * d.z > m_MinVertexDistance * m_MinVertexDistance))
            return;
    }
    // Copy on write: a job that holds the block keeps reading the old points while the new one
    // goes into a copy. The old block may be freed here, so the newest reference above must not be
    // used past this line.
    TrailPoints* points = m_Points->GetRefCount() == 1 ? m_Points : TrailPoints::Unshare(m_Points);
    dynamic_array<TrailPoint>& storage = points->m_Storage;
    const uint32_t size = uint32_t(storage.size());
    if (uint32_t(m_PointCount) == size)
    {
        // Full ring: grow by one slot with the live points oldest first in slots 0 .. count - 1.
        // A ring that has not wrapped is in that order already, so growing is an append; only a
        // wrapped ring is unrolled (once: afterwards its tail is 0).
        if (storage.capacity() == storage.size())
            storage.reserve(storage.capacity() == 0 ? 1 : storage.capacity() * 2);
        if (m_TailIndex == 0)
            storage.push_back(TrailPoint{Vector3f(0, 0, 0), 0.0f});
        else
        {
            TrailPoint stack[kStackScratchBytes / sizeof(TrailPoint)];
            dynamic_array<TrailPoint> heap(kMemTempAlloc);
            TrailPoint* scratch = stack;
            if (sizeof(TrailPoint) * size_t(m_PointCount) > kStackScratchBytes)
            {
                heap.resize_uninitialized(size_t(m_PointCount));
                scratch = heap.data();
            }
            // The unrolling needs a scratch copy because source and target slots overlap. For
            // points a to d with tail 2, the slots hold c, d, a, b; they are read out as a, b, c,
            // d and written back, leaving the added slot 4 for the new point.
            for (int32_t k = 0; k < m_PointCount; ++k)
                scratch[k] = storage[(m_TailIndex + uint32_t(k)) % size];
            storage.push_back(TrailPoint{Vector3f(0, 0, 0), 0.0f});
            std::memcpy(storage.data(), scratch, sizeof(TrailPoint) * size_t(m_PointCount));
        }
        // Both indices are set before the count is raised, so the old count is exactly the index
        // of the slot just appended.
        m_TailIndex = 0;
        m_HeadIndex = uint32_t(m_PointCount);
    }
    else if (++m_HeadIndex == size)
        m_HeadIndex = 0;
    // The head now names a free slot in either case. In a ring that had been emptied by expiry,
    // the tail was already one past the old head, so head and tail meet on the new point.
    ++m_PointCount;
    storage[m_HeadIndex] = TrailPoint{p, now};
}

void TrailRenderer::RemoveExpiredPoints(bool allowAutodestruct)
{
    RemoveExpiredPointsAt(allowAutodestruct, float(GetTrailGameTime()));
}

// Points are stored in recording order, so dropping from the tail can stop at the first one still
// alive. Only the indices move and the storage is not written, so no unsharing is needed here.
// With a lifetime of 5, a point stamped at 10 survives at exactly 15 and goes just after.
inline void TrailRenderer::RemoveExpiredPointsAt(bool allowAutodestruct, float now)
{
    const dynamic_array<TrailPoint>& storage = m_Points->m_Storage;
    const uint32_t size = uint32_t(storage.size());
    // A NaN lifetime compares false: nothing ever expires.
    while (m_PointCount > 0 && now > storage[m_TailIndex].time + m_Time)
    {
        if (++m_TailIndex == size)
            m_TailIndex = 0;
        --m_PointCount;
        // The bounds can be extended point by point but not shrunk, so losing a point marks them
        // for a rebuild. RecordMove does that on the next move; until then they are merely larger
        // than necessary.
        m_PointBoundsDirty = true;
    }
    if (m_PointCount > 0)
    {
        // Remembers that live points were seen, which keeps a trail that has not yet recorded
        // anything from destroying its game object below.
        m_HadPoints = true;
        return;
    }
    if (allowAutodestruct && m_Autodestruct && m_HadPoints && IsInPlayMode())
        if (GameObject* gameObject = GetGameObjectPtr())
            DestroyObjectDelayed(gameObject, -100.0f);
}

inline void TrailRenderer::ExtendPointBounds(const Vector3f& p)
{
    m_PointBoundsMin = Min3(m_PointBoundsMin, p);
    m_PointBoundsMax = Max3(m_PointBoundsMax, p);
}

// Rebuilds the bounds from every live point. This walks the whole ring, so RecordMove calls it
// only after points were dropped.
void TrailRenderer::RecomputePointBounds()
{
    m_PointBoundsMin = Vector3f(kInfinity, kInfinity, kInfinity);
    m_PointBoundsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    const dynamic_array<TrailPoint>& storage = m_Points->m_Storage;
    for (int32_t k = 0; k < m_PointCount; ++k)
        ExtendPointBounds(storage[(m_TailIndex + uint32_t(k)) % storage.size()].position);
}

// Recording and expiry share one time value, so a point added here has age zero in the expiry that
// follows. If nothing was dropped, the bounds grow by the newest stored point rather than by p,
// which may have been rejected as too close.
void TrailRenderer::RecordMove(const Vector3f& p)
{
    const float now = float(GetTrailGameTime());
    AddPositionAt(p, now);
    // Autodestruction is disallowed here; PrepareGeometryJobsFor is where an emptied trail may
    // destroy its game object.
    RemoveExpiredPointsAt(false, now);
    // This can happen even right after a move: p was too close to the last point to be recorded,
    // and that last point then expired.
    if (m_PointCount == 0)
    {
        m_PointBoundsMin = p;
        m_PointBoundsMax = p;
        m_PointBoundsDirty = false;
    }
    else if (m_PointBoundsDirty)
    {
        RecomputePointBounds();
        m_PointBoundsDirty = false;
    }
    else
        ExtendPointBounds(m_Points->m_Storage[m_HeadIndex].position);
}

Vector3f TrailRenderer::GetCurrentPosition() const
{
    Transform* transform = GetEffectiveTransform();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

void TrailRenderer::UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds)
{
    Matrix4x4f world = Matrix4x4f::identity;
    if (Transform* transform = GetEffectiveTransform())
        transform->GetLocalToWorldMatrix(world);
    const Vector3f p = world.GetPosition();
    Vector3f lo = m_PointBoundsMin;
    Vector3f hi = m_PointBoundsMax;
    if ((lo.x == kInfinity && lo.y == kInfinity && lo.z == kInfinity) || (hi.x == -kInfinity && hi.y == -kInfinity && hi.z == -kInfinity))
        lo = hi = Vector3f(0, 0, 0);
    // The ribbon is drawn up to the transform, so the current position has to be inside the box
    // even when it was not recorded as a point.
    lo = Min3(lo, p);
    hi = Max3(hi, p);
    // Half the width multiplier on each side: a multiplier of 2 pads the box by 1 unit along every
    // axis.
    const float pad = 0.5f * m_Parameters->widthMultiplier;
    // Converts corners to centre and half size: 1 to 5 on an axis gives centre 3 and half size 2,
    // plus the pad.
    const AABB box((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(pad, pad, pad));
    AABB localBounds;
    TransformAABB(box, RobustInverseAffine(world), localBounds);
    StoreTransformInfo(updateFrame, world, localBounds, box, tableBounds);
}

uint32_t TrailRenderer::GetCurrentVertexCount() const
{
    if (m_PointCount <= 0)
        return 0;
    // The extra position is the current one, so a single stored point already makes a drawable
    // two-position line. This must agree with positionCount in PrepareGeometryJobsFor.
    return GetLineRendererVertexCount(uint32_t(m_PointCount) + 1u, *m_Parameters, false);
}

int32_t TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    return AddRibbonRenderNode(*this, m_Geometry, GetCurrentVertexCount(), m_Geometry.lit ? 13u : 12u, queue, request);
}

void TrailRenderer::PrepareGeometryJobs(void* providers, void* count, void* cullingParameters, void*)
{
    Matrix4x4f cameraMatrix;
    dynamic_array<TrailRenderer*> trails(kMemTempAlloc);
    if (CollectRibbonRenderers(providers, count, cullingParameters, kTypeRecordTrailRenderer, trails, cameraMatrix))
        PrepareGeometryJobsFor(trails.data(), int32_t(trails.size()), cameraMatrix);
}

// Expires each trail's points, snapshots the remaining ones into job records and schedules the
// jobs that write their vertices. Trails left without points get no job, so jobs are packed
// densely and jobOf maps each renderer to its job. Every renderer's prepared geometry is updated,
// with or without a job.
void TrailRenderer::PrepareGeometryJobsFor(TrailRenderer* const* renderers, int32_t count, const Matrix4x4f& cameraMatrix)
{
    if (count <= 0)
        return;
    // One block holds header, requests and then job records, sized as if every trail had a job.
    // The requests must follow the header with no gap, because TrailHeaderOf relies on it.
    const size_t requestsAt = sizeof(TrailGeometryBatchHeader);
    const size_t jobsAt = AlignTo(requestsAt + sizeof(DynamicGeometryJobRequest) * size_t(count), 16);
    const size_t total = jobsAt + sizeof(TrailGeometryJobRecord) * size_t(count);
    uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, total, 16));
    if (block == nullptr)
        return;
    TrailGeometryBatchHeader* header = new (block) TrailGeometryBatchHeader{reinterpret_cast<TrailGeometryJobRecord*>(block + jobsAt), 0};
    DynamicGeometryJobRequest* requests = reinterpret_cast<DynamicGeometryJobRequest*>(block + requestsAt);
    Matrix4x4f cameraInverse;
    Matrix4x4f::InvertAffine(cameraMatrix, cameraInverse);

    dynamic_array<int32_t> jobOf(kMemTempAlloc);
    jobOf.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        TrailRenderer& trail = *renderers[i];
        jobOf[size_t(i)] = -1;
        // Expiry also runs here because a trail that stands still gets no RecordMove, and would
        // otherwise never fade out or autodestruct.
        trail.RemoveExpiredPoints(true);
        if (trail.m_PointCount <= 0)
            continue;
        const LineParameters& parameters = *trail.m_Parameters;
        TrailGeometryJobRecord& job = *new (&header->jobs[header->count]) TrailGeometryJobRecord;
        // These references belong to the job. While they are held, the trail's next recorded point
        // goes into a private copy, so the tail index and count captured below stay valid for this
        // storage.
        trail.m_Points->AddRef();
        trail.m_Parameters->AddRef();
        job.points = trail.m_Points;
        job.parameters = trail.m_Parameters;
        job.positionCount = uint32_t(trail.m_PointCount) + 1u;
        job.tailIndex = trail.m_TailIndex;
        job.currentPosition = trail.GetCurrentPosition();
        if (parameters.alignment == kLineAlignmentFaceCamera)
        {
            // Camera-facing ribbons are built after applying the camera matrix, and its inverse
            // brings the result back.
            job.buildMatrix = cameraMatrix;
            job.outputMatrix = cameraInverse;
        }
        else
        {
            Matrix4x4f m = Matrix4x4f::identity;
            if (Transform* transform = trail.GetEffectiveTransform())
                transform->GetLocalToWorldMatrix(m);
            const Vector3f half = (trail.m_PointBoundsMax - trail.m_PointBoundsMin) * 0.5f;
            const float e = std::fmax(half.x, std::fmax(half.y, half.z));
            // Bounds that are still inverted give an extent of -infinity, for example when points
            // were added through AddPosition alone; 0 is passed in that case.
            MakeTransformZFacingMatrices(m, std::isfinite(e) ? e : 0.0f, job.buildMatrix, job.outputMatrix);
        }
        DynamicGeometryJobRequest& request = requests[header->count];
        request.vertexWrite = nullptr;
        request.indexWrite = nullptr;
        request.vertexCount = GetLineRendererVertexCount(job.positionCount, parameters, false);
        request.indexCount = 0;
        request.vertexStride = uint32_t(GetLineVertexStride(parameters));
        request.indexStride = 2;
        // The count is raised only once both the record and the request at this index are filled.
        jobOf[size_t(i)] = header->count++;
    }
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
    dynamic_array<uint64_t> starts(kMemTempAlloc);
    const int32_t jobCount = header->count;
    // With nothing to schedule, the release callback will not run, so the block is freed here.
    if (jobCount == 0)
        KavriFree(block, kMemTempJobAlloc);
    else
    {
        // The device places request i at the running byte total rounded up to its stride.
        starts.resize_uninitialized(size_t(jobCount) * 2);
        MeasureDynamicGeometryRequests(requests, jobCount, starts.data());
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t j = jobOf[size_t(i)];
            // The vertex counts are read from the requests before scheduling, because that call
            // hands over the block along with the function that frees it.
            if (j >= 0)
                renderers[i]->m_Geometry.MarkPrepared(uint32_t(starts[size_t(j) * 2]), requests[j].vertexCount, renderers[i]->m_Parameters->generateLightingData);
        }
        ScheduleRibbonGeometryJobs(device, TrailGeometryJob, ReleaseTrailGeometryJobs, requests, jobCount, chunk);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        RibbonPreparedGeometry& geometry = renderers[i]->m_Geometry;
        geometry.chunk = chunk;
        // Without a job or a device there is nothing to draw, and marking the geometry skipped
        // keeps it from being taken as prepared.
        if (jobOf[size_t(i)] < 0 || device == nullptr)
            geometry.MarkSkipped();
    }
}

template<typename TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Time, "m_Time");
        // Reading overwrites the parameters in place, so they are unshared first; a running
        // geometry job keeps the values it was prepared with.
        if constexpr (TransferFunction::IsReading())
            LineParameters::Unshare(m_Parameters);
        transfer.Transfer(*m_Parameters, "m_Parameters");
        transfer.Align();
        // The cache is derived from the curve's keys, which have just been replaced.
        if constexpr (TransferFunction::IsReading())
            m_Parameters->widthCurve.InvalidateCache();
        transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(m_Autodestruct, "m_Autodestruct");
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); transfer.ReadCurrentFieldBytes(nullptr, 0); })
        {
            // Converts data stored as version 1, which had a start width, an end width and five
            // colours, to the width curve and gradient used now.
            if (transfer.IsStoredVersionAtMost(1))
            {
                float startWidth = 1.0f;
                float endWidth = 1.0f;
                transfer.Transfer(startWidth, "m_StartWidth");
                transfer.Transfer(endWidth, "m_EndWidth");
                LineParameters& parameters = *m_Parameters;
                // The larger width, but at least 1, becomes the multiplier, and the curve holds
                // the ratios. Widths 0.5 and 2 give multiplier 2 with keys 0.25 and 1; widths 0.5
                // and 0.2 give multiplier 1 and are kept as they are. The lower limit also rules
                // out dividing by zero.
                parameters.widthMultiplier = endWidth > startWidth ? endWidth : startWidth;
                if (!(parameters.widthMultiplier > 1.0f))
                    parameters.widthMultiplier = 1.0f;
                parameters.widthCurve.GetKeys().clear();
                parameters.widthCurve.AddKey(Keyframe(0.0f, startWidth / parameters.widthMultiplier, 0.0f, 0.0f));
                parameters.widthCurve.AddKey(Keyframe(1.0f, endWidth / parameters.widthMultiplier, 0.0f, 0.0f));
                parameters.widthCurve.InvalidateCache();
                uint8_t colors[5][4];
                // Opaque white stands in if the colours were not stored.
                for (auto& c : colors)
                    c[0] = c[1] = c[2] = c[3] = 255;
                if (transfer.BeginField("m_Colors", "DeprecatedColors", nullptr, false) != TransferFunction::kFieldNotStored)
                {
                    static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
                    for (int k = 0; k < 5; ++k)
                        TransferPackedColorRGBA32(transfer, kNames[k], colors[k]);
                    transfer.EndField();
                }
                GradientColorKey colorKeys[5];
                GradientAlphaKey alphaKeys[5];
                // The five colours are spread evenly at 0, 0.25, 0.5, 0.75 and 1. Alpha goes into
                // its own keys at the same times, and bytes are scaled so that 255 becomes 1 and
                // 51 becomes 0.2.
                for (int k = 0; k < 5; ++k)
                {
                    colorKeys[k] = GradientColorKey{ColorRGBAf(colors[k][0] / 255.0f, colors[k][1] / 255.0f, colors[k][2] / 255.0f, 1.0f), k * 0.25f};
                    alphaKeys[k] = GradientAlphaKey{colors[k][3] / 255.0f, k * 0.25f};
                }
                parameters.colorGradient.SetColorKeys(colorKeys, 5);
                parameters.colorGradient.SetAlphaKeys(alphaKeys, 5);
            }
        }
        // With autodestruct off, earlier points are forgotten, so switching it on later takes
        // effect only after the trail has been seen with live points again.
        if constexpr (TransferFunction::IsReading())
            if (!m_Autodestruct)
                m_HadPoints = false;
    }
}

// The template body is visible only in this source file, so each transfer type used elsewhere has
// to be instantiated here or linking fails.
template void TrailRenderer::Transfer(StreamWriteTransfer& transfer);
template void TrailRenderer::Transfer(StreamReadTransfer& transfer);
template void TrailRenderer::Transfer(PPtrRemapTransfer& transfer);
template void TrailRenderer::Transfer(TypeTreeBuildTransfer& transfer);
template void TrailRenderer::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)
