// NavMeshManager: the single manager's life, the run-time structures made on first need and
// released on last use, the component registries, the settings pass-throughs and the two
// per-frame slots.
#include "Modules/AI/Manager/NavMeshManager.h"

#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/AIAllocation.h"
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
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <new>

namespace
{
    // Set only by CreateNavMeshManager and cleared at the end of DestroyNavMeshManager. The loop
    // callbacks test it for null.
    NavMeshManager* s_Manager = nullptr;
    NavMeshCallTraceFunction s_Trace = nullptr;
    NavMeshAllocationFailureFunction s_AllocationFailure = nullptr;

    // The structure name is used only to ask the failure hook. A true answer gives null before
    // anything is allocated, so a caller has to be ready for null under any name it passes.
    template<class T, class... Arguments>
    T* NewUnderAI(const char* structure, Arguments&&... arguments)
    {
        if (NavMeshAllocationShouldFail(structure))
            return nullptr;
        return NewAIObject<T>(static_cast<Arguments&&>(arguments)...);
    }

    const char kAgentAndObstacleMessage[] =
        "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";

    // Whether the game object also carries a component of the other kind that is registered.
    template<class Other>
    bool HasRegisteredSibling(const Component& component)
    {
        // A handle of -1 marks a component that is not registered with the manager, so a sibling
        // that merely exists on the same game object does not count. The cast relies on the lookup
        // having been made with Other's own type record.
        const GameObject* gameObject = component.GetGameObjectPtr();
        Component* other = gameObject != nullptr ? gameObject->GetComponentOfType(Other::GetTypeRecord()) : nullptr;
        return other != nullptr && static_cast<Other*>(other)->GetManagerHandle() != -1;
    }

    void WarnAgentAndObstacle(const Component& component)
    {
        const GameObject* gameObject = component.GetGameObjectPtr();
        ReportLogEntry(kAgentAndObstacleMessage, 0, __FILE__, __LINE__, kLogModeWarning, gameObject != nullptr ? gameObject->GetInstanceID() : 0);
    }

    // Swap-removes the element at index; the element moved into its place learns its new index.
    template<class Element, class SetIndex>
    void SwapRemove(dynamic_array<Element>& elements, int index, SetIndex setIndex)
    {
        // Needs a non-empty array and an index in range, which the Remove methods check first.
        // Removing index 1 of 4 copies element 3 into place 1, reports 1 as its new index and
        // drops the last place. Removing the last element moves nothing and calls no setIndex. The
        // order of the elements is not kept.
        const size_t last = elements.size() - 1;
        if (size_t(index) != last)
        {
            elements[index] = elements[last];
            setIndex(elements[index], index);
        }
        elements.pop_back();
    }

    template<class T>
    void DeleteUnderAI(T*& object)
    {
        DeleteAIObject(object);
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

// No mesh, query or crowd is made here; the first obstacle or link component brings them through
// CreateNavMesh. Only the build queue and the scene entry array live as long as the manager.
NavMeshManager::NavMeshManager()
    : m_AvoidancePredictionTime(2.0f), m_PathfindingIterationsPerFrame(100), m_QueryExtents(0.5f, 2.0f, 0.5f), m_LinkExtents(0.5f, 0.4f, 0.5f),
      m_Agents(kMemDynamicArray), m_Obstacles(kMemDynamicArray), m_OffMeshLinkComponents(kMemDynamicArray), m_LinkFreeHead(-1), m_LinkSlotCount(0),
      m_LinkSlots(nullptr), m_Crowd(nullptr), m_Carving(nullptr), m_BuildQueue(nullptr), m_NavMesh(nullptr), m_Query(nullptr),
      m_HeightMeshQuery(nullptr), m_DataInstances(kMemAI), m_SceneEntries(nullptr)
{
    m_BuildQueue = NewUnderAI<RuntimeNavMeshBuilder>("RuntimeNavMeshBuilder");
    void* entries = KAVRI_MALLOC_ALIGNED(kMemAI, sizeof(dynamic_array<SceneNavMeshEntry>), 16);
    // Built by placement new in memory from KAVRI_MALLOC_ALIGNED, so the destructor has to run the
    // array's destructor by hand and then free the block; a plain delete would not match.
    m_SceneEntries = new (entries) dynamic_array<SceneNavMeshEntry>(kMemDynamicArray);
}

NavMeshManager::~NavMeshManager()
{
    // Synchronous builds run inside scripts: pending carving jobs finish before anything goes.
    if (m_Carving != nullptr)
        m_Carving->CompleteJobs();
    // Comes before the crowd is deleted, because the cleanup takes agents out of the crowd and
    // detaches the crowd's queries from the mesh.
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

// Builds mesh, query, height query and crowd in that order. Each step runs only while reason is
// still null, so the first failure skips the rest, is logged by its reason, and whatever was
// already made is released again.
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
        // Has to exist before InitializeCrowd, which hands this pointer on to the crowd's queries.
        m_HeightMeshQuery = NewUnderAI<HeightMeshQuery>("HeightMeshQuery");
        if (m_HeightMeshQuery == nullptr)
            reason = "Height query allocation";
    }
    if (reason == nullptr && !InitializeCrowd())
        reason = "Crowd initialization";
    if (reason == nullptr)
    {
        // CleanupNavMesh leaves the carving object alone, so a later mesh reuses it. A failed
        // allocation here does not fail the creation: the users of m_Carving test it for null.
        if (m_Carving == nullptr)
            m_Carving = NewUnderAI<NavMeshCarving>("NavMeshCarving", this);
        // Reaches the obstacles registered before this mesh. One whose AddObstacle call triggered
        // the creation is not in the list yet and gets no call from here.
        for (const NavMeshObstacleEntry& entry : m_Obstacles)
            entry.obstacle->OnNavMeshCreated();
        return;
    }
    ErrorString(Format("Creating NavMesh failed: '%s'", reason).c_str());
    CleanupNavMesh();
}

// The crowd object is made once and outlives each mesh; a later call only passes the settings
// again and binds its queries to the new mesh. A false result makes CreateNavMesh fail.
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
        // Entry 0 stays as the crowd set it up and serves as the template. Entries 1 to 4 are
        // copies that differ only in the three adaptive values: i = 2, for example, writes 7, 2
        // and 3 into entry 3.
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
    // Runs on reuse as well, since the last cleanup left the crowd's queries with null pointers.
    return m_Crowd->InitQueries(m_NavMesh, m_HeightMeshQuery, 4096);
}

