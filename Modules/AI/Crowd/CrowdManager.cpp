// The crowd's pools, life cycle and the agent and obstacle operations the components call.
#include "Modules/AI/Crowd/CrowdManager.h"

#include "Modules/AI/AIAllocation.h"
#include "Modules/AI/Crowd/CrowdInternal.h"
#include "Modules/AI/Crowd/ProximityGrid.h"
#include "Modules/AI/Geometry/NavMeshGeometryHelpers.h"
#include "Modules/AI/Manager/HeightMeshQuery.h"
#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/NavMesh/NavMesh.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

// Keeps the crowd's agents and obstacles in growable pools and names them by handles made of a
// kind, a slot and a salt. Free slots form a list threaded through the records, and a removal
// changes the salt so that old handles stop resolving. Init builds the pools; InitQueries then
// supplies the mesh queries that adding agents and requesting paths need. A move request first
// tries to shift the agent's corridor and otherwise joins m_RequestQueue. Filters and link
// traversals sit in arrays parallel to the agents, indexed by the same slot, and links being
// crossed are listed in m_OccupiedLinks.
CrowdManager::CrowdManager()
    : m_AgentCapacity(0), m_FirstFreeAgent(0), m_ActiveAgentCount(0), m_ObstacleCapacity(0), m_FirstFreeObstacle(0), m_ActiveObstacleCount(0), m_DefaultFilter(nullptr),
      m_Agents(kMemAI), m_Traversals(kMemAI), m_Filters(kMemAI), m_PathResult(kMemAI), m_Obstacles(kMemAI), m_RequestQueue(kMemAI), m_ActiveAgents(kMemAI),
      m_ActiveObstacles(kMemAI), m_Grid(nullptr), m_OccupiedLinks(kMemAI), m_AvoidancePredictionTime(2.0f), m_PathfindingIterationsPerFrame(100), m_CurrentRequest(0),
      m_RequestCount(0), m_Query(nullptr), m_HeightQuery(nullptr), m_NavMesh(nullptr), m_WorkerOverride(-1), m_LastJobCount(0)
{
    for (NavMeshQuery*& query : m_JobQueries)
        query = nullptr;
    for (ObstacleAvoidanceQuery*& query : m_AvoidanceQueries)
        query = nullptr;
    for (ObstacleAvoidanceParams& params : m_AvoidanceParams)
        params = GetDefaultObstacleAvoidanceParams();
}

CrowdManager::~CrowdManager() { Destroy(); }

// Frees the owned objects but leaves the pools' arrays to the caller. It walks m_Agents to release
// the corridors' paths, so it has to run before those arrays are cleared. Setting the capacities
// to 0 makes the grow methods build all slots afresh.
void CrowdManager::Purge()
{
    DeleteAIObject(m_DefaultFilter);
    for (CrowdAgent& agent : m_Agents)
        agent.corridor.ReleasePath();
    DeleteAIObject(m_Grid);
    DeleteAIObject(m_Query);
    for (NavMeshQuery*& query : m_JobQueries)
        DeleteAIObject(query);
    for (ObstacleAvoidanceQuery*& query : m_AvoidanceQueries)
        DeleteAIObject(query);
    m_AgentCapacity = m_ObstacleCapacity = 0;
    m_RequestCount = 0;
}

bool CrowdManager::Init(int maxAgents)
{
    NavMeshTraceStep("CrowdManager::Init");
    Purge();
    m_Agents.clear();
    m_Traversals.clear();
    m_Filters.clear();
    m_Obstacles.clear();
    m_RequestQueue.clear();
    m_ActiveAgents.clear();
    m_ActiveObstacles.clear();
    m_FirstFreeAgent = m_FirstFreeObstacle = 0;
    m_ActiveAgentCount = m_ActiveObstacleCount = 0;
    m_CurrentRequest = 0;
    for (ObstacleAvoidanceParams& params : m_AvoidanceParams)
        params = GetDefaultObstacleAvoidanceParams();
    m_DefaultFilter = NewAIObject<NavMeshQueryFilter>();
    if (m_DefaultFilter == nullptr)
        return false;
    // The template filter starts with no agent type of its own; AddAgent copies it and puts in the
    // agent's type and area mask.
    m_DefaultFilter->agentTypeID = -1;
    // Purge has set the capacity to 0, so this refuses a request for zero or fewer agents.
    if (maxAgents <= m_AgentCapacity)
        return false;
    // Obstacles get as many slots as agents to start with; both pools grow on demand later.
    if (!GrowAgents(maxAgents) || !GrowObstacles(maxAgents))
        return false;
    if (m_PathResult.capacity() < 32)
        m_PathResult.reserve(32);
    return true;
}

// Also runs from the destructor, so it has to cope with a manager that was never initialised.
// Purge comes first because it still needs the agent array.
void CrowdManager::Destroy()
{
    NavMeshTraceStep("CrowdManager::Destroy");
    Purge();
    m_OccupiedLinks.clear_dealloc();
    m_PathQueue.Destroy();
    m_Agents.clear_dealloc();
    m_Traversals.clear_dealloc();
    m_Filters.clear_dealloc();
    m_PathResult.clear_dealloc();
    m_Obstacles.clear_dealloc();
    m_RequestQueue.clear_dealloc();
    m_ActiveAgents.clear_dealloc();
    m_ActiveObstacles.clear_dealloc();
    m_FirstFreeAgent = m_FirstFreeObstacle = 0;
    m_ActiveAgentCount = m_ActiveObstacleCount = 0;
    m_CurrentRequest = 0;
    m_NavMesh = nullptr;
    m_HeightQuery = nullptr;
}

