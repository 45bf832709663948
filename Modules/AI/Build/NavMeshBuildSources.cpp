// Build inputs from source records, the task's life and the Recast allocation hooks.
#include "Modules/AI/Build/NavMeshBuildTypes.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/Format.h"

#include <recastnavigation/RecastAlloc.h>

#include <cstring>

namespace
{
    // Recast's lifetime hint goes unused: temporary and permanent blocks both come from the AI
    // label, 16-byte aligned. Running out of memory returns null instead of stopping, so code that
    // calls rcAlloc has to test the result, as BuildCompact does.
    void* NavMeshRecastAlloc(size_t size, rcAllocHint)
    {
        return KavriMalloc(size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    }

    // Uses the same label as NavMeshRecastAlloc; the two must change together.
    void NavMeshRecastFree(void* pointer) { KavriFree(pointer, kMemAI); }

    // A plain bool is enough because it is read and written on the main thread alone.
    bool s_RecastAllocatorInstalled = false;

    // A terrain's pieces inside the build region, each an input holding the piece's reference.
    // Without the terrain module, or with its data not loaded, the source adds nothing.
    void AppendTerrainInputs(NavMeshBuildTask* task, const NavMeshBuildSource& source, const Vector3f& dataPosition, const Quaternionf& dataRotation,
        const AABB& localBounds)
    {
        TerrainModuleInterface* terrain = GetTerrainModule();
        if (terrain == nullptr)
            return;
        Matrix4x4f placement;
        // The build region is given in the data's own space. Placing it with the data's position
        // and rotation and boxing the corners gives the world-space box that the terrain query
        // takes.
        placement.SetTranslationRotation(dataPosition, dataRotation);
        AABB worldBounds;
        TransformAABBByCorners(localBounds, placement, worldBounds);
        Object* data = source.instanceID != 0 ? FindObjectByInstanceID(source.instanceID) : nullptr;
        // Elements 12 to 14 of the transform hold the translation.
        const Vector3f terrainPosition(source.transform[12], source.transform[13], source.transform[14]);
        dynamic_array<SharedMeshData*> pieces(kMemTempAlloc);
        terrain->CollectNavMeshPieces(data, terrainPosition, pieces, worldBounds);
        for (SharedMeshData* piece : pieces)
        {
            if (piece == nullptr)
                continue;
            NavMeshBuildInput input = {};
            std::memcpy(input.matrix, source.transform, sizeof(input.matrix));
            std::memcpy(input.size, source.size, sizeof(input.size));
            input.area = uint8_t(source.area);
            input.shape = kNavMeshSourceMesh;
            input.meshBounds = piece->subMeshes.empty() ? AABB::zero : piece->subMeshes[0].localAABB;
            // Makes the box relative to the terrain's position, which the input's matrix already
            // carries: a piece centred at x = 130 on a terrain at x = 100 is stored with centre
            // 30.
            input.meshBounds.m_Center -= terrainPosition;
            input.mesh = piece;
            task->inputs.push_back(input);
        }
    }
}

void InstallNavMeshRecastAllocator()
{
    // Main thread, before any build job: the hooks are a process-wide write.
    if (s_RecastAllocatorInstalled)
        return;
    rcAllocSetCustom(NavMeshRecastAlloc, NavMeshRecastFree);
    s_RecastAllocatorInstalled = true;
}

NavMeshBuildTask::NavMeshBuildTask()
    : config(), inputs(kMemAI), position(0, 0, 0), rotation(0, 0, 0, 1), tiles(kMemAI), results(kMemAI), removedTiles(kMemAI), cancelled(false), finishedTiles(0)
{
}

NavMeshBuildOperation::NavMeshBuildOperation()
    : AsyncOperation(kMemAI), data(nullptr), task(nullptr), bounds(AABB::zero), buildFinished(false), done(false)
{
}

NavMeshBuildOperation::~NavMeshBuildOperation()
{
    // Waits for tile jobs that are still running before the task's memory goes away. An operation
    // that never got a task passes null, which is accepted.
    DestroyNavMeshBuildTask(task);
    task = nullptr;
}

// Finished tiles over planned tiles: 3 of 12 gives 0.25. The order of the tests matters, since
// results may be read only after buildFinished has been seen as true.
float NavMeshBuildOperation::GetProgress()
{
    if (done.load(std::memory_order_acquire))
        return 1.0f;
    // The results list is the planning thread's until it has finished.
    if (task == nullptr || !buildFinished.load(std::memory_order_acquire) || task->results.empty())
        return 0.0f;
    // The tile jobs may still write their results: only their count is read here.
    return float(task->finishedTiles.load(std::memory_order_acquire)) * (1.0f / float(task->results.size()));
}

// Built by placement new in label memory, so it must be given back through DestroyNavMeshBuildTask
// and not with delete. Returns null when the allocation does.
NavMeshBuildTask* CreateNavMeshBuildTask()
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAI, sizeof(NavMeshBuildTask), 16);
    return memory != nullptr ? new (memory) NavMeshBuildTask() : nullptr;
}

