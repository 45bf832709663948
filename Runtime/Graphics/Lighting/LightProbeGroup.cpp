// The light probe group component and its global list.
#include "Runtime/Graphics/Lighting/LightProbeGroup.h"

#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
// Registers the component and keeps groups in one circular, doubly linked list whose nodes sit
// inside the components, so joining and leaving allocate nothing. AddToManager, RemoveFromManager
// and the destructor all go through Unlink, which makes a second leave a no-op.
// GetLightProbeGroupList hands out the head, where a walk starts and ends.
const bool s_LightProbeGroupRegistered =
    SetEngineClassFunctions(kTypeRecordLightProbeGroup, ProduceEngineObject<LightProbeGroup>, sizeof(LightProbeGroup));

LightProbeGroupLink& Head()
{
    static LightProbeGroupLink s_Head = [] {
        LightProbeGroupLink head;
        return head;
    }();
    // The self-link needs the final address of s_Head, so it is made here and not on the lambda's
    // local head.
    if (s_Head.next == nullptr)
        s_Head.next = s_Head.previous = &s_Head;
    return s_Head;
}

void Unlink(LightProbeGroupLink& link)
{
    if (!link.IsLinked())
        return;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.next = link.previous = nullptr;
}
}

const TypeRecord* LightProbeGroup::GetTypeRecord() { return &kTypeRecordLightProbeGroup; }

LightProbeGroup::LightProbeGroup(MemLabel label) : Behaviour(label) { m_Link.owner = this; }

LightProbeGroup::~LightProbeGroup() { Unlink(m_Link); }

template<typename TransferFunction>
void LightProbeGroup::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

template void LightProbeGroup::Transfer(StreamWriteTransfer& transfer);
template void LightProbeGroup::Transfer(StreamReadTransfer& transfer);
template void LightProbeGroup::Transfer(PPtrRemapTransfer& transfer);
template void LightProbeGroup::Transfer(TypeTreeBuildTransfer& transfer);
template void LightProbeGroup::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(LightProbeGroup)

void LightProbeGroup::AddToManager()
{
    // Leaving first joins the old neighbours to each other; inserting a node that is still linked
    // would leave them pointing at it.
    Unlink(m_Link);
    LightProbeGroupLink& head = Head();
    m_Link.previous = &head;
    m_Link.next = head.next;
    head.next->previous = &m_Link;
    head.next = &m_Link;
}

void LightProbeGroup::RemoveFromManager() { Unlink(m_Link); }

LightProbeGroupLink& GetLightProbeGroupList() { return Head(); }