// Binds the crowd to a mesh, or detaches it when navMesh is null. Attaching builds the path queue,
// the main query and one query per job. A false return can leave some of them built and others
// not, so the caller must not go on with the crowd then.
bool CrowdManager::InitQueries(const NavMesh* navMesh, const HeightMeshQuery* heightMeshQuery, int maxNodes)
{
    NavMeshTraceStep(navMesh != nullptr ? "CrowdManager::InitQueries" : "CrowdManager::DetachQueries");
    m_NavMesh = navMesh;
    m_HeightQuery = heightMeshQuery;
    // Agents keep no corridor on a mesh that is going away.
    for (CrowdAgent& agent : m_Agents)
        agent.corridor.SetNavMesh(navMesh);
    if (navMesh == nullptr)
    {
        // Detaching drops the path queue and the queries, all of which were built for the mesh
        // that is leaving. Agents keep their slots and handles.
        m_PathQueue.Destroy();
        m_CurrentRequest = 0;
        DeleteAIObject(m_Query);
        for (NavMeshQuery*& query : m_JobQueries)
            DeleteAIObject(query);
        return true;
    }
    if (!m_PathQueue.Init(32, maxNodes, navMesh))
        return false;
    m_CurrentRequest = 0;
    DeleteAIObject(m_Query);
    // The main query is capped at 512 nodes, while the path queue gets the full maxNodes.
    m_Query = NewAIQuery(navMesh, std::min(maxNodes, 512));
    if (m_Query == nullptr)
        return false;
    for (NavMeshQuery*& query : m_JobQueries)
    {
        DeleteAIObject(query);
        // One query per job lets the jobs search the mesh at the same time without sharing search
        // state.
        query = NewAIQuery(navMesh, kJobQueryNodes);
        if (query == nullptr)
            return false;
    }
    return true;
}

// An index out of range is clamped to the nearest set, so the reference is valid for any input;
// the setter below ignores such an index instead.
const ObstacleAvoidanceParams& CrowdManager::GetObstacleAvoidanceParams(int index) const { return m_AvoidanceParams[std::clamp(index, 0, kAvoidanceParamSets - 1)]; }

void CrowdManager::SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params)
{
    if (index >= 0 && index < kAvoidanceParamSets)
        m_AvoidanceParams[index] = params;
}

// Gives one job for each started group of ten agents, limited by kMaxJobs and by four jobs for
// each thread, counting the caller with the workers. 25 agents make 24 / 10 + 1 = 3 jobs. 200
// agents make 20, which one worker limits to 4 * 2 = 8. Without workers there is a single job.
int CrowdManager::ComputeJobCount(int activeAgents, int workers)
{
    if (workers <= 0)
        return 1;
    const int m = (activeAgents - 1) / 10 + 1;
    if (m <= 0)
        return 1;
    return std::min(std::min(m, kMaxJobs), 4 * (workers + 1));
}

// Splits the agents into neighbouring slices whose sizes differ by at most one, by dividing what
// remains among the jobs that remain. Ten agents over four jobs give counts 2, 2, 3, 3 at starts
// 0, 2, 4, 7. The job index must be from 0 to jobCount - 1: a larger one would divide by zero, and
// a negative one would leave the outputs unset.
void CrowdManager::ComputeJobSlice(int activeAgents, int jobCount, int job, int& outStart, int& outCount)
{
    int start = 0;
    int remaining = activeAgents;
    for (int i = 0; i <= job; ++i)
    {
        const int count = remaining / (jobCount - i);
        if (i == job)
        {
            outStart = start;
            outCount = count;
            return;
        }
        start += count;
        remaining -= count;
    }
}

// Enlarges the agent pool and its parallel arrays together, so that one slot index fits them all.
// Records may move, so a CrowdAgent pointer taken earlier must not be used afterwards; handles
// stay good.
bool CrowdManager::GrowAgents(int capacity)
{
    const int old = m_AgentCapacity;
    if (capacity <= old)
        return true;
    // New records are built in place; old ones move with their corridors' buffers.
    m_Agents.resize_initialized(size_t(capacity), CrowdAgent());
    m_Traversals.resize_initialized(size_t(capacity), OffMeshLinkTraversal{});
    m_Filters.resize_initialized(size_t(capacity), NavMeshQueryFilter());
    m_RequestQueue.reserve(size_t(capacity));
    m_ActiveAgents.reserve(size_t(capacity));
    for (int i = old; i < capacity; ++i)
    {
        CrowdAgent& agent = m_Agents[size_t(i)];
        agent.corridor.SetNavMesh(m_NavMesh);
        agent.boundary.Reset();
        agent.flags = 0;
        // While a slot is free, neighbourCount holds the index of the next free slot. Growing from
        // 4 to 8 links 4 to 5, 5 to 6, 6 to 7 and 7 to 8, and an index equal to the capacity ends
        // the list.
        agent.neighbourCount = i + 1;
        agent.salt = 1;
        m_Traversals[size_t(i)].linkRef = 0;
    }
    // The list restarts at the first new slot. This loses nothing because the callers grow only
    // from an empty pool or when no slot is free.
    m_FirstFreeAgent = old;
    m_AgentCapacity = capacity;
    RebuildGrid();
    return true;
}

// Works like GrowAgents, except that obstacles have a nextFree field of their own. The shape is
// set apart from the zero fill because kObstacleShapeNone is what marks a slot as free.
bool CrowdManager::GrowObstacles(int capacity)
{
    const int old = m_ObstacleCapacity;
    if (capacity <= old)
        return true;
    CrowdObstacle blank;
    std::memset(&blank, 0, sizeof(blank));
    m_Obstacles.resize_initialized(size_t(capacity), blank);
    m_ActiveObstacles.reserve(size_t(capacity));
    for (int i = old; i < capacity; ++i)
    {
        CrowdObstacle& obstacle = m_Obstacles[size_t(i)];
        obstacle.shape = kObstacleShapeNone;
        obstacle.nextFree = i + 1;
        obstacle.salt = 1;
    }
    m_FirstFreeObstacle = old;
    m_ObstacleCapacity = capacity;
    RebuildGrid();
    return true;
}

