// OffMeshLink: registration between its two transforms, the movement test, the pushes into a
// live connection and the stored form (55 bytes after the behaviour's start, no trailing
// alignment; version 2 named the area "m_NavMeshLayer").
#include "Modules/AI/Components/OffMeshLink.h"

#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace
{
    // Keeps one connection in the navigation mesh in step with two transforms. Joining the manager
    // only raises m_NeedsUpdate, and a later UpdateIfNeeded does the work. UpdatePositions is the
    // one route to a new registration: it drops the old connection, then RegisterConnection adds
    // another and records the ends and threshold that EndpointsMoved compares against. The methods
    // share m_ConnectionRef, where 0 means nothing is registered; the cost and activation setters
    // then just store their value for the next registration.
    const bool s_OffMeshLinkFunctions = SetEngineClassFunctions(kTypeRecordOffMeshLink, ProduceEngineObject<OffMeshLink>, sizeof(OffMeshLink));

    constexpr uint32_t kAgentTypeIDMetaFlags = 0x800000u;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // Moved unless the squared distance is within the threshold's square (NaN counts as moved).
    bool MovedPast(const Vector3f& a, const Vector3f& b, float threshold) { return !(SqrMagnitude(a - b) <= threshold * threshold); }
}

// The infinite cached ends lie past the threshold from any finite position, so with automatic
// updates a link that never registered counts as moved. The threshold of 0.5 holds until a
// successful registration replaces it, and a handle of -1 means the manager does not list the
// component.
OffMeshLink::OffMeshLink(MemLabel label)
    : Behaviour(label), m_ConnectionRef(0), m_CachedEnd(kInfinity, kInfinity, kInfinity), m_CachedStart(kInfinity, kInfinity, kInfinity),
      m_UpdateThreshold(0.5f), m_CostOverride(-1.0f), m_AreaIndex(0), m_AgentTypeID(0), m_ManagerHandle(-1), m_AutoUpdatePositions(false),
      m_NeedsUpdate(false), m_BiDirectional(true), m_Activated(true)
{
}

const TypeRecord* OffMeshLink::GetTypeRecord() { return &kTypeRecordOffMeshLink; }

template<typename TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The remap pass works on the members themselves, because the copies in the other branch
        // reach the members only when reading.
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_End, "m_End");
    }
    else
    {
        uint32_t area = m_AreaIndex;
        int32_t agentType = m_AgentTypeID;
        PPtr<Transform> start = m_Start, end = m_End;
        float cost = m_CostOverride;
        bool bidirectional = m_BiDirectional, activated = m_Activated, autoUpdate = m_AutoUpdatePositions;
        bool oldAreaName = false;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            oldAreaName = transfer.IsStoredVersion(2);
        transfer.Transfer(area, oldAreaName ? "m_NavMeshLayer" : "m_AreaIndex");
        transfer.Transfer(agentType, "m_AgentTypeID", kAgentTypeIDMetaFlags);
        transfer.Transfer(start, "m_Start");
        transfer.Transfer(end, "m_End");
        // The cost node carries the alignment flag although nothing is padded here, and the
        // three booleans end the object without trailing alignment.
        transfer.Transfer(cost, "m_CostOverride", kAlignBytesFlag);
        transfer.Transfer(bidirectional, "m_BiDirectional");
        transfer.Transfer(activated, "m_Activated");
        transfer.Transfer(autoUpdate, "m_AutoUpdatePositions");
        // Nothing is committed after a failed read, so a short stream cannot leave some of these
        // fields new and others old.
        if (TransferFunction::IsReading() && !ReadFailed(transfer))
        {
            m_AreaIndex = area;
            m_AgentTypeID = agentType;
            m_Start = start;
            m_End = end;
            m_CostOverride = cost;
            m_BiDirectional = bidirectional;
            m_Activated = activated;
            m_AutoUpdatePositions = autoUpdate;
        }
    }
}

// The template's body is visible only in this file, so a transfer type used elsewhere needs its
// line in this list; without it the program fails to link.
template void OffMeshLink::Transfer(StreamWriteTransfer& transfer);
template void OffMeshLink::Transfer(StreamReadTransfer& transfer);
template void OffMeshLink::Transfer(PPtrRemapTransfer& transfer);
template void OffMeshLink::Transfer(TypeTreeBuildTransfer& transfer);
template void OffMeshLink::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(OffMeshLink)

void OffMeshLink::OnLoaded()
{
    Behaviour::OnLoaded();
    UpdatePositions();
}

void OffMeshLink::AddToManager()
{
    // A handle other than -1 means the component is already listed; adding it again could lose the
    // handle needed to remove the first entry.
    if (m_ManagerHandle != -1)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->AddOffMeshLinkComponent(this, m_ManagerHandle);
    // The connection itself waits for the next UpdateIfNeeded, so several changes made before then
    // cost one registration.
    m_NeedsUpdate = true;
}

void OffMeshLink::RemoveFromManager()
{
    UnregisterConnection();
    if (m_ManagerHandle != -1)
    {
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->RemoveOffMeshLinkComponent(m_ManagerHandle);
    }
    m_ManagerHandle = -1;
}

