// A process-wide observer of the navigation runtime's steps (creation, per-frame work, crowd and
// carving calls), so that tests see their order through the real player loop. Null: nothing.
#pragma once

typedef void (*NavMeshCallTraceFunction)(const char* step);
void SetNavMeshCallTrace(NavMeshCallTraceFunction trace);
void NavMeshTraceStep(const char* step);

// Allocation of the run-time structures may be made to fail by name ("NavMesh", "NavMeshQuery",
// "HeightMeshQuery", "CrowdManager"): the creation-failure paths without exhausting memory.
typedef bool (*NavMeshAllocationFailureFunction)(const char* structure);
void SetNavMeshAllocationFailure(NavMeshAllocationFailureFunction function);
bool NavMeshAllocationShouldFail(const char* structure);
