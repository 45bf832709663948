// The scene graph's scripting seams answered by the runtime.
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/UnusedAssets.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Scene/FindObjects.h"

namespace
{
// The text is an argument, never the format.
void RaiseTagArgumentException(const char* message)
{
    // A tag message that contains "%d" or "%s" comes out as written; used as the format it would
    // read arguments that were not passed. The function below follows the same rule.
    RaiseArgumentException("%s", message);
}

void RaiseTagEngineException(const char* message)
{
    RaiseKavriException("%s", message);
}

void* ScriptClassOf(const Object* script)
{
    // The caller hands a script asset; any other object has no class.
    if (script == nullptr || !script->IsDerivedFrom(MonoScript::GetTypeRecord()))
        return nullptr;
    return static_cast<const MonoScript*>(script)->GetManagedClass();
}

void* ObjectClassOf(void* managedObject)
{
    return managedObject != nullptr ? GetManagedObjectClass(static_cast<MonoObject*>(managedObject)) : nullptr;
}

// A class counts as a subclass of itself here, so asking for a base class also accepts exactly
// that class. A null on either side is no match, not even null against null.
bool ClassIsSubclassOf(void* managedClass, void* baseClass)
{
    if (managedClass == nullptr || baseClass == nullptr)
        return false;
    return managedClass == baseClass || IsManagedSubclassOf(static_cast<MonoClass*>(managedClass), static_cast<MonoClass*>(baseClass));
}

// Checked downcast: a null object and one that is not a script component both give null, so the
// helpers below need just one test. The second overload is for those that change the component.
const MonoBehaviour* AsScriptComponent(const Object* object)
{
    return object != nullptr && object->Is<MonoBehaviour>() ? static_cast<const MonoBehaviour*>(object) : nullptr;
}

MonoBehaviour* AsScriptComponent(Object* object)
{
    return object != nullptr && object->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(object) : nullptr;
}

EngineString ScriptFullClassNameOf(const Object* object)
{
    const MonoBehaviour* behaviour = AsScriptComponent(object);
    return behaviour != nullptr ? behaviour->GetScriptFullClassName() : EngineString();
}

// Filled by position, so the order must follow the fields of ScriptClassProvider. It has static
// storage because InstallScriptingRuntimeSeams hands out its address.
const ScriptClassProvider kScriptClassQueries = {ScriptClassOf, ObjectClassOf, ClassIsSubclassOf, ScriptFullClassNameOf};

// What the component rules ask that the scripting core answers: the type tables, the script
// list and the script component's class, destruction state and binding.
ScriptingClass* ManagedClassOfType(const TypeRecord* type)
{
    // ScriptingClass and MonoClass pointers stand for the same object in this group of functions;
    // the casts between them change the type only, not the address.
    return reinterpret_cast<ScriptingClass*>(GetManagedClassForTypeRecord(type));
}

Object* ScriptOfClass(ScriptingClass* scriptClass)
{
    // Asks only for a manager that is already there. While there is none the answer is null, and
    // the same holds for the lookup by name below.
    MonoManager* manager = GetMonoManagerInstanceIfPresent();
    return manager != nullptr ? FindScriptForClass(manager->GetScripts(), reinterpret_cast<MonoClass*>(scriptClass)) : nullptr;
}

Object* ScriptOfClassName(const char* className)
{
    MonoManager* manager = GetMonoManagerInstanceIfPresent();
    // The name is wrapped in a string under the temporary memory label, which is gone at the end
    // of this statement.
    return manager != nullptr ? FindScriptByClassName(manager->GetScripts(), EngineString(className, kMemTempAlloc)) : nullptr;
}

ScriptingClass* ScriptClassOfComponent(Component* component)
{
    MonoBehaviour* behaviour = AsScriptComponent(component);
    return behaviour != nullptr ? reinterpret_cast<ScriptingClass*>(behaviour->GetManagedClass()) : nullptr;
}

bool ScriptComponentIsBeingDestroyed(Component* component)
{
    MonoBehaviour* behaviour = AsScriptComponent(component);
    return behaviour != nullptr && behaviour->IsDestroying();
}

// The script is handed on by its instance ID, and a null script becomes ID 0. A component that is
// not a script component is left untouched.
void SetScriptOfScriptComponent(Component* component, Object* script)
{
    if (MonoBehaviour* behaviour = AsScriptComponent(component))
        behaviour->SetScript(script != nullptr ? script->GetInstanceID() : 0, nullptr);
}

// Unlike SetScriptOfScriptComponent, this binds by the managed class itself, without a script
// asset or its ID.
void SetClassOfScriptComponent(Component* component, ScriptingClass* scriptClass)
{
    if (MonoBehaviour* behaviour = AsScriptComponent(component))
        behaviour->SetScriptClass(reinterpret_cast<MonoClass*>(scriptClass), nullptr);
}

const MonoScript* AsScriptAsset(Object* script)
{
    return script != nullptr && script->IsDerivedFrom(MonoScript::GetTypeRecord()) ? static_cast<const MonoScript*>(script) : nullptr;
}

ScriptingClass* ClassOfScriptAsset(Object* script)
{
    return reinterpret_cast<ScriptingClass*>(ScriptClassOf(script));
}

// The script's kind doubles as its status: 0 for a MonoBehaviour class, the negative kinds name
// what is wrong, the ScriptableObject kinds are not components.
int32_t StatusOfScriptAsset(Object* script)
{
    const MonoScript* asset = AsScriptAsset(script);
    // A null object or one that is not a script asset is reported as having no class information,
    // so it does not pass for status 0.
    return asset != nullptr ? asset->GetScriptType() : kScriptStatusNoClassInformation;
}

// Gives an empty string and not null for an object that is not a script asset, so the result can
// be used as text without a check. The two class name helpers below do the same for a null class.
const char* ClassNameOfScriptAsset(Object* script)
{
    const MonoScript* asset = AsScriptAsset(script);
    return asset != nullptr ? asset->GetScriptClassName().c_str() : "";
}

bool ScriptAssetIsEditorScript(Object* script)
{
    const MonoScript* asset = AsScriptAsset(script);
    return asset != nullptr && asset->IsEditorScript();
}

bool ScriptClassIsSubclassOf(ScriptingClass* scriptClass, ScriptingClass* baseClass)
{
    return ClassIsSubclassOf(scriptClass, baseClass);
}

const char* NameOfScriptClass(ScriptingClass* scriptClass)
{
    return scriptClass != nullptr ? GetManagedClassName(reinterpret_cast<MonoClass*>(scriptClass)) : "";
}

const char* NamespaceOfScriptClass(ScriptingClass* scriptClass)
{
    return scriptClass != nullptr ? GetManagedClassNamespace(reinterpret_cast<MonoClass*>(scriptClass)) : "";
}

// The attribute rules through the attribute manager; none outside the engine's life.
ScriptingClass* SingleInstanceAttributeClassOf(ScriptingClass* scriptClass)
{
    const ManagedAttributeManager* manager = GetManagedAttributeManager();
    if (manager == nullptr)
        return nullptr;
    return reinterpret_cast<ScriptingClass*>(manager->CallGetParentTypeDisallowingMultipleInclusion(reinterpret_cast<MonoClass*>(scriptClass)));
}

// Adds to the result and does not clear it, so entries the caller already has stay in place.
// Without an attribute manager nothing is added.
void RequiredComponentClassesOf(ScriptingClass* scriptClass, dynamic_array<ScriptingClass*>& result)
{
    const ManagedAttributeManager* manager = GetManagedAttributeManager();
    if (manager == nullptr)
        return;
    MonoArray* types = manager->CallGetRequiredComponents(reinterpret_cast<MonoClass*>(scriptClass));
    constexpr uint32_t kMaxRequired = 64;
    MonoClass* classes[kMaxRequired];
    uint32_t count = 0;
    // The limit of 64 is passed along with the array because the classes are written into a fixed
    // buffer on the stack. Only the first count slots are read afterwards.
    GetClassesOfSystemTypeArray(types, classes, kMaxRequired, &count);
    for (uint32_t i = 0; i < count; ++i)
        result.push_back(reinterpret_cast<ScriptingClass*>(classes[i]));
}

// The fields are set by name, and the empty initialiser first makes all of them null. A field
// added to the provider later therefore reads as null until it is assigned here.
ScriptComponentProvider MakeScriptComponentQueries()
{
    ScriptComponentProvider provider = {};
    provider.getComponentScriptClass = ScriptClassOfComponent;
    provider.isScriptComponentBeingDestroyed = ScriptComponentIsBeingDestroyed;
    provider.setScript = SetScriptOfScriptComponent;
    provider.setScriptClass = SetClassOfScriptComponent;
    provider.getManagedClassForType = ManagedClassOfType;
    provider.findScriptForClass = ScriptOfClass;
    provider.findScriptByClassName = ScriptOfClassName;
    provider.getScriptAssetClass = ClassOfScriptAsset;
    provider.getScriptStatus = StatusOfScriptAsset;
    provider.getScriptAssetClassName = ClassNameOfScriptAsset;
    provider.isEditorScript = ScriptAssetIsEditorScript;
    provider.isSubclassOf = ScriptClassIsSubclassOf;
    provider.getClassName = NameOfScriptClass;
    provider.getClassNamespace = NamespaceOfScriptClass;
    provider.getSingleInstanceAttributeClass = SingleInstanceAttributeClassOf;
    provider.getRequiredComponentClasses = RequiredComponentClassesOf;
    return provider;
}

// Built by a function call at program start, as is kLivenessQueries below, so the seams must not
// be installed from another file's static initialiser.
const ScriptComponentProvider kScriptComponentQueries = MakeScriptComponentQueries();

// The unused-asset walk's managed side: the wrappers of engine objects.
void* EngineObjectClass()
{
    // Looked up on each call and not stored in the provider, because the provider is built before
    // any runtime has been loaded.
    return GetCoreScriptingClasses().object;
}

int32_t InstanceIDOfWrapper(void* managedObject)
{
    return GetInstanceIDOfManagedObject(static_cast<MonoObject*>(managedObject));
}

void* WrapperOfObject(Object* object)
{
    return GetOrCreateScriptingWrapper(object);
}

// A script component keeps its script asset alive.
int32_t ScriptOfScriptComponent(Object* behaviour)
{
    const MonoBehaviour* component = AsScriptComponent(behaviour);
    return component != nullptr ? component->GetScriptInstanceID() : 0;
}

// A script object about to be unloaded as unused gets its disable calls, as an unloaded asset does.
void DisableBeforeUnload(Object* behaviour)
{
    if (MonoBehaviour* component = AsScriptComponent(behaviour))
        component->NotifyBeforeUnload();
}

void CollectScriptComponentReferences(Object* behaviour, GenerateIDFunctor& references)
{
    if (const MonoBehaviour* component = AsScriptComponent(behaviour))
        component->CollectScriptReferences(references);
}

ManagedLivenessProvider MakeLivenessQueries()
{
    ManagedLivenessProvider provider = {};
    provider.GetObjectClass = EngineObjectClass;
    provider.GetInstanceIDOfManagedObject = InstanceIDOfWrapper;
    provider.GetScriptInstanceID = ScriptOfScriptComponent;
    provider.GetOrCreateScriptingWrapper = WrapperOfObject;
    provider.CollectManagedReferences = CollectScriptComponentReferences;
    provider.NotifyBeforeUnload = DisableBeforeUnload;
    return provider;
}

const ManagedLivenessProvider kLivenessQueries = MakeLivenessQueries();

// A clone of a script component is bound like its source before the copied data is read into it.
void CloneScript(Object& source, Object& clone)
{
    const MonoBehaviour* from = AsScriptComponent(&source);
    MonoBehaviour* to = AsScriptComponent(&clone);
    // Copies only when both sides are script components; for any other pair of objects this does
    // nothing.
    if (from != nullptr && to != nullptr)
        to->CopyScriptFrom(*from);
}

// The class a script component's stored fields belong to, for the reader's messages.
bool ScriptBehaviourClassName(Object& behaviour, EngineString& fullClassName)
{
    // Returns true only with a name that is not empty. For an object that is not a script
    // component the output string is not touched; for a script component without a class name it
    // is overwritten with the empty one.
    const MonoBehaviour* component = AsScriptComponent(&behaviour);
    if (component == nullptr)
        return false;
    fullClassName = component->GetScriptFullClassName();
    return !fullClassName.empty();
}

void ReapplyDrivenProperties(RectTransform& rectTransform)
{
    // The managed call takes the wrapper and not the native transform, so a wrapper is created
    // first if the transform has none yet.
    InvokeRectTransformSendReapplyDrivenProperties(GetOrCreateScriptingWrapper(&rectTransform));
}

// A report's script stack trace: the managed frames that led to it. Managed code runs only on the
// main thread or an attached one, only once the core class table exists (building it here would
// report every missing entry through this very path), and never from inside the extraction.
thread_local bool t_ExtractingScriptStackTrace = false;

void ExtractScriptStackTrace(const EngineString&, EngineString& stackTraceForListeners, EngineString& stackTraceForLog,
    int, EngineString&, int*, unsigned, int)
{
    // On this and the next early return both trace strings keep what the caller put in them.
    if (t_ExtractingScriptStackTrace || !HasCoreScriptingClasses())
        return;
    // The table entry is tested before it is called because it is null while no runtime library is
    // bound. A null domain then means that this thread is not attached to the runtime.
    if (!CurrentThreadIsMainThread() && (g_MonoFunctions.mono_domain_get == nullptr || g_MonoFunctions.mono_domain_get() == nullptr))
        return;
    // If the extraction itself leads to a report, that report comes back into this function on the
    // same thread and leaves at the first check, which stops endless recursion. The flag is per
    // thread, so a report on another thread still gets its trace.
    t_ExtractingScriptStackTrace = true;
    MonoObject* exception = nullptr;
    // An exception thrown by the managed call ends in this local variable and is not passed on.
    stackTraceForLog = InvokeStackTraceUtilityExtractStackTrace(&exception);
    t_ExtractingScriptStackTrace = false;
    stackTraceForListeners = stackTraceForLog;
}
}

