// NavMeshCarving: the carving manager. One slot per carving obstacle; changed obstacles and
// added surfaces make requests for the tiles they reach, one job per tile rebuilds it from its
// baked bytes (never incrementally) and the main thread swaps the results in.
#pragma once

#include "Modules/AI/Carving/CarveTypes.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"

#include <cstdint>

class NavMeshManager;
class NavMeshObstacle;

struct CarveObstacleSlot
{
    CarveShape shape;
    BoundsMinMax bounds;
    NavMeshObstacle* owner;
    int32_t versionSeen;
};

struct CarveTileRequest
{
    int32_t surfaceId;
    int32_t tileIndex;
    Vector3f surfacePosition;
    Quaternionf surfaceRotation;
    dynamic_array<CarveShape> shapes;

    CarveTileRequest() : surfaceId(0), tileIndex(0), surfacePosition(0, 0, 0), surfaceRotation(0, 0, 0, 1), shapes(kMemAI) {}
};

struct CarveTileResult
{
    void* data;
    int32_t size;
    int32_t status;
};

// What the jobs of one manager read; a member, so managers in parallel do not share it.
struct CarveJobData
{
    NavMeshManager* manager;
    int32_t count;
    CarveTileRequest* requests;
    CarveTileResult* results;
};

// Strict order of the cut: centre x, z, y, then the longer extents first.
bool CompareCarveShapes(const CarveShape& a, const CarveShape& b);

class NavMeshCarving
{
public:
    explicit NavMeshCarving(NavMeshManager* manager);
    ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    // Waits for the jobs scheduled by the last ScheduleJobs and applies their tiles.
    void CompleteJobs();
    void CollectRequests();
    void ScheduleJobs();
    void AddDirtySurface(int32_t surfaceId);
    int32_t AddObstacle(NavMeshObstacle* obstacle);
    void RemoveObstacle(int32_t slot);

    size_t GetRequestCount() const { return m_Requests.size(); }
    const CarveTileRequest& GetRequest(size_t i) const { return m_Requests[i]; }
    size_t GetDirtySurfaceCount() const { return m_DirtySurfaces.size(); }

private:
    bool TileNeedsCarving(CarveTileRequest& request, const BoundsMinMax& tileWorldBounds, const dynamic_array<BoundsMinMax>& newBounds) const;
    void AppendOverlappingShapes(CarveTileRequest& request, const BoundsMinMax& tileWorldBounds) const;
    static void CarveTileJob(void* userData, unsigned index);

    NavMeshManager* m_Manager;
    JobFence m_JobFence;
    dynamic_array<int32_t> m_DirtySurfaces;
    dynamic_array<CarveTileRequest> m_Requests;
    dynamic_array<CarveObstacleSlot> m_ObstacleSlots;
    dynamic_array<int32_t> m_FreeSlots;
    dynamic_array<BoundsMinMax> m_DirtyBounds;
    dynamic_array<CarveTileResult> m_Results;
    CarveJobData m_JobData;
};