// The new grid is built completely before the old one is deleted, so a failed allocation leaves
// the crowd with the grid it had.
void CrowdManager::RebuildGrid()
{
    ProximityGrid* grid = NewAIObject<ProximityGrid>();
    // The size follows both pools: 16 agent slots and 16 obstacle slots ask for 32 * 8 = 256.
    if (grid == nullptr || !grid->Init((m_AgentCapacity + m_ObstacleCapacity) * 8))
    {
        DeleteAIObject(grid);
        return;
    }
    DeleteAIObject(m_Grid);
    m_Grid = grid;
}

// Turns a handle into a slot, or -1 if it names another kind, a slot past the pool, an earlier
// user of the slot or a free slot. The range test must come before the record is read.
int CrowdManager::ResolveAgentSlot(CrowdHandle handle) const
{
    if (GetCrowdHandleKind(handle) != kCrowdHandleAgent)
        return -1;
    const uint32_t slot = GetCrowdHandleSlot(handle);
    if (slot >= uint32_t(m_AgentCapacity))
        return -1;
    const CrowdAgent& agent = m_Agents[slot];
    if (agent.salt != GetCrowdHandleSalt(handle) || (agent.flags & kAgentActive) == 0)
        return -1;
    return int(slot);
}

int CrowdManager::ResolveObstacleSlot(CrowdHandle handle) const
{
    if (GetCrowdHandleKind(handle) != kCrowdHandleObstacle)
        return -1;
    const uint32_t slot = GetCrowdHandleSlot(handle);
    if (slot >= uint32_t(m_ObstacleCapacity))
        return -1;
    const CrowdObstacle& obstacle = m_Obstacles[slot];
    // An obstacle has no active flag; a shape other than none is what marks it as in use.
    if (obstacle.salt != GetCrowdHandleSalt(handle) || obstacle.shape == kObstacleShapeNone)
        return -1;
    return int(slot);
}

namespace
{
    template<class Record>
    Record* RecordAt(dynamic_array<Record>& pool, int slot)
    {
        return slot < 0 ? nullptr : &pool[size_t(slot)];
    }

    // Gets the slot from the record's place in the pool, so a pointer to a copy gives 0. It does
    // not test whether the record is in use: a handle made for a free slot is turned down later,
    // when it is resolved.
    template<class Record>
    CrowdHandle HandleOf(const dynamic_array<Record>& pool, const Record* record, uint32_t kind)
    {
        if (record == nullptr || record < pool.begin() || record >= pool.end())
            return 0;
        return MakeCrowdHandle(kind, uint32_t(record - pool.begin()), record->salt);
    }
}

CrowdAgent* CrowdManager::GetAgent(CrowdHandle handle) { return RecordAt(m_Agents, ResolveAgentSlot(handle)); }
// Shares the lookup of the other overload, which writes nothing, so casting const away changes no
// state.
const CrowdAgent* CrowdManager::GetAgent(CrowdHandle handle) const { return const_cast<CrowdManager*>(this)->GetAgent(handle); }
CrowdHandle CrowdManager::GetAgentHandle(const CrowdAgent* agent) const { return HandleOf(m_Agents, agent, kCrowdHandleAgent); }

// After the agent leaves a link or changes type its corridor no longer holds: start it
// again, idle, from the nearest polygon its new filter accepts.
void CrowdManager::ReplaceAgentOnMesh(CrowdAgent& agent, const NavMeshQueryFilter& filter)
{
    Vector3f extents;
    SearchRadiusScale(agent, extents);
    NavMeshPolyRef ref = 0;
    Vector3f point = agent.position;
    m_Query->FindNearestPoly(agent.position, extents, filter, &ref, &point);
    agent.corridor.Reset(ref, point);
    // The corridor is marked invalid although it was just reset, since it holds a starting place
    // and no planned path.
    agent.corridor.SetValid(false);
    agent.state = kAgentStateIdle;
    agent.remainingDistance = -1.0f;
}

// The box for nearest polygon searches grows with the agent: a radius of 0.5 gives extents of 10,
// 7.5 and 10. AddAgent uses the same factors, as it has no agent record yet.
float CrowdManager::SearchRadiusScale(const CrowdAgent& agent, Vector3f& outExtents) const
{
    const float r = agent.params.radius;
    outExtents = Vector3f(20.0f * r, 15.0f * r, 20.0f * r);
    return r;
}

