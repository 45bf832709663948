// The agents' part of the navigation frame: outside transform moves pushed into the crowd (in
// the change dispatch's jobs, each with its own job query), scale changes into the agents'
// parameters, the crowd step, and the write-back in jobs that never split a hierarchy; the
// agents' own writes are then consumed so that the next frame does not take them for moves.
#include "Modules/AI/Manager/NavMeshManager.h"

#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/Manager/NavMeshWriteBackPlan.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <atomic>

namespace
{
    // Set by a test on one thread and read by the job workers, hence atomic. Relaxed order is
    // enough because only the pointer itself passes through it; data that an observer uses must be
    // made visible to the workers by other means.
    std::atomic<NavMeshWriteBackJobObserver> s_WriteBackObserver{nullptr};

    // Goes from a hierarchy slot to its transform, then the game object, then the agent. Gives
    // null when any of these is absent, so callers must test the result. The downcast holds
    // because the component was looked up by the agent's own type record.
    NavMeshAgent* AgentOfSlot(const TransformHierarchyRef& ref)
    {
        const Transform* transform = ref.hierarchy->m_Transforms[ref.index];
        const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(NavMeshAgent::GetTypeRecord()) : nullptr;
        return static_cast<NavMeshAgent*>(component);
    }

    // Called by several jobs at once, so it must touch nothing shared. The job index goes on to
    // the agent because it selects the query that belongs to this job.
    void PushMovedAgents(void*, int jobIndex, const TransformHierarchyRef* refs, const uint64_t*, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (NavMeshAgent* agent = AgentOfSlot(refs[i]))
                agent->SyncAgentPositionFromTransform(jobIndex);
        }
    }

    // One instance is shared by all the jobs and owns nothing: every pointer leads to the caller's
    // arrays, which must outlive the batch. Agents, keys and changed share one index; ranges cut
    // up order, whose values are such indices.
    struct WriteBackJob
    {
        NavMeshAgent* const* agents;
        const TransformHierarchyRef* keys;
        const int32_t* order;
        const NavMeshWriteBackRange* ranges;
        // A whole byte for each agent, so that jobs can write neighbouring entries without a data
        // race, which packed bits would not allow.
        uint8_t* changed;
        float deltaTime;
    };

    // Takes a range of sorted positions and maps each back to an agent. With order {2, 0, 4, 1, 3}
    // and a range of 3 to 5 (end excluded), the job updates agents 1 and 3.
    void RunWriteBackJob(void* userData, unsigned job)
    {
        const WriteBackJob& data = *static_cast<const WriteBackJob*>(userData);
        const NavMeshWriteBackJobObserver observer = s_WriteBackObserver.load(std::memory_order_relaxed);
        for (int32_t i = data.ranges[job].begin; i < data.ranges[job].end; ++i)
        {
            const int32_t a = data.order[i];
            const TransformHierarchyRef& key = data.keys[a];
            data.changed[a] = data.agents[a]->UpdateTransform(data.deltaTime, *key.hierarchy, key.index) ? 1 : 0;
            if (observer != nullptr)
                observer(data.agents[a], int(job));
        }
    }
}

void SetNavMeshWriteBackJobObserver(NavMeshWriteBackJobObserver observer) { s_WriteBackObserver.store(observer, std::memory_order_relaxed); }

