// CrowdManager: moves every navigation agent over the mesh. It owns the agent and obstacle
// pools (handed out by salted handles), each agent's corridor, the shared path queue, the
// proximity grid and the avoidance settings, and runs the per-frame pipeline, its heavy steps
// as job batches of at most 16 jobs (one job query each).
#pragma once

#include "Modules/AI/Crowd/CrowdTypes.h"
#include "Modules/AI/Crowd/ObstacleAvoidance.h"
#include "Modules/AI/Crowd/PathQueue.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class NavMesh;
class HeightMeshQuery;
class ProximityGrid;
struct CrowdUpdateContext;

// One job's share of the active agents.
struct CrowdJobSlice
{
    CrowdAgent* agents;
    OffMeshLinkTraversal* traversals;
    int start;
    int count;
};

// The calls that place, move, re-parameterise or remove agents, as a test hook sees them.
struct CrowdAgentCall
{
    enum Kind
    {
        kAdd,
        kRemove,
        kMove,
        kParams,
    };
    Kind kind;
    CrowdHandle handle;
    // The position of an add or a move; the radius and height of an add or new parameters.
    Vector3f position;
    float radius;
    float height;
};

// Told of each such call in call order; moves from the manager's jobs arrive on their workers.
class CrowdAgentCallRecorder
{
public:
    virtual ~CrowdAgentCallRecorder() = default;
    virtual void Record(const CrowdAgentCall& call) = 0;
};

class CrowdManager
{
public:
    static constexpr int kAvoidanceParamSets = 5;
    static constexpr int kMaxJobs = 16;
    static constexpr int kJobQueryNodes = 500;

    CrowdManager();
    ~CrowdManager();
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    bool Init(int maxAgents);
    void Destroy();
    // Binds the crowd's queries to a mesh (null detaches them).
    bool InitQueries(const NavMesh* navMesh, const HeightMeshQuery* heightMeshQuery, int maxNodes);
    const NavMesh* GetNavMesh() const { return m_NavMesh; }

    void Update(float deltaTime);
    void SetAvoidancePredictionTime(float time) { m_AvoidancePredictionTime = time; }
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetPathfindingIterationsPerFrame(int iterations) { m_PathfindingIterationsPerFrame = iterations; }
    int GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }

    const ObstacleAvoidanceParams& GetObstacleAvoidanceParams(int index) const;
    void SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params);

    // The job count for n active agents and W workers, and slice i's start and count.
    static int ComputeJobCount(int activeAgents, int workers);
    static void ComputeJobSlice(int activeAgents, int jobCount, int job, int& outStart, int& outCount);

    // Agents.
    CrowdHandle AddAgent(const Vector3f& position, uint32_t areaMask, int agentTypeID, const CrowdAgentParams& params);
    void RemoveAgent(CrowdHandle handle);
    CrowdAgent* GetAgent(CrowdHandle handle);
    const CrowdAgent* GetAgent(CrowdHandle handle) const;
    CrowdHandle GetAgentHandle(const CrowdAgent* agent) const;
    void SetAgentParams(CrowdHandle handle, const CrowdAgentParams& params);
    void UpdateAgentFilter(CrowdHandle handle, uint32_t areaMask, int agentTypeID);
    void SetAgentAreaCost(CrowdHandle handle, int area, float cost);
    void SetAgentAreaCost(CrowdAgent* agent, int area, float cost);
    void SetAgentAreaCosts(CrowdHandle handle, const float* costs, int count);
    void SetAreaCost(int area, float cost);
    // The navigation manager's name for SetAreaCost.
    void UpdateAreaCost(uint32_t areaIndex, float cost) { SetAreaCost(int(areaIndex), cost); }
    const NavMeshQueryFilter* GetAgentFilter(CrowdHandle handle) const;
    const NavMeshQueryFilter* GetAgentFilter(const CrowdAgent* agent) const;
    bool RequestMoveTarget(CrowdHandle handle, const Vector3f& destination);
    bool RequestMoveTarget(CrowdAgent* agent, const Vector3f& destination);
    bool SetAgentPath(CrowdHandle handle, const Vector3f& startPos, const Vector3f& target, const NavMeshPolyRef* path, int count, bool partial);
    void ResetAgentPath(CrowdHandle handle);
    void MoveAgent(CrowdHandle handle, const Vector3f& position);
    // From the navigation manager's own jobs: each job passes its index, below kMaxJobs.
    void MoveAgent(CrowdHandle handle, const Vector3f& position, int jobQueryIndex);
    void SetAgentVelocity(CrowdHandle handle, const Vector3f& velocity);
    void SetAgentStopped(CrowdHandle handle, bool stopped);
    bool IsAgentStopped(CrowdHandle handle) const;
    void CompleteOffMeshLink(CrowdHandle handle);
    const OffMeshLinkTraversal* GetOffMeshLinkTraversal(CrowdHandle handle) const;
    void SetOffMeshLinkTraversalRef(CrowdHandle handle, NavMeshPolyRef linkRef);
    bool HasPath(CrowdHandle handle) const;
    bool HasPath(const CrowdAgent* agent) const;
    float GetRemainingDistance(CrowdHandle handle);
    Vector3f GetAgentDestination(CrowdHandle handle) const;
    Vector3f GetSteeringTarget(CrowdHandle handle) const;
    Vector3f GetAgentSurfaceUp(CrowdHandle handle) const;

    // Obstacles.
    CrowdHandle AddObstacle();
    void RemoveObstacle(CrowdHandle handle);
    CrowdObstacle* GetObstacle(CrowdHandle handle);
    const CrowdObstacle* GetObstacle(CrowdHandle handle) const;
    CrowdHandle GetObstacleHandle(const CrowdObstacle* obstacle) const;
    void SetObstacleMotion(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity);
    void SetObstacleCapsule(CrowdHandle handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);
    void SetObstacleBox(CrowdHandle handle, const Vector3f& halfExtents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);

    // Off-mesh links.
    bool IsOffMeshLinkOccupied(NavMeshPolyRef linkRef) const;
    void OccupyOffMeshLink(NavMeshPolyRef linkRef);
    void ReleaseOffMeshLink(int slot, bool moveToEnd);

    // Inspection.
    int GetAgentCapacity() const { return m_AgentCapacity; }
    int GetObstacleCapacity() const { return m_ObstacleCapacity; }
    int GetActiveAgentCount() const { return m_ActiveAgentCount; }
    int GetRequestCount() const { return m_RequestCount; }
    uint32_t GetCurrentRequest() const { return m_CurrentRequest; }
    const ProximityGrid* GetProximityGrid() const { return m_Grid; }
    PathQueue& GetPathQueue() { return m_PathQueue; }
    NavMeshQuery* GetQuery() const { return m_Query; }
    int GetLastJobCount() const { return m_LastJobCount; }
    size_t GetPathResultSize() const { return m_PathResult.size(); }
    // The worker count used to split jobs; negative (the default) asks the job system.
    void SetJobWorkerCountOverride(int workers) { m_WorkerOverride = workers; }

    // Pipeline steps (public for the tests that drive them one at a time).
    void UpdateMoveRequests();
    void UpdateTopologyOptimization(float dt);
    void RebuildProximityGrid();
    void ResolveCollisions();
    void TriggerOffMeshLinks(float dt);
    void TraverseOffMeshLinks(float dt);

    // Test hook: null (the default) records nothing.
    void SetAgentCallRecorder(CrowdAgentCallRecorder* recorder) { m_CallRecorder = recorder; }

