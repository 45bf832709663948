// The crowd's frame: active lists, the job split and the order of the steps; path validity and
// repair, move requests through the path queue, topology optimisation, the proximity grid and
// the neighbour and wall collection.
#include "Modules/AI/Crowd/CrowdInternal.h"

#include "Modules/AI/AIAllocation.h"
#include "Modules/AI/Crowd/ObstacleAvoidance.h"
#include "Modules/AI/Crowd/ProximityGrid.h"
#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The three arrays run in parallel, one index for each corner, and all have kCrowdMaxCorners
// entries, which is the limit passed here.
NavMeshStatus CrowdFindCorners(CrowdAgent& agent, const NavMeshQuery* query)
{
    return agent.corridor.FindCorners(agent.cornerVerts, agent.cornerFlags, agent.cornerPolys, &agent.cornerCount, kCrowdMaxCorners, query);
}

// Gives identity for a missing mesh, a zero or link reference, a tile that is not found and a tile
// without a transform, so callers can apply the result without a check.
Quaternionf CrowdSurfaceRotation(const NavMesh* mesh, NavMeshPolyRef ref)
{
    if (mesh == nullptr || ref == 0 || IsOffMeshLinkRef(ref))
        return Quaternionf::identity();
    const NavMeshTile* tile = mesh->GetTileFromRef(ref);
    return tile != nullptr && tile->hasTransform != 0 ? tile->rotation : Quaternionf::identity();
}

namespace
{
    // The tests run from cheap to dependent: the filter is asked only about a reference that the
    // mesh still accepts, since a polygon may have gone since the corridor was built.
    bool IsUsable(const NavMeshQuery* query, NavMeshPolyRef ref, const NavMeshQueryFilter& filter)
    {
        const NavMesh* mesh = query->GetAttachedNavMesh();
        return ref != 0 && mesh != nullptr && mesh->IsValidRef(ref) && query->PassesFilter(ref, filter);
    }

    // Lives on the stack of RunJobStep, which waits for the batch before it returns, so the jobs
    // can hold a plain pointer to it.
    struct JobBatchData
    {
        void (*step)(CrowdUpdateContext&, int);
        CrowdUpdateContext* contexts;
    };

    // The job index selects the context, so each job works with its own slice, mesh query and
    // avoidance query.
    void RunCrowdJob(void* userData, unsigned index)
    {
        JobBatchData* data = static_cast<JobBatchData*>(userData);
        data->step(data->contexts[index], int(index));
    }
}

// Acts as a barrier: it returns only when every slice has finished the step, so the next step can
// read what any agent wrote in this one.
void CrowdManager::RunJobStep(void (*step)(CrowdUpdateContext&, int), CrowdUpdateContext* contexts, int jobCount)
{
    // A worker override can ask for several jobs when there is no queue; the slices then run here
    // one after the other, with the same contexts.
    if (jobCount == 1 || !HasJobQueue())
    {
        for (int i = 0; i < jobCount; ++i)
            step(contexts[i], i);
        return;
    }
    JobBatchData data{step, contexts};
    JobFence fence;
    ScheduleJobBatch(fence, RunCrowdJob, &data, jobCount, nullptr);
    WaitForJobFence(fence);
}

