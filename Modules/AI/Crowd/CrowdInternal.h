// What the crowd's pipeline files share: the per-job context and small agent helpers.
#pragma once

#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Math/Quaternion.h"

class NavMesh;
class NavMeshQuery;
class ObstacleAvoidanceQuery;

struct CrowdUpdateContext
{
    CrowdManager* crowd;
    CrowdJobSlice slice;
    NavMeshQuery* query;
    ObstacleAvoidanceQuery* avoidance;
    float dt;
};

// The corners of the agent's corridor into its own corner arrays (at most 4).
NavMeshStatus CrowdFindCorners(CrowdAgent& agent, const NavMeshQuery* query);
// The rotation of the surface under a polygon (identity without a placed surface).
Quaternionf CrowdSurfaceRotation(const NavMesh* mesh, NavMeshPolyRef ref);
// Seen from an agent of priority a, how much of a meeting with priority b it takes.
inline float CrowdPriorityWeight(uint8_t a, uint8_t b) { return a == b ? 0.5f : (b > a ? 1.0f : 0.0f); }

// The job steps, each over the context's slice.
struct CrowdPipeline
{
    static void CheckPathValidity(CrowdUpdateContext& context, int);
    static void CollectNeighbours(CrowdUpdateContext& context, int);
    static void FindCornersAndSteer(CrowdUpdateContext& context, int);
    static void SeparateAgents(CrowdUpdateContext& context, int);
    static void PlanVelocities(CrowdUpdateContext& context, int);
    static void Integrate(CrowdUpdateContext& context, int);
    static void MoveAlongMesh(CrowdUpdateContext& context, int);
    static void StoreActualVelocities(CrowdUpdateContext& context, int);

    static bool CheckAndRepairCorridor(CrowdManager& crowd, int slot, NavMeshQuery* query, NavMeshPolyRef& outRef, Vector3f& outPoint);
    static void Steer(CrowdAgent& agent, float dt);
    static void Separate(CrowdManager& crowd, CrowdAgent& agent);
    static void PlanAgent(CrowdManager& crowd, int slot, ObstacleAvoidanceQuery& avoidance);
    static void CollectNeighbourObstacles(CrowdManager& crowd, int slot, NavMeshQuery* query);
};