// Undoes CreateNavMesh and may be called when nothing was made, as CreateNavMesh itself does
// first. The registries keep their components; only their ties to the mesh and crowd are dropped.
// The crowd and carving objects stay for the next mesh.
void NavMeshManager::CleanupNavMesh()
{
    // The components first, while the mesh they refer to still exists.
    for (NavMeshAgent* agent : m_Agents)
        agent->RemoveFromCrowd();
    for (const NavMeshObstacleEntry& entry : m_Obstacles)
        entry.obstacle->OnNavMeshCleanup();
    for (OffMeshLink* link : m_OffMeshLinkComponents)
        link->UnregisterConnection();
    // The crowd's queries must not keep pointing at the freed mesh.
    if (m_NavMesh != nullptr && m_Crowd != nullptr)
        m_Crowd->InitQueries(nullptr, nullptr, 0);
    // Tested before the deletes, so the step is traced only when there was something to release.
    if (m_NavMesh != nullptr || m_Query != nullptr || m_HeightMeshQuery != nullptr)
        NavMeshTraceStep("NavMeshManager::CleanupNavMesh");
    // The query was initialised with the mesh pointer, so it goes before the mesh.
    DeleteUnderAI(m_Query);
    DeleteUnderAI(m_NavMesh);
    DeleteUnderAI(m_HeightMeshQuery);
    m_DataInstances.clear();
    // Both settings return to the constructor's values, so they do not carry over from one mesh to
    // the next.
    m_PathfindingIterationsPerFrame = 100;
    m_AvoidancePredictionTime = 2.0f;
}

// The mesh is kept by data instances, by link components and by any link still in the mesh itself.
// Registered agents and obstacles do not keep it, although adding an obstacle creates it.
void NavMeshManager::ReleaseIfUnused()
{
    if (!m_DataInstances.empty() || !m_OffMeshLinkComponents.empty())
        return;
    if (m_NavMesh != nullptr && m_NavMesh->GetFirstOffMeshLink() != nullptr)
        return;
    CleanupNavMesh();
}

// Unlike obstacles and links, an agent does not cause a mesh to be created. The index written here
// is the agent's handle, and later removals of other agents may change it through
// SetManagerHandle.
void NavMeshManager::AddAgent(NavMeshAgent* agent, int& index)
{
    index = int(m_Agents.size());
    m_Agents.push_back(agent);
    // The sibling counts only once it is registered, so the warning comes from whichever of the
    // two components is added second.
    if (HasRegisteredSibling<NavMeshObstacle>(*agent))
        WarnAgentAndObstacle(*agent);
}

void NavMeshManager::RemoveAgent(int& index)
{
    // Also catches -1, the value left after a removal, so removing twice does nothing the second
    // time.
    if (index < 0 || size_t(index) >= m_Agents.size())
        return;
    SwapRemove(m_Agents, index, [](NavMeshAgent* agent, int moved) { agent->SetManagerHandle(moved); });
    index = -1;
}