// Alternates steps split into jobs with steps on the calling thread. Jobs work on slices of the
// active list, while shared state such as the request queue and the proximity grid changes only
// between them. The order matters, as each step reads positions, corners or velocities left by the
// ones before it.
void CrowdManager::Update(float dt)
{
    NavMeshTraceStep("CrowdManager::Update");
    // Rebuilt from the flags in slot order in every update, even with dt 0. The job slices are
    // ranges of this list, not of the slots.
    m_ActiveAgents.clear();
    for (int slot = 0; slot < m_AgentCapacity; ++slot)
        if ((m_Agents[size_t(slot)].flags & kAgentActive) != 0)
            m_ActiveAgents.push_back(slot);
    m_ActiveAgentCount = int(m_ActiveAgents.size());
    // Occupied links are derived again from the running traversals, so a link whose traversal has
    // ended becomes free without being released explicitly.
    m_OccupiedLinks.clear();
    for (int slot : m_ActiveAgents)
        if (m_Traversals[size_t(slot)].linkRef != 0)
            OccupyOffMeshLink(m_Traversals[size_t(slot)].linkRef);
    // Nothing moves in no time (and the travelled velocity would divide by it).
    if (m_ActiveAgentCount == 0 || !(dt > 0.0f))
        return;
    m_ActiveObstacles.clear();
    for (int slot = 0; slot < m_ObstacleCapacity; ++slot)
        if (m_Obstacles[size_t(slot)].shape != kObstacleShapeNone)
            m_ActiveObstacles.push_back(slot);
    m_ActiveObstacleCount = int(m_ActiveObstacles.size());
    if (m_Query == nullptr || m_NavMesh == nullptr)
        return;

    // An override of 0 or more wins over the real worker count; without an override or a queue the
    // count is 0.
    const int workers = m_WorkerOverride >= 0 ? m_WorkerOverride : (HasJobQueue() ? int(GetJobWorkerCount()) : 0);
    const int jobCount = ComputeJobCount(m_ActiveAgentCount, workers);
    m_LastJobCount = jobCount;
    CrowdUpdateContext contexts[kMaxJobs];
    for (int i = 0; i < jobCount; ++i)
    {
        // A missing query skips the whole frame before any agent has been touched, so no step runs
        // for only part of the crowd.
        if (m_JobQueries[i] == nullptr)
            return;
        // Avoidance queries are created when a job index is first used and kept for later frames;
        // a failed allocation also skips the frame.
        if (m_AvoidanceQueries[i] == nullptr && (m_AvoidanceQueries[i] = NewAIObject<ObstacleAvoidanceQuery>()) == nullptr)
            return;
        CrowdUpdateContext& context = contexts[i];
        context.crowd = this;
        // Both pointers are the bases of the full arrays, indexed by slot. Only start and count
        // differ between jobs.
        context.slice.agents = m_Agents.data();
        context.slice.traversals = m_Traversals.data();
        ComputeJobSlice(m_ActiveAgentCount, jobCount, i, context.slice.start, context.slice.count);
        context.query = m_JobQueries[i];
        context.avoidance = m_AvoidanceQueries[i];
        context.dt = dt;
    }

    RunJobStep(CrowdPipeline::CheckPathValidity, contexts, jobCount);
    // The validity jobs only raise a flag. The requests are made here on one thread, in slot
    // order, so the order of the queue does not depend on the job split.
    for (int slot : m_ActiveAgents)
    {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        if ((agent.flags & kAgentNeedsReplan) == 0)
            continue;
        RequestMoveTarget(&agent, agent.destination);
        agent.flags = uint8_t(agent.flags & ~kAgentNeedsReplan);
    }
    UpdateMoveRequests();
    UpdateTopologyOptimization(dt);
    // Comes after the validity step, which may move agents onto another polygon, and before the
    // jobs that query the grid.
    RebuildProximityGrid();
    RunJobStep(CrowdPipeline::CollectNeighbours, contexts, jobCount);
    RunJobStep(CrowdPipeline::FindCornersAndSteer, contexts, jobCount);
    // Arrival snaps agents onto their targets while steering, so separation, which reads the
    // neighbours' positions, runs once every agent has steered.
    RunJobStep(CrowdPipeline::SeparateAgents, contexts, jobCount);
    // Planning reads other agents' positions and velocities, so every plan is made before any
    // agent integrates.
    RunJobStep(CrowdPipeline::PlanVelocities, contexts, jobCount);
    RunJobStep(CrowdPipeline::Integrate, contexts, jobCount);
    // Runs on the calling thread, and before MoveAlongMesh, so that the mesh step starts from the
    // pushed positions.
    ResolveCollisions();
    RunJobStep(CrowdPipeline::MoveAlongMesh, contexts, jobCount);
    TriggerOffMeshLinks(dt);
    TraverseOffMeshLinks(dt);
    // Has to come last, since it measures how far the agent got after pushes, the mesh step and
    // link traversal.
    RunJobStep(CrowdPipeline::StoreActualVelocities, contexts, jobCount);
}

