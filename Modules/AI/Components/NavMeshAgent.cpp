// NavMeshAgent: registry membership, the current link and the crowd removal the manager calls.
#include "Modules/AI/Components/NavMeshAgent.h"

#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Objects/EngineClassRecords.h"

NavMeshAgent::NavMeshAgent(MemLabel label) : Behaviour(label), m_ManagerHandle(-1), m_CurrentOffMeshLinkRef(0) {}

const TypeRecord* NavMeshAgent::GetTypeRecord() { return &kTypeRecordNavMeshAgent; }

void NavMeshAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->AddAgent(this, m_ManagerHandle);
}

void NavMeshAgent::RemoveFromManager()
{
    RemoveFromCrowd();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveAgent(m_ManagerHandle);
    m_ManagerHandle = -1;
}

void NavMeshAgent::RemoveFromCrowd()
{
    NavMeshTraceStep("NavMeshAgent::RemoveFromCrowd");
    m_CurrentOffMeshLinkRef = 0;
}
