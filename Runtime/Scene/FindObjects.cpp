// Queries over game objects and their hierarchies: by tag and path, the main camera, components up
// and down a transform tree, object descriptions, and the message broadcast to active game objects.
#include "Runtime/Scene/FindObjects.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TagManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformPaths.h"
#include "Runtime/Utilities/Format.h"

#include <cstdio>

namespace
{
    // Default for both raise hooks until real ones are installed. Unlike a real raise it returns,
    // so TagNameToTagOrThrow then goes on and returns -1.
    void LogTagError(const char* message) { ErrorString(message); }

    RaiseTagExceptionProvider s_RaiseArgumentException = LogTagError;
    RaiseTagExceptionProvider s_RaiseEngineException = LogTagError;

    void* NoScriptClass(const Object*) { return nullptr; }
    void* NoObjectClass(void*) { return nullptr; }
    bool NeverSubclass(void*, void*) { return false; }
    EngineString NoScriptClassName(const Object*) { return EngineString(); }

    // A complete table of functions that answer "none" lets the queries below call through the
    // pointer without testing it. While it is in use, lookups by script find nothing.
    const ScriptClassProvider kNoScriptClassQueries = {NoScriptClass, NoObjectClass, NeverSubclass, NoScriptClassName};
    const ScriptClassProvider* s_ScriptClassQueries = &kNoScriptClassQueries;

    bool IsExactly(const Object& object, const TypeRecord& type)
    {
        // Compares type indices when the record has a valid one and falls back to the identity of
        // the record otherwise. Derived types do not count.
        return type.HasValidRuntimeTypeIndex() ? object.GetRuntimeTypeIndex() == type.runtimeTypeIndex : object.GetType() == &type;
    }

    // Passes null through, so a failed lookup can be handed straight in.
    GameObject* GameObjectOf(const Transform* transform)
    {
        return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }

    // True with the tag when the name is one; otherwise the refusal text and whether it was null or empty.
    bool ResolveTagName(ScriptingStringObject* name, int32_t& tag, EngineString& refusal, bool& nullOrEmpty)
    {
        // A null string and an empty one are treated alike from here on.
        EngineString text = name != nullptr ? ManagedStringToString(name) : EngineString();
        if (text.empty())
        {
            nullOrEmpty = true;
            refusal = EngineString(kTagNullOrEmptyMessage);
            return false;
        }
        TagManager* tagManager = GetTagManagerIfPresent();
        // Without a tag manager every name counts as undefined. The value -1 means "no such tag",
        // so it can never be returned as a real one.
        tag = tagManager != nullptr ? tagManager->StringToTag(text) : -1;
        if (tag != -1)
            return true;
        nullOrEmpty = false;
        refusal = Format(kTagNotDefinedMessage, text.c_str());
        return false;
    }

    // Passed through the matcher as an untyped pointer. CollectInSubtree keeps it on its stack,
    // which is enough because the collection finishes before that function returns.
    struct TypeMatchContext
    {
        const TypeRecord* type;
        bool exact;
    };

    bool MatchesType(uint32_t runtimeTypeIndex, Component*, const void* context)
    {
        const TypeMatchContext& match = *static_cast<const TypeMatchContext*>(context);
        // One unsigned comparison covers the type and everything derived from it. With index 10
        // and a count of 4, indices 10 to 13 give 0 to 3 and match; 14 gives 4 and fails, and 9
        // wraps round to a huge value and fails too. The count must include the type itself.
        return match.exact ? runtimeTypeIndex == match.type->runtimeTypeIndex
                           : runtimeTypeIndex - match.type->runtimeTypeIndex < match.type->descendantCount;
    }

    const GameObject* ParentGameObject(const GameObject& gameObject)
    {
        const Transform* transform = gameObject.GetTransform();
        return transform != nullptr ? GameObjectOf(transform->GetParent()) : nullptr;
    }

    bool EntersChild(const GameObject& child, bool includeInactive)
    {
        // The object's own flag is enough here because the walk only gets this far through
        // ancestors that passed the test themselves.
        return includeInactive || child.IsSelfActive();
    }

