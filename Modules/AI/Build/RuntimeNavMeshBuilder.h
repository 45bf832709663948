// RuntimeNavMeshBuilder: rebuilds a NavMeshData from build sources, synchronously or as an
// asynchronous operation planned on the builder's own queue thread, tiles built on the job
// workers; only tiles whose input hash changed are built, and results are applied on the main
// thread to the data and every surface that shows it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

struct AABB;
struct NavMeshBuildSettings;
struct NavMeshBuildSource;
class NavMeshBuildOperation;
class NavMeshData;
class JobQueue;

class RuntimeNavMeshBuilder
{
public:
    RuntimeNavMeshBuilder();
    virtual ~RuntimeNavMeshBuilder();
    RuntimeNavMeshBuilder(const RuntimeNavMeshBuilder&) = delete;
    RuntimeNavMeshBuilder& operator=(const RuntimeNavMeshBuilder&) = delete;

    // Cancels the listed operations on data: they complete later without touching it. Waits for
    // running tile jobs, never for a planning on the builder thread.
    void Cancel(NavMeshData* data) { CancelOperationsOf(data, false); }
    // Cancel for a data object being destroyed: also waits for a planning that may still read it.
    void ForgetData(NavMeshData* data) { CancelOperationsOf(data, true); }
    // Completes finished operations: applies their results and raises their completion.
    void Update();
    // Drops every listed operation without waiting for it.
    void Clear();
    void CancelAll() { Clear(); }

    void Schedule(NavMeshBuildOperation* operation);
    int GetOperationCount() const { return int(m_Operations.size()); }

private:
    void CancelOperationsOf(NavMeshData* data, bool waitForPlanning);
    void CancelOperation(NavMeshBuildOperation* operation, bool waitForPlanning);

    JobQueue* m_JobQueue;
    dynamic_array<NavMeshBuildOperation*> m_Operations;
};

// A null data object is refused before anything is read (false, or null).
bool UpdateNavMeshData(NavMeshData* data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources, int count, const AABB& localBounds);
NavMeshBuildOperation* UpdateNavMeshDataAsync(NavMeshData* data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources, int count,
    const AABB& localBounds);
