// Adding components (all checks on the whole implied set before anything is created, required
// components created first), the removal check, and game objects created from code.
#include "Runtime/Scene/GameObjectUtility.h"

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

namespace
{
    // The list entry's stored type index lies in the class's range.
    bool EntryIsOf(const GameObject::ComponentPair& entry, const TypeRecord* type)
    {
        // The stored index is tested as a range, so the class itself and its descendants match
        // without a walk up the hierarchy. With runtimeTypeIndex 10 and descendantCount 3, entries
        // 10, 11 and 12 match and 13 does not; the count therefore has to include the class
        // itself. A null type matches nothing.
        return type != nullptr && entry.runtimeTypeIndex - type->runtimeTypeIndex < type->descendantCount;
    }

    // Accepts MonoBehaviour and any engine class derived from it, while CanAddComponent and
    // CanRemoveComponent also compare types for exactly MonoBehaviour.
    bool IsScriptComponent(const Component& component)
    {
        return component.IsDerivedFrom(&kTypeRecordMonoBehaviour);
    }

    // A script component's script class; any other component's managed class of its engine class.
    ScriptingClass* ManagedClassOfComponent(Component& component)
    {
        // Script components share one engine class, so that class could not tell two scripts
        // apart.
        if (IsScriptComponent(component))
            return GetComponentScriptClass(&component);
        return GetManagedClassForType(component.GetType());
    }

    // A null error means that the caller wants only the yes or no. The text is still formatted
    // before the call, which is why the costlier messages test error themselves first.
    void SetError(EngineString* error, const EngineString& text)
    {
        if (error != nullptr)
            *error = text;
    }

    // The dot in the prefix test keeps out a namespace that merely starts with the same letters,
    // such as "KavriEngineTools".
    bool IsEngineNamespace(const char* classNamespace)
    {
        return StrICmp(classNamespace, "KavriEngine") == 0 || BeginsWith(classNamespace, "KavriEngine.");
    }

    // The name the single-instance messages use for a script class: its asset's class name, else
    // the class's own name.
    const char* ScriptNameOf(ScriptingClass* scriptClass)
    {
        if (Object* script = FindScriptForClass(scriptClass))
            return GetScriptAssetClassName(script);
        return GetManagedClassName(scriptClass);
    }

    // The pending list also holds requests whose own requirements are still being examined, so two
    // scripts that require each other count as satisfied instead of recursing forever. An engine
    // request carries no script class and is compared through its managed class.
    bool PendingSatisfiesManagedClass(const AddComponentList& pending, ScriptingClass* required)
    {
        for (const AddComponentRequest& request : pending)
        {
            ScriptingClass* managed = request.scriptClass != nullptr ? request.scriptClass : GetManagedClassForType(request.type);
            if (IsManagedSubclassOf(managed, required))
                return true;
        }
        return false;
    }

