// NavMeshManager: the single manager's life, the run-time structures made on first need and
// released on last use, the component registries, the settings pass-throughs and the two
// per-frame slots.
#include "Modules/AI/Manager/NavMeshManager.h"

#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/AIManagedTypes.h"
#include "Modules/AI/Manager/HeightMeshQuery.h"
#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <new>

namespace
{
    NavMeshManager* s_Manager = nullptr;
    NavMeshCallTraceFunction s_Trace = nullptr;
    NavMeshAllocationFailureFunction s_AllocationFailure = nullptr;

    template<class T, class... Arguments>
    T* NewUnderAI(const char* structure, Arguments&&... arguments)
    {
        if (NavMeshAllocationShouldFail(structure))
            return nullptr;
        void* memory = KAVRI_MALLOC_ALIGNED(kMemAI, sizeof(T), 16);
        return memory != nullptr ? new (memory) T(static_cast<Arguments&&>(arguments)...) : nullptr;
    }

    template<class T>
    void DeleteUnderAI(T*& object)
    {
        if (object == nullptr)
            return;
        object->~T();
        KAVRI_FREE(kMemAI, object);
        object = nullptr;
    }
}

void SetNavMeshCallTrace(NavMeshCallTraceFunction trace) { s_Trace = trace; }
void NavMeshTraceStep(const char* step)
{
    if (s_Trace != nullptr)
        s_Trace(step);
}
void SetNavMeshAllocationFailure(NavMeshAllocationFailureFunction function) { s_AllocationFailure = function; }
bool NavMeshAllocationShouldFail(const char* structure) { return s_AllocationFailure != nullptr && s_AllocationFailure(structure); }

NavMeshManager::NavMeshManager()
    : m_AvoidancePredictionTime(2.0f), m_PathfindingIterationsPerFrame(100), m_QueryExtents(0.5f, 2.0f, 0.5f), m_LinkExtents(0.5f, 0.4f, 0.5f),
      m_Agents(kMemDynamicArray), m_Obstacles(kMemDynamicArray), m_OffMeshLinkComponents(kMemDynamicArray), m_LinkFreeHead(-1), m_LinkSlotCount(0),
      m_LinkSlots(nullptr), m_Crowd(nullptr), m_Carving(nullptr), m_BuildQueue(nullptr), m_NavMesh(nullptr), m_Query(nullptr),
      m_HeightMeshQuery(nullptr), m_DataInstances(kMemAI), m_SceneEntries(nullptr)
{
    m_BuildQueue = NewUnderAI<RuntimeNavMeshBuilder>("RuntimeNavMeshBuilder");
    void* entries = KAVRI_MALLOC_ALIGNED(kMemAI, sizeof(dynamic_array<SceneNavMeshEntry>), 16);
    m_SceneEntries = new (entries) dynamic_array<SceneNavMeshEntry>(kMemDynamicArray);
}

NavMeshManager::~NavMeshManager()
{
    // Synchronous builds run inside scripts: pending carving jobs finish before anything goes.
    if (m_Carving != nullptr)
        m_Carving->CompleteJobs();
    CleanupNavMesh();
    DeleteUnderAI(m_BuildQueue);
    if (m_Crowd != nullptr)
        m_Crowd->Destroy();
    DeleteUnderAI(m_Crowd);
    DeleteUnderAI(m_Carving);
    m_SceneEntries->~dynamic_array<SceneNavMeshEntry>();
    KAVRI_FREE(kMemAI, m_SceneEntries);
    m_SceneEntries = nullptr;
    m_DataInstances.clear_dealloc();
    KAVRI_FREE(kMemAI, m_LinkSlots);
    m_LinkSlots = nullptr;
}

void NavMeshManager::CreateNavMesh()
{
    NavMeshTraceStep("NavMeshManager::CreateNavMesh");
    CleanupNavMesh();
    const char* reason = nullptr;
    m_NavMesh = NewUnderAI<NavMesh>("NavMesh");
    if (m_NavMesh == nullptr)
        reason = "Out of memory";
    if (reason == nullptr)
    {
        m_Query = NewUnderAI<NavMeshQuery>("NavMeshQuery");
        if (m_Query == nullptr)
            reason = "Query allocation";
        else
            m_Query->Init(m_NavMesh, 4096);
    }
    if (reason == nullptr)
    {
        m_HeightMeshQuery = NewUnderAI<HeightMeshQuery>("HeightMeshQuery");
        if (m_HeightMeshQuery == nullptr)
            reason = "Height query allocation";
    }
    if (reason == nullptr && !InitializeCrowd())
        reason = "Crowd initialization";
    if (reason == nullptr)
    {
        if (m_Carving == nullptr)
            m_Carving = NewUnderAI<NavMeshCarving>("NavMeshCarving");
        // Registered obstacles learn of the new mesh through their component (with the carving issue).
        return;
    }
    ErrorString(Format("Creating NavMesh failed: '%s'", reason).c_str());
    CleanupNavMesh();
}

