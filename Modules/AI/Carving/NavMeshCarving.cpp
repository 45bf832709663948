// The carving manager: obstacle slots, requests per affected tile, one job per tile, and the
// swap of carved, restored or failed tiles on the main thread.
#include "Modules/AI/Carving/NavMeshCarving.h"

#include "Modules/AI/Carving/CarveTile.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Data/NavMeshBuildSettings.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstring>

namespace
{
    inline constexpr float kCarveInfinity = 3.4028235e38f;
    // The minimum is above the maximum on each axis, so the box holds no point.
    BoundsMinMax EmptyBounds() { return BoundsMinMax(Vector3f(kCarveInfinity, kCarveInfinity, kCarveInfinity), Vector3f(-kCarveInfinity, -kCarveInfinity, -kCarveInfinity)); }
}

bool CompareCarveShapes(const CarveShape& a, const CarveShape& b)
{
    // NaN centres would break the sort's ordering: they go last (and carve nothing).
    const bool aBroken = !(a.center.x == a.center.x && a.center.y == a.center.y && a.center.z == a.center.z);
    const bool bBroken = !(b.center.x == b.center.x && b.center.y == b.center.y && b.center.z == b.center.z);
    // A sound centre goes before a broken one and two broken ones compare equal, which keeps the
    // strict weak order that std::sort requires.
    if (aBroken || bBroken)
        return !aBroken && bBroken;
    if (a.center.x != b.center.x)
        return a.center.x < b.center.x;
    if (a.center.z != b.center.z)
        return a.center.z < b.center.z;
    if (a.center.y != b.center.y)
        return a.center.y < b.center.y;
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

NavMeshCarving::NavMeshCarving(NavMeshManager* manager)
    : m_Manager(manager), m_DirtySurfaces(kMemAI), m_Requests(kMemAI), m_ObstacleSlots(kMemAI), m_FreeSlots(kMemAI), m_DirtyBounds(kMemAI), m_Results(kMemAI),
      m_JobData{manager, 0, nullptr, nullptr}
{
}

// Waits first, because running jobs still read the requests and write the results that are about
// to go. Afterwards frees the tile buffers that CompleteJobs has not handed to the manager.
NavMeshCarving::~NavMeshCarving()
{
    if (m_JobFence.group != nullptr)
        WaitForJobFence(m_JobFence);
    for (CarveTileResult& result : m_Results)
        if (result.data != nullptr)
            KAVRI_FREE(kMemAI, result.data);
}

// Takes the slot freed last, or appends one. Slots are never erased, so an index stays good until
// its obstacle is removed.
int32_t NavMeshCarving::AddObstacle(NavMeshObstacle* obstacle)
{
    NavMeshTraceStep("NavMeshCarving::AddObstacle");
    int32_t index;
    if (!m_FreeSlots.empty())
    {
        index = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        index = int32_t(m_ObstacleSlots.size());
        m_ObstacleSlots.push_back(CarveObstacleSlot{});
    }
    CarveObstacleSlot& slot = m_ObstacleSlots[index];
    std::memset(&slot.shape, 0, sizeof(slot.shape));
    slot.owner = obstacle;
    // Differs from the obstacle's version, provided that never is -1, so the next CollectRequests
    // takes the new obstacle as changed.
    slot.versionSeen = -1;
    // The obstacle has cut nothing yet, and CollectRequests will file these bounds as its old
    // place.
    slot.bounds = EmptyBounds();
    return index;
}

// A null owner marks the slot as free. A second removal of the same index therefore returns early
// and cannot put it on the free list twice, which would give one slot to two obstacles. The last
// bounds become dirty so that the tiles under them are rebuilt without this shape.
void NavMeshCarving::RemoveObstacle(int32_t index)
{
    NavMeshTraceStep("NavMeshCarving::RemoveObstacle");
    if (index < 0 || size_t(index) >= m_ObstacleSlots.size() || m_ObstacleSlots[index].owner == nullptr)
        return;
    CarveObstacleSlot& slot = m_ObstacleSlots[index];
    slot.owner = nullptr;
    m_DirtyBounds.push_back(slot.bounds);
    m_FreeSlots.push_back(index);
}

// Keeps the list sorted and free of duplicates, as the binary search in CollectRequests needs.
// Adding 4 to {2, 5} gives {2, 4, 5}; adding 5 again changes nothing.
void NavMeshCarving::AddDirtySurface(int32_t surfaceId)
{
    NavMeshTraceStep("NavMeshCarving::AddDirtySurface");
    int32_t* position = std::lower_bound(m_DirtySurfaces.begin(), m_DirtySurfaces.end(), surfaceId);
    if (position == m_DirtySurfaces.end() || *position != surfaceId)
        m_DirtySurfaces.insert(position, surfaceId);
}

// Takes resting obstacles as well as changed ones: a tile is cut anew from its baked bytes, so a
// shape left out here would vanish from it.
void NavMeshCarving::AppendOverlappingShapes(CarveTileRequest& request, const BoundsMinMax& tileWorldBounds) const
{
    for (const CarveObstacleSlot& slot : m_ObstacleSlots)
        if (slot.owner != nullptr && slot.bounds.Intersects(tileWorldBounds))
            request.shapes.push_back(slot.shape);
}

// A tile under a dirty bound is wanted even when no shape is left over it, since it may have to go
// back to its baked form. A tile reached just by new bounds is wanted for the shapes it collects.
// Tiles reached by neither return before any shape is gathered.
bool NavMeshCarving::TileNeedsCarving(CarveTileRequest& request, const BoundsMinMax& tileWorldBounds, const dynamic_array<BoundsMinMax>& newBounds) const
{
    bool forced = false;
    for (const BoundsMinMax& bounds : m_DirtyBounds)
        forced = forced || bounds.Intersects(tileWorldBounds);
    if (!forced)
    {
        bool reached = false;
        for (const BoundsMinMax& bounds : newBounds)
            reached = reached || bounds.Intersects(tileWorldBounds);
        if (!reached)
            return false;
    }
    AppendOverlappingShapes(request, tileWorldBounds);
    return forced || !request.shapes.empty();
}

// Turns changed slots, dirty bounds and dirty surfaces into one request per affected tile.
// CompleteJobs must have run since the last ScheduleJobs, because growing m_Requests or m_Results
// could move memory that the jobs are using.
void NavMeshCarving::CollectRequests()
{
    NavMeshTraceStep("NavMeshCarving::CollectRequests");
    dynamic_array<BoundsMinMax> newBounds(kMemTempAlloc);
    for (CarveObstacleSlot& slot : m_ObstacleSlots)
    {
        if (slot.owner == nullptr || slot.versionSeen == slot.owner->GetCarveVersion())
            continue;
        slot.versionSeen = slot.owner->GetCarveVersion();
        // The old bounds must be filed before the new shape overwrites them. An obstacle that
        // moves from one tile to another then reaches both: the old tile through m_DirtyBounds,
        // the new one through newBounds.
        m_DirtyBounds.push_back(slot.bounds);
        slot.owner->FillCarveShape(slot.shape);
        slot.bounds = BoundsMinMax(slot.shape.boundsMin, slot.shape.boundsMax);
        newBounds.push_back(slot.bounds);
    }
    // Slots are kept after removal, so this holds only until the first obstacle is added. Dirty
    // surfaces stay listed meanwhile.
    if (m_ObstacleSlots.empty() && m_DirtyBounds.empty())
        return;
    if (newBounds.empty() && m_DirtyBounds.empty() && m_DirtySurfaces.empty())
        return;
    if (m_Manager == nullptr)
        return;

    dynamic_array<NavMeshTileBounds> tiles(kMemTempAlloc);
    m_Manager->CollectTileBounds(tiles);
    const NavMesh* navMesh = m_Manager->GetNavMesh();
    int32_t previousSurface = 0;
    bool surfaceIsDirty = false;
    Matrix4x4f localToWorld;
    localToWorld.SetIdentity();
    Vector3f position(0, 0, 0);
    Quaternionf rotation(0, 0, 0, 1);
    const NavMeshBuildSettings* settings = nullptr;
    for (const NavMeshTileBounds& tile : tiles)
    {
        // Settings, transform and dirty state are looked up when the surface changes from one tile
        // to the next, so tiles listed surface by surface share one lookup.
        if (tile.surfaceId != previousSurface)
        {
            settings = m_Manager->GetBuildSettings(tile.surfaceId);
            position = Vector3f(0, 0, 0);
            rotation = Quaternionf(0, 0, 0, 1);
            if (navMesh != nullptr)
                navMesh->GetSurfaceTransform(tile.surfaceId, position, rotation);
            localToWorld.SetTranslationRotation(position, rotation);
            surfaceIsDirty = std::binary_search(m_DirtySurfaces.begin(), m_DirtySurfaces.end(), tile.surfaceId);
            previousSurface = tile.surfaceId;
        }
        if (settings == nullptr)
            continue;
        // Slightly more than the square root of 2, the reach of a corner when a box is widened by
        // the radius on both axes: radius 0.5 gives 0.7075. An obstacle beside the tile can thus
        // still cut into it.
        const float widen = 1.415f * settings->agentRadius;
        // The top rises by the agent's height, so an obstacle hanging too low over the ground for
        // an agent to pass under counts too.
        const BoundsMinMax local(tile.bmin - Vector3f(widen, 0.0f, widen), tile.bmax + Vector3f(widen, settings->agentHeight, widen));
        BoundsMinMax world = EmptyBounds();
        TransformBoundsMinMax(local, localToWorld, world);

        CarveTileRequest request;
        request.surfaceId = tile.surfaceId;
        request.tileIndex = tile.tileIndex;
        request.surfacePosition = position;
        request.surfaceRotation = rotation;
        // On a dirty surface each tile is tested against the resting obstacles too, which
        // TileNeedsCarving would pass over as unchanged. Tiles without a shape make no request
        // there.
        const bool wanted = surfaceIsDirty ? (AppendOverlappingShapes(request, world), !request.shapes.empty()) : TileNeedsCarving(request, world, newBounds);
        if (wanted)
            m_Requests.push_back(request);
    }
    // Result i belongs to request i. The array gets its full size here because the jobs write
    // through a plain pointer to it.
    m_Results.resize_initialized(m_Requests.size(), CarveTileResult{nullptr, 0, kCarveStatusFailed});
    m_DirtySurfaces.clear();
    m_DirtyBounds.clear();
}

// Touches just the request and result of its own index, so the jobs need no lock among themselves.
// The result starts as failed and stays so when the baked data or the settings are gone.
void NavMeshCarving::CarveTileJob(void* userData, unsigned index)
{
    CarveJobData& job = *static_cast<CarveJobData*>(userData);
    CarveTileRequest& request = job.requests[index];
    CarveTileResult& result = job.results[index];
    result = CarveTileResult{nullptr, 0, kCarveStatusFailed};
    const NavMeshTileData* baked = job.manager->FindBakedTileData(request.surfaceId, request.tileIndex);
    const NavMeshBuildSettings* settings = job.manager->GetBuildSettings(request.surfaceId);
    if (baked == nullptr || settings == nullptr)
        return;
    // Shapes arrive in slot order, which depends on earlier adds and removals; sorting makes the
    // cut follow from where the shapes are.
    std::sort(request.shapes.begin(), request.shapes.end(), CompareCarveShapes);
    // A 64th of a cell: cells of 0.16 give 0.0025.
    const float quantum = settings->cellSize * 0.015625f;
    result.status = CarveTile(result.data, result.size, baked->m_MeshData.data(), int(baked->m_MeshData.size()), request.shapes.data(), int(request.shapes.size()),
        settings->agentHeight, settings->agentRadius, quantum, request.surfacePosition, request.surfaceRotation);
}

void NavMeshCarving::ScheduleJobs()
{
    NavMeshTraceStep("NavMeshCarving::ScheduleJobs");
    if (m_Requests.empty())
        return;
    // Kept in a member because the jobs read it after this method has returned. Until
    // CompleteJobs, neither array may be resized.
    m_JobData = CarveJobData{m_Manager, int32_t(m_Requests.size()), m_Requests.data(), m_Results.data()};
    // Without a job queue (tools, tests) the jobs run here.
    if (GetJobQueue() == nullptr)
    {
        for (unsigned i = 0; i < unsigned(m_Requests.size()); ++i)
            CarveTileJob(&m_JobData, i);
        return;
    }
    ScheduleJobBatch(m_JobFence, &NavMeshCarving::CarveTileJob, &m_JobData, int(m_Requests.size()), nullptr, kJobFlagPriority);
}

// Applies the results in request order on the calling thread and empties both arrays for the next
// round. The wait must come first, as the jobs may still be writing.
void NavMeshCarving::CompleteJobs()
{
    NavMeshTraceStep("NavMeshCarving::CompleteJobs");
    if (m_JobFence.group != nullptr)
        WaitForJobFence(m_JobFence);
    for (size_t i = 0; i < m_Requests.size() && m_Manager != nullptr; ++i)
    {
        const CarveTileRequest& request = m_Requests[i];
        CarveTileResult& result = m_Results[i];
        if (result.status == kCarveStatusRestore)
            m_Manager->RestoreBakedTile(request.surfaceId, request.tileIndex);
        else
        {
            // The old tile goes whether or not a new one follows. A failed job, or a tile with
            // nothing left to walk on, therefore leaves a gap rather than outdated ground.
            m_Manager->RemoveSurfaceTile(request.surfaceId, request.tileIndex);
            // The manager takes over the buffer here; one that is not handed over is freed below.
            if (result.status == kCarveStatusCarved && result.data != nullptr && result.size > 0)
                m_Manager->AddCarvedTile(request.surfaceId, request.tileIndex, static_cast<uint8_t*>(result.data), result.size);
            else if (result.data != nullptr)
                KAVRI_FREE(kMemAI, result.data);
        }
        result.data = nullptr;
    }
    m_Requests.clear();
    m_Results.clear_dealloc();
}
