// Game object and component overrides of Object's name, hide-flag and reset operations.
#include "Runtime/Scene/GameObject.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstring>

namespace
{
    GameObject::NameChangeHook s_NameChangeHook = nullptr;

    // Filled by the scene graph; the object model only creates and frees it with the class.
    struct GameObjectBookkeeping
    {
        void* entries[8];
    };
    GameObjectBookkeeping* s_Bookkeeping = nullptr;

    Object* ProduceGameObject(MemLabel label, ObjectCreationMode)
    {
        return KAVRI_NEW(GameObject, label)(label);
    }

    Object* ProduceComponent(MemLabel label, ObjectCreationMode)
    {
        return KAVRI_NEW(Component, label)(label);
    }

    const bool s_GameObjectFunctions = SetEngineClassFunctions(kTypeRecordGameObject, ProduceGameObject, sizeof(GameObject),
        GameObject::InitializeClass, nullptr, GameObject::CleanupClass);
    const bool s_ComponentFunctions = SetEngineClassFunctions(kTypeRecordComponent, ProduceComponent, sizeof(Component));
}

const TypeRecord* EditorExtension::GetTypeRecord() { return &kTypeRecordEditorExtension; }
const TypeRecord* Component::GetTypeRecord() { return &kTypeRecordComponent; }
const TypeRecord* GameObject::GetTypeRecord() { return &kTypeRecordGameObject; }

const char* Component::GetSharedName() const
{
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    TypeRegistry* registry = GetTypeRegistry();
    const TypeRecord* type = registry != nullptr ? registry->GetRuntimeType(GetRuntimeTypeIndex()) : nullptr;
    if (type == nullptr)
        type = GetType();
    return type->className;
}

void Component::SetSharedName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

GameObject::GameObject(MemLabel label)
    : EditorExtension(label)
    , m_Components(label)
    , m_Name(label)
{
    ResetFields();
}

void GameObject::ResetFields()
{
    m_SupportedMessages = 0;
    m_ActivationIndex = 0x80000000u;
    m_Layer = 0;
    m_Tag = 0;
    m_IsActive = false;
    m_ActivationState = 0;
}

void GameObject::SetHideFlagsOnAll(uint32_t flags)
{
    Object::SetHideFlags(flags);
    for (size_t i = 0; i < m_Components.size(); ++i)
        m_Components[i].component->Object::SetHideFlags(flags);
}

void GameObject::AssignName(const char* name)
{
    m_Name = EngineString(name != nullptr ? name : "", GetMemoryLabel());
    if (s_NameChangeHook != nullptr)
        s_NameChangeHook(this, m_Name.c_str());
}

void GameObject::AddComponentInternal(Component* component)
{
    m_Components.push_back(ComponentPair{component->GetRuntimeTypeIndex(), component});
    component->SetGameObjectInternal(this);
}

void GameObject::SetNameChangeHook(NameChangeHook hook)
{
    s_NameChangeHook = hook;
}

void GameObject::InitializeClass()
{
    if (s_Bookkeeping == nullptr)
    {
        s_Bookkeeping = KAVRI_NEW(GameObjectBookkeeping, kMemBaseObject)();
        if (s_Bookkeeping != nullptr)
            memset(s_Bookkeeping, 0, sizeof(*s_Bookkeeping));
    }
}

void GameObject::CleanupClass()
{
    if (s_Bookkeeping == nullptr)
        return;
    memset(s_Bookkeeping, 0, sizeof(*s_Bookkeeping));
    KAVRI_DELETE(s_Bookkeeping, kMemBaseObject);
    s_Bookkeeping = nullptr;
}

void* GameObject::GetBookkeepingRecord()
{
    return s_Bookkeeping;
}