bool NavMeshManager::InitializeCrowd()
{
    if (m_Crowd == nullptr)
    {
        m_Crowd = NewUnderAI<CrowdManager>("CrowdManager");
        if (m_Crowd == nullptr || !m_Crowd->Init(4))
        {
            DeleteUnderAI(m_Crowd);
            return false;
        }
        const ObstacleAvoidanceParams base = m_Crowd->GetObstacleAvoidanceParams(0);
        const uint8_t adaptive[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 0; i < 4; ++i)
        {
            ObstacleAvoidanceParams params = base;
            params.adaptiveDivisions = adaptive[i][0];
            params.adaptiveRings = adaptive[i][1];
            params.adaptiveDepth = adaptive[i][2];
            m_Crowd->SetObstacleAvoidanceParams(i + 1, params);
        }
    }
    m_Crowd->SetAvoidancePredictionTime(m_AvoidancePredictionTime);
    m_Crowd->SetPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
    return m_Crowd->InitQueries(m_NavMesh, m_HeightMeshQuery, 4096);
}

void NavMeshManager::CleanupNavMesh()
{
    // Components learn that the mesh goes away through their own removal hooks (with the agents,
    // links and obstacles). The crowd's queries must not keep pointing at the freed mesh.
    if (m_NavMesh != nullptr && m_Crowd != nullptr)
        m_Crowd->InitQueries(nullptr, nullptr, 0);
    if (m_NavMesh != nullptr || m_Query != nullptr || m_HeightMeshQuery != nullptr)
        NavMeshTraceStep("NavMeshManager::CleanupNavMesh");
    DeleteUnderAI(m_Query);
    DeleteUnderAI(m_NavMesh);
    DeleteUnderAI(m_HeightMeshQuery);
    m_DataInstances.clear();
    m_PathfindingIterationsPerFrame = 100;
    m_AvoidancePredictionTime = 2.0f;
}

void NavMeshManager::ReleaseIfUnused()
{
    if (!m_DataInstances.empty() || !m_OffMeshLinkComponents.empty())
        return;
    if (m_NavMesh != nullptr && m_NavMesh->GetFirstOffMeshLink() != nullptr)
        return;
    CleanupNavMesh();
}

void NavMeshManager::AddAgent(NavMeshAgent* agent, int& index)
{
    index = int(m_Agents.size());
    m_Agents.push_back(agent);
}

void NavMeshManager::RemoveAgent(int& index)
{
    if (index < 0 || size_t(index) >= m_Agents.size())
        return;
    m_Agents[index] = m_Agents.back();
    m_Agents.pop_back();
    // The moved agent's stored index follows with the agent component.
    index = -1;
}

void NavMeshManager::AddObstacle(NavMeshObstacle* obstacle, int& index)
{
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    index = int(m_Obstacles.size());
    m_Obstacles.push_back(NavMeshObstacleEntry{obstacle, -1, 0});
}

void NavMeshManager::RemoveObstacle(int& index)
{
    if (index < 0 || size_t(index) >= m_Obstacles.size())
        return;
    NavMeshObstacleEntry& entry = m_Obstacles[index];
    if (entry.carvingSlot != -1 && m_Carving != nullptr)
        m_Carving->RemoveObstacle(entry.carvingSlot);
    if (entry.crowdHandle != 0 && m_Crowd != nullptr)
        m_Crowd->RemoveObstacle(entry.crowdHandle);
    entry.crowdHandle = 0;
    m_Obstacles[index] = m_Obstacles.back();
    m_Obstacles.pop_back();
    index = -1;
    ReleaseIfUnused();
}

void NavMeshManager::AddOffMeshLinkComponent(OffMeshLink* link, int& index)
{
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    index = int(m_OffMeshLinkComponents.size());
    m_OffMeshLinkComponents.push_back(link);
}

void NavMeshManager::RemoveOffMeshLinkComponent(int& index)
{
    if (index < 0 || size_t(index) >= m_OffMeshLinkComponents.size())
        return;
    m_OffMeshLinkComponents[index] = m_OffMeshLinkComponents.back();
    m_OffMeshLinkComponents.pop_back();
    index = -1;
    ReleaseIfUnused();
}

