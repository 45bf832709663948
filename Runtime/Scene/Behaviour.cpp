// Behaviour: the enabled switch, its stored form, and joining and leaving the behaviour managers
// as the switch and the game object's activity change.
#include "Runtime/Scene/Behaviour.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/ObjectSerialize.h"

namespace
{
    // Abstract: the factory produces nothing.
    Object* ProduceNoBehaviour(MemLabel, ObjectCreationMode) { return nullptr; }

    const bool s_BehaviourFunctions = SetEngineClassFunctions(kTypeRecordBehaviour, ProduceNoBehaviour, sizeof(Behaviour),
        Behaviour::InitializeClass, nullptr, Behaviour::CleanupClass);
}

const TypeRecord* Behaviour::GetTypeRecord() { return &kTypeRecordBehaviour; }

void Behaviour::InitializeClass() { BehaviourInitializeClass(); }
void Behaviour::CleanupClass() { BehaviourCleanupClass(); }

void Behaviour::UpdateManagerState()
{
    GameObject* gameObject = GetGameObjectPtr();
    const bool shouldBeAdded = gameObject != nullptr && gameObject->IsActive() && m_Enabled != 0;
    if (shouldBeAdded == (m_IsAddedToManager != 0))
        return;
    // The flag changes first, so that a derived class that re-enters sees the new state.
    m_IsAddedToManager = shouldBeAdded ? 1 : 0;
    if (shouldBeAdded)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateManagerState();
}

void Behaviour::OnLoaded()
{
    Component::OnLoaded();
    UpdateManagerState();
}

void Behaviour::Deactivate(int deactivationMode)
{
    Component::Deactivate(deactivationMode);
    if (m_IsAddedToManager == 0)
        return;
    m_IsAddedToManager = 0;
    RemoveFromManager();
}

template<typename TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // Hidden in the editor and animatable.
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kTreatIntegerValueAsBoolean);
    transfer.Align();
}

template void Behaviour::Transfer(StreamWriteTransfer& transfer);
template void Behaviour::Transfer(StreamReadTransfer& transfer);
template void Behaviour::Transfer(PPtrRemapTransfer& transfer);
template void Behaviour::Transfer(TypeTreeBuildTransfer& transfer);
template void Behaviour::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Behaviour)