// Repairs a corridor whose next polygons were removed or filtered out by searching a short detour
// and joining it to the rest of the path. True means that the corridor can stay in use. On false
// the caller resets the agent, onto outRef at outPoint, or with no corridor at all if outRef is 0.
bool CrowdPipeline::CheckAndRepairCorridor(CrowdManager& crowd, int slot, NavMeshQuery* query, NavMeshPolyRef& outRef, Vector3f& outPoint)
{
    CrowdAgent& agent = crowd.m_Agents[size_t(slot)];
    const NavMeshQueryFilter& filter = crowd.m_Filters[size_t(slot)];
    PathCorridor& corridor = agent.corridor;
    outRef = corridor.GetFirstPoly();
    outPoint = agent.position;
    const float r = agent.params.radius;
    // The search box grows with the agent: a radius of 0.5 looks 10 to each side and 7.5 up and
    // down.
    const Vector3f extents(20.0f * r, 15.0f * r, 20.0f * r);
    bool moved = false;
    // The agent's own polygon is gone, so the agent is put on the nearest usable one. Its position
    // changes here even if the repair fails further on.
    if (!IsUsable(query, outRef, filter))
    {
        NavMeshPolyRef ref = 0;
        Vector3f point = outPoint;
        if (NavMeshStatusFailed(query->FindNearestPoly(outPoint, extents, filter, &ref, &point)) || ref == 0)
        {
            outRef = 0;
            return false;
        }
        outRef = ref;
        outPoint = point;
        agent.position = point;
        moved = true;
    }
    // An idle agent has no path worth repairing, so its corridor becomes the polygon it stands on.
    if (agent.state == kAgentStateIdle)
    {
        corridor.Reset(outRef, outPoint);
        return true;
    }
    const int length = corridor.GetPathCount();
    const NavMeshPolyRef* path = corridor.GetPath();
    // Only the first 8 polygons are checked in a frame; a break further along is found once the
    // agent gets closer.
    const int checked = std::min(length, 8);
    int i = moved ? 0 : -1;
    // After a move the loop starts at its end and is skipped, because the break is already known
    // to be at index 0.
    for (int k = moved ? checked : 0; k < checked; ++k)
        if (!IsUsable(query, path[k], filter))
        {
            i = k;
            break;
        }
    if (i < 0)
        return true;

    NavMeshPolyRef goalRef = 0;
    Vector3f goalPoint = corridor.GetTarget();
    int j = -1;
    // A first polygon that was replaced counts as the break; the search starts on its stand-in.
    const int from = moved ? 0 : i;
    // Looks for the first usable polygon among the 20 after the break, so that the detour can
    // rejoin the old path there.
    for (int k = from + 1; k < std::min(length, from + 21); ++k)
        if (IsUsable(query, path[k], filter))
        {
            j = k;
            goalRef = path[k];
            break;
        }
    if (j < 0)
    {
        // All 20 candidates failed and the path goes on beyond them. With the break at index 3 and
        // a length of 30, indices 4 to 23 were tried. A break at index 2 or later leaves the
        // corridor as it is, to be checked again next frame; a closer one gives up.
        if (from + 21 < length)
            return from > 1;
        NavMeshPolyRef ref = 0;
        Vector3f point = goalPoint;
        // Nothing usable is left up to the end of the path, so the polygon nearest to the target
        // becomes the new goal. Setting j to the last index means that no old tail is appended.
        if (NavMeshStatusFailed(query->FindNearestPoly(corridor.GetTarget(), extents, filter, &ref, &point)) || ref == 0)
            return from > 1;
        goalRef = ref;
        goalPoint = point;
        j = length - 1;
    }

    constexpr int kMaxRepair = 128;
    const NavMeshPolyRef startRef = moved ? outRef : path[0];
    NavMeshStatus status = query->InitPathSearch(startRef, goalRef, outPoint, goalPoint, filter);
    if (!NavMeshStatusFailed(status))
        status = query->UpdatePathSearch(kMaxRepair, nullptr);
    int found = 0;
    if (!NavMeshStatusFailed(status))
        status = query->FinalizePathSearch(&found);
    // A partial or unfinished search counts as a failure too, since the old tail can only be
    // joined to a detour that reaches goalRef.
    if (NavMeshStatusFailed(status) || (status & kNavMeshPartialResult) != 0 || NavMeshStatusInProgress(status))
        return false;
    dynamic_array<NavMeshPolyRef> joined(kMemTempAlloc);
    // Room for the longest detour plus the old tail. With a length of 10 and j = 6 the tail is
    // indices 7 to 9, so 131 entries.
    joined.resize_uninitialized(size_t(kMaxRepair) + size_t(std::max(0, length - (j + 1))));
    int count = 0;
    status = query->CopyPathSearchResult(joined.data(), &count, kMaxRepair);
    if (NavMeshStatusFailed(status) || count <= 0)
        return false;
    // Starts after j because the detour already ends on path[j]; starting at j would store that
    // polygon twice.
    for (int k = j + 1; k < length; ++k)
        joined[size_t(count++)] = path[k];
    // A different last polygon means that the goal was replaced by a nearby one. With fewer than 8
    // polygons left the agent will soon be there, so a new path to its real destination is
    // requested.
    if (count < 8 && (agent.params.updateFlags & kUpdateAutoRepath) != 0 && joined[size_t(count - 1)] != corridor.GetLastPoly())
        agent.flags |= kAgentNeedsReplan;
    if (moved)
        corridor.SetPosition(outPoint);
    corridor.SetCorridor(goalPoint, query, joined.data(), count, corridor.IsPartial());
    return true;
}

