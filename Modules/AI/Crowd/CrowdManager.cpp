// The crowd's owner interface with empty steps; the simulation replaces the bodies.
#include "Modules/AI/Crowd/CrowdManager.h"

#include "Modules/AI/Manager/NavMeshCallTrace.h"

#include <cstring>

CrowdManager::CrowdManager() : m_NavMesh(nullptr), m_HeightMeshQuery(nullptr), m_PredictionTime(2.0f), m_IterationsPerFrame(100), m_LastObstacleHandle(0)
{
    std::memset(m_AvoidanceParams, 0, sizeof(m_AvoidanceParams));
    ObstacleAvoidanceParams& defaults = m_AvoidanceParams[0];
    defaults.velocityBias = 0.4f;
    defaults.weightDesiredVelocity = 2.0f;
    defaults.weightCurrentVelocity = 0.75f;
    defaults.weightSide = 0.75f;
    defaults.weightToi = 2.5f;
    defaults.horizonTime = 2.5f;
    defaults.gridSize = 33;
    defaults.adaptiveDivisions = 7;
    defaults.adaptiveRings = 2;
    defaults.adaptiveDepth = 5;
}

CrowdManager::~CrowdManager() = default;

bool CrowdManager::Init(int maxAgents)
{
    NavMeshTraceStep("CrowdManager::Init");
    return maxAgents >= 0;
}

void CrowdManager::Destroy()
{
    NavMeshTraceStep("CrowdManager::Destroy");
    m_NavMesh = nullptr;
    m_HeightMeshQuery = nullptr;
}

bool CrowdManager::InitQueries(const NavMesh* navMesh, const HeightMeshQuery* heightMeshQuery, int)
{
    NavMeshTraceStep(navMesh != nullptr ? "CrowdManager::InitQueries" : "CrowdManager::DetachQueries");
    m_NavMesh = navMesh;
    m_HeightMeshQuery = heightMeshQuery;
    return true;
}

void CrowdManager::Update(float) { NavMeshTraceStep("CrowdManager::Update"); }
void CrowdManager::UpdateAreaCost(uint32_t, float) { NavMeshTraceStep("CrowdManager::UpdateAreaCost"); }
bool CrowdManager::IsOffMeshLinkOccupied(uint64_t) const { return false; }
uint64_t CrowdManager::AddObstacle()
{
    NavMeshTraceStep("CrowdManager::AddObstacle");
    return ++m_LastObstacleHandle;
}
void CrowdManager::RemoveObstacle(uint64_t) { NavMeshTraceStep("CrowdManager::RemoveObstacle"); }
void CrowdManager::SetObstacleMotion(uint64_t, const Vector3f&, const Vector3f&) { NavMeshTraceStep("CrowdManager::SetObstacleMotion"); }
void CrowdManager::SetObstacleBox(uint64_t, const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&) { NavMeshTraceStep("CrowdManager::SetObstacleBox"); }
void CrowdManager::SetObstacleCapsule(uint64_t, const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&)
{
    NavMeshTraceStep("CrowdManager::SetObstacleCapsule");
}