// Places an agent on the nearest polygon its filter accepts and returns its handle, or 0 on
// failure. The mesh search runs before a slot is taken, so a position off the mesh changes nothing
// in the pool.
CrowdHandle CrowdManager::AddAgent(const Vector3f& position, uint32_t areaMask, int agentTypeID, const CrowdAgentParams& params)
{
    if (m_Query == nullptr || m_NavMesh == nullptr || m_DefaultFilter == nullptr)
        return 0;
    // Copying the default filter gives a new agent the area costs set so far through SetAreaCost.
    NavMeshQueryFilter filter = *m_DefaultFilter;
    filter.areaMask = areaMask;
    filter.agentTypeID = agentTypeID;
    const float r = params.radius;
    const Vector3f extents(20.0f * r, 15.0f * r, 20.0f * r);
    NavMeshPolyRef ref = 0;
    Vector3f point = position;
    if (NavMeshStatusFailed(m_Query->FindNearestPoly(position, extents, filter, &ref, &point)) || ref == 0)
        return 0;
    if (m_HeightQuery != nullptr)
        m_HeightQuery->SetPositionHeight(point);
    // An index at the capacity means no slot is free, and the pool doubles, going from 0 to 1 at
    // first. The agent reference is taken after this because growing can move the records.
    if (m_FirstFreeAgent >= m_AgentCapacity && !GrowAgents(m_AgentCapacity == 0 ? 1 : m_AgentCapacity * 2))
        return 0;
    const int slot = m_FirstFreeAgent;
    CrowdAgent& agent = m_Agents[size_t(slot)];
    // The link to the next free slot has to be read before neighbourCount is reset to its use as a
    // count.
    m_FirstFreeAgent = agent.neighbourCount;
    m_Filters[size_t(slot)] = filter;
    agent.corridor.SetNavMesh(m_NavMesh);
    agent.corridor.Reset(ref, point);
    agent.boundary.Reset();
    agent.position = point;
    agent.neighbourCount = 0;
    agent.flags = uint8_t((agent.flags & ~kAgentCrowdFlags) | kAgentActive);
    agent.cornerCount = 0;
    agent.displacement = agent.desiredVelocity = agent.velocity = agent.plannedVelocity = agent.actualVelocity = Vector3f::zero;
    agent.topologyTimer = agent.desiredSpeed = 0.0f;
    // A negative distance means unknown, so GetRemainingDistance works it out instead of returning
    // it.
    agent.remainingDistance = -1.0f;
    agent.state = kAgentStateIdle;
    agent.targetRef = 0;
    agent.targetState = kTargetNone;
    agent.destination = point;
    agent.requestTarget = point;
    agent.params = params;
    m_Traversals[size_t(slot)] = OffMeshLinkTraversal{};
    // The salt was set when the slot was created or last freed, so this handle differs from the
    // one the slot's previous agent had.
    const CrowdHandle handle = MakeCrowdHandle(kCrowdHandleAgent, uint32_t(slot), agent.salt);
    if (m_CallRecorder != nullptr)
        m_CallRecorder->Record(CrowdAgentCall{CrowdAgentCall::kAdd, handle, position, params.radius, params.height});
    return handle;
}

void CrowdManager::RemoveFromRequestQueue(int slot)
{
    for (int i = 0; i < m_RequestCount; ++i)
        if (m_RequestQueue[size_t(i)] == slot)
        {
            RemoveRequest(i);
            return;
        }
}

// The array and m_RequestCount change together here, as they do when RequestMoveTarget adds an
// entry; the order of the other requests is kept.
void CrowdManager::RemoveRequest(int queueIndex)
{
    m_RequestQueue.erase(m_RequestQueue.begin() + queueIndex);
    --m_RequestCount;
}

// Frees the slot and ends what the agent had under way: its link crossing, its queued request and
// the path being searched for it. An unknown or already removed handle does nothing.
void CrowdManager::RemoveAgent(CrowdHandle handle)
{
    const int slot = ResolveAgentSlot(handle);
    if (slot < 0)
        return;
    if (m_CallRecorder != nullptr)
        m_CallRecorder->Record(CrowdAgentCall{CrowdAgentCall::kRemove, handle, Vector3f::zero, 0.0f, 0.0f});
    // Released while the traversal still names the link; otherwise the link would stay listed as
    // occupied.
    ReleaseOffMeshLink(slot, false);
    CrowdAgent& agent = m_Agents[size_t(slot)];
    agent.flags = uint8_t(agent.flags & ~kAgentActive);
    agent.corridor.Clear();
    // The slot goes to the head of the free list, so the next AddAgent takes it again.
    agent.neighbourCount = m_FirstFreeAgent;
    m_FirstFreeAgent = slot;
    if (agent.targetState != kTargetNone)
    {
        RemoveFromRequestQueue(slot);
        // This agent's search is the one in progress, so it is cancelled; its result would
        // otherwise arrive for a slot that may have a new user.
        if (agent.targetState == kTargetWaitingForPath)
        {
            m_PathQueue.Cancel();
            m_CurrentRequest = 0;
        }
        agent.targetState = kTargetNone;
    }
    agent.flags = uint8_t(agent.flags & ~kAgentRequestPending);
    // The new salt makes handles to the removed agent fail, also once the slot is in use again.
    agent.salt = NextCrowdSalt(agent.salt);
}

void CrowdManager::SetAgentParams(CrowdHandle handle, const CrowdAgentParams& params)
{
    if (CrowdAgent* agent = GetAgent(handle))
    {
        // A new radius counts from the next mesh search on; the agent is not placed again here.
        agent->params = params;
        if (m_CallRecorder != nullptr)
            m_CallRecorder->Record(CrowdAgentCall{CrowdAgentCall::kParams, handle, Vector3f::zero, params.radius, params.height});
    }
}

// Called after a filter change. An agent with corners, more than one polygon or a partial path may
// now hold a route the filter would not choose, so its corridor is marked stale. One complete
// polygon without corners leaves no route to question. A search still running used the old filter,
// so its result is marked too.
void CrowdManager::ApplyInvalidationRule(int slot)
{
    CrowdAgent& agent = m_Agents[size_t(slot)];
    if (agent.cornerCount > 0 || agent.corridor.GetPathCount() > 1 || agent.corridor.IsPartial())
        agent.corridor.SetStale(true);
    if (agent.targetState == kTargetWaitingForPath)
        m_PathQueue.SetResultStale(m_CurrentRequest);
}