    // The same question for components already attached. Empty entries in the component list are
    // skipped.
    bool GameObjectSatisfiesManagedClass(GameObject& gameObject, ScriptingClass* required)
    {
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentAtIndex(i);
            if (component != nullptr && ComponentSatisfiesManagedClass(*component, required))
                return true;
        }
        return false;
    }

    // The requirements that a script class declares through its attributes.
    bool CheckScriptRequirements(GameObject& gameObject, ScriptingClass* scriptClass, AddComponentList& addList, AddComponentList& pending, EngineString* error)
    {
        dynamic_array<ScriptingClass*> required(kMemTempAlloc);
        GetScriptRequiredComponentClasses(scriptClass, required);
        for (ScriptingClass* requiredClass : required)
        {
            if (requiredClass == nullptr)
                continue;
            // A derived class satisfies a requirement for its base, whether it is already attached
            // or only requested. Without the pending half, one request could add the same required
            // class twice.
            if (PendingSatisfiesManagedClass(pending, requiredClass) || GameObjectSatisfiesManagedClass(gameObject, requiredClass))
                continue;
            // Managed classes in the engine namespace are matched to an engine class by name. One
            // that has no engine class derived from Component goes on to the script lookup below.
            if (IsEngineNamespace(GetManagedClassNamespace(requiredClass)))
            {
                const TypeRecord* engineType = FindTypeByName(GetManagedClassName(requiredClass));
                if (engineType != nullptr && engineType->IsDerivedFrom(&kTypeRecordComponent))
                {
                    // Tested before the recursion because CanAddComponent would refuse an abstract
                    // class with its general message; this one names the concrete classes that
                    // would meet the requirement.
                    if (!CheckRequiredClassNotAbstract(gameObject, engineType, error))
                        return false;
                    // The recursion puts the required class, after its own requirements, into
                    // addList before the script that asked for it.
                    if (!CanAddComponent(gameObject, engineType, nullptr, addList, pending, error))
                        return false;
                    continue;
                }
            }
            // A script class without a script asset cannot be added: the requirement is ignored.
            Object* script = FindScriptForClass(requiredClass);
            if (script == nullptr)
                continue;
            // A required script goes through the full check as a MonoBehaviour request, so its own
            // attributes are followed as well.
            if (!CanAddComponent(gameObject, &kTypeRecordMonoBehaviour, GetScriptAssetClass(script), addList, pending, error))
                return false;
        }
        return true;
    }

    Component* ProduceComponent(const TypeRecord* type)
    {
        // The result can be null, and the cast keeps it null, so each caller tests it before use.
        Object* produced = ProduceObject(&kTypeRecordComponent, type, 0, kMemBaseObject, kCreateObjectDefault);
        return static_cast<Component*>(produced);
    }

    // The pointer travels as an integer in the message data, with Component's type record beside
    // it to say what it points to.
    void SendDidAddComponent(GameObject& gameObject, Component* component)
    {
        MessageData data = {&kTypeRecordComponent, reinterpret_cast<intptr_t>(component), 0};
        gameObject.SendMessage(kDidAddComponent, &data);
    }

    // Compares addresses only and never reads through object, so it may be called with a pointer
    // whose object is gone. The caller has to save the ID while the object still exists. ID 0
    // counts as not live.
    bool IsLiveObject(const Object* object, int32_t instanceID)
    {
        return instanceID != 0 && FindObjectByInstanceID(instanceID, true) == object;
    }
}

// ---------------------------------------------------------------------------------------------
// Supporting checks

int CountComponentsOfType(const GameObject& gameObject, const TypeRecord* type)
{
    // Derived classes count too, since EntryIsOf tests a range: a base class with two different
    // derived components attached gives 2.
    int count = 0;
    for (const GameObject::ComponentPair& entry : gameObject.GetComponents())
        count += EntryIsOf(entry, type) ? 1 : 0;
    return count;
}

Component* FindConflictingComponent(GameObject& gameObject, const TypeRecord* type)
{
    // The component list is the outer loop, so with several conflicts the result is the first in
    // attachment order, not the first in the conflict set.
    const ComponentClassSet& conflicting = FindConflictingComponents(type);
    for (const GameObject::ComponentPair& entry : gameObject.GetComponents())
    {
        for (const TypeRecord* conflict : conflicting)
        {
            if (EntryIsOf(entry, conflict))
                return entry.component;
        }
    }
    return nullptr;
}

// Gives no reason for a refusal. CanAddComponent looks for conflicts itself beforehand, so that it
// can name the class in the way.
bool CanAddWithoutDuplicateOrConflict(GameObject& gameObject, const TypeRecord* type)
{
    if (type == nullptr)
        return false;
    if (gameObject.GetComponentOfType(type) != nullptr && !AllowsMultipleInstances(type))
        return false;
    return FindConflictingComponent(gameObject, type) == nullptr;
}

bool ComponentSatisfiesManagedClass(Component& component, ScriptingClass* managedClass)
{
    // A script component without a script class satisfies no requirement.
    ScriptingClass* own = ManagedClassOfComponent(component);
    return own != nullptr && IsManagedSubclassOf(own, managedClass);
}