// The first pass repairs corridors or resets agents, the second looks for paths worth requesting
// again. Both write only to agents of their own slice.
void CrowdPipeline::CheckPathValidity(CrowdUpdateContext& context, int)
{
    CrowdManager& crowd = *context.crowd;
    const int* active = crowd.m_ActiveAgents.data() + context.slice.start;
    for (int n = 0; n < context.slice.count; ++n)
    {
        const int slot = active[n];
        CrowdAgent& agent = crowd.m_Agents[size_t(slot)];
        if (agent.state == kAgentStateOffMeshLink)
            continue;
        NavMeshPolyRef ref;
        Vector3f point;
        if (CheckAndRepairCorridor(crowd, slot, context.query, ref, point))
            continue;
        if (ref != 0)
            agent.corridor.Reset(ref, point);
        else
            agent.corridor.Invalidate();
        // Dropping the pending flag makes UpdateMoveRequests discard the old request, unless the
        // replan that Update issues first has renewed it.
        agent.flags = uint8_t((agent.flags | kAgentNeedsReplan) & ~kAgentRequestPending);
        agent.boundary.Reset();
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
        agent.targetRef = 0;
        agent.state = kAgentStateIdle;
        agent.remainingDistance = -1.0f;
        agent.desiredVelocity = Vector3f::zero;
    }
    // Covers agents with a destination and automatic repathing whose corridor is invalid, for
    // instance after a failed search, or partial and stale with its end within one radius. Waiting
    // until the agent is near that end avoids a new search in each frame of the walk.
    for (int n = 0; n < context.slice.count; ++n)
    {
        CrowdAgent& agent = crowd.m_Agents[size_t(active[n])];
        if (agent.state == kAgentStateOffMeshLink || (agent.flags & kAgentHasDestination) == 0 || (agent.params.updateFlags & kUpdateAutoRepath) == 0)
            continue;
        if (!agent.corridor.IsValid())
            agent.flags |= kAgentNeedsReplan;
        else if (agent.corridor.IsPartial() && agent.corridor.IsStale() && agent.cornerCount > 0 && (agent.cornerFlags[agent.cornerCount - 1] & kStraightPathEnd) != 0
                 && SqrMagnitude(agent.position - agent.cornerVerts[agent.cornerCount - 1]) < agent.params.radius * agent.params.radius)
            agent.flags |= kAgentNeedsReplan;
    }
}

