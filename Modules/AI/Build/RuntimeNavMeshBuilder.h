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

    // Cancels the listed operations on data (they complete later without touching it) and waits
    // for a planning of that data still running on the builder thread.
    void Cancel(NavMeshData* data);
    void ForgetData(NavMeshData* data) { Cancel(data); }
    // Completes finished operations: applies their results and raises their completion.
    void Update();
    // Drops every listed operation without waiting.
    void Clear();
    void CancelAll() { Clear(); }

    void Schedule(NavMeshBuildOperation* operation);
    int GetOperationCount() const { return int(m_Operations.size()); }

private:
    JobQueue* m_JobQueue;
    dynamic_array<NavMeshBuildOperation*> m_Operations;
};