void NavMeshManager::AddObstacle(NavMeshObstacle* obstacle, int& index)
{
    // Done before the obstacle is stored. If an earlier creation failed, m_NavMesh is still null
    // and each new obstacle tries again.
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    index = int(m_Obstacles.size());
    // A carving slot of -1 and a crowd handle of 0 both mean none yet; UpdateObstacles fills them
    // in according to the obstacle's state.
    m_Obstacles.push_back(NavMeshObstacleEntry{obstacle, -1, 0});
    if (HasRegisteredSibling<NavMeshAgent>(*obstacle))
        WarnAgentAndObstacle(*obstacle);
}

void NavMeshManager::RemoveObstacle(int& index)
{
    if (index < 0 || size_t(index) >= m_Obstacles.size())
        return;
    NavMeshObstacleEntry& entry = m_Obstacles[index];
    // The slot and the handle are given back before SwapRemove, because afterwards this entry may
    // hold another obstacle's values.
    if (entry.carvingSlot != -1 && m_Carving != nullptr)
        m_Carving->RemoveObstacle(entry.carvingSlot);
    if (entry.crowdHandle != 0 && m_Crowd != nullptr)
        m_Crowd->RemoveObstacle(entry.crowdHandle);
    entry.crowdHandle = 0;
    SwapRemove(m_Obstacles, index, [](const NavMeshObstacleEntry& moved, int at) { moved.obstacle->SetManagerHandle(at); });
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
    SwapRemove(m_OffMeshLinkComponents, index, [](OffMeshLink* link, int moved) { link->SetManagerHandle(moved); });
    index = -1;
    // Called after the link has left the registry; while it was still listed, ReleaseIfUnused
    // would keep the mesh.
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
    // Negative counts become 0, so -5 is stored as 0. The field keeps the value because
    // InitializeCrowd passes it on again.
    m_PathfindingIterationsPerFrame = iterations < 0 ? 0 : iterations;
    if (m_Crowd != nullptr)
        m_Crowd->SetPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
}

void NavMeshManager::SetAreaCost(uint32_t areaIndex, float cost)
{
    // The cost is not stored in the manager, so without a crowd the call has no effect.
    if (m_Crowd != nullptr)
        m_Crowd->UpdateAreaCost(areaIndex, cost);
}

bool NavMeshManager::IsOffMeshLinkOccupied(uint64_t connectionRef) const
{
    return m_Crowd != nullptr && m_Crowd->IsOffMeshLinkOccupied(connectionRef);
}

// The script callback runs first, then the links, the agents and the build queue. The callback and
// the build queue do not depend on a mesh; the part between them needs the query.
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
        // Carving jobs scheduled from the obstacle slot are finished here, before links and agents
        // are updated.
        if (m_Carving != nullptr)
            m_Carving->CompleteJobs();
        // Comes before the agents move, so that riders already hold the reference of a re-created
        // connection.
        UpdateOffMeshLinkComponents();
        const TimeManager* time = GetTimeManagerIfPresent();
        const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
        // With a delta time of 0, or no time manager, the agents are skipped while the links above
        // and the builds below still run.
        if (deltaTime != 0.0f && !m_Agents.empty() && m_Crowd != nullptr)
        {
            UpdateAgents(deltaTime);
        }
    }
    if (m_BuildQueue != nullptr)
        m_BuildQueue->Update();
}

// Works in three passes: note which agents stand on which component's connection, let the
// components update, then give each noted agent its component's current reference.
void NavMeshManager::UpdateOffMeshLinkComponents()
{
    NavMeshTraceStep("NavMeshManager::UpdateOffMeshLinks");
    // Agents standing on a component's connection, found before the components may re-create it.
    struct AgentOnLink
    {
        int agent;
        int32_t owner;
    };
    // Riders are kept as positions in m_Agents, which holds only while no agent is added or
    // removed during the link updates below.
    dynamic_array<AgentOnLink> riders(kMemTempAlloc);
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        const uint64_t ref = m_Agents[i]->GetCurrentOffMeshLinkRef();
        int32_t owner = 0;
        // An owner of 0 means that no component stands behind the connection, so that agent keeps
        // its reference as it is.
        if (ref != 0 && m_NavMesh != nullptr && !NavMeshStatusFailed(m_NavMesh->GetOffMeshLinkOwner(ref, &owner)) && owner != 0)
            riders.push_back(AgentOnLink{int(i), owner});
    }
    for (OffMeshLink* link : m_OffMeshLinkComponents)
        link->UpdateIfNeeded();
    for (const AgentOnLink& rider : riders)
    {
        // The component is looked up again by its id. If it is gone, is no OffMeshLink or has no
        // connection now, the agent's reference is left untouched.
        Object* object = FindOrLoadObject(rider.owner);
        if (object == nullptr || !object->Is<OffMeshLink>())
            continue;
        const uint64_t ref = static_cast<OffMeshLink*>(object)->GetConnectionRef();
        if (ref != 0)
            m_Agents[rider.agent]->SetCurrentOffMeshLinkRef(ref);
    }
}