void CrowdManager::UpdateAgentFilter(CrowdHandle handle, uint32_t areaMask, int agentTypeID)
{
    const int slot = ResolveAgentSlot(handle);
    if (slot < 0 || m_Query == nullptr)
        return;
    CrowdAgent& agent = m_Agents[size_t(slot)];
    NavMeshQueryFilter& filter = m_Filters[size_t(slot)];
    if (filter.agentTypeID != agentTypeID)
    {
        // The order matters: the release sets the state to walking, and ReplaceAgentOnMesh then
        // sets it to idle.
        ReleaseOffMeshLink(slot, false);
        filter.agentTypeID = agentTypeID;
        ReplaceAgentOnMesh(agent, filter);
        return;
    }
    if (filter.areaMask != areaMask)
    {
        filter.areaMask = areaMask;
        // A new mask keeps the agent in its corridor and only has its route looked at again.
        ApplyInvalidationRule(slot);
    }
}

// The pointer must lie inside the pool, because the slot that selects the filter is worked out
// from it.
void CrowdManager::SetAgentAreaCost(CrowdAgent* agent, int area, float cost)
{
    if (agent == nullptr || area < 0 || area >= kNavMeshAreaCount || agent < m_Agents.begin() || agent >= m_Agents.end())
        return;
    const int slot = int(agent - m_Agents.begin());
    float& stored = m_Filters[size_t(slot)].areaCost[area];
    // An unchanged cost returns before the invalidation, so repeating a setting does not mark a
    // good path stale.
    if (stored == cost)
        return;
    stored = cost;
    ApplyInvalidationRule(slot);
}

void CrowdManager::SetAgentAreaCost(CrowdHandle handle, int area, float cost) { SetAgentAreaCost(GetAgent(handle), area, cost); }

void CrowdManager::SetAgentAreaCosts(CrowdHandle handle, const float* costs, int count)
{
    const int slot = ResolveAgentSlot(handle);
    if (slot < 0 || costs == nullptr || count < 1)
        return;
    // Extra entries are cut off at kNavMeshAreaCount, and a shorter array leaves the costs of the
    // later areas alone.
    const int n = std::min(count, kNavMeshAreaCount);
    std::memcpy(m_Filters[size_t(slot)].areaCost, costs, sizeof(float) * size_t(n));
}

void CrowdManager::SetAreaCost(int area, float cost)
{
    NavMeshTraceStep("CrowdManager::UpdateAreaCost");
    if (area < 0 || area >= kNavMeshAreaCount || m_DefaultFilter == nullptr)
        return;
    // The default is kept for agents added later. The loop then overwrites this area's cost in the
    // agents already active, including one set for a single agent.
    m_DefaultFilter->areaCost[area] = cost;
    for (int slot = 0; slot < m_AgentCapacity; ++slot)
        if ((m_Agents[size_t(slot)].flags & kAgentActive) != 0)
            SetAgentAreaCost(&m_Agents[size_t(slot)], area, cost);
}

const NavMeshQueryFilter* CrowdManager::GetAgentFilter(CrowdHandle handle) const
{
    const int slot = ResolveAgentSlot(handle);
    return slot < 0 ? nullptr : &m_Filters[size_t(slot)];
}

const NavMeshQueryFilter* CrowdManager::GetAgentFilter(const CrowdAgent* agent) const
{
    if (agent == nullptr || agent < m_Agents.begin() || agent >= m_Agents.end())
        return nullptr;
    return &m_Filters[size_t(agent - m_Agents.begin())];
}

bool CrowdManager::RequestMoveTarget(CrowdHandle handle, const Vector3f& destination) { return RequestMoveTarget(GetAgent(handle), destination); }

// Sends an agent towards the nearest polygon to the destination. False means none was found; the
// wish is remembered all the same in destination and kAgentHasDestination. Otherwise the target is
// reached by moving the end of the present corridor, or the slot is queued for a path search.
bool CrowdManager::RequestMoveTarget(CrowdAgent* agent, const Vector3f& destination)
{
    if (agent == nullptr || m_Query == nullptr || agent < m_Agents.begin() || agent >= m_Agents.end())
        return false;
    const int slot = int(agent - m_Agents.begin());
    agent->destination = destination;
    agent->flags |= kAgentHasDestination;
    Vector3f extents;
    SearchRadiusScale(*agent, extents);
    NavMeshPolyRef ref = 0;
    Vector3f nearest = destination;
    if (NavMeshStatusFailed(m_Query->FindNearestPoly(destination, extents, m_Filters[size_t(slot)], &ref, &nearest)) || ref == 0)
    {
        agent->targetRef = 0;
        return false;
    }
    // An agent on a link keeps its state, since the crossing has to finish before it walks on.
    if (agent->state != kAgentStateOffMeshLink)
        agent->state = kAgentStateWalking;
    if (agent->targetState != kTargetNone && (agent->flags & kAgentRequestPending) == 0)
    {
        // A request given up this frame (a lost corridor, a reset path) still sits in the
        // queue, which would drop it on its next pass and this request with it: drop it now.
        RemoveFromRequestQueue(slot);
        if (agent->targetState == kTargetWaitingForPath)
        {
            m_PathQueue.Cancel();
            m_CurrentRequest = 0;
        }
        agent->targetState = kTargetNone;
    }
    if (agent->targetState == kTargetRequesting)
    {
        agent->targetRef = ref;
        return true;
    }
    if (agent->targetState == kTargetWaitingForPath)
    {
        if (ref == agent->targetRef)
            return true;
        // The search under way leads to another polygon, so it is cancelled and the front entry of
        // the queue goes with it; the slot joins again at the back below.
        m_PathQueue.Cancel();
        m_CurrentRequest = 0;
        if (m_RequestCount > 0)
            RemoveRequest(0);
    }
    else if (agent->corridor.TryMoveTarget(ref, nearest))
    {
        agent->remainingDistance = -1.0f;
        return true;
    }
    if (m_RequestCount >= int(m_RequestQueue.capacity()))
        m_RequestQueue.reserve(size_t(m_RequestCount) + 1);
    m_RequestQueue.push_back(slot);
    ++m_RequestCount;
    // The flag tells a live request from one that was given up but still sits in the queue.
    agent->flags |= kAgentRequestPending;
    agent->targetRef = ref;
    agent->targetState = kTargetRequesting;
    // This is the point on the mesh, while destination keeps what the caller asked for.
    // GetAgentDestination reports this one as long as the request is pending.
    agent->requestTarget = nearest;
    return true;
}