    void CollectInSubtree(const GameObject& gameObject, const TypeRecord* type, bool exact, bool includeInactive,
        dynamic_array<Component*>& result)
    {
        // The matcher dereferences the type, so a null one has to stop here; it collects nothing.
        if (type == nullptr)
            return;
        const TypeMatchContext context = {type, exact};
        CollectComponentsInChildrenWhere(gameObject, includeInactive, true, ComponentMatch{MatchesType, &context}, result);
    }

    void CollectObjectsInSubtree(const GameObject& gameObject, uint32_t hideFlagMask, dynamic_array<Object*>& result)
    {
        // A masked game object takes its whole subtree with it, while a masked component drops
        // only itself. A mask of 0 excludes nothing.
        if ((gameObject.GetHideFlags() & hideFlagMask) != 0)
            return;
        result.push_back(const_cast<GameObject*>(&gameObject));
        const dynamic_array<GameObject::ComponentPair>& components = gameObject.GetComponents();
        for (size_t i = 0; i < components.size(); ++i)
        {
            Component* component = components[i].component;
            if (component != nullptr && (component->GetHideFlags() & hideFlagMask) == 0)
                result.push_back(component);
        }
        const Transform* transform = gameObject.GetTransform();
        if (transform == nullptr)
            return;
        const dynamic_array<Transform*>& children = transform->GetChildren();
        for (size_t i = 0; i < children.size(); ++i)
        {
            const Transform* child = children[i];
            // A child whose transform is masked is skipped along with everything below it. For the
            // starting object a masked transform is only left out of the result, and its children
            // are still visited.
            if (child == nullptr || (child->GetHideFlags() & hideFlagMask) != 0)
                continue;
            if (const GameObject* childObject = GameObjectOf(child))
                CollectObjectsInSubtree(*childObject, hideFlagMask, result);
        }
    }