// Takes each request from kTargetRequesting to kTargetWaitingForPath and back to kTargetNone,
// within an iteration budget shared by the frame. A search that runs out of budget keeps its entry
// and goes on in the next frame.
void CrowdManager::UpdateMoveRequests()
{
    int budget = m_PathfindingIterationsPerFrame;
    int i = 0;
    bool first = true;
    // The first entry is handled even with a budget of 0, so cancelled requests are still cleared.
    while (i < m_RequestCount && (first || budget > 0))
    {
        first = false;
        const int slot = m_RequestQueue[size_t(i)];
        CrowdAgent& agent = m_Agents[size_t(slot)];
        const NavMeshQueryFilter& filter = m_Filters[size_t(slot)];
        bool finish = false;
        // The agent was removed or its request withdrawn. If its search had already started, the
        // path queue is freed for the next request.
        if ((agent.flags & kAgentActive) == 0 || (agent.flags & kAgentRequestPending) == 0)
        {
            if (agent.targetState == kTargetWaitingForPath)
            {
                m_PathQueue.Cancel();
                m_CurrentRequest = 0;
            }
            finish = true;
        }
        else if (agent.targetState == kTargetRequesting)
        {
            const float r = agent.params.radius;
            NavMeshPolyRef ref = 0;
            Vector3f end = agent.destination;
            if (NavMeshStatusFailed(m_Query->FindNearestPoly(agent.destination, Vector3f(20.0f * r, 15.0f * r, 20.0f * r), filter, &ref, &end)))
                ref = 0;
            agent.targetRef = ref;
            const NavMeshPolyRef startRef = agent.corridor.GetFirstPoly();
            // Needs a polygon at both ends. Without them m_CurrentRequest stays 0 and the request
            // ends here.
            if (ref != 0 && startRef != 0)
                m_CurrentRequest = m_PathQueue.Request(startRef, ref, agent.corridor.GetPosition(), end, filter);
            if (m_CurrentRequest != 0)
            {
                agent.targetState = kTargetWaitingForPath;
                const Vector3f at = agent.corridor.GetPosition();
                // While it waits, the corridor is cut to its first polygon. The result starts on
                // that polygon, which is what lets it be joined on below.
                agent.corridor.SetCorridor(at, m_Query, &startRef, 1, false);
            }
            else
            {
                agent.targetState = kTargetNone;
                finish = true;
            }
        }
        // A separate test and not an else, so a request that was accepted just now gets its first
        // iterations in the same frame.
        if (!finish && agent.targetState == kTargetWaitingForPath)
        {
            int used = 0;
            m_PathQueue.Update(budget, &used);
            budget -= used;
            const NavMeshStatus status = m_PathQueue.GetRequestStatus(m_CurrentRequest);
            if (NavMeshStatusFailed(status))
            {
                // The invalid corridor is what the validity step later sees, and it asks for a
                // replan if the agent repaths automatically.
                agent.corridor.SetValid(false);
                finish = true;
            }
            else if (NavMeshStatusSucceeded(status))
            {
                const int size = m_PathQueue.GetPathSize(m_CurrentRequest);
                // Rounds the room up to a multiple of 32, so 33 polygons take 64 and 32 take 32.
                // The buffer only grows and is shared by all requests.
                const size_t room = size_t((size + 31) / 32 * 32);
                if (m_PathResult.size() < room)
                    m_PathResult.resize_uninitialized(room);
                int n = 0;
                Vector3f end;
                uint32_t stamp = 0;
                const NavMeshStatus result = m_PathQueue.GetPathResult(m_CurrentRequest, m_PathResult.data(), &n, &end, &stamp, int(room));
                agent.corridor.SetStamp(stamp);
                // The agent may have moved on during the search. The result is used only if it
                // starts where the corridor now ends; otherwise the corridor is left alone.
                if (NavMeshStatusSucceeded(result) && n > 0 && agent.corridor.GetLastPoly() == m_PathResult[0])
                {
                    const int k = agent.corridor.GetPathCount();
                    bool keep = true;
                    // Puts the corridor's first k - 1 polygons in front of the result, whose first
                    // polygon is the corridor's last. With k = 3 and n = 5 the result moves up by
                    // 2 and the total is 7.
                    if (k > 1)
                    {
                        const int capacity = int(m_PathResult.size());
                        // Cuts the end of the result if the joined path would not fit: with a
                        // capacity of 32, k = 3 and n = 31, n becomes 30.
                        if (k - 1 + n > capacity)
                            n = capacity - (k - 1);
                        // The result has to move up before the corridor is copied into the front,
                        // and as the two ranges can overlap this takes memmove.
                        std::memmove(m_PathResult.data() + (k - 1), m_PathResult.data(), sizeof(NavMeshPolyRef) * size_t(std::max(n, 0)));
                        std::memcpy(m_PathResult.data(), agent.corridor.GetPath(), sizeof(NavMeshPolyRef) * size_t(k - 1));
                        n += k - 1;
                    }
                    // The path stops short of the target polygon, so the end point is clamped to
                    // the last polygon it does reach. If that fails, the old corridor stays.
                    if (m_PathResult[size_t(n - 1)] != agent.targetRef)
                    {
                        Vector3f clamped;
                        if (NavMeshStatusFailed(m_Query->ClampToPoly(m_PathResult[size_t(n - 1)], end, &clamped)))
                            keep = false;
                        else
                            end = clamped;
                    }
                    if (keep)
                        agent.corridor.SetCorridor(end, m_Query, m_PathResult.data(), n, (result & kNavMeshPartialResult) != 0);
                }
                finish = true;
            }
        }
        if (finish)
        {
            agent.targetState = kTargetNone;
            agent.flags = uint8_t(agent.flags & ~kAgentRequestPending);
            m_PathQueue.Cancel();
            m_CurrentRequest = 0;
            // The entry is taken out of the queue, so i is not advanced: the same index is looked
            // at again.
            RemoveRequest(i);
            continue;
        }
        ++i;
    }
}

