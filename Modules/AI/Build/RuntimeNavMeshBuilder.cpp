// RuntimeNavMeshBuilder: synchronous and asynchronous updates, the operation list, the builder's
// queue thread and the hand-over of results on the main thread. The planning job holds one
// reference of its own on the operation, so that neither Cancel nor Clear has to wait for it.
#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"

#include "Modules/AI/Build/NavMeshBuildTypes.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Thread.h"

#include <new>

namespace
{
    void ExecuteBuildOperation(void* userData)
    {
        NavMeshBuildOperation* operation = static_cast<NavMeshBuildOperation*>(userData);
        NavMeshData* data = operation->data.load(std::memory_order_acquire);
        if (data != nullptr && operation->task != nullptr && !operation->task->cancelled.load(std::memory_order_acquire))
        {
            NavMeshBuildSettings validated;
            ValidateNavMeshBuildSettings(validated, nullptr, operation->settings, operation->bounds);
            PlanNavMeshBuild(data, operation->task, validated, operation->bounds);
        }
        operation->buildFinished.store(true, std::memory_order_release);
        // The job's own reference: the operation and its task outlive the planning.
        operation->Release();
    }
}

RuntimeNavMeshBuilder::RuntimeNavMeshBuilder() : m_JobQueue(nullptr), m_Operations(kMemAI)
{
    InstallNavMeshRecastAllocator();
}

RuntimeNavMeshBuilder::~RuntimeNavMeshBuilder()
{
    if (m_JobQueue != nullptr)
    {
        m_JobQueue->Shutdown(2);
        m_JobQueue->Destroy();
        m_JobQueue->~JobQueue();
        KAVRI_FREE(kMemAI, m_JobQueue);
        m_JobQueue = nullptr;
    }
    for (NavMeshBuildOperation* operation : m_Operations)
        operation->Release();
    m_Operations.clear_dealloc();
}

void RuntimeNavMeshBuilder::Schedule(NavMeshBuildOperation* operation)
{
    if (m_JobQueue == nullptr)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemAI, sizeof(JobQueue), 16);
        if (memory != nullptr)
        {
            m_JobQueue = new (memory) JobQueue(1, 0x10000, -1, 3, "NavMesh Builder", "Worker Thread");
            m_JobQueue->SetWorkerPriority(kBelowNormalPriority);
        }
    }
    for (NavMeshBuildOperation* listed : m_Operations)
    {
        if (listed->data.load(std::memory_order_relaxed) == operation->data.load(std::memory_order_relaxed))
            CancelOperation(listed, false);
    }
    operation->Retain();
    m_Operations.push_back(operation);
    // One more reference for the planning job, dropped when it returns.
    operation->Retain();
    if (m_JobQueue != nullptr)
        operation->executeFence = m_JobQueue->ScheduleJob(ExecuteBuildOperation, operation, nullptr, 0, 0);
    else
        ExecuteBuildOperation(operation);
}

void RuntimeNavMeshBuilder::CancelOperation(NavMeshBuildOperation* operation, bool waitForPlanning)
{
    NavMeshBuildTask* task = operation->task;
    if (task != nullptr)
        task->cancelled.store(true, std::memory_order_release);
    operation->data.store(nullptr, std::memory_order_release);
    // A planning that may already read the data (its pose and tile hashes) ends before the data
    // goes; its hashing and tile jobs see the flag and return at once.
    if (waitForPlanning && m_JobQueue != nullptr && operation->executeFence.group != nullptr && !operation->buildFinished.load(std::memory_order_acquire))
        m_JobQueue->WaitForGroup(operation->executeFence.group, operation->executeFence.version);
    // The tile fence is the planning thread's until it has finished: only then is it waited for.
    if (task != nullptr && operation->buildFinished.load(std::memory_order_acquire) && task->fence.group != nullptr)
        WaitForJobFence(task->fence);
}