// The result is false in every case, since the call itself is the refusal. Without an error string
// the search through the derived classes is skipped.
bool ReportAbstractRequirement(GameObject& gameObject, const TypeRecord* abstractType, EngineString* error)
{
    if (error == nullptr)
        return false;
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    // Abstract descendants are left out because they could not be added either. Two concrete
    // classes A and B come out as 'A' or 'B'; with none, the name in the message is empty.
    FindAllDerivedTypes(abstractType, derived, kOnlyNonAbstractTypes);
    EngineString names(kMemTempAlloc);
    for (size_t i = 0; i < derived.size(); ++i)
    {
        if (i != 0)
            names.Append(" or ");
        names.Append("'");
        names.Append(derived[i]->className);
        names.Append("'");
    }
    *error = Format(kAbstractRequirementMessage, names.c_str(), gameObject.GetName());
    return false;
}

// For a required class only. A class requested directly is refused for being abstract inside
// CanAddComponent, with another message.
bool CheckRequiredClassNotAbstract(GameObject& gameObject, const TypeRecord* type, EngineString* error)
{
    if (!type->isAbstract)
        return true;
    if (error != nullptr)
        ReportAbstractRequirement(gameObject, type, error);
    return false;
}

bool ValidateScriptForAdding(Object* script, EngineString* error)
{
    if (script == nullptr)
    {
        SetError(error, EngineString(kScriptNotFoundMessage));
        return false;
    }
    const int32_t status = GetScriptStatus(script);
    if (status == kScriptStatusValid)
        return true;
    const char* name = script->GetName();
    // Reported ahead of the editor script test, so a script with both problems gets the name
    // mismatch message.
    if (status == kScriptStatusClassNameMismatch)
    {
        SetError(error, Format(kScriptNameMismatchMessage, name));
        return false;
    }
    // The rest only chooses among messages, so without an error string there is nothing left to
    // find out.
    if (error == nullptr)
        return false;
    // The editor test comes before the remaining statuses: an editor script without class
    // information is reported as an editor script, not as one still compiling. Any status not
    // named below ends in the message about deriving from MonoBehaviour.
    if (IsEditorScript(script))
        *error = Format(kEditorScriptMessage, name);
    else if (status == kScriptStatusNoClassInformation)
        *error = Format(kScriptNotCompiledMessage, name);
    else if (status == kScriptStatusAbstract)
        *error = Format(kAbstractScriptMessage, name);
    else if (status == kScriptStatusInterface)
        *error = Format(kInterfaceScriptMessage, name);
    else if (status == kScriptStatusGeneric)
        *error = Format(kGenericScriptMessage, name);
    else
        *error = Format(kNotMonoBehaviourScriptMessage, name);
    return false;
}

// The limit covers the whole family below the attribute's class. If Base carries the attribute and
// DerivedA is attached, adding DerivedB fails with attributeClass Base and existingClass DerivedA.
// On success existingClass is null, and attributeClass is null when there is no limit at all. Only
// attached components are looked at, not pending requests.
bool CheckScriptSingleInstance(GameObject& gameObject, ScriptingClass* scriptClass, ScriptingClass*& attributeClass, ScriptingClass*& existingClass)
{
    attributeClass = GetSingleInstanceAttributeClass(scriptClass);
    existingClass = nullptr;
    if (attributeClass == nullptr)
        return true;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !IsScriptComponent(*component))
            continue;
        ScriptingClass* existing = GetComponentScriptClass(component);
        if (existing != nullptr && IsManagedSubclassOf(existing, attributeClass))
        {
            existingClass = existing;
            return false;
        }
    }
    return true;
}

bool SetupScriptComponent(Component* component, ScriptingClass* scriptClass, Object* script)
{
    if (component == nullptr)
        return false;
    // The ID is read first because setting the script can run code that destroys the component;
    // afterwards only the ID is used, never the pointer.
    const int32_t instanceID = component->GetInstanceID();
    // A script asset takes precedence, and scriptClass is then ignored. The class is set directly
    // only when there is no asset.
    if (script != nullptr)
        SetScriptOfComponent(component, script);
    else
        SetScriptClassOfComponent(component, scriptClass);
    return IsObjectAvailable(instanceID);
}