void CancelNavMeshBuildTask(NavMeshBuildTask* task)
{
    if (task == nullptr)
        return;
    // Set before the wait, so jobs that have yet to run can see it. The task stays allocated
    // afterwards and still has to be destroyed.
    task->cancelled.store(true, std::memory_order_release);
    if (task->fence.group != nullptr)
        WaitForJobFence(task->fence);
}

bool IsNavMeshBuildTaskDone(const NavMeshBuildTask* task) { return task == nullptr || HasFenceCompleted(task->fence); }

// Takes the task as void*, the way RunNavMeshBuildBatch calls its combine step. A second call does
// nothing because the list is left empty, so DestroyNavMeshBuildTask can call it whether or not
// the inputs were released earlier.
void ReleaseNavMeshBuildInputs(void* userData)
{
    NavMeshBuildTask* task = static_cast<NavMeshBuildTask*>(userData);
    for (NavMeshBuildInput& input : task->inputs)
    {
        if (input.mesh != nullptr)
            ReleaseSharedMeshData(input.mesh);
        input.mesh = nullptr;
    }
    task->inputs.clear_dealloc();
}

void DestroyNavMeshBuildTask(NavMeshBuildTask* task)
{
    if (task == nullptr)
        return;
    // Jobs hold a raw pointer to the task, so the wait has to come before the inputs are released
    // and the memory is freed. A null group means nothing was scheduled.
    if (task->fence.group != nullptr)
        WaitForJobFence(task->fence);
    ReleaseNavMeshBuildInputs(task);
    task->~NavMeshBuildTask();
    KAVRI_FREE(kMemAI, task);
}

// Inputs keep the order of the sources but not their indices: a skipped mesh adds none and a
// terrain can add several. With a missing mesh at 0 and a box at 1, the box becomes input 0.
void CollectBuildInputs(NavMeshBuildTask* task, const NavMeshBuildSource* sources, int count, const Vector3f& dataPosition, const Quaternionf& dataRotation,
    const AABB& localBounds)
{
    InstallNavMeshRecastAllocator();
    // A starting size, not a limit, as terrain pieces can take the list past it.
    if (count > 0)
        task->inputs.reserve(size_t(count));
    task->position = dataPosition;
    task->rotation = dataRotation;
    for (int i = 0; i < count; ++i)
    {
        const NavMeshBuildSource& source = sources[i];
        // Zeroes boundsMin and boundsMax too, which are not worked out here.
        NavMeshBuildInput input = {};
        std::memcpy(input.matrix, source.transform, sizeof(input.matrix));
        std::memcpy(input.size, source.size, sizeof(input.size));
        input.area = uint8_t(source.area);
        input.meshBounds = AABB::zero;
        input.mesh = nullptr;
        if (source.shape == kNavMeshSourceMesh)
        {
            Object* object = source.instanceID != 0 ? FindOrLoadObject(source.instanceID) : nullptr;
            // The ID may belong to an object of another type, so the type is checked before the
            // cast; a mismatch is reported like a missing mesh.
            Mesh* mesh = object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
            if (mesh == nullptr)
            {
                ErrorString(Format("RuntimeNavMeshBuilder. Source Mesh missing at index: %i", i).c_str());
                continue;
            }
            // Tested before the data is retained, so a skipped mesh leaves no reference behind.
            if (!mesh->GetIsReadable())
            {
                ErrorString(Format("RuntimeNavMeshBuilder: Source mesh %s is skipped because it does not allow read access", mesh->GetName()).c_str());
                continue;
            }
            input.shape = kNavMeshSourceMesh;
            input.meshBounds = mesh->GetLocalAABB();
            // The input holds the shared data, not the Mesh object. ReleaseNavMeshBuildInputs
            // drops this reference.
            input.mesh = mesh->RetainSharedData();
        }
        else if (source.shape == kNavMeshSourceTerrain)
        {
            // The pieces are pushed inside the call, so the shared push at the end of the loop
            // must be skipped.
            AppendTerrainInputs(task, source, dataPosition, dataRotation, localBounds);
            continue;
        }
        else
            input.shape = uint8_t(source.shape);
        task->inputs.push_back(input);
    }
}

void RunNavMeshBuildBatch(JobFence& fence, JobForEachFunction function, void* userData, int count, JobFunction combine, bool wait)
{
    // An empty batch still runs the combine step, so work placed there is not lost. The fence is
    // left untouched, which is why its users test the group first.
    if (count <= 0)
    {
        if (combine != nullptr)
            combine(userData);
        return;
    }
    // Without a queue the items run here in index order and the batch is complete on return,
    // whatever wait says.
    if (!HasJobQueue())
    {
        for (int i = 0; i < count; ++i)
            function(userData, unsigned(i));
        if (combine != nullptr)
            combine(userData);
        return;
    }
    // With wait false the call returns while the jobs may still run, so userData has to outlive
    // the fence.
    ScheduleJobBatch(fence, function, userData, count, combine, kJobFlagPriority);
    if (wait)
        WaitForJobFence(fence);
}
