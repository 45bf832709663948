// The records of a runtime build: the 92-byte source records scripts exchange, the markups, the
// inputs a build task owns, the task itself and the asynchronous operation handed to scripts.
#pragma once

#include "Modules/AI/Build/NavMeshBuildSource.h"
#include "Modules/AI/Data/NavMeshBuildSettings.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/AsyncOperation.h"

#include <recastnavigation/Recast.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct SharedMeshData;


struct NavMeshBuildInput
{
    float boundsMin[3];
    float boundsMax[3];
    float matrix[16];
    uint8_t area;
    uint8_t shape;
    AABB meshBounds;
    SharedMeshData* mesh;
    float size[3];
};

struct NavMeshTileCoord
{
    int32_t x;
    int32_t z;
};

struct NavMeshBuildTask
{
    NavMeshBuildSettings settings;
    rcConfig config;
    dynamic_array<NavMeshBuildInput> inputs;
    Vector3f position;
    Quaternionf rotation;
    dynamic_array<NavMeshTileCoord> tiles;
    NavMeshTileDataList results;
    JobFence fence;
    dynamic_array<int32_t> removedTiles;
    // Written by the main thread, read by the jobs.
    std::atomic<bool> cancelled;
    // Tile jobs that have written their result, for the progress read on the main thread.
    std::atomic<int32_t> finishedTiles;

    NavMeshBuildTask();
};

class NavMeshBuildOperation : public AsyncOperation
{
public:
    NavMeshBuildOperation();
    ~NavMeshBuildOperation() override;

    bool IsDone() override { return done.load(std::memory_order_acquire); }
    float GetProgress() override;

    // Read by the planning on the builder thread, cleared by the main thread when cancelled.
    std::atomic<NavMeshData*> data;
    NavMeshBuildSettings settings;
    NavMeshBuildTask* task;
    AABB bounds;
    // Set by the builder thread when planning ended; read by the main thread.
    std::atomic<bool> buildFinished;
    std::atomic<bool> done;
    // The planning job on the builder's queue (main thread only).
    JobFence executeFence;
};

NavMeshBuildTask* CreateNavMeshBuildTask();
void DestroyNavMeshBuildTask(NavMeshBuildTask* task);
void CancelNavMeshBuildTask(NavMeshBuildTask* task);
bool IsNavMeshBuildTaskDone(const NavMeshBuildTask* task);
void ReleaseNavMeshBuildInputs(void* task);

// Sources into inputs (meshes retained, primitives as they are); missing and unreadable meshes are
// reported and left out. Reads the sources before it returns.
void CollectBuildInputs(NavMeshBuildTask* task, const NavMeshBuildSource* sources, int count, const Vector3f& dataPosition, const Quaternionf& dataRotation,
    const AABB& localBounds);

// The Recast allocation hooks (label AI, may fail): installed once, before any build runs.
void InstallNavMeshRecastAllocator();

// Planning: inputs into the data's space, the region, the configuration, the tile grid, the hashes
// and the batch of changed tiles (left running in the task's fence).
void PlanNavMeshBuild(const NavMeshData* data, NavMeshBuildTask* task, const NavMeshBuildSettings& settings, const AABB& localBounds);
bool ComputeTileConfig(rcConfig& tile, int tx, int tz, const rcConfig& build);
void CalculateBoxSourceBounds(float* outMin, float* outMax, const float* m, const float* size);
void HashTileInputsJob(void* task, unsigned index);
void BuildTileJob(void* task, unsigned index);
// An empty tile: the 72-byte header with magic, version, tile coordinates and agent type.
void WriteEmptyNavMeshTile(dynamic_array<uint8_t>& out, int tx, int tz, int32_t agentTypeID);

// Results into the data and every surface that shows it (main thread, after the tile fence).
void ApplyNavMeshBuildTask(NavMeshData* data, NavMeshBuildTask* task, const AABB& bounds);

// A batch on the main job queue, or here when there is none.
void RunNavMeshBuildBatch(JobFence& fence, JobForEachFunction function, void* userData, int count, JobFunction combine, bool wait);
