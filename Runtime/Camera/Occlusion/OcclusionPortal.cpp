// Occlusion portals: the global list of active portals, their stored form, and the open state
// pushed to the scene renderer table's occlusion binding whenever it changes.
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"

#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"

namespace
{
    // Keeps the active portals in a circular list threaded through the portals themselves, and
    // passes their open state on to the renderer table. A portal joins the list in OnLoaded and
    // leaves it in Deactivate or, at the latest, in its destructor. State reaches the table only
    // while the portal has an index other than -1; the index is assigned from outside through
    // SetPortalIndex, which pushes nothing itself.
    OcclusionPortalListNode s_PortalList;

    Object* ProduceOcclusionPortal(MemLabel label, ObjectCreationMode) { return KAVRI_NEW(OcclusionPortal, label)(label); }

    const bool s_OcclusionPortalFunctions = SetEngineClassFunctions(kTypeRecordOcclusionPortal, ProduceOcclusionPortal, sizeof(OcclusionPortal));

    void SetPortalState(int32_t index, bool open)
    {
        if (SceneRendererTable* table = GetSceneRendererTable())
            table->SetPortalOpen(index, open);
    }
}

OcclusionPortalListNode& GetOcclusionPortalList()
{
    // The head links to itself on first use, so an empty list is head.next == &head and insertion
    // never meets a null neighbour.
    if (s_PortalList.next == nullptr)
        s_PortalList.next = s_PortalList.previous = &s_PortalList;
    return s_PortalList;
}

void ResetOcclusionPortalIndices()
{
    OcclusionPortalListNode& head = GetOcclusionPortalList();
    // The walk must stop at the head, whose owner is null.
    for (OcclusionPortalListNode* node = head.next; node != &head; node = node->next)
        node->owner->SetPortalIndex(-1);
}

const TypeRecord* OcclusionPortal::GetTypeRecord() { return &kTypeRecordOcclusionPortal; }

OcclusionPortal::OcclusionPortal(MemLabel label) : Component(label), m_Center(0, 0, 0), m_Size(1, 1, 1), m_PortalIndex(-1), m_Open(true)
{
    m_PortalNode.owner = this;
}

// Without this the neighbours would point into freed memory; after Deactivate the node is already
// unlinked and the call does nothing.
OcclusionPortal::~OcclusionPortal() { m_PortalNode.Unlink(); }

bool OcclusionPortal::GetEffectiveOpen() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    // A closed portal on an inactive object, or on none, counts as open.
    return gameObject != nullptr && gameObject->IsActive() ? m_Open : true;
}

void OcclusionPortal::PushState()
{
    if (m_PortalIndex != -1)
        SetPortalState(m_PortalIndex, GetEffectiveOpen());
}

void OcclusionPortal::OnLoaded()
{
    Component::OnLoaded();
    const GameObject* gameObject = GetGameObjectPtr();
    // The link check keeps a repeated load from inserting the node twice, which would break the
    // circle.
    if (!m_PortalNode.IsLinked() && gameObject != nullptr && gameObject->IsActive())
    {
        OcclusionPortalListNode& head = GetOcclusionPortalList();
        m_PortalNode.next = head.next;
        m_PortalNode.previous = &head;
        // The old first node must be updated before head.next is overwritten, or the new node
        // would become its own predecessor.
        head.next->previous = &m_PortalNode;
        head.next = &m_PortalNode;
    }
    // Runs even if the node was already linked, since a load may have changed m_Open.
    PushState();
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    PushState();
}

void OcclusionPortal::Deactivate(int deactivationMode)
{
    Component::Deactivate(deactivationMode);
    // A portal that leaves never blocks.
    if (m_PortalIndex != -1)
        SetPortalState(m_PortalIndex, true);
    m_PortalNode.Unlink();
}

template<typename TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Open, "m_Open");
    // The flag takes one byte at offset 12; padding brings the floats to offset 16.
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Size, "m_Size");
}

template void OcclusionPortal::Transfer(StreamWriteTransfer& transfer);
template void OcclusionPortal::Transfer(StreamReadTransfer& transfer);
template void OcclusionPortal::Transfer(PPtrRemapTransfer& transfer);
template void OcclusionPortal::Transfer(TypeTreeBuildTransfer& transfer);
template void OcclusionPortal::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(OcclusionPortal)