// ---------------------------------------------------------------------------------------------
// Adding

bool CanAddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClass* scriptClass, AddComponentList& addList,
    AddComponentList& pending, EngineString* error)
{
    // Works depth first. If A requires B and B requires C, pending receives A, B, C on the way
    // down and addList C, B, A on the way back. After a refusal both lists may hold part of that,
    // so the caller must throw them away.
    const char* gameObjectName = gameObject.GetName();
    if (gameObject.IsBeingDestroyed())
    {
        SetError(error, EngineString(kAddToDestroyedGameObjectMessage));
        return false;
    }
    if (type == nullptr || !type->IsDerivedFrom(&kTypeRecordComponent))
    {
        SetError(error, Format(kNotDerivedFromComponentMessage, type != nullptr ? type->className : ""));
        return false;
    }

    // The same search as FindConflictingComponent, written out here because the message needs the
    // conflicting class as well when the entry holds no component to name.
    const ComponentClassSet& conflicting = FindConflictingComponents(type);
    for (const GameObject::ComponentPair& entry : gameObject.GetComponents())
    {
        for (const TypeRecord* conflict : conflicting)
        {
            if (EntryIsOf(entry, conflict))
            {
                const char* existingName = entry.component != nullptr ? entry.component->GetType()->className : conflict->className;
                SetError(error, Format(kConflictsWithExistingMessage, type->className, gameObjectName, existingName));
                return false;
            }
        }
    }
    // Catches conflicts within one request. If X requires Y and Z, and Z conflicts with Y, neither
    // is attached yet, but Y is already pending when Z is examined.
    for (const AddComponentRequest& request : pending)
    {
        for (const TypeRecord* conflict : conflicting)
        {
            if (request.type->IsDerivedFrom(conflict))
            {
                SetError(error, Format(kConflictsWithPendingMessage, type->className, gameObjectName, conflict->className));
                return false;
            }
        }
    }
    // Conflicts with attached components have returned above, so a failure here can only mean a
    // duplicate, and the message says so.
    if (!CanAddWithoutDuplicateOrConflict(gameObject, type))
    {
        SetError(error, Format(kAlreadyAddedMessage, type->className, gameObjectName));
        return false;
    }
    // Both conditions are needed: a persistent object without this flag, or a flagged one that is
    // not persistent, still accepts components.
    if ((gameObject.GetHideFlags() & 8) != 0 && gameObject.IsPersistent())
    {
        SetError(error, Format(kGeneratedPrefabMessage, type->className, gameObjectName));
        return false;
    }
    if (type->isAbstract)
    {
        SetError(error, Format(kAbstractComponentMessage, type->className, type->className));
        return false;
    }

    // Entered before the requirements are examined, so that a cycle ends at the second visit.
    pending.push_back(AddComponentRequest{type, scriptClass});

    const ComponentClassSet& required = FindRequiredComponents(type);
    for (const TypeRecord* requiredType : required)
    {
        // A requirement already met by the game object adds nothing to either list.
        if (gameObject.GetComponentOfType(requiredType) != nullptr)
            continue;
        // A pending class derived from the required one also meets the requirement, so siblings
        // that share a requirement bring it in once.
        bool inPending = false;
        for (const AddComponentRequest& request : pending)
            inPending = inPending || request.type->IsDerivedFrom(requiredType);
        if (inPending)
            continue;
        // Tested before recursing, so that the message lists the concrete classes to choose from.
        if (requiredType->isAbstract)
        {
            if (error != nullptr)
                ReportAbstractRequirement(gameObject, requiredType, error);
            return false;
        }
        if (!CanAddComponent(gameObject, requiredType, nullptr, addList, pending, error))
            return false;
    }

    // Script rules apply to exactly MonoBehaviour, the type under which scripts are requested.
    if (type == &kTypeRecordMonoBehaviour)
    {
        // A class without a script asset passes here; SetupScriptComponent later sets the class
        // directly. Only an asset that exists is validated.
        Object* script = FindScriptForClass(scriptClass);
        if (script != nullptr && !ValidateScriptForAdding(script, error))
            return false;
        ScriptingClass* attributeClass = nullptr;
        ScriptingClass* existingClass = nullptr;
        if (!CheckScriptSingleInstance(gameObject, scriptClass, attributeClass, existingClass))
        {
            if (error != nullptr)
            {
                const char* scriptName = ScriptNameOf(scriptClass);
                // When the existing script is the very class with the attribute, the short message
                // is enough. Otherwise the longer one also names the base class that sets the
                // limit.
                if (attributeClass == existingClass)
                    *error = Format(kScriptAlreadyAddedMessage, scriptName, gameObjectName, GetManagedClassName(attributeClass));
                else
                    *error = Format(kScriptBaseAlreadyAddedMessage, scriptName, gameObjectName, GetManagedClassName(existingClass), GetManagedClassName(attributeClass));
            }
            return false;
        }
        if (!CheckScriptRequirements(gameObject, scriptClass, addList, pending, error))
            return false;
    }

    // Reached only after every requirement is in the list, which is what makes addList a valid
    // creation order.
    addList.push_back(AddComponentRequest{type, scriptClass});
    return true;
}