void NavMeshManager::SetAvoidancePredictionTime(float time)
{
    // NaN fails the comparison and becomes 0 too.
    m_AvoidancePredictionTime = time >= 0.0f ? time : 0.0f;
    if (m_Crowd != nullptr)
        m_Crowd->SetAvoidancePredictionTime(m_AvoidancePredictionTime);
}

void NavMeshManager::SetPathfindingIterationsPerFrame(int iterations)
{
    m_PathfindingIterationsPerFrame = iterations < 0 ? 0 : iterations;
    if (m_Crowd != nullptr)
        m_Crowd->SetPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
}

void NavMeshManager::SetAreaCost(uint32_t areaIndex, float cost)
{
    if (m_Crowd != nullptr)
        m_Crowd->UpdateAreaCost(areaIndex, cost);
}

bool NavMeshManager::IsOffMeshLinkOccupied(uint64_t connectionRef) const
{
    return m_Crowd != nullptr && m_Crowd->IsOffMeshLinkOccupied(connectionRef);
}

void NavMeshManager::Update()
{
    NavMeshTraceStep("NavMeshManager::Update");
    if (AIManagedTypes* types = IsManagedRuntimeBound() && HasCurrentManagedDomain() ? GetAIManagedTypes() : nullptr)
    {
        if (types->callOnNavMeshPreUpdate != nullptr)
        {
            NavMeshTraceStep("Internal_CallOnNavMeshPreUpdate");
            MonoObject* exception = nullptr;
            ManagedCall::Prepare(types->callOnNavMeshPreUpdate).Invoke(&exception);
        }
    }
    if (m_Query != nullptr)
    {
        if (m_Carving != nullptr)
            m_Carving->CompleteJobs();
        // Agents on component links and the link components are stepped with their components.
        NavMeshTraceStep("NavMeshManager::UpdateOffMeshLinks");
        const TimeManager* time = GetTimeManagerIfPresent();
        const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
        if (deltaTime != 0.0f && !m_Agents.empty() && m_Crowd != nullptr)
        {
            NavMeshTraceStep("NavMeshManager::DispatchAgentTransformChanges");
            m_Crowd->Update(deltaTime);
            NavMeshTraceStep("NavMeshManager::WriteAgentTransforms");
        }
    }
    if (m_BuildQueue != nullptr)
        m_BuildQueue->Update();
}

void NavMeshManager::UpdateObstacles()
{
    NavMeshTraceStep("NavMeshManager::UpdateObstacles");
}

void NavMeshManager::UpdateObstacleSlot()
{
    if (!m_Obstacles.empty())
        UpdateObstacles();
    if (m_Carving != nullptr)
    {
        m_Carving->CollectRequests();
        m_Carving->ScheduleJobs();
    }
}

void CreateNavMeshManager()
{
    if (s_Manager != nullptr)
        return;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAI, sizeof(NavMeshManager), 16);
    if (memory == nullptr)
        return;
    s_Manager = new (memory) NavMeshManager();
    PlayerLoopSlot(kPlayerLoopNavigationUpdate) = NavMeshManagerUpdateCallback;
    PlayerLoopSlot(kPlayerLoopNavigationObstacles) = NavMeshObstacleUpdateCallback;
}

void DestroyNavMeshManager()
{
    if (s_Manager == nullptr)
        return;
    if (PlayerLoopSlot(kPlayerLoopNavigationUpdate) == NavMeshManagerUpdateCallback)
        PlayerLoopSlot(kPlayerLoopNavigationUpdate) = nullptr;
    if (PlayerLoopSlot(kPlayerLoopNavigationObstacles) == NavMeshObstacleUpdateCallback)
        PlayerLoopSlot(kPlayerLoopNavigationObstacles) = nullptr;
    s_Manager->~NavMeshManager();
    KAVRI_FREE(kMemAI, s_Manager);
    s_Manager = nullptr;
}

NavMeshManager* GetNavMeshManager() { return s_Manager; }

void NavMeshManagerUpdateCallback()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

void NavMeshObstacleUpdateCallback()
{
    if (s_Manager != nullptr)
    {
        NavMeshTraceStep("NavMeshObstacleUpdateCallback");
        s_Manager->UpdateObstacleSlot();
    }
}

void NavMeshPathRecord::ReservePolygons(int count)
{
    if (count < 0)
        count = 0;
    const size_t wanted = (size_t(count) + 31) / 32 * 32;
    if (polygons.capacity() < wanted)
        polygons.reserve(wanted);
}