    const GameObject* GameObjectOfObject(const Object* object)
    {
        if (object == nullptr)
            return nullptr;
        if (object->Is<GameObject>())
            return static_cast<const GameObject*>(object);
        if (object->Is<Component>())
            return static_cast<const Component*>(object)->GetGameObjectPtr();
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// By tag and path

GameObject* FindGameObjectWithTag(int32_t tag)
{
    GameObjectLists* lists = GetGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    // The list is circular and its head is a sentinel: the walk ends on returning to the head, and
    // an empty list points back to itself and is never entered. The first match in list order
    // wins.
    for (GameObjectListNode* node = lists->tagged.next; node != &lists->tagged; node = node->next)
    {
        if (node->owner != nullptr && node->owner->GetTag() == tag)
            return node->owner;
    }
    return nullptr;
}

Behaviour* FindMainCamera()
{
    GameObjectLists* lists = GetGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    for (GameObjectListNode* node = lists->tagged.next; node != &lists->tagged; node = node->next)
    {
        GameObject* gameObject = node->owner;
        if (gameObject == nullptr || gameObject->GetTag() != kMainCameraTag)
            continue;
        Component* camera = gameObject->GetComponentOfType(&kTypeRecordCamera);
        // The search goes on past tagged objects whose camera is missing or disabled. If the first
        // has a disabled camera and the second an enabled one, the second is returned.
        if (camera != nullptr && camera->GetEnabled())
            return static_cast<Behaviour*>(camera);
    }
    return nullptr;
}

GameObject* FindGameObjectByPath(const char* path)
{
    return GameObjectOf(FindTransformByPath(path));
}

int32_t TagNameToTagOrThrow(ScriptingStringObject* name)
{
    // The runtime's raise does not return and skips destructors: the refusal text is copied to
    // the stack and its string released before the raise, which comes last.
    char message[kManagedFormatBufferSize];
    // Declared outside the inner block because it selects the hook after the strings in that block
    // have been destroyed.
    bool nullOrEmpty = false;
    {
        int32_t tag = -1;
        EngineString refusal;
        if (ResolveTagName(name, tag, refusal, nullOrEmpty))
            return tag;
        // Cuts the text to the buffer and always terminates it. Passing it through "%s" keeps a
        // percent sign in a tag name from being read as a format.
        snprintf(message, sizeof(message), "%s", refusal.c_str());
    }
    (nullOrEmpty ? s_RaiseArgumentException : s_RaiseEngineException)(message);
    // Reached only when the hook returns, as the logging default does.
    return -1;
}

int32_t TagNameToTagOrLog(ScriptingStringObject* name, const Object* context)
{
    int32_t tag = -1;
    EngineString refusal;
    bool nullOrEmpty = false;
    if (ResolveTagName(name, tag, refusal, nullOrEmpty))
        return tag;
    // Nothing is raised here, so the string can safely live until the end of the function. Without
    // a context the message is attributed to id 0.
    ErrorStringObject(refusal.c_str(), context != nullptr ? context->GetInstanceID() : 0);
    return -1;
}

void SetRaiseTagExceptionProviders(RaiseTagExceptionProvider argumentException, RaiseTagExceptionProvider engineException)
{
    // Null restores logging, so neither hook is ever null and the caller can invoke them
    // unchecked.
    s_RaiseArgumentException = argumentException != nullptr ? argumentException : LogTagError;
    s_RaiseEngineException = engineException != nullptr ? engineException : LogTagError;
}

// ---------------------------------------------------------------------------------------------
// Components

Component* FindComponentInSelfOrParents(const GameObject* gameObject, const TypeRecord* type)
{
    // The walk starts at the transform, so a game object without one finds nothing, even among its
    // own components. Inactive objects are searched too, and a transform without a game object is
    // passed over on the way up.
    for (const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr; transform != nullptr;
         transform = transform->GetParent())
    {
        const GameObject* owner = GameObjectOf(transform);
        if (owner == nullptr)
            continue;
        if (Component* component = owner->GetComponentOfType(type))
            return component;
    }
    return nullptr;
}

Component* FindComponentOfExactTypeInSelfOrParents(const GameObject* gameObject, const TypeRecord* type)
{
    for (const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr; transform != nullptr;
         transform = transform->GetParent())
    {
        const GameObject* owner = GameObjectOf(transform);
        if (owner == nullptr)
            continue;
        if (Component* component = owner->GetComponentOfExactType(type))
            return component;
    }
    return nullptr;
}

Component* FindComponentOfTypeOrScript(const GameObject* gameObject, const TypeRecord* type, const Object* script)
{
    if (gameObject == nullptr || type == nullptr)
        return nullptr;
    // The script matters only for MonoBehaviour; for any other type it is ignored and the ordinary
    // type lookup answers.
    if (type != &kTypeRecordMonoBehaviour)
        return gameObject->GetComponentOfType(type);
    // Every script component has the same engine type, so the managed class is what tells them
    // apart. With no script, or no class for it, there is nothing to compare and the result is
    // null.
    void* scriptClass = script != nullptr ? s_ScriptClassQueries->getScriptClass(script) : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    const dynamic_array<GameObject::ComponentPair>& components = gameObject->GetComponents();
    for (size_t i = 0; i < components.size(); ++i)
    {
        Component* component = components[i].component;
        if (component == nullptr || !component->IsDerivedFrom(&kTypeRecordMonoBehaviour))
            continue;
        const ManagedHandle& wrapper = component->GetManagedWrapper();
        // A collected wrapper, or none, cannot tell its class.
        void* managed = wrapper.HasHandle() ? wrapper.GetTarget() : nullptr;
        if (managed == nullptr)
            continue;
        void* managedClass = s_ScriptClassQueries->getObjectClass(managed);
        if (managedClass != nullptr && s_ScriptClassQueries->isSubclassOf(managedClass, scriptClass))
            return component;
    }
    return nullptr;
}

Transform* GetTransformOfObject(const Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->Is<GameObject>())
        return static_cast<const GameObject*>(object)->GetTransform();
    if (object->Is<Component>())
    {
        // Goes through the owning game object even when the component is itself a transform, so a
        // component without an owner gives null.
        const GameObject* gameObject = static_cast<const Component*>(object)->GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }
    return nullptr;
}

Component* FindComponentWhere(const GameObject& gameObject, const ComponentMatch& match)
{
    const dynamic_array<GameObject::ComponentPair>& components = gameObject.GetComponents();
    // Matching uses the type index stored beside the pointer. Components are tried in their order
    // on the game object, and empty entries are skipped.
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i].component != nullptr && match.Matches(components[i].runtimeTypeIndex, components[i].component))
            return components[i].component;
    return nullptr;
}