// A dry run: both lists are dropped and nothing is created. False also covers the case where the
// addition would be refused, so it does not by itself mean that the component can be added.
bool AddingComponentWouldAddTransform(GameObject& gameObject, const TypeRecord* type, ScriptingClass* scriptClass)
{
    AddComponentList addList(kMemTempAlloc);
    AddComponentList pending(kMemTempAlloc);
    if (!CanAddComponent(gameObject, type, scriptClass, addList, pending, nullptr))
        return false;
    for (const AddComponentRequest& request : addList)
    {
        if (request.type->IsDerivedFrom(&kTypeRecordTransform))
            return true;
    }
    return false;
}

Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClass* scriptClass, EngineString* error)
{
    if (type == nullptr)
        return nullptr;
    AddComponentList addList(kMemTempAlloc);
    AddComponentList pending(kMemTempAlloc);
    // Nothing has been created up to here, so a refusal leaves the game object as it was.
    if (!CanAddComponent(gameObject, type, scriptClass, addList, pending, error))
        return nullptr;

    // Saved before any creation, because the ID can no longer be read from the game object once
    // script code has destroyed it.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    Component* last = nullptr;
    for (const AddComponentRequest& request : addList)
    {
        Object* script = request.scriptClass != nullptr ? FindScriptForClass(request.scriptClass) : nullptr;
        EngineString creationError(kMemTempAlloc);
        // The requested class is the last entry of addList, so after the loop this variable holds
        // its component and not one of its requirements.
        last = CreateAndAttachComponent(gameObject, request.type, request.scriptClass, script, &creationError);
        // Appended, so messages from several creations are kept together, behind whatever text the
        // caller's string already held.
        if (error != nullptr)
            error->Append(creationError);
        // Script code run by the creation may have destroyed the game object itself.
        if (!IsLiveObject(&gameObject, gameObjectID))
            return nullptr;
    }
    return last;
}

Component* AddComponentByName(GameObject& gameObject, const char* className, EngineString* error)
{
    if (className == nullptr)
        return nullptr;
    static const char kEnginePrefix[] = "KavriEngine.";
    // The array size counts the closing null, so 13 - 1 = 12 characters are skipped and
    // "KavriEngine.Light" is looked up as "Light".
    if (BeginsWith(className, kEnginePrefix))
        className += sizeof(kEnginePrefix) - 1;

    const TypeRecord* type = FindTypeByName(className);
    // Engine components win over scripts of the same name. An engine class that is not a component
    // does not end the search; a script may still have that name.
    if (type != nullptr && type->IsDerivedFrom(&kTypeRecordComponent))
        return AddComponent(gameObject, type, nullptr, error);
    if (Object* script = FindScriptByClassName(className))
        return AddComponent(gameObject, &kTypeRecordMonoBehaviour, GetScriptAssetClass(script), error);
    // Both formats take exactly one string, which lets a single call serve either case.
    SetError(error, Format(type != nullptr ? kNotDerivedFromComponentMessage : kClassDoesNotExistMessage, className));
    return nullptr;
}