// The order matters: outside moves and new parameters must be in the crowd before it steps, and
// the write-back needs the step's result. The crowd must already exist. Without a change dispatch,
// or with a system index of -1, the pushes are skipped but the step and the write-back still run.
void NavMeshManager::UpdateAgents(float deltaTime)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const int transformSystem = NavMeshAgent::GetTransformSystem();
    const int scaleSystem = NavMeshAgent::GetScaleSystem();
    NavMeshTraceStep("NavMeshManager::DispatchAgentTransformChanges");
    if (dispatch != nullptr && transformSystem != -1)
        dispatch->ForEachChangedTransform(TransformChangeDispatch::SystemBit(transformSystem), PushMovedAgents, nullptr, nullptr);
    if (dispatch != nullptr && scaleSystem != -1)
    {
        // The parameters go through the agent's virtual bounds check: on the main thread.
        dynamic_array<TransformHierarchyRef> scaled(kMemTempAlloc);
        dispatch->GetChangedTransforms(scaleSystem, scaled);
        for (const TransformHierarchyRef& ref : scaled)
        {
            if (NavMeshAgent* agent = AgentOfSlot(ref))
                agent->UpdateCrowdParameters();
        }
    }
    m_Crowd->Update(deltaTime);
    WriteBackAgentTransforms(deltaTime);
}

// Collects the agents that can be written, orders them by hierarchy, splits that order into ranges
// and runs these as jobs. Whatever must stay on the main thread waits until the jobs have ended.
void NavMeshManager::WriteBackAgentTransforms(float deltaTime)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const int transformSystem = NavMeshAgent::GetTransformSystem();
    NavMeshTraceStep("NavMeshManager::WriteAgentTransforms");
    const int count = int(m_Agents.size());
    dynamic_array<TransformHierarchyRef> keys(kMemTempAlloc);
    dynamic_array<NavMeshAgent*> placed(kMemTempAlloc);
    keys.reserve(size_t(count));
    placed.reserve(size_t(count));
    for (NavMeshAgent* agent : m_Agents)
    {
        const GameObject* gameObject = agent->GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        const TransformHierarchyRef ref = transform != nullptr ? transform->GetTransformHierarchyRef() : TransformHierarchyRef{nullptr, -1};
        // A handle of 0 means the agent is not in the crowd and has no result to write. The two
        // arrays are filled together below, so an index means the same agent in both.
        if (agent->GetAgentHandle() == 0 || ref.hierarchy == nullptr)
            continue;
        keys.push_back(ref);
        placed.push_back(agent);
    }
    const int n = int(placed.size());
    if (n > 0)
    {
        dynamic_array<int32_t> order(kMemTempAlloc);
        order.resize_uninitialized(size_t(n));
        dynamic_array<uint8_t> changed(kMemTempAlloc);
        changed.resize_initialized(size_t(n), 0);
        // Only the index array is sorted; keys and placed stay as they are. Slots of one hierarchy
        // become neighbours, which lets the planner cut between hierarchies.
        SortNavMeshWriteBackOrder(keys.data(), n, order.data());
        dynamic_array<TransformHierarchyRef> sortedKeys(kMemTempAlloc);
        sortedKeys.resize_uninitialized(size_t(n));
        for (int i = 0; i < n; ++i)
            sortedKeys[size_t(i)] = keys[size_t(order[size_t(i)])];
        NavMeshWriteBackRange ranges[kNavMeshWriteBackMaxJobs];
        const int jobs = PlanNavMeshWriteBackRanges(sortedKeys.data(), n, ranges);
        WriteBackJob data{placed.data(), keys.data(), order.data(), ranges, changed.data(), deltaTime};
        if (jobs == 1 || !HasJobQueue())
        {
            for (int j = 0; j < jobs; ++j)
                RunWriteBackJob(&data, unsigned(j));
        }
        else
        {
            JobFence fence;
            ScheduleJobBatch(fence, RunWriteBackJob, &data, jobs, nullptr);
            // The jobs read this function's locals and temporary arrays, so it must not return or
            // read the changed flags before they finish.
            WaitForJobFence(fence);
        }
        for (int i = 0; i < n; ++i)
        {
            if (changed[size_t(i)] != 0)
                placed[size_t(i)]->GetGameObjectPtr()->GetTransform()->QueueChanges();
        }
    }
    // Must follow the queueing above, or the agents' own writes would still be pending next frame.
    // It also runs when no agent was placed.
    if (dispatch != nullptr && transformSystem != -1)
        dispatch->ConsumeChanges(TransformChangeDispatch::SystemBit(transformSystem));
}