void OffMeshLink::RegisterConnection()
{
    const Transform* end = m_End.Get();
    const Transform* start = m_Start.Get();
    NavMeshManager* manager = GetNavMeshManager();
    // UpdatePositions has already removed the old connection, so leaving here means the link has
    // none. Area 1 is refused even when both transforms exist.
    if (end == nullptr || start == nullptr || m_AreaIndex == 1 || manager == nullptr)
        return;
    const Vector3f startPosition = start->GetPosition();
    const Vector3f endPosition = end->GetPosition();
    // Only the low 8 bits of the area are passed on: 259 (0x103) would register as area 3.
    m_ConnectionRef = manager->AddOffMeshConnection(startPosition, endPosition, GetInstanceID(), m_BiDirectional ? 1 : 0, int32_t(m_AreaIndex & 0xFFu),
        m_AgentTypeID);
    if (m_ConnectionRef == 0)
    {
        // A refused connection still records the ends, so automatic updates do not try again on
        // each call while the transforms rest.
        m_CachedStart = startPosition;
        m_CachedEnd = endPosition;
        return;
    }
    // The call that adds a connection takes neither cost nor activation, so both are pushed into
    // each new one; otherwise a re-registered link would lose what the setters stored.
    manager->SetOffMeshConnectionCostModifier(m_ConnectionRef, m_CostOverride);
    manager->SetOffMeshConnectionActive(m_ConnectionRef, m_Activated);
    manager->GetOffMeshConnectionEndpoints(m_ConnectionRef, m_CachedStart, m_CachedEnd);
    const Vector3f extents = manager->GetLinkQueryExtents(m_AgentTypeID);
    // The smaller extent wins: with x 0.5 and y 0.4, an end must move more than 0.4 before the
    // link registers again.
    m_UpdateThreshold = std::min(extents.y, extents.x);
}

void OffMeshLink::UnregisterConnection()
{
    NavMeshTraceStep("OffMeshLink::UnregisterConnection");
    if (m_ConnectionRef != 0)
    {
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->RemoveOffMeshConnection(m_ConnectionRef);
    }
    // The reference is cleared even without a manager, so later calls do not use a connection that
    // is gone.
    m_ConnectionRef = 0;
}

void OffMeshLink::UpdatePositions()
{
    const GameObject* gameObject = GetGameObjectPtr();
    // Returning here keeps m_NeedsUpdate as it is, so a request made while the link is inactive or
    // disabled stays pending.
    if (gameObject == nullptr || !gameObject->IsActive() || !GetEnabled())
        return;
    // The old connection must go first: registering overwrites m_ConnectionRef, and the old one
    // could then no longer be removed.
    UnregisterConnection();
    RegisterConnection();
    m_NeedsUpdate = false;
}

void OffMeshLink::RegisterIfMissing()
{
    if (m_ConnectionRef == 0)
        UpdatePositions();
}

void OffMeshLink::UpdateIfNeeded()
{
    NavMeshTraceStep("OffMeshLink::UpdateIfNeeded");
    // An explicit request works with automatic updates off; the transforms are read only when they
    // are on.
    if (!m_NeedsUpdate && !(m_AutoUpdatePositions && EndpointsMoved()))
        return;
    UpdatePositions();
}

bool OffMeshLink::EndpointsMoved() const
{
    const Transform* start = m_Start.Get();
    const Transform* end = m_End.Get();
    // With an end missing there is nothing to measure or connect, so the link counts as not moved.
    if (start == nullptr || end == nullptr)
        return false;
    return MovedPast(start->GetPosition(), m_CachedStart, m_UpdateThreshold) || MovedPast(end->GetPosition(), m_CachedEnd, m_UpdateThreshold);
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

void OffMeshLink::SetCostOverride(float cost)
{
    // NaN never compares equal: it is stored and forwarded.
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    if (m_ConnectionRef != 0)
    {
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->SetOffMeshConnectionCostModifier(m_ConnectionRef, cost);
    }
}

void OffMeshLink::SetArea(uint32_t area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    // A new area takes effect at once through a full registration, unlike the direction, which
    // waits for the next one.
    UpdatePositions();
}

void OffMeshLink::SetStartTransform(Transform* transform)
{
    // A null transform compares as ID 0, so clearing an empty reference is no change.
    if (m_Start.GetInstanceID() == (transform != nullptr ? transform->GetInstanceID() : 0))
        return;
    m_Start.SetInstanceID(transform != nullptr ? transform->GetInstanceID() : 0);
    m_NeedsUpdate = m_AutoUpdatePositions;
}

void OffMeshLink::SetEndTransform(Transform* transform)
{
    if (m_End.GetInstanceID() == (transform != nullptr ? transform->GetInstanceID() : 0))
        return;
    m_End.SetInstanceID(transform != nullptr ? transform->GetInstanceID() : 0);
    m_NeedsUpdate = m_AutoUpdatePositions;
}

bool OffMeshLink::GetOccupied() const
{
    const NavMeshManager* manager = GetNavMeshManager();
    return m_ConnectionRef != 0 && manager != nullptr && manager->IsOffMeshLinkOccupied(m_ConnectionRef);
}

Transform* OffMeshLink::GetStartTransform() const { return m_Start.Get(); }
Transform* OffMeshLink::GetEndTransform() const { return m_End.Get(); }