void RuntimeNavMeshBuilder::CancelOperationsOf(NavMeshData* data, bool waitForPlanning)
{
    for (NavMeshBuildOperation* operation : m_Operations)
    {
        if (data != nullptr && operation->data.load(std::memory_order_relaxed) == data)
            CancelOperation(operation, waitForPlanning);
    }
}

void RuntimeNavMeshBuilder::Update()
{
    dynamic_array<NavMeshBuildOperation*> finished(kMemTempAlloc);
    size_t kept = 0;
    for (size_t i = 0; i < m_Operations.size(); ++i)
    {
        NavMeshBuildOperation* operation = m_Operations[i];
        if (operation->buildFinished.load(std::memory_order_acquire) && IsNavMeshBuildTaskDone(operation->task))
            finished.push_back(operation);
        else
            m_Operations[kept++] = operation;
    }
    m_Operations.resize_uninitialized(kept);
    for (NavMeshBuildOperation* operation : finished)
    {
        if (NavMeshData* data = operation->data.load(std::memory_order_acquire); data != nullptr && operation->task != nullptr)
            ApplyNavMeshBuildTask(data, operation->task, operation->bounds);
        DestroyNavMeshBuildTask(operation->task);
        operation->task = nullptr;
        operation->done.store(true, std::memory_order_release);
        operation->InvokeCompletionEvent();
        operation->Release();
    }
}

void RuntimeNavMeshBuilder::Clear()
{
    for (NavMeshBuildOperation* operation : m_Operations)
    {
        operation->DropCompletionCallback();
        operation->Release();
    }
    m_Operations.clear_dealloc();
}

void ApplyNavMeshBuildTask(NavMeshData* data, NavMeshBuildTask* task, const AABB& bounds)
{
    if (task->fence.group != nullptr)
        WaitForJobFence(task->fence);
    if (task->removedTiles.empty() && task->results.empty())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    if (manager != nullptr)
        manager->GetSurfaceIdsForData(ids, data);
    for (int32_t id : ids)
        manager->RemoveSurfaceTiles(id, task->removedTiles);
    dynamic_array<int32_t> added(kMemTempAlloc);
    data->UpdateTiles(task->removedTiles, task->results, added);
    data->SetSourceBounds(bounds);
    data->SetNavMeshBuildSettings(task->settings);
    for (int32_t id : ids)
        manager->UpdateNavMeshData(id, task->settings, added);
}

bool UpdateNavMeshData(NavMeshData* data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources, int count, const AABB& localBounds)
{
    if (data == nullptr)
        return false;
    NavMeshBuildSettings validated;
    ValidateNavMeshBuildSettings(validated, nullptr, settings, localBounds);
    NavMeshBuildTask* task = CreateNavMeshBuildTask();
    if (task == nullptr)
        return false;
    CollectBuildInputs(task, sources, count, data->GetPosition(), data->GetRotation(), localBounds);
    PlanNavMeshBuild(data, task, validated, localBounds);
    ApplyNavMeshBuildTask(data, task, localBounds);
    DestroyNavMeshBuildTask(task);
    return true;
}

NavMeshBuildOperation* UpdateNavMeshDataAsync(NavMeshData* data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources, int count,
    const AABB& localBounds)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (data == nullptr || manager == nullptr || manager->GetBuildQueue() == nullptr)
        return nullptr;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAI, sizeof(NavMeshBuildOperation), 16);
    if (memory == nullptr)
        return nullptr;
    NavMeshBuildOperation* operation = new (memory) NavMeshBuildOperation();
    operation->data = data;
    operation->bounds = localBounds;
    operation->settings = settings;
    operation->task = CreateNavMeshBuildTask();
    if (operation->task != nullptr)
        CollectBuildInputs(operation->task, sources, count, data->GetPosition(), data->GetRotation(), localBounds);
    manager->GetBuildQueue()->Schedule(operation);
    return operation;
}