private:
    friend struct CrowdUpdateContext;
    friend struct CrowdPipeline;

    void Purge();
    bool GrowAgents(int capacity);
    bool GrowObstacles(int capacity);
    void RebuildGrid();
    int ResolveAgentSlot(CrowdHandle handle) const;
    int ResolveObstacleSlot(CrowdHandle handle) const;
    void ApplyInvalidationRule(int slot);
    void RemoveRequest(int queueIndex);
    void RemoveFromRequestQueue(int slot);
    float SearchRadiusScale(const CrowdAgent& agent, Vector3f& outExtents) const;
    void ReplaceAgentOnMesh(CrowdAgent& agent, const NavMeshQueryFilter& filter);
    void RunJobStep(void (*step)(CrowdUpdateContext&, int), CrowdUpdateContext* contexts, int jobCount);

    NavMeshQuery* m_JobQueries[kMaxJobs];
    // Scratch of each job's avoidance, made on first use.
    ObstacleAvoidanceQuery* m_AvoidanceQueries[kMaxJobs];
    int m_AgentCapacity;
    int m_FirstFreeAgent;
    int m_ActiveAgentCount;
    int m_ObstacleCapacity;
    int m_FirstFreeObstacle;
    int m_ActiveObstacleCount;
    NavMeshQueryFilter* m_DefaultFilter;
    dynamic_array<CrowdAgent> m_Agents;
    dynamic_array<OffMeshLinkTraversal> m_Traversals;
    dynamic_array<NavMeshQueryFilter> m_Filters;
    dynamic_array<NavMeshPolyRef> m_PathResult;
    dynamic_array<CrowdObstacle> m_Obstacles;
    dynamic_array<int> m_RequestQueue;
    dynamic_array<int> m_ActiveAgents;
    dynamic_array<int> m_ActiveObstacles;
    PathQueue m_PathQueue;
    ObstacleAvoidanceParams m_AvoidanceParams[kAvoidanceParamSets];
    ProximityGrid* m_Grid;
    // Sorted, each reference once.
    dynamic_array<NavMeshPolyRef> m_OccupiedLinks;
    float m_AvoidancePredictionTime;
    int m_PathfindingIterationsPerFrame;
    uint32_t m_CurrentRequest;
    int m_RequestCount;
    NavMeshQuery* m_Query;
    const HeightMeshQuery* m_HeightQuery;
    const NavMesh* m_NavMesh;
    int m_WorkerOverride;
    int m_LastJobCount;
    CrowdAgentCallRecorder* m_CallRecorder = nullptr;
};
