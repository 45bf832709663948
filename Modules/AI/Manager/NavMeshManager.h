// NavMeshManager: the navigation runtime's single owner of the tile mesh and its query, the height
// mesh query, the crowd, the carving manager and the build queue; the registries of enabled
// components; the loaded data instances and scene entries; the script links; the queries.
// Run-time structures are made on first need and released when nothing uses them. Main thread.
#pragma once

#include "Modules/AI/Data/NavMeshBuildSettings.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class CrowdManager;
class HeightMeshQuery;
class NavMesh;
class NavMeshAgent;
class NavMeshCarving;
class NavMeshData;
class NavMeshObstacle;
class OffMeshLink;
class RuntimeNavMeshBuilder;
struct NavMeshTileData;

// The build queue is the runtime builder under the name its callers here use.
typedef RuntimeNavMeshBuilder RuntimeNavMeshBuildQueue;

struct NavMeshDataInstance
{
    int32_t id;
    NavMeshData* data;
    dynamic_array<uint64_t> tileRefs;
    dynamic_array<uint64_t> linkRefs;
    int32_t owner;
};

struct SceneNavMeshEntry
{
    NavMeshData* data;
    int32_t sceneHandle;
    int32_t id;
};

struct NavMeshObstacleEntry
{
    NavMeshObstacle* obstacle;
    int32_t carvingSlot;
    uint64_t crowdHandle;
};

struct NavMeshLinkSlot
{
    int32_t version;
    int32_t nextFree;
    uint64_t connectionRef;
};

// A script's link description, as the scripting interface lays it out.
struct NavMeshLinkData
{
    Vector3f startPosition;
    Vector3f endPosition;
    float costModifier;
    int32_t bidirectional;
    float width;
    int32_t area;
    int32_t agentTypeID;
};

struct NavMeshHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    int32_t mask;
    int32_t hit;
};

// The native path: polygons from the last search with their end points.
struct NavMeshPathRecord
{
    uint32_t timeStamp;
    int32_t status;
    dynamic_array<uint64_t> polygons;
    Vector3f sourcePosition;
    Vector3f targetPosition;

    NavMeshPathRecord() : timeStamp(0), status(2), polygons(kMemDynamicArray), sourcePosition(0, 0, 0), targetPosition(0, 0, 0) {}
    void ReservePolygons(int count);
};

struct NavMeshTriangulation
{
    dynamic_array<int32_t> areas;
    dynamic_array<int32_t> indices;
    dynamic_array<Vector3f> vertices;
};

struct NavMeshTileBounds
{
    Vector3f bmin;
    Vector3f bmax;
    int32_t surfaceId;
    int32_t tileIndex;
};

