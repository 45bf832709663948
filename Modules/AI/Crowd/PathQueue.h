// PathQueue: the crowd's one time-sliced path search. It holds one request at a time, spends
// the budget it is given per update, and drops a finished result nobody collected within
// three updates.
#pragma once

#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class PathQueue
{
public:
    PathQueue();
    ~PathQueue();
    PathQueue(const PathQueue&) = delete;
    PathQueue& operator=(const PathQueue&) = delete;

    bool Init(int growthStep, int maxNodes, const NavMesh* navMesh);
    void Destroy();

    uint32_t Request(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos, const NavMeshQueryFilter& filter);
    void Update(int budget, int* used);
    NavMeshStatus GetRequestStatus(uint32_t id) const;
    int GetPathSize(uint32_t id) const;
    NavMeshStatus GetPathResult(uint32_t id, NavMeshPolyRef* path, int* count, Vector3f* endPos, uint32_t* stamp, int maxPath);
    void SetResultStale(uint32_t id);
    void Cancel();

    uint32_t GetRequestId() const { return m_RequestId; }
    NavMeshQuery* GetQuery() { return m_Query; }

private:
    uint32_t m_RequestId;
    Vector3f m_StartPos;
    Vector3f m_EndPos;
    NavMeshPolyRef m_StartRef;
    NavMeshPolyRef m_EndRef;
    dynamic_array<NavMeshPolyRef> m_Path;
    int m_PathCount;
    NavMeshStatus m_Status;
    int m_KeepAlive;
    uint32_t m_Stamp;
    NavMeshQueryFilter m_Filter;
    uint32_t m_NextId;
    int m_GrowthStep;
    NavMeshQuery* m_Query;
};