bool CollectComponentsWhere(const GameObject& gameObject, const ComponentMatch& match, dynamic_array<Component*>& result)
{
    // Reports whether this call added anything. The result array is not cleared first, so it may
    // already hold matches from other game objects.
    bool appended = false;
    const dynamic_array<GameObject::ComponentPair>& components = gameObject.GetComponents();
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i].component != nullptr && match.Matches(components[i].runtimeTypeIndex, components[i].component))
        {
            // Room for ten on the first match, then the array doubles.
            if (result.capacity() == 0)
                result.reserve(10);
            result.push_back(components[i].component);
            appended = true;
        }
    return appended;
}

Component* FindComponentInChildrenWhere(const GameObject& gameObject, bool includeInactive, bool testStart, const ComponentMatch& match)
{
    // A start game object that fails the test has no active descendants either.
    if (testStart && !includeInactive && !gameObject.IsActive())
        return nullptr;
    if (Component* component = FindComponentWhere(gameObject, match))
        return component;
    const Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return nullptr;
    const dynamic_array<Transform*>& children = transform->GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
    {
        const GameObject* child = GameObjectOf(children[i]);
        if (child == nullptr || !EntersChild(*child, includeInactive))
            continue;
        // Depth first: the whole subtree of one child is searched before the next child, so a deep
        // match under the first child wins over a shallow one under the second.
        if (Component* component = FindComponentInChildrenWhere(*child, includeInactive, false, match))
            return component;
    }
    return nullptr;
}

void CollectComponentsInChildrenWhere(const GameObject& gameObject, bool includeInactive, bool testStart, const ComponentMatch& match,
    dynamic_array<Component*>& result)
{
    if (testStart && !includeInactive && !gameObject.IsActive())
        return;
    CollectComponentsWhere(gameObject, match, result);
    const Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return;
    // The child array is walked by reference during the recursion, so a matcher must not add,
    // remove or reparent objects.
    const dynamic_array<Transform*>& children = transform->GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
    {
        const GameObject* child = GameObjectOf(children[i]);
        if (child != nullptr && EntersChild(*child, includeInactive))
            CollectComponentsInChildrenWhere(*child, includeInactive, false, match, result);
    }
}

Component* FindComponentInParentsWhere(const GameObject& gameObject, bool includeInactive, const ComponentMatch& match)
{
    // An inactive level is skipped but does not end the walk, so an active ancestor above it is
    // still searched.
    for (const GameObject* level = &gameObject; level != nullptr; level = ParentGameObject(*level))
        if (includeInactive || level->IsActive())
            if (Component* component = FindComponentWhere(*level, match))
                return component;
    return nullptr;
}

void CollectComponentsInParentsWhere(const GameObject& gameObject, bool includeInactive, const ComponentMatch& match,
    dynamic_array<Component*>& result)
{
    for (const GameObject* level = &gameObject; level != nullptr; level = ParentGameObject(*level))
        if (includeInactive || level->IsActive())
            CollectComponentsWhere(*level, match, result);
}

void CollectComponentsInChildren(const GameObject* gameObject, bool includeInactive, const TypeRecord* type,
    dynamic_array<Component*>& result)
{
    if (gameObject != nullptr)
        CollectInSubtree(*gameObject, type, false, includeInactive, result);
}