// Optimises at most one corridor a frame to bound the cost: the walking agent that has waited
// longest, and more than 0.5 seconds. If two have waited 0.6 and 0.9, the second is served and
// starts again from 0. A tie goes to the lower slot.
void CrowdManager::UpdateTopologyOptimization(float dt)
{
    int best = -1;
    float bestTimer = 0.5f;
    for (int slot : m_ActiveAgents)
    {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.state != kAgentStateWalking || agent.corridor.GetPathCount() <= 2)
            continue;
        agent.topologyTimer += dt;
        if (agent.topologyTimer > bestTimer)
        {
            bestTimer = agent.topologyTimer;
            best = slot;
        }
    }
    if (best < 0)
        return;
    CrowdAgent& agent = m_Agents[size_t(best)];
    agent.corridor.OptimizePathTopology(m_Query, &m_Filters[size_t(best)]);
    agent.topologyTimer = 0.0f;
}

void CrowdManager::RebuildProximityGrid()
{
    if (m_Grid == nullptr)
        return;
    const float T = m_AvoidancePredictionTime;
    if (m_ActiveAgentCount == 0 && m_ActiveObstacleCount == 0)
    {
        m_Grid->Clear(1.0f, 1.0f);
        return;
    }
    // Sums the width that each item covers over the prediction time, to make a cell about as large
    // as an average item. With radius 0.5, speed 3.5 along x and T = 2, an agent adds 1 + 7 = 8 to
    // sumX.
    float sumX = 0.0f, sumZ = 0.0f;
    for (int slot : m_ActiveAgents)
    {
        const CrowdAgent& agent = m_Agents[size_t(slot)];
        sumX += 2.0f * agent.params.radius + std::fabs(agent.velocity.x) * T;
        sumZ += 2.0f * agent.params.radius + std::fabs(agent.velocity.z) * T;
    }
    for (int slot : m_ActiveObstacles)
    {
        const CrowdObstacle& obstacle = m_Obstacles[size_t(slot)];
        sumX += 2.0f * obstacle.extents.x + std::fabs(obstacle.velocity.x) * T;
        sumZ += 2.0f * obstacle.extents.z + std::fabs(obstacle.velocity.z) * T;
    }
    const float count = float(m_ActiveAgentCount + m_ActiveObstacleCount);
    // Written so that a NaN average also becomes 1.
    const float cellX = sumX / count, cellZ = sumZ / count;
    m_Grid->Clear(cellX >= 1.0f ? cellX : 1.0f, cellZ >= 1.0f ? cellZ : 1.0f);
    // The box spans the present and the predicted position. With p.x = 4, v.x = -1, T = 2 and ex =
    // 0.5 it runs from 1.5 to 4.5.
    auto add = [&](CrowdHandle id, const Vector3f& p, const Vector3f& v, float ex, float ez) {
        const float x1 = p.x + v.x * T, z1 = p.z + v.z * T;
        m_Grid->AddItem(id, std::min(p.x, x1) - ex, std::min(p.z, z1) - ez, std::max(p.x, x1) + ex, std::max(p.z, z1) + ez);
    };
    for (int slot : m_ActiveAgents)
    {
        const CrowdAgent& agent = m_Agents[size_t(slot)];
        add(MakeCrowdHandle(kCrowdHandleAgent, uint32_t(slot), agent.salt), agent.position, agent.velocity, agent.params.radius, agent.params.radius);
    }
    for (int slot : m_ActiveObstacles)
    {
        const CrowdObstacle& obstacle = m_Obstacles[size_t(slot)];
        add(MakeCrowdHandle(kCrowdHandleObstacle, uint32_t(slot), obstacle.salt), obstacle.position, obstacle.velocity, obstacle.extents.x, obstacle.extents.z);
    }
}

