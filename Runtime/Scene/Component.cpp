// Component: the shared name with its game object, the consistency repair of the back link, the
// warning of components without an enabled switch, and the stored m_GameObject reference.
#include "Runtime/Scene/Component.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Format.h"

#include <type_traits>

const TypeRecord* EditorExtension::GetTypeRecord() { return &kTypeRecordEditorExtension; }
const TypeRecord* Component::GetTypeRecord() { return &kTypeRecordComponent; }

namespace
{
    // The class name of the record at the object's runtime type index (its own record otherwise).
    const char* ClassNameOf(const Object& object)
    {
        TypeRegistry* registry = GetTypeRegistry();
        const TypeRecord* type = registry != nullptr ? registry->GetRuntimeType(object.GetRuntimeTypeIndex()) : nullptr;
        if (type == nullptr)
            type = object.GetType();
        return type->className;
    }
}

const char* Component::GetSharedName() const
{
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    return ClassNameOf(*this);
}

void Component::SetSharedName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::SetEnabled(bool enabled)
{
    WarningString(Format(kComponentSetEnabledMessage, ClassNameOf(*this)).c_str());
}

void Component::CheckConsistency()
{
    if (m_GameObject == nullptr)
        return;
    const dynamic_array<GameObject::ComponentPair>& components = m_GameObject->GetComponents();
    for (size_t i = 0; i < components.size(); ++i)
    {
        if (components[i].component == this)
            return;
    }
    ErrorStringObject(Format(kComponentNotReferencedMessage, ClassNameOf(*this)).c_str(), m_GameObject->GetInstanceID());
    // The game object's own append: hide flags, supported messages and OnLoaded with 8 or 0.
    GameObject* gameObject = m_GameObject;
    gameObject->AddComponentInternal(this);
}

void Component::SendMessage(const MessageIdentifier& message, MessageData* data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessage(message, data);
}

template<typename TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    // Copies through serialized data leave the game-object link out entirely.
    if ((transfer.GetFlags() & kSerializeForCopyOption) != 0)
        return;
    PPtr<GameObject> gameObject(m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0);
    bool storeReference = TransferFunction::IsReading();
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.PushMetaFlags(kHideInEditorMask | kStrongPPtrMask);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.PopMetaFlags();
        storeReference = transfer.IsReadingReferences();
    }
    else
    {
        transfer.Transfer(gameObject, "m_GameObject", kHideInEditorMask | kStrongPPtrMask);
    }
    if (storeReference)
    {
        Object* object = FindOrLoadPPtrTarget(gameObject.GetInstanceID());
        m_GameObject = object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
    }
}

template void Component::Transfer(StreamWriteTransfer& transfer);
template void Component::Transfer(StreamReadTransfer& transfer);
template void Component::Transfer(PPtrRemapTransfer& transfer);
template void Component::Transfer(TypeTreeBuildTransfer& transfer);
template void Component::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Component)
