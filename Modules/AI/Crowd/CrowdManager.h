// CrowdManager: the crowd simulation's owner interface as the navigation manager uses it. The
// simulation itself comes with the agents; until then every operation is an empty step that
// answers success, so the manager's life cycle and frame order stand on the real calls.
#pragma once

#include "Runtime/Math/Vector3.h"

#include <cstdint>

class NavMesh;
class HeightMeshQuery;

struct ObstacleAvoidanceParams
{
    float velocityBias;
    float weightDesiredVelocity;
    float weightCurrentVelocity;
    float weightSide;
    float weightToi;
    float horizonTime;
    uint8_t gridSize;
    uint8_t adaptiveDivisions;
    uint8_t adaptiveRings;
    uint8_t adaptiveDepth;
};

class CrowdManager
{
public:
    static constexpr int kAvoidanceParamSets = 8;

    CrowdManager();
    ~CrowdManager();

    bool Init(int maxAgents);
    void Destroy();
    // Binds the crowd's queries to a mesh (null detaches them).
    bool InitQueries(const NavMesh* navMesh, const HeightMeshQuery* heightMeshQuery, int maxNodes);
    const NavMesh* GetNavMesh() const { return m_NavMesh; }

    void Update(float deltaTime);
    void SetAvoidancePredictionTime(float time) { m_PredictionTime = time; }
    float GetAvoidancePredictionTime() const { return m_PredictionTime; }
    void SetPathfindingIterationsPerFrame(int iterations) { m_IterationsPerFrame = iterations; }
    int GetPathfindingIterationsPerFrame() const { return m_IterationsPerFrame; }
    void UpdateAreaCost(uint32_t areaIndex, float cost);
    bool IsOffMeshLinkOccupied(uint64_t connectionRef) const;

    const ObstacleAvoidanceParams& GetObstacleAvoidanceParams(int index) const { return m_AvoidanceParams[index]; }
    void SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params) { m_AvoidanceParams[index] = params; }

    // Handles are never 0.
    uint64_t AddObstacle();
    void RemoveObstacle(uint64_t handle);
    void SetObstacleMotion(uint64_t handle, const Vector3f& center, const Vector3f& velocity);
    void SetObstacleBox(uint64_t handle, const Vector3f& size, const Vector3f& axis0, const Vector3f& axis1, const Vector3f& axis2);
    void SetObstacleCapsule(uint64_t handle, const Vector3f& size, const Vector3f& axis0, const Vector3f& axis1, const Vector3f& axis2);

private:
    const NavMesh* m_NavMesh;
    const HeightMeshQuery* m_HeightMeshQuery;
    float m_PredictionTime;
    int m_IterationsPerFrame;
    ObstacleAvoidanceParams m_AvoidanceParams[kAvoidanceParamSets];
    uint64_t m_LastObstacleHandle;
};