class NavMeshManager
{
public:
    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // Run-time structures.
    void CreateNavMesh();
    bool InitializeCrowd();
    void CleanupNavMesh();
    void ReleaseIfUnused();
    NavMesh* GetNavMesh() const { return m_NavMesh; }
    NavMeshQuery* GetQuery() const { return m_Query; }
    HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightMeshQuery; }
    CrowdManager* GetCrowd() const { return m_Crowd; }
    NavMeshCarving* GetCarving() const { return m_Carving; }
    RuntimeNavMeshBuildQueue* GetBuildQueue() const { return m_BuildQueue; }

    // Component registries (each component keeps its own index, -1 when not registered).
    void AddAgent(NavMeshAgent* agent, int& index);
    void RemoveAgent(int& index);
    void AddObstacle(NavMeshObstacle* obstacle, int& index);
    void RemoveObstacle(int& index);
    void AddOffMeshLinkComponent(OffMeshLink* link, int& index);
    void RemoveOffMeshLinkComponent(int& index);
    int GetAgentCount() const { return int(m_Agents.size()); }
    int GetObstacleCount() const { return int(m_Obstacles.size()); }
    int GetOffMeshLinkComponentCount() const { return int(m_OffMeshLinkComponents.size()); }

    // Settings and crowd pass-throughs.
    void SetAvoidancePredictionTime(float time);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetPathfindingIterationsPerFrame(int iterations);
    int GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }
    void SetAreaCost(uint32_t areaIndex, float cost);
    bool IsOffMeshLinkOccupied(uint64_t connectionRef) const;

    // Per frame: the navigation slot and the obstacles slot.
    void Update();
    void UpdateOffMeshLinkComponents();
    void UpdateObstacles();
    void UpdateObstacleSlot();
    // The agents' part of the frame: outside moves and scale changes into the crowd, the crowd
    // step, the write-back in jobs and the consumption of the agents' own changes.
    void UpdateAgents(float deltaTime);
    // Its last step: the crowd's result into the agents' transforms, the changed hierarchies
    // queued and the agents' own changes consumed.
    void WriteBackAgentTransforms(float deltaTime);

    // Data instances.
    int32_t AddNavMeshData(NavMeshData* data);
    int32_t AddNavMeshDataTransformed(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation);
    void RemoveNavMeshData(int32_t id);
    bool IsValidNavMeshDataHandle(int32_t id) const { return FindInstance(id) != nullptr; }
    bool SetOwner(int32_t id, int32_t owner);
    int32_t GetOwner(int32_t id) const;
    int32_t AddSceneNavMeshData(int32_t sceneHandle, NavMeshData* data);
    void OnSceneUnloaded(int32_t sceneHandle);
    void OnScenesMerged(int32_t sourceScene, int32_t destinationScene);
    void OnNavMeshDataDestroyed(NavMeshData* data);
    void UpdateNavMeshData(int32_t id, const NavMeshBuildSettings& settings, const dynamic_array<int32_t>& changedTiles);
    void RemoveSurfaceTiles(int32_t id, const dynamic_array<int32_t>& tileIndices);
    void GetSurfaceIdsForData(dynamic_array<int32_t>& ids, const NavMeshData* data) const;
    int GetDataInstanceCount() const { return int(m_DataInstances.size()); }
    NavMeshData* GetDataInstanceNavMeshData(int index) const;
    const NavMeshDataInstance* FindInstance(int32_t id) const;
    int GetSceneEntryCount() const { return int(m_SceneEntries->size()); }
    void RemoveLeakedData();
    const Vector3f& GetDefaultQueryExtents() const { return m_QueryExtents; }
    const Vector3f& GetDefaultLinkExtents() const { return m_LinkExtents; }

    // Carving services.
    void CollectTileBounds(dynamic_array<NavMeshTileBounds>& bounds) const;
    const NavMeshBuildSettings* GetBuildSettings(int32_t id) const;
    NavMeshTileData* FindBakedTileData(int32_t id, int tileIndex) const;
    void RemoveSurfaceTile(int32_t id, int tileIndex);
    void RestoreBakedTile(int32_t id, int tileIndex);
    void AddCarvedTile(int32_t id, int tileIndex, uint8_t* data, int32_t size);

    // Script links and connection services.
    uint32_t AddLink(const NavMeshLinkData& link, const Vector3f& position, const Quaternionf& rotation);
    void RemoveLink(uint32_t handle);
    bool IsValidLinkHandle(uint32_t handle) const;
    int32_t GetLinkOwner(uint32_t handle) const;
    bool SetLinkOwner(uint32_t handle, int32_t owner);
    uint64_t GetLinkConnectionRef(uint32_t handle) const;
    uint64_t AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int32_t userId, uint8_t bidirectional, int32_t area, int32_t agentTypeID);
    void RemoveOffMeshConnection(uint64_t ref);
    NavMeshStatus SetOffMeshConnectionCostModifier(uint64_t ref, float cost);
    void SetOffMeshConnectionActive(uint64_t ref, bool active);
    bool GetOffMeshConnectionEndpoints(uint64_t ref, Vector3f& start, Vector3f& end) const;

    // Queries.
    Vector3f GetQueryExtents(int32_t agentTypeID) const;
    Vector3f GetLinkQueryExtents(int32_t agentTypeID) const;
    bool FindNearestPoly(uint64_t& ref, Vector3f& point, const Vector3f& position, const Vector3f& extents, const NavMeshQueryFilter& filter) const;
    bool Raycast(NavMeshHit& hit, const Vector3f& source, const Vector3f& target, const NavMeshQueryFilter& filter) const;
    bool FindClosestEdge(NavMeshHit& hit, const Vector3f& position, const NavMeshQueryFilter& filter) const;
    bool SamplePosition(NavMeshHit& hit, const Vector3f& position, const NavMeshQueryFilter& filter, float maxDistance) const;
    int32_t CalculatePath(NavMeshPathRecord& path, const Vector3f& source, const Vector3f& target, const NavMeshQueryFilter& filter) const;
    int32_t CalculatePathCorners(Vector3f* corners, int32_t maxCorners, const NavMeshPathRecord& path) const;
    int32_t GetPolygonOwner(uint64_t ref) const;
    void Triangulate(NavMeshTriangulation& out) const;

private:
    int32_t LoadNavMeshData(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation);
    NavMeshDataInstance* FindInstanceMutable(int32_t id);
    void CarveSurfaceNow(int32_t id);
    void NotifyAgentsAndLinks();
    void ReplaceSurfaceTiles(NavMeshDataInstance& instance, int32_t id, const dynamic_array<int32_t>& changedTiles);
    bool GrowLinkSlots();

    float m_AvoidancePredictionTime;
    int32_t m_PathfindingIterationsPerFrame;
    Vector3f m_QueryExtents;
    Vector3f m_LinkExtents;
    dynamic_array<NavMeshAgent*> m_Agents;
    dynamic_array<NavMeshObstacleEntry> m_Obstacles;
    dynamic_array<OffMeshLink*> m_OffMeshLinkComponents;
    int32_t m_LinkFreeHead;
    uint32_t m_LinkSlotCount;
    NavMeshLinkSlot* m_LinkSlots;
    CrowdManager* m_Crowd;
    NavMeshCarving* m_Carving;
    RuntimeNavMeshBuildQueue* m_BuildQueue;
    NavMesh* m_NavMesh;
    // Mutable: queries keep their scratch state in the query object.
    mutable NavMeshQuery* m_Query;
    HeightMeshQuery* m_HeightMeshQuery;
    dynamic_array<NavMeshDataInstance> m_DataInstances;
    dynamic_array<SceneNavMeshEntry>* m_SceneEntries;
};

// The single manager: made by the settings class's initialisation, which also fills the two
// player-loop slots; destroyed by its cleanup.
void CreateNavMeshManager();
void DestroyNavMeshManager();
NavMeshManager* GetNavMeshManager();

void NavMeshManagerUpdateCallback();

// Tests: told which write-back job wrote each agent (called from the job workers).
typedef void (*NavMeshWriteBackJobObserver)(const NavMeshAgent* agent, int job);
void SetNavMeshWriteBackJobObserver(NavMeshWriteBackJobObserver observer);
void NavMeshObstacleUpdateCallback();
