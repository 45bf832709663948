// KavriEngine.GameObject and KavriEngine.Component: the component queries by type, and
// SendMessage, SendMessageUpwards and BroadcastMessage. A raise comes first, before the method
// name is converted; the queries' null-type raise comes before anything is owned.
#include "Runtime/Bindings/GameObjectBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/Manager/ComponentQueries.h"
#include "Runtime/Mono/Manager/ScriptMessages.h"
#include "Runtime/Mono/Manager/ScriptObjectServices.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// The three message functions share this signature, so one helper can serve all six send calls.
typedef bool (*SendFunction)(GameObject*, const EngineString&, MonoObject*);

GameObject* GameObjectOrRaise(MonoObject* self)
{
    // A null wrapper skips the lookup and joins the destroyed case below, so both raise the same
    // exception.
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    // The type test guards the static cast at the end, which checks nothing itself; the raise must
    // not return.
    if (object == nullptr || !object->Is<GameObject>())
        RaiseNullObjectException(self);
    return static_cast<GameObject*>(object);
}

Component* ComponentOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    // Any component type passes, since the calls below need only what the base class offers.
    if (object == nullptr || !object->Is<Component>())
        RaiseNullObjectException(self);
    return static_cast<Component*>(object);
}

void Send(SendFunction send, GameObject* gameObject, ScriptingStringPtr methodName, MonoObject* value)
{
    // Only the Component calls can bring a null here, because GameObjectOrRaise has raised by
    // then. A component without a game object sends nothing, and the name is not converted.
    if (gameObject == nullptr)
        return;
    const EngineString name = ManagedStringToString(methodName);
    // The bool from the send function is dropped, so a script is not told through this call
    // whether the message was received.
    send(gameObject, name, value);
}
}

void GameObject_SendMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t)
{
    // The wrapper is resolved while the arguments are evaluated, so a raise leaves before Send
    // begins and converts the name. The name is handed over unconverted for that reason.
    Send(SendScriptMessage, GameObjectOrRaise(self), methodName, value);
}

void GameObject_SendMessageUpwards(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t)
{
    Send(SendScriptMessageUpwards, GameObjectOrRaise(self), methodName, value);
}

void GameObject_BroadcastMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t)
{
    Send(BroadcastScriptMessage, GameObjectOrRaise(self), methodName, value);
}

void Component_SendMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t)
{
    // The message goes to the component's game object, not to the component alone.
    Send(SendScriptMessage, ComponentOrRaise(self)->GetGameObjectPtr(), methodName, value);
}

void Component_SendMessageUpwards(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t)
{
    Send(SendScriptMessageUpwards, ComponentOrRaise(self)->GetGameObjectPtr(), methodName, value);
}

void Component_BroadcastMessage(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value, int32_t)
{
    Send(BroadcastScriptMessage, ComponentOrRaise(self)->GetGameObjectPtr(), methodName, value);
}

MonoObject* GameObject_GetComponent(MonoObject* self, MonoObject* type)
{
    // The positional values are game object, type, result list, recursive, a flag that is 1 in the
    // calls for one component and 0 in those for several, include inactive, direction, and search
    // type as array type. Here nothing is recursive and inactive is 1, so the activity of the game
    // object does not hide its components.
    const ComponentQuery query = {GameObjectOrRaise(self), type, nullptr, 0, 1, 1, kComponentQueryDownward, 1};
    return GetComponentsByManagedType(query);
}

MonoObject* GameObject_GetComponentInChildren(MonoObject* self, MonoObject* type, bool includeInactive)
{
    // This differs from GameObject_GetComponent in two values: recursion is on, and the script
    // decides whether inactive objects count.
    const ComponentQuery query = {GameObjectOrRaise(self), type, nullptr, 1, 1, uint8_t(includeInactive), kComponentQueryDownward, 1};
    return GetComponentsByManagedType(query);
}

MonoObject* GameObject_GetComponentInParent(MonoObject* self, MonoObject* type)
{
    // The walk is recursive but upward. Inactive is fixed at 0 because the script call has no
    // parameter for it.
    const ComponentQuery query = {GameObjectOrRaise(self), type, nullptr, 1, 1, 0, kComponentQueryUpward, 1};
    return GetComponentsByManagedType(query);
}

MonoObject* GameObject_GetComponentsInternal(MonoObject* self, MonoObject* type, bool useSearchTypeAsArrayReturnType, bool recursive,
    bool includeInactive, bool reverse, MonoObject* resultList)
{
    // Reverse selects the upward direction. For example, recursive true, includeInactive false and
    // reverse true give 1, 0, 0 and kComponentQueryUpward, a search through the parents for
    // several components.
    const ComponentQuery query = {GameObjectOrRaise(self), type, resultList, uint8_t(recursive), 0, uint8_t(includeInactive),
        reverse ? kComponentQueryUpward : kComponentQueryDownward, uint8_t(useSearchTypeAsArrayReturnType)};
    return GetComponentsByManagedType(query);
}

MonoObject* GameObject_GetComponentFastPath(MonoObject* self, MonoObject* type)
{
    // No query record is filled on this path; the game object and the type go directly to the
    // lookup.
    return GetComponentFastPath(GameObjectOrRaise(self), type);
}