// Without the class the id is not kept: the read's SetScript with the same id would only warn.
void BindScriptToBehaviour(Object* behaviour, int32_t scriptInstanceID, Object* script, void* managedObject)
{
    // Everything is looked up before anything is changed, so a wrong object, a wrong script or a
    // missing class leaves the component exactly as it was.
    MonoBehaviour* component = AsScriptComponent(behaviour);
    MonoScript* asset = script != nullptr && script->IsDerivedFrom(MonoScript::GetTypeRecord()) ? static_cast<MonoScript*>(script) : nullptr;
    MonoClass* klass = asset != nullptr ? asset->GetManagedClass() : nullptr;
    if (component == nullptr || klass == nullptr)
        return;
    // The ID is stored before the rebuild, so the component already refers to its script while the
    // managed instance is being set up.
    component->SetScriptInstanceID(scriptInstanceID);
    component->RebuildManagedInstance(klass, static_cast<MonoObject*>(managedObject), asset);
}

// Each provider set here has its counterpart in RemoveScriptingRuntimeSeams. A seam added to one
// function has to be added to the other, or its callback would stay in place after the removal.
void InstallScriptingRuntimeSeams()
{
    SetRaiseTagExceptionProviders(RaiseTagArgumentException, RaiseTagEngineException);
    SetScriptClassProvider(&kScriptClassQueries);
    SetScriptComponentProvider(&kScriptComponentQueries);
    SetManagedLivenessProvider(&kLivenessQueries);
    SetReapplyDrivenPropertiesProvider(ReapplyDrivenProperties);
    SetScriptStackTraceProvider(ExtractScriptStackTrace);
    SetCloneScriptProvider(CloneScript);
    SetScriptBehaviourClassNameProvider(ScriptBehaviourClassName);
    SetBindScriptToBehaviourProvider(BindScriptToBehaviour);
    InstallScriptingRuntimeProvider();
}

// Passing null takes the callbacks out again. Many of them reach into the managed runtime, whose
// function table is empty after UnloadMonoLibrary, so this belongs before the unload.
void RemoveScriptingRuntimeSeams()
{
    SetRaiseTagExceptionProviders(nullptr, nullptr);
    SetScriptClassProvider(nullptr);
    SetScriptComponentProvider(nullptr);
    SetManagedLivenessProvider(nullptr);
    SetReapplyDrivenPropertiesProvider(nullptr);
    SetScriptStackTraceProvider(nullptr);
    SetCloneScriptProvider(nullptr);
    SetScriptBehaviourClassNameProvider(nullptr);
    SetBindScriptToBehaviourProvider(nullptr);
    RemoveScriptingRuntimeProvider();
}