void AddComponents(GameObject& gameObject, const char* firstClassName, va_list furtherClassNames)
{
    EngineString error(kMemTempAlloc);
    // Reading stops at the first null, so a null first name adds nothing. The closing null has to
    // be passed as a pointer, since va_arg reads a const char* each time.
    for (const char* name = firstClassName; name != nullptr; name = va_arg(furtherClassNames, const char*))
    {
        // Each name reports only its own refusal.
        error.clear();
        if (AddComponentByName(gameObject, name, &error) == nullptr)
            ReportLogEntry(error.c_str(), 0, "", 0, kLogModeError, 0);
    }
}

void AddComponentsByNames(GameObject& gameObject, const char* firstClassName, ...)
{
    va_list names;
    va_start(names, firstClassName);
    AddComponents(gameObject, firstClassName, names);
    // AddComponents has read from the list, so its position is no longer defined here; va_end is
    // the only thing that may still be done with it.
    va_end(names);
}

Component* CreateAndAttachComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClass* scriptClass, Object* script, EngineString* error)
{
    if (type == nullptr)
        return nullptr;
    // Stops only a plain Transform where a plain Transform exists. A derived class passes and
    // replaces the present transform below, and so does a plain Transform on an object whose
    // transform is of a derived class.
    if (type == &kTypeRecordTransform && gameObject.GetComponentOfExactType(&kTypeRecordTransform) != nullptr)
    {
        SetError(error, Format(kTransformAlreadyAddedMessage, kTypeRecordTransform.className));
        return nullptr;
    }
    Component* component = ProduceComponent(type);
    if (component == nullptr)
    {
        // The cast matches the %08X in the message, which expects an unsigned int.
        SetError(error, Format(kComponentCreationFailedMessage, type->className, static_cast<unsigned>(type->persistentTypeID)));
        return nullptr;
    }
    // Brings the new component to its defaults before the game object gets to see it.
    component->Reset();

    if (type->IsDerivedFrom(&kTypeRecordTransform))
    {
        Transform* transform = static_cast<Transform*>(component);
        // A game object keeps a single transform, so an existing one is replaced instead of joined
        // by a second. This path calls OnReplacedTransform where the others run a second Reset and
        // ScriptReset.
        if (gameObject.GetTransform() != nullptr)
        {
            gameObject.ReplaceTransform(transform);
            transform->OnReplacedTransform();
        }
        else
        {
            gameObject.AddComponentAtFront(component);
            component->Reset();
            component->ScriptReset();
        }
    }
    else
    {
        // The component is attached before its script is set up, so script code already finds it
        // on its game object. If that code destroys the component, the method returns null at once
        // without touching it, and error stays unwritten.
        gameObject.AddComponentInternal(component);
        if (component->IsDerivedFrom(&kTypeRecordMonoBehaviour) && !SetupScriptComponent(component, scriptClass, script))
            return nullptr;
        // The first Reset ran before the component was attached and, for a script component,
        // before it had its script. This one runs with both in place, and ScriptReset follows it.
        component->Reset();
        component->ScriptReset();
    }

    // Listeners are told before the component's OnLoaded runs, so a handler must not expect a
    // component that has finished loading.
    SendDidAddComponent(gameObject, component);
    CallOnLoaded(*component, kInstantiateOrCreateFromCodeAwake);
    return component;
}

Component* CreateAndAttachComponentFromScript(GameObject& gameObject, const TypeRecord* type, Object* script, EngineString* error)
{
    // For callers that hold the script asset: the class is taken from it, so the two cannot
    // disagree.
    return CreateAndAttachComponent(gameObject, type, GetScriptAssetClass(script), script, error);
}

Component* CreateAndAttachComponentForClass(GameObject& gameObject, const TypeRecord* type, ScriptingClass* scriptClass, EngineString* error)
{
    // For callers that hold only the class. When no asset is found, the null script makes
    // SetupScriptComponent fall back to the class.
    return CreateAndAttachComponent(gameObject, type, scriptClass, FindScriptForClass(scriptClass), error);
}