// Gives the agent a path made elsewhere. If its polygon is on the path, the part behind it is cut
// off; if not, the corridor starts at startPos and is walked to the agent's position. Failure
// leaves it idle in its polygon with an invalid corridor.
bool CrowdManager::SetAgentPath(CrowdHandle handle, const Vector3f& startPos, const Vector3f& target, const NavMeshPolyRef* path, int count, bool partial)
{
    const int slot = ResolveAgentSlot(handle);
    if (slot < 0 || m_Query == nullptr)
        return false;
    CrowdAgent& agent = m_Agents[size_t(slot)];
    const NavMeshQueryFilter& filter = m_Filters[size_t(slot)];
    if (m_Traversals[size_t(slot)].linkRef != 0)
    {
        ReleaseOffMeshLink(slot, false);
        ReplaceAgentOnMesh(agent, filter);
    }
    agent.cornerCount = 0;
    // Read after the release above, which may have put the agent on another polygon.
    const NavMeshPolyRef cur = agent.corridor.GetFirstPoly();
    const Vector3f p = agent.position;
    // Corners are found at once, so steering has a target without waiting for the next update.
    auto walk = [&]() {
        CrowdFindCorners(agent, m_Query);
        agent.state = kAgentStateWalking;
        agent.remainingDistance = -1.0f;
        agent.destination = agent.requestTarget = target;
    };
    auto fail = [&]() {
        agent.corridor.Reset(cur, p);
        agent.corridor.SetValid(false);
        agent.state = kAgentStateIdle;
        agent.remainingDistance = -1.0f;
        return false;
    };
    if (path == nullptr || count <= 0)
        return fail();
    int start = -1;
    // An agent without a polygon has nothing to match and takes the path from its beginning.
    if (cur == 0)
        start = 0;
    else
        for (int i = 0; i < count && start < 0; ++i)
            if (path[i] == cur)
                start = i;
    if (start >= 0)
    {
        // With path 7, 4, 9 and the agent in 4, start is 1 and the corridor becomes 4, 9. Only
        // that part has to pass the filter; 7 no longer matters.
        for (int i = start; i < count; ++i)
            if (!m_Query->PassesFilter(path[i], filter))
                return fail();
        agent.corridor.SetCorridor(target, m_Query, path + start, count - start, partial);
        walk();
        return true;
    }
    // Moving the corridor from startPos to the agent shows whether the two connect. If its first
    // polygon is then not the agent's own, the path does not lead from where the agent stands.
    agent.corridor.Reset(path[0], startPos);
    agent.corridor.SetCorridor(target, m_Query, path, count, partial);
    agent.corridor.MovePosition(p, m_Query, &filter);
    if (agent.corridor.GetFirstPoly() != cur)
        return fail();
    walk();
    return true;
}

// Stops the agent where it is and forgets its destination. The stopped flag is cleared as well, so
// a later request can move it.
void CrowdManager::ResetAgentPath(CrowdHandle handle)
{
    const int slot = ResolveAgentSlot(handle);
    if (slot < 0)
        return;
    ReleaseOffMeshLink(slot, false);
    CrowdAgent& agent = m_Agents[size_t(slot)];
    // Only the flag is cleared here. The slot may stay in the queue until its next pass drops it,
    // or until RequestMoveTarget does so for a new request.
    agent.flags = uint8_t(agent.flags & ~kAgentRequestPending);
    agent.cornerCount = 0;
    agent.corridor.Reset(agent.corridor.GetFirstPoly(), agent.position);
    // Set after the release, which would otherwise leave the agent walking.
    agent.state = kAgentStateIdle;
    agent.remainingDistance = -1.0f;
    agent.desiredVelocity = Vector3f::zero;
    agent.destination = agent.position;
    agent.flags = uint8_t(agent.flags & ~(kAgentStopped | kAgentHasDestination | kAgentNeedsReplan));
    agent.targetRef = 0;
}

// Uses the first job's query, so it must not run while the jobs do.
void CrowdManager::MoveAgent(CrowdHandle handle, const Vector3f& position) { MoveAgent(handle, position, 0); }

void CrowdManager::MoveAgent(CrowdHandle handle, const Vector3f& position, int jobQueryIndex)
{
    // Each job owns one query; an index past them would share one between threads.
    assert(jobQueryIndex >= 0 && jobQueryIndex < kMaxJobs);
    if (jobQueryIndex < 0 || jobQueryIndex >= kMaxJobs)
        return;
    const int slot = ResolveAgentSlot(handle);
    if (slot < 0)
        return;
    if (m_CallRecorder != nullptr)
        m_CallRecorder->Record(CrowdAgentCall{CrowdAgentCall::kMove, handle, position, 0.0f, 0.0f});
    CrowdAgent& agent = m_Agents[size_t(slot)];
    if (m_Traversals[size_t(slot)].linkRef != 0)
    {
        // An agent on a link is between polygons, so it goes straight to the position, without the
        // corridor or the height query.
        agent.position = position;
        agent.remainingDistance = -1.0f;
        return;
    }
    NavMeshQuery* query = m_JobQueries[jobQueryIndex];
    if (query == nullptr)
        return;
    // The corridor keeps the move on the mesh, so the agent may end up short of the requested
    // position.
    agent.corridor.MovePosition(position, query, &m_Filters[size_t(slot)]);
    Vector3f lifted = agent.corridor.GetPosition();
    if (m_HeightQuery != nullptr)
        m_HeightQuery->SetPositionHeight(lifted);
    // The agent gets the corrected height, while the corridor keeps its own point.
    agent.position = lifted;
    agent.remainingDistance = -1.0f;
    // An idle agent has no route to keep, so its corridor shrinks to the polygon it is in and
    // HasPath does not report a trail.
    if (agent.state == kAgentStateIdle)
        agent.corridor.Reset(agent.corridor.GetFirstPoly(), agent.corridor.GetPosition());
    // The corners were found from the old position, so they are dropped.
    agent.cornerCount = 0;
}

