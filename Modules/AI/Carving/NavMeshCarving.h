// NavMeshCarving: the carving manager's owner interface as the navigation manager uses it. The
// carving itself comes with the obstacles; until then the steps are empty (no jobs, no tiles).
#pragma once

#include <cstdint>

class NavMeshObstacle;

class NavMeshCarving
{
public:
    NavMeshCarving();
    ~NavMeshCarving();

    // Waits for the jobs scheduled by the last ScheduleJobs and applies their tiles.
    void CompleteJobs();
    void CollectRequests();
    void ScheduleJobs();
    void AddDirtySurface(int32_t surfaceId);
    int32_t AddObstacle(NavMeshObstacle* obstacle);
    void RemoveObstacle(int32_t slot);

private:
    int32_t m_SlotCount = 0;
};