Component* CreateAndAttachComponentUnchecked(GameObject& gameObject, const TypeRecord* type)
{
    // The type goes straight to creation, so it must not be null. A transform gets no special
    // place and replaces nothing, and a script component is left without a script class.
    Component* component = ProduceComponent(type);
    if (component == nullptr)
        return nullptr;
    component->Reset();
    gameObject.AddComponentInternal(component);
    component->Reset();
    component->ScriptReset();
    CallOnLoaded(*component, kInstantiateOrCreateFromCodeAwake);
    return component;
}

Transform* ReplaceTransformWithNewComponent(GameObject& gameObject, const TypeRecord* transformType)
{
    // Accepts Transform itself and classes derived from it.
    if (transformType == nullptr || !transformType->IsDerivedFrom(&kTypeRecordTransform))
        return nullptr;
    Component* component = ProduceComponent(transformType);
    if (component == nullptr)
        return nullptr;
    Transform* transform = static_cast<Transform*>(component);
    transform->Reset();
    // Unlike CreateAndAttachComponent, this does not ask whether the game object has a transform,
    // and it sends no message about an added component.
    gameObject.ReplaceTransform(transform);
    transform->OnReplacedTransform();
    CallOnLoaded(*transform, kInstantiateOrCreateFromCodeAwake);
    return transform;
}

// ---------------------------------------------------------------------------------------------
// Removing