void CrowdManager::SetAgentVelocity(CrowdHandle handle, const Vector3f& velocity)
{
    if (CrowdAgent* agent = GetAgent(handle))
        agent->velocity = velocity;
}

void CrowdManager::SetAgentStopped(CrowdHandle handle, bool stopped)
{
    if (CrowdAgent* agent = GetAgent(handle))
        agent->flags = stopped ? uint8_t(agent->flags | kAgentStopped) : uint8_t(agent->flags & ~kAgentStopped);
}

bool CrowdManager::IsAgentStopped(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    return agent != nullptr && (agent->flags & kAgentStopped) != 0;
}

void CrowdManager::CompleteOffMeshLink(CrowdHandle handle)
{
    const int slot = ResolveAgentSlot(handle);
    // This caller asks for the move to the link's end; the other releases leave the agent where it
    // is.
    if (slot >= 0 && m_Traversals[size_t(slot)].linkRef != 0)
        ReleaseOffMeshLink(slot, true);
}

const OffMeshLinkTraversal* CrowdManager::GetOffMeshLinkTraversal(CrowdHandle handle) const
{
    const int slot = ResolveAgentSlot(handle);
    return slot < 0 ? nullptr : &m_Traversals[size_t(slot)];
}

// Swaps the reference alone. The stored end stays, so the agent keeps heading for the same point.
void CrowdManager::SetOffMeshLinkTraversalRef(CrowdHandle handle, NavMeshPolyRef linkRef)
{
    const int slot = ResolveAgentSlot(handle);
    if (slot >= 0)
        m_Traversals[size_t(slot)].linkRef = linkRef;
}

bool CrowdManager::HasPath(const CrowdAgent* agent) const
{
    if (agent == nullptr || agent < m_Agents.begin() || agent >= m_Agents.end())
        return false;
    // A single polygon without corners does not count as a path, but crossing a link does,
    // whatever the corridor holds.
    if (agent->cornerCount > 0 || agent->corridor.GetPathCount() > 1)
        return true;
    return m_Traversals[size_t(agent - m_Agents.begin())].linkRef != 0;
}

bool CrowdManager::HasPath(CrowdHandle handle) const { return HasPath(GetAgent(handle)); }

// Returns the stored distance if it is known, else works it out without storing it. The result is
// 0 for a bad handle and infinite on a link, without a query, or when the corners cannot be found
// completely. Finding them rewrites the agent's corner arrays, so this is more than a read.
float CrowdManager::GetRemainingDistance(CrowdHandle handle)
{
    const int slot = ResolveAgentSlot(handle);
    if (slot < 0)
        return 0.0f;
    CrowdAgent& agent = m_Agents[size_t(slot)];
    if (agent.remainingDistance >= 0.0f)
        return agent.remainingDistance;
    if (m_Traversals[size_t(slot)].linkRef != 0 || m_Query == nullptr)
        return INFINITY;
    const NavMeshStatus status = CrowdFindCorners(agent, m_Query);
    if (NavMeshStatusFailed(status) || (status & kNavMeshPartialResult) != 0)
        return INFINITY;
    // The leading colons reach the free function, which the method's own name would otherwise
    // hide.
    return ::GetRemainingDistance(agent.position, agent.cornerCount, agent.cornerFlags, agent.cornerVerts, agent.corridor);
}

Vector3f CrowdManager::GetAgentDestination(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    if (agent == nullptr)
        return Vector3f::zero;
    // Until a pending request is answered the corridor still ends at the old target, so the
    // requested point is returned instead.
    return (agent->flags & kAgentRequestPending) != 0 ? agent->requestTarget : agent->corridor.GetTarget();
}

Vector3f CrowdManager::GetSteeringTarget(CrowdHandle handle) const
{
    const int slot = ResolveAgentSlot(handle);
    if (slot < 0)
        return Vector3f::zero;
    const CrowdAgent& agent = m_Agents[size_t(slot)];
    if (m_Traversals[size_t(slot)].linkRef != 0)
        return m_Traversals[size_t(slot)].linkEnd;
    // The nearest corner comes first in the list; without corners the agent heads for the
    // corridor's end.
    return agent.cornerCount > 0 ? agent.cornerVerts[0] : agent.corridor.GetTarget();
}

// On a link, the link's own reference is asked for the up axis. World up stands in when the
// handle, the query or the lookup fails.
Vector3f CrowdManager::GetAgentSurfaceUp(CrowdHandle handle) const
{
    const int slot = ResolveAgentSlot(handle);
    if (slot < 0 || m_Query == nullptr)
        return Vector3f(0.0f, 1.0f, 0.0f);
    const NavMeshPolyRef link = m_Traversals[size_t(slot)].linkRef;
    const NavMeshPolyRef ref = link != 0 ? link : m_Agents[size_t(slot)].corridor.GetFirstPoly();
    Vector3f up;
    if (NavMeshStatusFailed(m_Query->GetUpAxis(ref, &up)))
        return Vector3f(0.0f, 1.0f, 0.0f);
    return up;
}

