// The canvas group: its stored form, the alpha clamps and the announcement of changes to its
// subtree.
#include "Modules/UI/CanvasGroup.h"

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

// Stores the group's values and tells the subtree when they may have changed. Setters, enabling
// and disabling, loading and hierarchy changes all lead to NotifyChanged, which sends a message
// without payload down the transforms, so receivers have to read the values themselves. Alpha is
// clamped both in SetAlpha and in CheckConsistency, which covers values written without the
// setter.
MessageIdentifier kCanvasGroupChanged("OnCanvasGroupChanged", MessageIdentifier::kSendToScripts);

namespace
{
// The static initialiser runs the registration without an explicit call.
const bool s_CanvasGroupRegistered = RegisterCanvasGroupClass();

void HandleParentOrChildrenChanged(Object* receiver, int, MessageData*)
{
    CanvasGroup* group = static_cast<CanvasGroup*>(receiver);
    // The cast holds because this handler is registered for the CanvasGroup record. A disabled
    // group stays silent.
    if (group->GetEnabled())
        group->NotifyChanged();
}

// Into [0, 1]; a NaN (from data or a script) becomes 0 rather than reaching the colour bytes.
float ClampAlpha(float value)
{
    // The test is negated because a NaN fails every ordered comparison. With value < 0 it would
    // slip through, and the next line would turn it into 1.
    if (!(value >= 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}
}

bool RegisterCanvasGroupClass()
{
    return SetEngineClassFunctions(kTypeRecordCanvasGroup, ProduceEngineObject<CanvasGroup>, sizeof(CanvasGroup), CanvasGroup::InitializeClass,
        nullptr, CanvasGroup::CleanupClass);
}

const TypeRecord* CanvasGroup::GetTypeRecord() { return &kTypeRecordCanvasGroup; }

CanvasGroup::CanvasGroup(MemLabel label)
    : Behaviour(label), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
}

CanvasGroup::~CanvasGroup() = default;

void CanvasGroup::InitializeClass()
{
    // The module registration runs before the classes are registered, which names every record
    // "Core": the module is named again once the record is registered.
    kTypeRecordCanvasGroup.module = "UI";
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
}

void CanvasGroup::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordCanvasGroup, kTransformParentChanged, HandleParentOrChildrenChanged, nullptr);
    table.RegisterMessageHandler(&kTypeRecordCanvasGroup, kTransformChildrenChanged, HandleParentOrChildrenChanged, nullptr);
}

void CanvasGroup::OnLoaded()
{
    Behaviour::OnLoaded();
    const int32_t mode = GetAwakeModeInProgress();
    // Only both conditions together suppress the notification here; either one alone still
    // notifies.
    const bool loadedAndCreated = (mode & 1) != 0 && (mode & kInstantiateOrCreateFromCodeAwake) != 0;
    if (!loadedAndCreated)
        NotifyChanged();
}

void CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Alpha = ClampAlpha(m_Alpha);
}

// NotifyChanged does not look at the enabled state, so a group that is leaving still announces
// that its effect is gone.
void CanvasGroup::AddToManager() { NotifyChanged(); }
void CanvasGroup::RemoveFromManager() { NotifyChanged(); }

void CanvasGroup::NotifyChanged()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    if (Transform* transform = gameObject->GetTransform())
    {
        MessageData data = {nullptr, 0, 0};
        transform->SendMessageToSelfAndChildren(kCanvasGroupChanged, &data);
    }
}

void CanvasGroup::SetAlpha(float alpha)
{
    // Compares the unclamped argument with the stored value: setting 1.5 on a stored 1 still
    // notifies, and so does each NaN.
    if (alpha == m_Alpha)
        return;
    m_Alpha = ClampAlpha(alpha);
    // A disabled group keeps the new value silently; AddToManager announces it once the group is
    // enabled.
    if (GetEnabled())
        NotifyChanged();
}

void CanvasGroup::SetInteractable(bool value)
{
    if (value == m_Interactable)
        return;
    m_Interactable = value;
    if (GetEnabled())
        NotifyChanged();
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    if (GetEnabled())
        NotifyChanged();
}

void CanvasGroup::SetIgnoreParentGroups(bool value)
{
    if (value == m_IgnoreParentGroups)
        return;
    m_IgnoreParentGroups = value;
    if (GetEnabled())
        NotifyChanged();
}

template<typename TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // The plain stream carries no field names, so this order is the stored layout.
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    // The three one-byte flags after the alpha leave the stream one byte short of a multiple of
    // four; this pads it.
    transfer.Align();
}

// The template body is visible only in this source file, so each transfer type used elsewhere
// needs an instantiation here.
template void CanvasGroup::Transfer(StreamWriteTransfer& transfer);
template void CanvasGroup::Transfer(StreamReadTransfer& transfer);
template void CanvasGroup::Transfer(PPtrRemapTransfer& transfer);
template void CanvasGroup::Transfer(TypeTreeBuildTransfer& transfer);
template void CanvasGroup::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)