MonoObject* Component_get_transform(MonoObject* self)
{
    GameObject* gameObject = ComponentOrRaise(self)->GetGameObjectPtr();
    // The transform is reached through the game object, so this test must come before the
    // dereference below.
    if (gameObject == nullptr)
        RaiseKavriException("The component is not attached to any game object!");
    // An existing wrapper is reused and one is made only when there is none.
    return GetOrCreateScriptingWrapper(gameObject->GetTransform());
}

MonoObject* Component_GetComponentFastPath(MonoObject* self, MonoObject* type)
{
    // The search runs on the owning game object, so a component can find its siblings.
    return GetComponentFastPath(ComponentOrRaise(self)->GetGameObjectPtr(), type);
}

void Component_GetComponentsForListInternal(MonoObject* self, MonoObject* type, MonoObject* resultList)
{
    // The results go into the script's list, so the query's return value is ignored. The last 0
    // means the search type is not asked for as an array type.
    const ComponentQuery query = {ComponentOrRaise(self)->GetGameObjectPtr(), type, resultList, 0, 0, 1, kComponentQueryDownward, 0};
    GetComponentsByManagedType(query);
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, ScriptingStringPtr type)
{
    // The object is resolved in its own statement because C++ does not fix the order in which
    // arguments are evaluated. In a single expression the string could be converted before the
    // raise.
    GameObject* gameObject = GameObjectOrRaise(self);
    return GetComponentByName(gameObject, ManagedStringToString(type));
}

// Takes a class name, unlike GameObject_GetComponent, which takes a type object; the game object's
// counterpart is GameObject_GetComponentByName.
MonoObject* Component_GetComponent(MonoObject* self, ScriptingStringPtr type)
{
    // A separate statement for the same reason as in GameObject_GetComponentByName: the raise has
    // to come before the string conversion.
    Component* component = ComponentOrRaise(self);
    return GetComponentByName(component->GetGameObjectPtr(), ManagedStringToString(type));
}

namespace
{
// The order here differs from the order of the definitions above; what counts is that
// kGameObjectFunctions follows the same order.
const char* const kGameObjectNames[] = {
    "KavriEngine.GameObject::GetComponent",
    "KavriEngine.GameObject::GetComponentInChildren",
    "KavriEngine.GameObject::GetComponentInParent",
    "KavriEngine.GameObject::GetComponentsInternal",
    "KavriEngine.GameObject::GetComponentFastPath",
    "KavriEngine.GameObject::GetComponentByName",
    "KavriEngine.GameObject::SendMessage",
    "KavriEngine.GameObject::SendMessageUpwards",
    "KavriEngine.GameObject::BroadcastMessage",
    nullptr,
};
const void* const kGameObjectFunctions[] = {
    reinterpret_cast<const void*>(&GameObject_GetComponent),
    reinterpret_cast<const void*>(&GameObject_GetComponentInChildren),
    reinterpret_cast<const void*>(&GameObject_GetComponentInParent),
    reinterpret_cast<const void*>(&GameObject_GetComponentsInternal),
    reinterpret_cast<const void*>(&GameObject_GetComponentFastPath),
    reinterpret_cast<const void*>(&GameObject_GetComponentByName),
    reinterpret_cast<const void*>(&GameObject_SendMessage),
    reinterpret_cast<const void*>(&GameObject_SendMessageUpwards),
    reinterpret_cast<const void*>(&GameObject_BroadcastMessage),
};
// 10 names with the closing null stand against 9 functions.
static_assert(sizeof(kGameObjectNames) / sizeof(kGameObjectNames[0]) == sizeof(kGameObjectFunctions) / sizeof(kGameObjectFunctions[0]) + 1);

const char* const kComponentNames[] = {
    "KavriEngine.Component::get_transform",
    "KavriEngine.Component::GetComponentFastPath",
    "KavriEngine.Component::GetComponentsForListInternal",
    "KavriEngine.Component::GetComponent",
    "KavriEngine.Component::SendMessage",
    "KavriEngine.Component::SendMessageUpwards",
    "KavriEngine.Component::BroadcastMessage",
    nullptr,
};
const void* const kComponentFunctions[] = {
    reinterpret_cast<const void*>(&Component_get_transform),
    reinterpret_cast<const void*>(&Component_GetComponentFastPath),
    reinterpret_cast<const void*>(&Component_GetComponentsForListInternal),
    reinterpret_cast<const void*>(&Component_GetComponent),
    reinterpret_cast<const void*>(&Component_SendMessage),
    reinterpret_cast<const void*>(&Component_SendMessageUpwards),
    reinterpret_cast<const void*>(&Component_BroadcastMessage),
};
// 8 names with the closing null stand against 7 functions.
static_assert(sizeof(kComponentNames) / sizeof(kComponentNames[0]) == sizeof(kComponentFunctions) / sizeof(kComponentFunctions[0]) + 1);

// GameObject and Component are separate groups of the core table, so each has its own registrar
// and its own static.
const bool s_GameObjectBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsGameObject, RegisterGameObjectBindings), true);
const bool s_ComponentBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsComponent, RegisterComponentBindings), true);
}

void RegisterGameObjectBindings()
{
    (void)s_GameObjectBindingsInstalled;
    RegisterBindingTable(kGameObjectNames, kGameObjectFunctions);
}

void RegisterComponentBindings()
{
    (void)s_ComponentBindingsInstalled;
    RegisterBindingTable(kComponentNames, kComponentFunctions);
}