// Fills the agent's neighbour list with what it could meet within the prediction time, soonest
// first, then refreshes the walls around it. It writes only to this agent and reads the others, so
// the slices can run side by side.
void CrowdPipeline::CollectNeighbourObstacles(CrowdManager& crowd, int slot, NavMeshQuery* query)
{
    CrowdAgent& agent = crowd.m_Agents[size_t(slot)];
    const float T = crowd.m_AvoidancePredictionTime;
    // Cleared first, so that without a grid the agent has no neighbours instead of last frame's.
    agent.neighbourCount = 0;
    if (crowd.m_Grid != nullptr)
    {
        const float R = agent.params.maxSpeed * T + agent.params.radius;
        constexpr int kMaxCandidates = 64;
        uint64_t ids[kMaxCandidates];
        const int found = crowd.m_Grid->QueryItems(agent.position.x - R, agent.position.z - R, agent.position.x + R, agent.position.z + R, ids, kMaxCandidates);
        // This is still the desired velocity of the previous frame, as steering comes later. At a
        // speed of 0.1 or less it gives no usable direction, and nothing is dropped for being
        // behind.
        const bool hasDirection = SqrMagnitude(agent.desiredVelocity) > 0.01f;
        const Vector3f dir = hasDirection ? Normalize(agent.desiredVelocity) : Vector3f::zero;
        CrowdNeighbour kept[kMaxCandidates];
        int keptCount = 0;
        const CrowdHandle self = MakeCrowdHandle(kCrowdHandleAgent, uint32_t(slot), agent.salt);
        for (int k = 0; k < found; ++k)
        {
            float radius;
            Vector3f position, velocity;
            const uint32_t kind = GetCrowdHandleKind(ids[k]);
            if (kind == kCrowdHandleAgent)
            {
                if (ids[k] == self)
                    continue;
                const CrowdAgent& other = crowd.m_Agents[GetCrowdHandleSlot(ids[k])];
                // Less important agents are ignored, since they are the ones to give way; with
                // equal priorities each agent sees the other.
                if (other.params.priority < agent.params.priority)
                    continue;
                radius = other.params.radius;
                position = other.position;
                velocity = other.velocity;
            }
            else if (kind == kCrowdHandleObstacle)
            {
                const CrowdObstacle& obstacle = crowd.m_Obstacles[GetCrowdHandleSlot(ids[k])];
                // The obstacle counts as a circle around its bounds in plan: half extents of 3 and
                // 4 give a radius of 5.
                radius = std::sqrt(obstacle.extents.x * obstacle.extents.x + obstacle.extents.z * obstacle.extents.z);
                position = obstacle.position;
                velocity = obstacle.velocity;
            }
            else
            {
                ReportLogEntry(Format("CollectNeighbourObstacles. Unknown neighbour type %i", int(kind)).c_str(), 0, "", 0, kLogModeError, 0);
                continue;
            }
            // Leaves out what lies entirely behind the agent, by more than both radii along its
            // direction.
            if (hasDirection && Dot(position - agent.position, dir) < -(radius + agent.params.radius))
                continue;
            const float d = Magnitude(agent.position - position);
            // The earliest possible contact, as if both came straight at each other. With d = 5,
            // radii of 0.5, a maximum speed of 3.5 and a neighbour speed of 0.5 it is 4 / 4 = 1.
            // Overlapping items get a negative time and so come first.
            const float time = (d - radius - agent.params.radius) / (agent.params.maxSpeed + Magnitude(velocity));
            // Written as a negation so that a NaN time is left out too.
            if (!(time <= T))
                continue;
            // Insertion in time order; equal times keep the grid's nearest-first order.
            int at = keptCount++;
            while (at > 0 && kept[at - 1].time > time)
            {
                kept[at] = kept[at - 1];
                --at;
            }
            kept[at] = {ids[k], time};
        }
        // The list is sorted by time, so the cut to kCrowdMaxNeighbours drops the items that would
        // be met last.
        agent.neighbourCount = std::min(keptCount, kCrowdMaxNeighbours);
        std::memcpy(agent.neighbours, kept, sizeof(CrowdNeighbour) * size_t(agent.neighbourCount));
    }

    const float range = T * agent.params.maxSpeed * 0.5f + agent.params.radius;
    const Vector3f goal = agent.cornerCount > 0 ? agent.cornerVerts[0] : agent.corridor.GetTarget();
    // On the last stretch to a path end or a link the walls are dropped. The corners are last
    // frame's, as this frame's are found in the next step.
    if ((agent.cornerCount == 0 || (agent.cornerFlags[0] & (kStraightPathEnd | kStraightPathOffMeshLink)) != 0) && Magnitude(goal - agent.position) < range)
    {
        agent.boundary.Reset();
        return;
    }
    const NavMeshPolyRef first = agent.corridor.GetFirstPoly();
    // Walls are collected again only on a new first polygon or after moving a quarter of the
    // range. A speed of 3.5, T = 2 and radius 0.5 give a range of 4, so 1 unit.
    const float quarter = range * 0.25f;
    if (agent.boundary.GetRef() != first || SqrMagnitude(agent.boundary.GetCentre() - agent.position) > quarter * quarter)
        agent.boundary.Update(first, agent.position, range, query, &crowd.m_Filters[size_t(slot)]);
}

