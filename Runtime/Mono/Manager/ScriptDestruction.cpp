// Script-side destruction over the scene graph's destroy rules and the object model's delete.
#include "Runtime/Mono/Manager/ScriptDestruction.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

namespace
{
    void DisableBehaviours(GameObject& gameObject)
    {
        // Receivers of OnDisable may change the component list: it is read again at every step.
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentAtIndex(i);
            if (component != nullptr && component->Is<Behaviour>())
                static_cast<Behaviour*>(component)->SetEnabled(false);
        }
    }

    // Switches off what would otherwise run until the end of the frame: one level of children.
    void DisableAtOnce(int32_t instanceID)
    {
        // Works from the id instead of a pointer, because SetEnabled can run script code that
        // destroys objects.
        Object* object = FindObjectByInstanceID(instanceID);
        if (object == nullptr)
            return;
        if (object->Is<Behaviour>())
        {
            static_cast<Behaviour*>(object)->SetEnabled(false);
            return;
        }
        if (!object->Is<GameObject>())
            return;
        GameObject* gameObject = static_cast<GameObject*>(object);
        DisableBehaviours(*gameObject);
        // The OnDisable receivers may have destroyed the game object. Comparing a fresh lookup
        // with the old pointer shows whether it may still be read for its transform.
        if (FindObjectByInstanceID(instanceID) != gameObject)
            return;
        Transform* transform = gameObject->GetTransform();
        if (transform == nullptr)
            return;
        // The ids are collected before any child is disabled, since receivers may change the child
        // list. If disabling child A destroys child B, the lookup of B finds nothing and child C
        // is still handled.
        dynamic_array<int32_t> children(kMemTempAlloc);
        for (Transform* child : transform->GetChildren())
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                children.push_back(child->GetGameObjectPtr()->GetInstanceID());
        for (int32_t childID : children)
        {
            Object* child = FindObjectByInstanceID(childID);
            if (child != nullptr && child->Is<GameObject>())
                DisableBehaviours(*static_cast<GameObject*>(child));
        }
    }

    // The order of the tests matters: a MonoBehaviour is a Component too, so the last test alone
    // would refuse scriptable objects. A script attached to a game object is refused, while an
    // asset that is no component passes.
    bool IsIndividualAsset(Object& object)
    {
        if (object.Is<GameObject>() || object.IsDerivedFrom(&kTypeRecordAssetBundle))
            return false;
        if (object.Is<MonoBehaviour>())
            return static_cast<MonoBehaviour&>(object).IsScriptableObjectScript();
        return !object.Is<Component>();
    }
}

void DestroyFromScript(int32_t instanceID, float delay)
{
    if (instanceID == 0 || FindObjectByInstanceID(instanceID) == nullptr)
        return;
    // A delay of 0 or below switches the object off now; with a delay of 2 it keeps running until
    // its destruction.
    if (delay <= 0.0F)
        DisableAtOnce(instanceID);
    // Looked up again because the disabling above may already have destroyed the object, which
    // leaves nothing to queue.
    Object* object = FindObjectByInstanceID(instanceID);
    if (object == nullptr || !CanDestroyObject(object))
        return;
    DestroyObjectDelayed(object, delay);
}

void DestroyImmediateFromScript(Object* object, bool)
{
    if (!CanDestroyObject(object))
        return;
    DestroyObjectImmediate(object, false);
}

void UnloadAssetFromScript(Object* object)
{
    if (object == nullptr)
        return;
    const int32_t instanceID = object->GetInstanceID();
    // Tested first, so a game object in the scene gets the "not an asset" message, and only a
    // persistent one gets the "individual assets" message.
    if (!object->IsPersistent())
    {
        ErrorStringObject(kUnloadAssetNotAnAssetMessage, instanceID);
        return;
    }
    if (!IsIndividualAsset(*object))
    {
        ErrorStringObject(kUnloadAssetNotIndividualMessage, instanceID);
        return;
    }
    // IsIndividualAsset has turned away scripts that are not scriptable objects, so a
    // MonoBehaviour that gets here is one. Its disable calls need the object alive and therefore
    // come before the delete.
    if (object->Is<MonoBehaviour>())
        static_cast<MonoBehaviour*>(object)->CallScriptableObjectDisable();
    // The store keeps the object's place in its file, so the id loads again on its next lookup.
    DeleteObjectByInstanceID(instanceID, false);
}
