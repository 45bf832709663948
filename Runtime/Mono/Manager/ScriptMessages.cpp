// Sends by name. Receivers may add or remove components, destroy their own game object or other
// parts of the hierarchy: every step re-reads the component list and finds game objects again by
// instance id, so a destroyed game object or transform is never touched.
#include "Runtime/Mono/Manager/ScriptMessages.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Manager/Coroutine.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

namespace
{
    GameObject* FindGameObject(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = FindObjectByInstanceID(instanceID);
        return object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
    }

    int32_t ParentGameObjectID(GameObject* gameObject)
    {
        Transform* transform = gameObject->GetTransform();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        GameObject* parentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        return parentObject != nullptr ? parentObject->GetInstanceID() : 0;
    }

    void ChildGameObjectIDs(GameObject* gameObject, dynamic_array<int32_t>& ids)
    {
        ids.clear();
        Transform* transform = gameObject->GetTransform();
        if (transform == nullptr)
            return;
        for (Transform* child : transform->GetChildren())
        {
            GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            ids.push_back(childObject != nullptr ? childObject->GetInstanceID() : 0);
        }
    }

    // The send to one game object after its activity test; *destroyed when a receiver destroyed it.
    bool SendToScriptComponents(GameObject* gameObject, const char* methodName, MonoObject* value, bool* destroyed)
    {
        *destroyed = false;
        if ((GetDisallowedCallFlags() & kDisallowSendMessage) != 0)
            ReportLogEntry(kSendScriptMessageDisallowedMessage, 0, __FILE__, __LINE__, kLogModeWarning, 0);
        const int32_t gameObjectID = gameObject->GetInstanceID();
        const TypeRecord* scriptType = MonoBehaviour::GetTypeRecord();
        bool found = false;
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component == nullptr || component->GetType() != scriptType)
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            // Disabled script components receive messages too.
            if (behaviour->GetInstance() == nullptr)
                continue;
            MonoMethod* method = FindManagedMethodWithFlags(behaviour->GetManagedClass(), methodName, kManagedMethodInstanceOnly);
            if (method == nullptr)
                continue;
            CallMethodAndStartCoroutine(behaviour, method, value);
            if (FindGameObject(gameObjectID) != gameObject)
            {
                *destroyed = true;
                return true;
            }
            found = true;
        }
        return found;
    }
}

bool SendScriptMessage(GameObject* gameObject, const char* methodName, MonoObject* value)
{
    if (gameObject == nullptr || methodName == nullptr || !gameObject->IsActive())
        return false;
    bool destroyed;
    return SendToScriptComponents(gameObject, methodName, value, &destroyed);
}

bool SendScriptMessage(GameObject* gameObject, const EngineString& methodName, MonoObject* value)
{
    return SendScriptMessage(gameObject, methodName.c_str(), value);
}

bool SendScriptMessageUpwards(GameObject* gameObject, const char* methodName, MonoObject* value)
{
    if (gameObject == nullptr || methodName == nullptr)
        return false;
    // An inactive level (the game object itself included) receives nothing; the walk goes on above it.
    bool result = false;
    GameObject* current = gameObject;
    while (current != nullptr)
    {
        // Taken before the send: a receiver that destroys this game object leaves only its id behind.
        int32_t parentID = ParentGameObjectID(current);
        const int32_t currentID = current->GetInstanceID();
        if (current->IsActive())
        {
            bool destroyed = false;
            result |= SendToScriptComponents(current, methodName, value, &destroyed);
            if (!destroyed)
            {
                GameObject* still = FindGameObject(currentID);
                parentID = still != nullptr ? ParentGameObjectID(still) : parentID;
            }
        }
        current = FindGameObject(parentID);
    }
    return result;
}

bool SendScriptMessageUpwards(GameObject* gameObject, const EngineString& methodName, MonoObject* value)
{
    return SendScriptMessageUpwards(gameObject, methodName.c_str(), value);
}

bool BroadcastScriptMessage(GameObject* gameObject, const char* methodName, MonoObject* value)
{
    if (gameObject == nullptr || methodName == nullptr)
        return false;
    const int32_t gameObjectID = gameObject->GetInstanceID();
    // Children before the send, used only when a receiver destroyed this game object.
    dynamic_array<int32_t> children(kMemTempAlloc);
    ChildGameObjectIDs(gameObject, children);
    const bool result = SendScriptMessage(gameObject, methodName, value);
    if (GameObject* still = FindGameObject(gameObjectID))
        ChildGameObjectIDs(still, children);
    bool any = result;
    for (int32_t childID : children)
        if (GameObject* child = FindGameObject(childID))
            any |= BroadcastScriptMessage(child, methodName, value);
    return any;
}

bool BroadcastScriptMessage(GameObject* gameObject, const EngineString& methodName, MonoObject* value)
{
    return BroadcastScriptMessage(gameObject, methodName.c_str(), value);
}