bool CanRemoveComponent(Component& component, EngineString* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    // A component that is on no game object, or is missing from its list, is refused without a
    // message, so false can come with error unchanged.
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const TypeRecord* type = component.GetType();
    // Only the exact class is refused outright. A derived transform goes through the dependency
    // rules below.
    if (type == &kTypeRecordTransform)
    {
        SetError(error, Format(kRemoveTransformMessage, gameObject->GetName()));
        return false;
    }

    const bool isScript = IsScriptComponent(component);
    ScriptingClass* ownScriptClass = isScript ? GetComponentScriptClass(&component) : nullptr;
    ScriptingClass* ownManagedClass = ManagedClassOfComponent(component);
    EngineString dependents(kMemTempAlloc);
    bool foundDependent = false;
    int sameClassCount = 0;
    dynamic_array<ScriptingClass*> required(kMemTempAlloc);
    // The component itself is visited as well, so sameClassCount normally includes it.
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* other = gameObject->GetComponentAtIndex(i);
        if (other == nullptr)
            continue;
        const TypeRecord* otherType = other->GetType();
        // For engine requirements no other supplier is looked for here; a second component of the
        // same class is allowed for at the end, through sameClassCount.
        if (ComponentClassSetContains(FindRequiredComponents(otherType), type))
        {
            if (foundDependent)
                dependents.Append(", ");
            dependents.Append(otherType->className);
            foundDependent = true;
        }
        ScriptingClass* otherScriptClass = otherType == &kTypeRecordMonoBehaviour ? GetComponentScriptClass(other) : nullptr;
        if (otherScriptClass != nullptr)
        {
            required.clear();
            GetScriptRequiredComponentClasses(otherScriptClass, required);
            for (ScriptingClass* requiredClass : required)
            {
                // A requirement matters only if the component being removed is one that meets it.
                if (requiredClass == nullptr || !IsManagedSubclassOf(ownManagedClass, requiredClass))
                    continue;
                bool satisfiedElsewhere = false;
                for (size_t j = 0; j < gameObject->GetComponentCount() && !satisfiedElsewhere; ++j)
                {
                    Component* third = gameObject->GetComponentAtIndex(j);
                    // Another supplier must be neither the component leaving nor the script that
                    // has the requirement. If a script requires Base, and DerivedA and DerivedB
                    // are attached, DerivedA may go because DerivedB still meets it.
                    satisfiedElsewhere = third != nullptr && third != &component && third != other && ComponentSatisfiesManagedClass(*third, requiredClass);
                }
                if (satisfiedElsewhere)
                    continue;
                if (foundDependent)
                    dependents.Append(", ");
                // Added once per unmet requirement, so a script with two requirements that only
                // this component meets is listed twice.
                dependents.Append(GetManagedClassName(otherScriptClass));
                dependents.Append(" (Script)");
                foundDependent = true;
            }
            if (isScript && ownScriptClass == otherScriptClass)
                ++sameClassCount;
        }
        else if (otherType == type)
        {
            ++sameClassCount;
        }
    }

    // The count includes the component itself, so 2 means that another of its class stays behind
    // and dependents are still served. With a count of 1, any dependent leads to a refusal.
    if (sameClassCount > 1 || !foundDependent)
    {
        // Cleared on success so that the caller does not take older text for a refusal.
        if (error != nullptr)
            error->clear();
        return true;
    }
    if (error != nullptr)
    {
        EngineString ownName(kMemTempAlloc);
        if (isScript && ownScriptClass != nullptr)
        {
            ownName = GetManagedClassName(ownScriptClass);
            ownName.Append(" (Script)");
        }
        else
        {
            ownName = type->className;
        }
        *error = Format(kRemoveDependedOnMessage, ownName.c_str(), dependents.c_str());
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Creating from code

void ResetAndOnLoaded(Object& object)
{
    object.Reset();
    object.ScriptReset();
    CallOnLoaded(object, kDefaultAwake);
}

void InitObjectFromCode(Object& object, const EngineString& name)
{
    // Reset comes first so that it cannot undo the name. ScriptReset is not called here, unlike in
    // ResetAndOnLoaded.
    object.Reset();
    object.SetName(name.c_str());
    CallOnLoaded(object, kInstantiateOrCreateFromCodeAwake);
}

void InitGameObjectFromCode(GameObject& gameObject, const EngineString& name)
{
    InitObjectFromCode(gameObject, name);
    gameObject.Activate();
}

// Shared by the public creation functions. The name list is read only when firstComponentName is
// set, and a component that is refused is logged while the game object is still returned without
// it.
static GameObject& CreateGameObjectWithFlags(const EngineString& name, bool activate, bool setHideFlags, uint32_t hideFlags,
    const char* firstComponentName, va_list furtherComponentNames)
{
    GameObject* gameObject = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
    // Needed before components are added: AddComponent checks after each creation that the game
    // object is still live, and ID 0 would fail that check at the first one.
    Object::AssignInstanceID(gameObject);
    // Set this early, the flags are in place for OnLoaded and for the flag test in
    // CanAddComponent. The separate bool tells flags of 0 apart from leaving them alone.
    if (setHideFlags)
        gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    CallOnLoaded(*gameObject, kInstantiateOrCreateFromCodeAwake);
    // Activation precedes the components, so they join an object that is already active; with
    // activate false they are added while it is inactive.
    if (activate)
        gameObject->Activate();
    if (firstComponentName != nullptr)
        AddComponents(*gameObject, firstComponentName, furtherComponentNames);
    return *gameObject;
}

GameObject& CreateGameObjectV(const EngineString& name, const char* firstComponentName, va_list furtherComponentNames)
{
    // The list stays the caller's: whoever called va_start also has to call va_end.
    return CreateGameObjectWithFlags(name, true, false, 0, firstComponentName, furtherComponentNames);
}

GameObject& CreateGameObject(const EngineString& name, const char* firstComponentName, ...)
{
    va_list names;
    // va_start needs the last named parameter, and that must not be a reference;
    // firstComponentName is a plain pointer, while name is a reference and could not stand in its
    // place.
    va_start(names, firstComponentName);
    GameObject& gameObject = CreateGameObjectV(name, firstComponentName, names);
    va_end(names);
    return gameObject;
}

GameObject& CreateGameObjectWithHideFlags(const EngineString& name, bool activate, uint32_t hideFlags, const char* firstComponentName, ...)
{
    va_list names;
    va_start(names, firstComponentName);
    GameObject& gameObject = CreateGameObjectWithFlags(name, activate, true, hideFlags, firstComponentName, names);
    va_end(names);
    return gameObject;
}
