// The carving manager's owner interface with empty steps; the carving replaces the bodies.
#include "Modules/AI/Carving/NavMeshCarving.h"

#include "Modules/AI/Manager/NavMeshCallTrace.h"

NavMeshCarving::NavMeshCarving() = default;
NavMeshCarving::~NavMeshCarving() = default;

void NavMeshCarving::CompleteJobs() { NavMeshTraceStep("NavMeshCarving::CompleteJobs"); }
void NavMeshCarving::CollectRequests() { NavMeshTraceStep("NavMeshCarving::CollectRequests"); }
void NavMeshCarving::ScheduleJobs() { NavMeshTraceStep("NavMeshCarving::ScheduleJobs"); }
void NavMeshCarving::AddDirtySurface(int32_t) { NavMeshTraceStep("NavMeshCarving::AddDirtySurface"); }
int32_t NavMeshCarving::AddObstacle(NavMeshObstacle*)
{
    NavMeshTraceStep("NavMeshCarving::AddObstacle");
    return m_SlotCount++;
}
void NavMeshCarving::RemoveObstacle(int32_t) { NavMeshTraceStep("NavMeshCarving::RemoveObstacle"); }