void CrowdPipeline::CollectNeighbours(CrowdUpdateContext& context, int)
{
    CrowdManager& crowd = *context.crowd;
    const int* active = crowd.m_ActiveAgents.data() + context.slice.start;
    for (int n = 0; n < context.slice.count; ++n)
    {
        const int slot = active[n];
        CrowdAgent& agent = crowd.m_Agents[size_t(slot)];
        // Agents on a link or without obstacle avoidance get an empty list, so that later steps do
        // not work with neighbours from an earlier frame.
        if (context.slice.traversals[slot].linkRef != 0 || agent.state == kAgentStateOffMeshLink || (agent.params.updateFlags & kUpdateObstacleAvoidance) == 0)
        {
            agent.neighbourCount = 0;
            continue;
        }
        CollectNeighbourObstacles(crowd, slot, context.query);
    }
}

void CrowdPipeline::StoreActualVelocities(CrowdUpdateContext& context, int)
{
    CrowdManager& crowd = *context.crowd;
    const int* active = crowd.m_ActiveAgents.data() + context.slice.start;
    for (int n = 0; n < context.slice.count; ++n)
    {
        CrowdAgent& agent = crowd.m_Agents[size_t(active[n])];
        // Until here actualVelocity holds the position from before integration. Going from x = 2
        // to 2.3 in 0.1 gives 3. Update has already returned for a dt that is not positive, so the
        // division is defined.
        agent.actualVelocity = (agent.position - agent.actualVelocity) / context.dt;
    }
}