void CollectComponentsInHierarchy(const GameObject* gameObject, const TypeRecord* type, dynamic_array<Component*>& result)
{
    // Always includes inactive objects, which is what separates it from
    // CollectComponentsInChildren.
    if (gameObject != nullptr)
        CollectInSubtree(*gameObject, type, false, true, result);
}

void CollectComponentsOfExactTypeInHierarchy(const GameObject* gameObject, const TypeRecord* type,
    dynamic_array<Component*>& result)
{
    if (gameObject != nullptr)
        CollectInSubtree(*gameObject, type, true, true, result);
}

void CollectHierarchyObjects(const GameObject* gameObject, uint32_t hideFlagMask, dynamic_array<Object*>& result)
{
    if (gameObject != nullptr)
        CollectObjectsInSubtree(*gameObject, hideFlagMask, result);
}

void SetScriptClassProvider(const ScriptClassProvider* queries)
{
    // Only the pointer is kept, so the table must stay alive until it is replaced. Null brings
    // back the one that answers "none".
    s_ScriptClassQueries = queries != nullptr ? queries : &kNoScriptClassQueries;
}

// ---------------------------------------------------------------------------------------------
// Descriptions

EngineString ObjectToString(const Object* object)
{
    if (object == nullptr)
        return EngineString("null");
    // Only an exact MonoBehaviour shows its script class. Anything else shows its engine class, so
    // a camera named Main gives "Main (KavriEngine.Camera)". The temporary class name lives until
    // Format has returned.
    if (IsExactly(*object, kTypeRecordMonoBehaviour))
        return Format("%s (%s)", object->GetName(), s_ScriptClassQueries->getScriptFullClassName(object).c_str());
    return Format("%s (KavriEngine.%s)", object->GetName(), object->GetType()->className);
}

EngineString GetHierarchyPath(const Object* object)
{
    EngineString path;
    const GameObject* gameObject = GameObjectOfObject(object);
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return path;
    // Names are gathered leaf first, then joined from the root down.
    dynamic_array<const char*> names(kMemTempAlloc);
    for (; transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* owner = GameObjectOf(transform);
        // The array borrows the name pointers, which is enough because they are copied into the
        // path before the function returns. A transform without a game object adds an empty
        // segment.
        names.push_back(owner != nullptr ? owner->GetName() : "");
    }
    for (size_t i = names.size(); i-- > 0;)
    {
        path += names[i];
        // For a root A with child B the names are B, A. Index 1 writes "A/" and index 0 writes
        // "B", so there is no trailing slash.
        if (i != 0)
            path += '/';
    }
    return path;
}

EngineString GetSceneHierarchyPathDescription(const Object* object)
{
    EngineString description(kMemTempAlloc);
    EngineString path = GetHierarchyPath(object);
    // With no path the description is empty as well, without the prefix or a lone quote.
    if (path.empty())
        return description;
    description += kSceneHierarchyPathPrefix;
    description += path;
    description += '"';
    return description;
}

// ---------------------------------------------------------------------------------------------
// Broadcast

void SendMessageToEveryActiveGameObject(const MessageIdentifier& message, MessageData* data)
{
    // The ids are gathered before the first message goes out, so game objects created by a
    // recipient do not receive this broadcast.
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    CollectInstanceIDsOfType(&kTypeRecordGameObject, instanceIDs, false);
    for (size_t i = 0; i < instanceIDs.size(); ++i)
    {
        // Recipients may destroy later ones: look every id up again, without loading.
        InstanceIDMap* map = GetInstanceIDMap();
        InstanceIDMap::Slot* slot = map != nullptr ? map->Find(instanceIDs[i]) : nullptr;
        Object* object = slot != nullptr ? slot->value : nullptr;
        if (object == nullptr || !object->Is<GameObject>())
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        // Activity is tested when the object's turn comes, so one that an earlier recipient
        // deactivated is skipped. All recipients get the same data pointer, and changes made by
        // one are visible to the next.
        if (gameObject->IsActive())
            gameObject->SendMessage(message, data);
    }
}