// Keeps each obstacle in the carving, in the crowd, or in neither. Carving and stationary gives a
// carving slot; not carving, or carving while moving, gives a crowd obstacle; carving in any other
// state gives neither.
void NavMeshManager::UpdateObstacles()
{
    NavMeshTraceStep("NavMeshManager::UpdateObstacles");
    // Moved transforms flag the first obstacle of their game object.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != nullptr && NavMeshObstacle::GetTransformSystem() != -1)
    {
        dynamic_array<TransformHierarchyRef> changed(kMemTempAlloc);
        dispatch->GetChangedTransforms(NavMeshObstacle::GetTransformSystem(), changed);
        for (const TransformHierarchyRef& ref : changed)
        {
            const Transform* transform = ref.hierarchy->m_Transforms[ref.index];
            const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(NavMeshObstacle::GetTypeRecord()) : nullptr)
                static_cast<NavMeshObstacle*>(component)->FlagTransformChanged();
        }
    }
    // The count is read again on every pass: an obstacle's update may change the registry.
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
    {
        NavMeshObstacle* obstacle = m_Obstacles[i].obstacle;
        obstacle->UpdateCarveState();
        const bool carving = obstacle->GetCarving();
        const int32_t state = obstacle->GetCarveState();
        // Taken only after UpdateCarveState, since that call may change the registry and a
        // reference taken earlier could point into storage the array has given up.
        NavMeshObstacleEntry& entry = m_Obstacles[i];
        if (m_Carving != nullptr)
        {
            if (carving && state == kNavMeshObstacleStationary)
            {
                if (entry.carvingSlot == -1)
                    entry.carvingSlot = m_Carving->AddObstacle(obstacle);
            }
            else if (entry.carvingSlot != -1)
            {
                m_Carving->RemoveObstacle(entry.carvingSlot);
                entry.carvingSlot = -1;
            }
        }
        if (m_Crowd == nullptr)
            continue;
        // An obstacle that carves and is not moving leaves the crowd; clearing the handle makes a
        // later pass add it again once it moves.
        if (carving && state != kNavMeshObstacleMoving)
        {
            if (entry.crowdHandle != 0)
                m_Crowd->RemoveObstacle(entry.crowdHandle);
            entry.crowdHandle = 0;
            continue;
        }
        if (entry.crowdHandle == 0)
            entry.crowdHandle = m_Crowd->AddObstacle();
        // Size, centre, axes and velocity are sent on every pass, not only after a transform
        // change.
        const Vector3f size = obstacle->GetScaledExtents();
        Vector3f center, axes[3];
        obstacle->GetWorldCenterAndAxes(center, axes);
        m_Crowd->SetObstacleMotion(entry.crowdHandle, center, obstacle->GetVelocity());
        if (obstacle->GetShape() == kNavMeshObstacleBox)
            m_Crowd->SetObstacleBox(entry.crowdHandle, size, axes[0], axes[1], axes[2]);
        else
            m_Crowd->SetObstacleCapsule(entry.crowdHandle, size, axes[0], axes[1], axes[2]);
    }
}


// Obstacles go first, so carving slots added or removed in this pass are in place when the
// requests are collected. Carving runs even with an empty registry. The jobs started here are
// completed by the next Update that has a query, or by the destructor.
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

// A second call changes nothing. The loop slots are filled only after the manager is constructed,
// and a failed allocation leaves both of them as they were.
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
    // Each slot is cleared only while it still holds this module's callback, so a function put
    // there by someone else stays.
    if (PlayerLoopSlot(kPlayerLoopNavigationUpdate) == NavMeshManagerUpdateCallback)
        PlayerLoopSlot(kPlayerLoopNavigationUpdate) = nullptr;
    if (PlayerLoopSlot(kPlayerLoopNavigationObstacles) == NavMeshObstacleUpdateCallback)
        PlayerLoopSlot(kPlayerLoopNavigationObstacles) = nullptr;
    // s_Manager is reset only after the destructor, so components called during the cleanup still
    // get the manager from GetNavMeshManager.
    s_Manager->~NavMeshManager();
    KAVRI_FREE(kMemAI, s_Manager);
    s_Manager = nullptr;
}

// Null before CreateNavMeshManager and after DestroyNavMeshManager, so callers have to test it.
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
    // Rounds up to a multiple of 32: 0 stays 0, 1 and 32 give 32, 33 gives 64. The cast comes
    // before the addition, so a count near the int limit does not overflow. Capacity only grows
    // here.
    const size_t wanted = (size_t(count) + 31) / 32 * 32;
    if (polygons.capacity() < wanted)
        polygons.reserve(wanted);
}
