// OffMeshLink: registry membership, the frame step and the connection's removal.
#include "Modules/AI/Components/OffMeshLink.h"

#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Objects/EngineClassRecords.h"

OffMeshLink::OffMeshLink(MemLabel label) : Behaviour(label), m_ManagerHandle(-1), m_ConnectionRef(0), m_Activated(true) {}

const TypeRecord* OffMeshLink::GetTypeRecord() { return &kTypeRecordOffMeshLink; }

void OffMeshLink::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->AddOffMeshLinkComponent(this, m_ManagerHandle);
}

void OffMeshLink::RemoveFromManager()
{
    UnregisterConnection();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshLinkComponent(m_ManagerHandle);
    m_ManagerHandle = -1;
}

void OffMeshLink::UpdateIfNeeded() { NavMeshTraceStep("OffMeshLink::UpdateIfNeeded"); }

void OffMeshLink::UnregisterConnection()
{
    NavMeshTraceStep("OffMeshLink::UnregisterConnection");
    if (m_ConnectionRef != 0)
    {
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->RemoveOffMeshConnection(m_ConnectionRef);
    }
    m_ConnectionRef = 0;
}

void OffMeshLink::SetActivated(bool activated)
{
    if (activated == m_Activated)
        return;
    m_Activated = activated;
    if (m_ConnectionRef != 0)
    {
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->SetOffMeshConnectionActive(m_ConnectionRef, activated);
    }
}