// Takes a slot from the free list, doubling the pool when none is left, and returns 0 if that
// fails. Position, size and extents stay zero until the setters fill them.
CrowdHandle CrowdManager::AddObstacle()
{
    NavMeshTraceStep("CrowdManager::AddObstacle");
    if (m_FirstFreeObstacle >= m_ObstacleCapacity && !GrowObstacles(m_ObstacleCapacity == 0 ? 1 : m_ObstacleCapacity * 2))
        return 0;
    const int slot = m_FirstFreeObstacle;
    CrowdObstacle& obstacle = m_Obstacles[size_t(slot)];
    m_FirstFreeObstacle = obstacle.nextFree;
    // The salt has to survive the zero fill, or handles to earlier users of the slot could match
    // again.
    const uint32_t salt = obstacle.salt;
    std::memset(&obstacle, 0, sizeof(obstacle));
    obstacle.salt = salt;
    // Any shape but none marks the slot as used; without this the new handle would not resolve.
    obstacle.shape = kObstacleShapeCapsule;
    return MakeCrowdHandle(kCrowdHandleObstacle, uint32_t(slot), salt);
}

void CrowdManager::RemoveObstacle(CrowdHandle handle)
{
    NavMeshTraceStep("CrowdManager::RemoveObstacle");
    const int slot = ResolveObstacleSlot(handle);
    if (slot < 0)
        return;
    CrowdObstacle& obstacle = m_Obstacles[size_t(slot)];
    // Clearing the shape frees the slot, and the new salt keeps old handles out once it is taken
    // again.
    obstacle.shape = kObstacleShapeNone;
    obstacle.salt = NextCrowdSalt(obstacle.salt);
    obstacle.nextFree = m_FirstFreeObstacle;
    m_FirstFreeObstacle = slot;
}

CrowdObstacle* CrowdManager::GetObstacle(CrowdHandle handle) { return RecordAt(m_Obstacles, ResolveObstacleSlot(handle)); }
const CrowdObstacle* CrowdManager::GetObstacle(CrowdHandle handle) const { return const_cast<CrowdManager*>(this)->GetObstacle(handle); }
CrowdHandle CrowdManager::GetObstacleHandle(const CrowdObstacle* obstacle) const { return HandleOf(m_Obstacles, obstacle, kCrowdHandleObstacle); }

void CrowdManager::SetObstacleMotion(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity)
{
    NavMeshTraceStep("CrowdManager::SetObstacleMotion");
    if (CrowdObstacle* obstacle = GetObstacle(handle))
    {
        obstacle->position = position;
        obstacle->velocity = velocity;
    }
}

void CrowdManager::SetObstacleCapsule(CrowdHandle handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ)
{
    NavMeshTraceStep("CrowdManager::SetObstacleCapsule");
    CrowdObstacle* obstacle = GetObstacle(handle);
    if (obstacle == nullptr)
        return;
    obstacle->shape = kObstacleShapeCapsule;
    obstacle->size = size;
    obstacle->axisX = axisX;
    obstacle->axisY = axisY;
    obstacle->axisZ = axisZ;
    // The extents are derived from size and axes, so they are refreshed whenever those change.
    CapsuleBoundsExtents(obstacle->extents, size, axisX, axisY);
}

void CrowdManager::SetObstacleBox(CrowdHandle handle, const Vector3f& halfExtents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ)
{
    NavMeshTraceStep("CrowdManager::SetObstacleBox");
    CrowdObstacle* obstacle = GetObstacle(handle);
    if (obstacle == nullptr)
        return;
    // Switching between box and capsule needs no new handle: size, axes and extents are all
    // replaced together.
    obstacle->shape = kObstacleShapeBox;
    obstacle->size = halfExtents;
    obstacle->axisX = axisX;
    obstacle->axisY = axisY;
    obstacle->axisZ = axisZ;
    BoxBoundsExtents(obstacle->extents, halfExtents, axisX, axisY, axisZ);
}

// Binary search needs ascending order, which the insertion below keeps.
bool CrowdManager::IsOffMeshLinkOccupied(NavMeshPolyRef linkRef) const { return std::binary_search(m_OccupiedLinks.begin(), m_OccupiedLinks.end(), linkRef); }

void CrowdManager::OccupyOffMeshLink(NavMeshPolyRef linkRef)
{
    NavMeshPolyRef* at = std::lower_bound(m_OccupiedLinks.begin(), m_OccupiedLinks.end(), linkRef);
    // The reference goes in front of the first one not smaller, so 5 added to 3, 8 gives 3, 5, 8.
    // One already present is not added again.
    if (at == m_OccupiedLinks.end() || *at != linkRef)
        m_OccupiedLinks.insert(at, linkRef);
}

// Ends a crossing: takes the link off the occupied list, clears the traversal and sets the agent
// walking. Without a crossing it changes nothing, so callers need not check first.
void CrowdManager::ReleaseOffMeshLink(int slot, bool moveToEnd)
{
    OffMeshLinkTraversal& traversal = m_Traversals[size_t(slot)];
    if (traversal.linkRef == 0)
        return;
    // Looked up before linkRef is cleared, since that is the key to the entry.
    NavMeshPolyRef* at = std::lower_bound(m_OccupiedLinks.begin(), m_OccupiedLinks.end(), traversal.linkRef);
    if (at != m_OccupiedLinks.end() && *at == traversal.linkRef)
        m_OccupiedLinks.erase(at);
    traversal.linkRef = 0;
    CrowdAgent& agent = m_Agents[size_t(slot)];
    agent.state = kAgentStateWalking;
    agent.remainingDistance = -1.0f;
    // Clearing linkRef left linkEnd in place, so it can still be read here.
    if (moveToEnd)
        agent.position = traversal.linkEnd;
}
