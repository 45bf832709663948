// The script component's lifecycle: Awake once, OnEnable and the per-frame managers while enabled
// on an active game object, Main and Start once (the delayed call or the first per-frame call,
// whichever comes first), OnDisable when leaving, OnDestroy only after Awake ran.
#include "Runtime/Mono/Manager/MonoBehaviour.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Manager/EnabledPropertyBinding.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptMethodCalls.h"
#include "Runtime/Mono/Manager/ScriptMethodTable.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectGUIState.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <type_traits>
#include <cstring>

namespace
{
    // The creation mode is not used, so each mode gives the same bare object: no script, no cache
    // and no managed instance until SetScript or SetScriptClass builds one.
    Object* ProduceMonoBehaviour(MemLabel label, ObjectCreationMode)
    {
        return new (KavriMallocAligned(sizeof(MonoBehaviour), label, 16, __FILE__, __LINE__)) MonoBehaviour(label);
    }
    // The bool itself carries no information; its initialiser runs during static initialisation
    // and ties the producer, the object size and the class start and cleanup functions to the type
    // record.
    const bool s_MonoBehaviourFunctions = SetEngineClassFunctions(kTypeRecordMonoBehaviour, ProduceMonoBehaviour,
        sizeof(MonoBehaviour), MonoBehaviour::InitializeClass, nullptr, MonoBehaviour::CleanupClass);

    // The Start call runs in the first fixed-step, update or pre-fixed-step pass after scheduling;
    // the negative delay makes it due at once.
    constexpr float kStartCallDelay = -10.0f;
    constexpr int32_t kStartCallModes = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate |
        DelayedCallManager::kRunStartupFrame;

    bool IsScriptableObjectKind(int32_t scriptType)
    {
        return scriptType == kScriptTypeScriptableObjectDerived || scriptType == kScriptTypeEditorScriptableObjectDerived;
    }

    // A managed object can outlive its native one, so this asks whether the wrapper still points
    // at a native object. Callers keep the instance pointer from before a script call and test it
    // afterwards, because the behaviour itself may already be gone and must not be read.
    bool IsBound(MonoObject* instance)
    {
        return instance != nullptr && GetNativeObjectOfWrapper(instance) != nullptr;
    }

    constexpr unsigned kScriptingWarningMode = kLogModeWarning | kLogModeScript;

    // Resolves the id at each use instead of keeping a pointer. Id 0, an id that finds nothing and
    // an id of another type all give null, so callers cannot tell these cases apart.
    MonoScript* ScriptOfID(int32_t scriptID)
    {
        Object* object = scriptID != 0 ? FindObjectByInstanceID(scriptID) : nullptr;
        return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
    }
}

const TypeRecord* MonoBehaviour::GetTypeRecord() { return &kTypeRecordMonoBehaviour; }

namespace
{
    // A camera made after its game object's scripts started takes their image effects.
    void RegisterCameraImageEffects(Camera& camera)
    {
        const GameObject* gameObject = camera.GetGameObjectPtr();
        if (gameObject == nullptr)
            return;
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component == nullptr || !component->Is<MonoBehaviour>())
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            // A behaviour that has not joined its managers is skipped here, because AddToManager
            // registers its image effect itself as one of its last steps.
            if (behaviour->GetEnabled() && behaviour->IsAddedToManager())
                behaviour->AddImageFilterToCamera();
        }
    }

    // The execution-order table's hook: a script component orders by its script.
    int32_t ScriptExecutionOrderOf(const Object& behaviour)
    {
        // The cast is unchecked, so the table must call this hook for script components and
        // nothing else.
        return static_cast<const MonoBehaviour&>(behaviour).GetExecutionOrder();
    }
}

void MonoBehaviour::InitializeClass()
{
    // One handler answers every engine message; the class's method table decides per script.
    if (MessageHandlers* handlers = GetMessageHandlers())
        handlers->RegisterScriptMessageFallback(&kTypeRecordMonoBehaviour, HandleScriptMessage, HasScriptMessageHandler);
    RegisterFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    RegisterFieldRename("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    // These three hooks are plain function pointers held by the order table, the camera registry
    // and the camera, through which they reach scripts. CleanupClass sets the same three back to
    // null, so a hook added here needs its reset there.
    SetScriptExecutionOrderFunction(ScriptExecutionOrderOf);
    CameraRegistry::SetRenderObjectProvider(RunRenderObject);
    Camera::SetImageEffectRegistration(RegisterCameraImageEffects);
    InstallEnabledPropertyBinding();
}

void MonoBehaviour::CleanupClass()
{
    SetScriptExecutionOrderFunction(nullptr);
    CameraRegistry::SetRenderObjectProvider(nullptr);
    Camera::SetImageEffectRegistration(nullptr);
    RemoveEnabledPropertyBinding();
}

namespace
{
    // A float message value travels as its bit pattern in the low 32 bits.
    float MessageFloatValue(const MessageData& data)
    {
        // The upper half of the value is dropped and memcpy moves the bits without an aliasing
        // violation. The low word 0x3F800000 gives 1.0, whereas a numeric conversion would give
        // 1065353216.0.
        const uint32_t bits = uint32_t(data.data);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // While a converter is null, a collision message still reaches the script, with null as its
    // argument.
    ScriptCollisionArgumentFunction s_Collision3DArgument = nullptr;
    ScriptCollisionArgumentFunction s_Collision2DArgument = nullptr;
}

void SetScriptCollision3DArgumentFunction(ScriptCollisionArgumentFunction collision3D) { s_Collision3DArgument = collision3D; }
void SetScriptCollision2DArgumentFunction(ScriptCollisionArgumentFunction collision2D) { s_Collision2DArgument = collision2D; }

// Builds a bit mask of the maskable messages that this script's class has a method for. A script
// handling the messages with ids 0 and 3 gives 1 + 8 = 9. Without an instance or a message list
// the mask is 0. Ids outside 0 to 31 are left out, since the mask has 32 bits.
uint32_t MonoBehaviour::GetSupportedMessages()
{
    const MessageIdentifierList* messages = GetMessageIdentifierList();
    if (GetInstance() == nullptr || messages == nullptr)
        return 0;
    uint32_t mask = 0;
    for (size_t index = 0; index < messages->size(); ++index)
    {
        const MessageIdentifier& message = *(*messages)[index];
        // The method slot follows the message's position in the list, while the bit below follows
        // its messageID, so the two numbers must not be swapped.
        if ((message.options & MessageIdentifier::kSendToScripts) == 0 || !HasMethod(GetScriptMessageMethodSlot(int(index))))
            continue;
        // Masked messages are numbered first, so their id is their bit.
        if ((message.options & MessageIdentifier::kUseScriptMask) != 0 && message.messageID >= 0 && message.messageID < 32)
            mask |= 1u << message.messageID;
    }
    return mask;
}

// Looks at the type, the instance and the method table alone. The enabled state does not count
// here; HandleScriptMessage tests it when the message is delivered.
bool MonoBehaviour::HasScriptMessageHandler(Object* receiver, int messageIndex, MessageData*)
{
    if (receiver == nullptr || !receiver->Is<MonoBehaviour>())
        return false;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    return behaviour->GetInstance() != nullptr && behaviour->HasMethod(GetScriptMessageMethodSlot(messageIndex));
}

// Delivers one message: finds the method through the message's slot, turns the payload into at
// most one managed argument according to its type record, calls the method, and starts a coroutine
// when an enumerator comes back. With null data or a null type the method is called without an
// argument.
void MonoBehaviour::HandleScriptMessage(Object* receiver, int messageIndex, MessageData* data)
{
    if (receiver == nullptr || !receiver->Is<MonoBehaviour>())
        return;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    MonoObject* instance = behaviour->GetInstance();
    if (instance == nullptr)
        return;
    // The cache can be dereferenced here because GetInstance returns non-null only when a cache is
    // set.
    MonoMethod* method = GetScriptMethod(*behaviour->m_ScriptCache, GetScriptMessageMethodSlot(messageIndex));
    if (method == nullptr)
        return;
    const MessageIdentifier* message = GetMessageIdentifier(messageIndex);
    // A disabled behaviour still receives messages, except those whose options carry
    // kSenderOption.
    if (!behaviour->GetEnabled() && message != nullptr && (message->options & MessageIdentifier::kSenderOption) != 0)
        return;
    // The id is taken before the call because the script may destroy the behaviour inside it;
    // afterwards the id is the means of finding out whether the object still exists.
    const int32_t instanceID = behaviour->GetInstanceID();
    ManagedCall call = ManagedCall::PrepareOnObject(instance, method);
    call.contextInstanceID = instanceID;
    const TypeRecord* type = data != nullptr ? data->type : nullptr;
    if (type == &kTypeRecordInt)
        call.AddInt(int32_t(data->data));
    else if (type == &kTypeRecordFloat)
        call.AddFloat(MessageFloatValue(*data));
    else if (type == &kTypeRecordBool)
        call.AddBool(data->data != 0);
    else if (type == &kTypeRecordCollision)
        call.AddObject(s_Collision3DArgument != nullptr ? s_Collision3DArgument(data->data) : nullptr);
    else if (type == &kTypeRecordCollision2D)
        call.AddObject(s_Collision2DArgument != nullptr ? s_Collision2DArgument(data->data) : nullptr);
    else if (type == &kTypeRecordMonoObject)
    {
        MonoObject* argument = reinterpret_cast<MonoObject*>(data->data);
        // The payload is already a managed object, and a call from native code has no compiler to
        // check its type, so the class is compared with the method's first parameter. A mismatch
        // is logged and the call dropped. A null argument, or a method without parameters, skips
        // the comparison.
        if (argument != nullptr && GetManagedMethodParameterCount(method) > 0)
        {
            MonoClass* expected = GetManagedClassFromType(GetManagedMethodParameterType(method, 0));
            MonoClass* actual = GetManagedObjectClass(argument);
            if (expected != nullptr && !IsManagedSubclassOf(actual, expected))
            {
                EngineString text = Format("%s couldn't be called because the expected parameter %s doesn't match %s.",
                    GetManagedMethodName(method), GetManagedClassName(expected), GetManagedClassName(actual));
                ErrorStringObject(text.c_str(), instanceID);
                return;
            }
        }
        call.AddObject(argument);
    }
    else if (type != nullptr)
        call.AddObject(GetOrCreateScriptingWrapper(reinterpret_cast<Object*>(data->data)));
    MonoObject* exception = nullptr;
    MonoObject* result = call.Invoke(&exception);
    // A void method gives a null result and a throwing one an exception; neither leaves an
    // enumerator to run.
    if (exception != nullptr || result == nullptr)
        return;
    // The id must still find this very object, otherwise the coroutine would be attached to a
    // destroyed behaviour. The lookup compares pointers and does not read through the old one.
    if (MethodReturnsEnumerator(method, GetCommonManagedClasses()) && FindObjectByInstanceID(instanceID) == behaviour)
        StartCoroutineFromEnumerator(behaviour, result, method, nullptr);
}

// Collects ids instead of pointers because an OnDisable may destroy other scripts while the loop
// runs; an id that no longer finds a script is passed over. Behaviours in the managers are
// skipped, since they get OnDisable from RemoveFromManager.
void CallScriptableObjectDisableOnAllScripts()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfType(MonoBehaviour::GetTypeRecord(), ids);
    // By execution order; equal orders keep the larger instance id first.
    std::sort(ids.begin(), ids.end(), CompareExecutionOrderStable);
    for (int32_t id : ids)
    {
        Object* object = FindObjectByInstanceID(id);
        if (object == nullptr || !object->Is<MonoBehaviour>())
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        if (!behaviour->IsAddedToManager())
            behaviour->CallScriptableObjectDisable();
    }
}

MonoBehaviour::MonoBehaviour(MemLabel label)
    : Behaviour(label)
    , m_Script(0)
    , m_Name(kMemString)
    , m_ScriptCache(nullptr)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_GUINode(this)
    , m_RenderObjectNode(this)
    , m_GUIState(nullptr)
    , m_GUIMethodFlags(1)
    , m_AudioCustomFilter(nullptr)
    , m_AwakeCalled(0)
    , m_StartCalled(0)
    , m_UseGUILayout(1)
    , m_Destroying(0)
{
    m_ActiveCoroutines.MakeEmptyHead();
}

MonoBehaviour::~MonoBehaviour()
{
    // Pending resumptions end these later; they must not reach back into this object.
    ForgetCoroutinesOfBehaviour(this);
    if (m_GUIState != nullptr)
        KAVRI_DELETE(m_GUIState, kMemScriptManager);
    // CleanupBeforeDestroy has normally dropped the cache already and left null here; the test
    // covers an object destroyed without that step.
    if (m_ScriptCache != nullptr)
        ReleaseMonoScriptCache(m_ScriptCache);
}

// A behaviour on a game object goes by that object's name. The stored m_Name counts when there is
// no game object, and SetName follows the same split.
const char* MonoBehaviour::GetName() const
{
    if (GetGameObjectPtr() != nullptr)
        return GetGameObjectPtr()->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
    {
        GetGameObjectPtr()->SetName(name);
        return;
    }
    // The text may be our own buffer.
    EngineString copy(name != nullptr ? name : "", kMemString);
    m_Name = copy;
}

// Takes the new reference before giving up the old one: if both are the same cache and this
// behaviour holds its last reference, the reverse order would free it before it was retained.
// Passing null just drops the reference.
void MonoBehaviour::SetScriptCache(MonoScriptCache* cache)
{
    if (cache != nullptr)
        RetainMonoScriptCache(cache);
    if (m_ScriptCache != nullptr)
        ReleaseMonoScriptCache(m_ScriptCache);
    m_ScriptCache = cache;
}

// Creates the managed object and reports whether it is now this behaviour's instance. An exception
// from the constructor is logged but does not decide the result; what counts is that the object
// exists and is still bound here, which a constructor that destroys the behaviour would undo.
bool MonoBehaviour::CreateManagedInstance(bool runConstructor)
{
    if (m_ScriptCache == nullptr || !IsValidScriptType(m_ScriptCache->m_ScriptType) || m_ScriptCache->m_Class == nullptr)
        return false;
    MonoObject* instance = nullptr;
    if (runConstructor)
    {
        MonoObject* exception = nullptr;
        instance = NewManagedObjectForNative(m_ScriptCache->m_Class, this, &exception);
        if (exception != nullptr)
            LogManagedException(exception, GetInstanceID(), nullptr, true);
    }
    else
        instance = NewManagedObjectBound(m_ScriptCache->m_Class, this);
    return instance != nullptr && GetInstance() == instance;
}

// Replaces the class and the managed object in a fixed order. The old wrapper is let go first,
// because GetInstance needs the old cache to find it; only then is the cache swapped. A script
// asset supplies class, editor flag and execution order, while a bare class gets no editor flag
// and order 0.
void MonoBehaviour::RebuildManagedInstance(MonoClass* klass, MonoObject* existing, MonoScript* script)
{
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    SetScriptCache(nullptr);
    if (script != nullptr)
        SetScriptCache(GetOrCreateMonoScriptCache(script->GetManagedClass(), script->IsEditorScript(), this, script->GetExecutionOrder()));
    else
        SetScriptCache(GetOrCreateMonoScriptCache(klass, false, this, 0));
    if (m_ScriptCache == nullptr)
        return;
    if (!IsValidScriptType(m_ScriptCache->m_ScriptType))
    {
        EngineString message = GetScriptTypeErrorMessage(m_ScriptCache->m_ScriptType, GetScriptFullClassName());
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kScriptingWarningMode, GetInstanceID());
        return;
    }
    // A managed object that already exists is bound as it is, so no second one is constructed.
    if (existing != nullptr)
    {
        BindScriptingWrapper(existing, this);
        return;
    }
    // The constructor may destroy this behaviour, so the id is saved first. The warning below
    // reads members and is therefore given only while the id still finds this object.
    const int32_t instanceID = GetInstanceID();
    if (!CreateManagedInstance(true) && FindObjectByInstanceID(instanceID) == this)
    {
        EngineString message = Format("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str());
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kScriptingWarningMode, instanceID);
    }
}

void MonoBehaviour::ResetAfterCreation(bool runOnLoaded)
{
    Reset();
    // Both resets come before the load call, so that an Awake run by loading sees the reset
    // values.
    ScriptReset();
    if (runOnLoaded)
        CallOnLoaded(*this, kInstantiateOrCreateFromCodeAwake);
}

// Keeps ScriptableObject scripts and component scripts apart. On a game object a ScriptableObject
// kind is refused. Without one, the first script may be of either sort, and later ones must fit
// the current script. An id that finds no script counts as compatible, so the stored reference
// survives while its script cannot be found.
bool MonoBehaviour::IsScriptCompatible(int32_t scriptID) const
{
    MonoScript* script = ScriptOfID(scriptID);
    if (script == nullptr)
        return true;
    // A script without a cache gets -1, which matches none of the kinds tested below, so it is
    // accepted.
    const int32_t kind = script->GetScriptCache() != nullptr ? script->GetScriptType() : -1;
    if (GetGameObjectPtr() != nullptr)
        return !IsScriptableObjectKind(kind);
    if (m_Script == 0)
        return true;
    MonoScript* current = ScriptOfID(m_Script);
    const bool currentIsScriptObject = current != nullptr && current->GetScriptCache() != nullptr && IsScriptableObjectKind(current->GetScriptType());
    if (currentIsScriptObject)
        return kind != kScriptTypeMonoBehaviourDerived;
    return !IsScriptableObjectKind(kind);
}

// Assigns the script by id and rebuilds the managed instance from it. Setting the id already held
// keeps the current instance and its field values, and merely warns when the class is missing. An
// incompatible script leaves m_Script at 0, and the rebuild then goes on without a class.
void MonoBehaviour::SetScript(int32_t scriptID, MonoObject* existing)
{
    if (scriptID == m_Script)
    {
        WarnIfScriptMissing();
        return;
    }
    if (IsScriptCompatible(scriptID))
        m_Script = scriptID;
    else
    {
        if (MonoScript* refused = ScriptOfID(scriptID))
            refused->ReleaseCache();
        m_Script = 0;
    }
    MonoScript* script = ScriptOfID(m_Script);
    MonoClass* klass = script != nullptr ? script->GetManagedClass() : nullptr;
    // Removal has to come before the rebuild: it calls OnDisable and withdraws registrations
    // through the old class's method table. Adding afterwards registers by the new table, so a
    // script that gains or loses Update ends up in the right lists.
    const bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    RebuildManagedInstance(klass, existing, script);
    if (added)
        AddToManager();
}

// A source whose script asset can be found passes the asset on; one made from a class alone passes
// the class, and a source with neither leads to the missing-script warning.
void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& source)
{
    if (ScriptOfID(source.m_Script) != nullptr)
        SetScript(source.m_Script, nullptr);
    else
        SetScriptClass(source.GetManagedClass(), nullptr);
}

void MonoBehaviour::BindToClass(MonoClass* klass, MonoObject* existing)
{
    const bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    // m_Script is left unchanged, and when it still finds a script, that script decides the cache;
    // klass serves when there is none.
    RebuildManagedInstance(klass, existing, ScriptOfID(m_Script));
    if (added)
        AddToManager();
}

// Prefers the script asset that matches the class, so that m_Script refers to something that can
// be stored. Without such an asset the class is bound directly. An abstract class, a script that
// is not compiled or a wrong base class logs an error first and then takes the same direct path,
// where RebuildManagedInstance checks the script type again.
void MonoBehaviour::SetScriptClass(MonoClass* klass, MonoObject* existing)
{
    if (klass == nullptr)
    {
        WarnIfScriptMissing();
        return;
    }
    MonoManager* manager = GetMonoManagerInstanceIfPresent();
    MonoScript* script = manager != nullptr ? FindScriptForClass(manager->GetScripts(), klass) : nullptr;
    if (script != nullptr)
    {
        const char* className = GetManagedClassName(klass);
        const int32_t kind = script->GetScriptType();
        if (kind == kScriptTypeClassIsAbstract)
            ErrorStringObject(Format("Can not create instance of abstract class '%s'.", className).c_str(), GetInstanceID());
        else if (kind == kScriptTypeMonoBehaviourDerived || IsScriptableObjectKind(kind))
        {
            if (script->GetManagedClass() != nullptr)
            {
                SetScript(script->GetInstanceID(), existing);
                return;
            }
            ErrorStringObject(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", className).c_str(),
                GetInstanceID());
        }
        else
            ErrorStringObject(Format("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className).c_str(),
                GetInstanceID());
    }
    BindToClass(klass, existing);
}

// Missing means that no class is loaded, whatever m_Script holds, so a behaviour bound to a class
// without a script asset is not reported.
void MonoBehaviour::WarnIfScriptMissing() const
{
    if (m_ScriptCache != nullptr && m_ScriptCache->m_Class != nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    const char* name = gameObject != nullptr ? gameObject->GetName() : nullptr;
    EngineString message = Format("The referenced script on this Behaviour (Game Object '%s') is missing!",
        name != nullptr && name[0] != 0 ? name : "<null>");
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kScriptingWarningMode, GetInstanceID());
}

EngineString MonoBehaviour::GetScriptFullClassName() const
{
    if (MonoScript* script = ScriptOfID(m_Script))
        return script->GetScriptFullClassName();
    if (m_ScriptCache == nullptr || m_ScriptCache->m_Class == nullptr)
        return EngineString();
    const char* nameSpace = GetManagedClassNamespace(m_ScriptCache->m_Class);
    const char* name = GetManagedClassName(m_ScriptCache->m_Class);
    if (nameSpace == nullptr || nameSpace[0] == 0)
        return EngineString(name != nullptr ? name : "");
    return Format("%s.%s", nameSpace, name != nullptr ? name : "");
}

EngineString MonoBehaviour::GetScriptClassName() const
{
    if (MonoScript* script = ScriptOfID(m_Script))
        return script->GetScriptClassName();
    const char* name = m_ScriptCache != nullptr && m_ScriptCache->m_Class != nullptr ? GetManagedClassName(m_ScriptCache->m_Class) : nullptr;
    return EngineString(name != nullptr ? name : "");
}

// Returns null unless the cache exists and its script type is valid. A non-null result therefore
// also proves that m_ScriptCache is set, and several methods here dereference the cache on the
// strength of it.
MonoObject* MonoBehaviour::GetInstance() const
{
    if (m_ScriptCache == nullptr || !IsValidScriptType(m_ScriptCache->m_ScriptType))
        return nullptr;
    return static_cast<MonoObject*>(GetManagedWrapper().GetTarget());
}

bool MonoBehaviour::IsInstanceBound() const
{
    return IsBound(GetInstance());
}

MonoClass* MonoBehaviour::GetManagedClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->m_Class : nullptr;
}

int32_t MonoBehaviour::GetExecutionOrder() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->m_ExecutionOrder : 0;
}

// Without a cache this gives -1, the same value IsScriptCompatible uses for an unknown kind.
int32_t MonoBehaviour::GetScriptKindForSearch() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->m_ScriptType : -1;
}

bool MonoBehaviour::IsScriptableObjectScript() const
{
    return m_ScriptCache != nullptr && IsScriptableObjectKind(m_ScriptCache->m_ScriptType);
}

// True also means that m_ScriptCache is not null, which callers rely on when they fetch the method
// right after.
bool MonoBehaviour::HasMethod(int slot) const
{
    return m_ScriptCache != nullptr && GetScriptMethod(*m_ScriptCache, slot) != nullptr;
}

// AddToManager schedules the delayed call and RemoveFromManager cancels it under this same test,
// so the two must keep using one condition.
bool MonoBehaviour::HasStartMethods() const
{
    return HasMethod(kCoroutineStart) || HasMethod(kCoroutineMain) || HasMethod(kStart) || HasMethod(kMain);
}

bool MonoBehaviour::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// Calls one method without arguments. The result says whether the instance is still bound
// afterwards, not whether anything ran: a missing method on a bound instance gives true. After
// false the caller must return without touching the behaviour, which may be destroyed. An
// exception is reported through threw alone and does not change the result.
bool MonoBehaviour::InvokeSlot(MonoBehaviour* behaviour, int slot, bool* threw)
{
    if (threw != nullptr)
        *threw = false;
    // Read everything before the call: the script may destroy the behaviour inside it.
    MonoObject* instance = behaviour->GetInstance();
    if (instance == nullptr)
        return false;
    MonoMethod* method = GetScriptMethod(*behaviour->m_ScriptCache, slot);
    if (method == nullptr)
        return IsBound(instance);
    ManagedCall call = ManagedCall::PrepareOnObject(instance, method);
    call.contextInstanceID = behaviour->GetInstanceID();
    MonoObject* exception = nullptr;
    call.InvokeVoid(&exception);
    if (threw != nullptr)
        *threw = exception != nullptr;
    return IsBound(instance);
}

void MonoBehaviour::RunAwakeMethods()
{
    // Set before any script code runs, so an Awake that leads back here, for example by changing
    // the enabled state, does not run twice.
    m_AwakeCalled = 1;
    MonoObject* instance = GetInstance();
    // The internal awake's exception is not acted on.
    if (!InvokeSlot(this, kInternalAwake))
        return;
    bool threw = false;
    // A throwing Awake disables the behaviour. AddToManager then finds it disabled and returns
    // before OnEnable.
    if (InvokeSlot(this, kAwake, &threw) && threw && IsBound(instance))
        SetEnabled(false);
}

void MonoBehaviour::RunStartMethods()
{
    if (m_StartCalled != 0)
        return;
    // Set before the calls, so a Start that triggers another per-frame or rendering call does not
    // start the script again.
    m_StartCalled = 1;
    // Either may be a coroutine: the coroutine slots hold the plain methods as well.
    MonoObject* instance = GetInstance();
    if (MonoMethod* main = HasMethod(kCoroutineMain) ? GetScriptMethod(*m_ScriptCache, kCoroutineMain) : nullptr)
    {
        CallMethodNoArgsWithCoroutine(this, main);
        // Main runs before Start and may destroy the behaviour, and looking up Start would then
        // read a dead object.
        if (!IsBound(instance))
            return;
    }
    if (MonoMethod* start = HasMethod(kCoroutineStart) ? GetScriptMethod(*m_ScriptCache, kCoroutineStart) : nullptr)
        CallMethodNoArgsWithCoroutine(this, start);
}

int32_t MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    if (object != nullptr && object->Is<MonoBehaviour>())
        static_cast<MonoBehaviour*>(object)->RunStartMethods();
    return 1;
}

// Shared body of the three per-frame calls. Start is run first if it has not been yet, so an
// Update is not seen before it.
void MonoBehaviour::RunPerFrameSlot(int slot)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    if (m_StartCalled == 0)
        RunStartMethods();
    // Start may have destroyed the behaviour or deactivated its game object, so the conditions are
    // tested after it. The bound test must stay first, as the other two read this object.
    if (!IsBound(instance) || !HasMethod(slot) || !IsGameObjectActive())
        return;
    InvokeSlot(this, slot);
}

void MonoBehaviour::Update() { RunPerFrameSlot(kUpdate); }
void MonoBehaviour::FixedUpdate() { RunPerFrameSlot(kFixedUpdate); }
void MonoBehaviour::LateUpdate() { RunPerFrameSlot(kLateUpdate); }

void MonoBehaviour::OnLoaded()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr)
        gameObject->UpdateSupportedMessages();
    MonoObject* instance = GetInstance();
    // Nothing needs waking here when there is no instance, when Awake has run, or when the
    // behaviour is enabled on an active game object; in the last case AddToManager runs Awake.
    if (instance == nullptr || m_AwakeCalled != 0 || (GetEnabled() && IsGameObjectActive()))
    {
        Behaviour::OnLoaded();
        return;
    }
    // A scriptable object has no game object to activate it and so does not get Awake and OnEnable
    // through AddToManager. It receives both here on its first load, and the base class is called
    // only if it survived them.
    if (IsScriptableObjectScript())
    {
        RunAwakeMethods();
        if (!IsBound(instance) || !InvokeSlot(this, kOnEnable))
            return;
        Behaviour::OnLoaded();
        return;
    }
    // A disabled behaviour on an active game object is awoken without being enabled.
    if (IsGameObjectActive())
    {
        RunAwakeMethods();
        if (!IsBound(instance))
            return;
    }
    Behaviour::OnLoaded();
}

// Registers the script for its delayed Start and for the managers it has methods for, then runs
// Awake if needed and OnEnable. Script code may destroy or disable the behaviour at either step,
// so each is followed by a test that ends the method early.
void MonoBehaviour::AddToManager()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // The call is scheduled by instance id, not by pointer, so a behaviour destroyed in the
    // meantime is not reached. Enabling again after Start has run schedules it once more, and
    // m_StartCalled turns that call into a no-op.
    if (HasStartMethods())
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CallDelayed(DelayedStartCall, GetInstanceID(), kStartCallDelay, nullptr, 0.0f, nullptr, kStartCallModes);
    // A manager is joined only if the class has the matching method: a script with just LateUpdate
    // enters the late list and costs nothing in the other two.
    const int32_t order = GetExecutionOrder();
    if (HasMethod(kUpdate))
        if (BehaviourManager* manager = GetUpdateBehaviourManager())
            manager->AddBehaviour(m_UpdateNode, order);
    if (HasMethod(kFixedUpdate))
        if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
            manager->AddBehaviour(m_FixedUpdateNode, order);
    if (HasMethod(kLateUpdate))
        if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
            manager->AddBehaviour(m_LateUpdateNode, order);
    if (HasMethod(kOnRenderObject))
        GetCameraRegistry().AddRenderObject(m_RenderObjectNode);
    // Without the immediate-mode GUI module an OnGUI method is never called; the console says so.
    if (HasMethod(kOnGUI))
    {
        if (IMGUIModuleInterface* gui = GetIMGUIModule())
        {
            m_GUIMethodFlags = gui->QueryGUIClassFlags(GetManagedClass());
            // Joining again must not link the node twice, whatever the module's list does.
            m_GUINode.Unlink();
            gui->AddGUIBehaviour(m_GUINode);
        }
        else
            PrintConsole("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    }
    if (m_AwakeCalled == 0)
    {
        RunAwakeMethods();
        // An Awake that destroys or disables the behaviour ends the process here, without
        // OnEnable. The bound test comes first because GetEnabled reads this object.
        if (!IsBound(instance) || !GetEnabled())
            return;
    }
    if (HasMethod(kOnEnable))
    {
        if (IsGameObjectActive() && !InvokeSlot(this, kOnEnable))
            return;
        // A script that switches itself off in OnEnable must not get its image and audio filters
        // connected afterwards.
        if (!GetEnabled())
            return;
    }
    AddImageFilterToCamera();
    // Besides clearing the bypass, this creates the audio filter for a script that has
    // OnAudioFilterRead, since the DSP lookup makes it on demand.
    SetAudioFilterBypass(false);
}

// Runs on removal and again on cleanup, and also for nodes that were not linked because the class
// lacks the method, so unlinking a free node has to be harmless.
void MonoBehaviour::UnlinkListNodes()
{
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_GUINode.Unlink();
    m_RenderObjectNode.Unlink();
}

namespace
{
// The filter's stage from the method's attributes; an attribute class the core table lacks
// counts as absent.
bool MethodHasCoreAttribute(MonoMethod* method, MonoClass* attribute)
{
    return attribute != nullptr && ManagedMethodHasAttribute(method, attribute);
}

Camera* CameraOfGameObject(const GameObject* gameObject)
{
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<Camera*>(gameObject->GetComponentOfType(&kTypeRecordCamera));
}
}

void MonoBehaviour::AddImageFilterToCamera()
{
    if (GetInstance() == nullptr || !HasMethod(kOnRenderImage))
        return;
    Camera* camera = CameraOfGameObject(GetGameObjectPtr());
    if (camera == nullptr)
        return;
    MonoMethod* method = GetScriptMethod(*m_ScriptCache, kOnRenderImage);
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    ImageFilter filter;
    filter.behaviour = this;
    filter.callback = RenderImageCallback;
    filter.transformsToLDR = MethodHasCoreAttribute(method, core.imageEffectTransformsToLDR) ? 1 : 0;
    // Stage 0 is for the opaque attribute, 2 for the after-scale attribute and 1 for neither. A
    // method carrying both gets 0, because opaque is tested first.
    filter.stage = MethodHasCoreAttribute(method, core.imageEffectOpaque) ? 0 : MethodHasCoreAttribute(method, core.imageEffectAfterScale) ? 2 : 1;
    camera->AddImageFilter(filter);
}

void MonoBehaviour::RemoveImageFilterFromCamera()
{
    if (GetInstance() == nullptr || !HasMethod(kOnRenderImage))
        return;
    if (Camera* camera = CameraOfGameObject(GetGameObjectPtr()))
        camera->RemoveImageFilter({this, RenderImageCallback, 0, 1});
}

bool MonoBehaviour::RunOnGUI(int32_t argument0, int32_t argument1, int32_t argument2)
{
    // StartedInstance is asked last because it may run Start; a script without OnGUI is thus not
    // started from here.
    if (GetInstance() == nullptr || !HasMethod(kOnGUI) || StartedInstance() == nullptr)
        return false;
    IMGUIModuleInterface* gui = GetIMGUIModule();
    if (gui == nullptr)
        return false;
    return gui->RunBehaviourGUI(argument0, argument1, argument2, GetGUIState(), GetScriptMethod(*m_ScriptCache, kOnGUI), GetInstanceID());
}

// Created on first use, so scripts that draw no GUI carry no state. The destructor frees it under
// the same memory label, and the two labels must stay equal.
ObjectGUIState* MonoBehaviour::GetGUIState()
{
    if (m_GUIState == nullptr)
        m_GUIState = KAVRI_NEW(ObjectGUIState, kMemScriptManager)();
    return m_GUIState;
}

// Rendering and GUI calls can arrive before the first per-frame call, so they fetch the instance
// here, with Start already run. Null means there is no instance or that Start destroyed it, and
// the caller must then leave the behaviour alone.
MonoObject* MonoBehaviour::StartedInstance()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return nullptr;
    if (m_StartCalled == 0)
    {
        RunStartMethods();
        if (!IsBound(instance))
            return nullptr;
    }
    return instance;
}

void MonoBehaviour::RunRenderObject(Behaviour* behaviour)
{
    if (behaviour == nullptr || !behaviour->Is<MonoBehaviour>())
        return;
    MonoBehaviour* self = static_cast<MonoBehaviour*>(behaviour);
    // The order of the tests matters: StartedInstance may run Start, and when it returns null the
    // later tests must not read self.
    if (self->StartedInstance() != nullptr && self->HasMethod(kOnRenderObject) && self->IsGameObjectActive())
        InvokeSlot(self, kOnRenderObject);
}

void MonoBehaviour::RenderImageCallback(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination)
{
    if (behaviour == nullptr || !behaviour->Is<MonoBehaviour>())
        return;
    MonoBehaviour* self = static_cast<MonoBehaviour*>(behaviour);
    MonoObject* instance = self->StartedInstance();
    if (instance == nullptr)
        return;
    MonoMethod* method = self->HasMethod(kOnRenderImage) ? GetScriptMethod(*self->m_ScriptCache, kOnRenderImage) : nullptr;
    if (method == nullptr)
        return;
    ManagedCall call = ManagedCall::PrepareOnObject(instance, method);
    call.contextInstanceID = self->GetInstanceID();
    // Both arguments are pushed even when a texture is null, so the destination stays in second
    // place and the script sees null for the absent one.
    call.AddObject(source != nullptr ? GetOrCreateScriptingWrapper(source) : nullptr);
    call.AddObject(destination != nullptr ? GetOrCreateScriptingWrapper(destination) : nullptr);
    MonoObject* exception = nullptr;
    call.InvokeVoid(&exception);
}

// Creates the filter on demand, if the script has OnAudioFilterRead and its game object is active.
// Once the filter exists, those conditions no longer matter and its DSP is handed out in any
// state.
void* MonoBehaviour::GetAudioFilterDSP()
{
    AudioModuleInterface* audio = GetAudioModule();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioCustomFilter == nullptr)
    {
        if (!HasMethod(kOnAudioFilterRead) || !IsGameObjectActive())
            return nullptr;
        m_AudioCustomFilter = audio->CreateCustomFilter(this);
        if (m_AudioCustomFilter == nullptr)
            return nullptr;
    }
    return audio->GetCustomFilterDSP(m_AudioCustomFilter);
}

// The variant for callers that must not cause a filter to be created: without one it gives null.
void* MonoBehaviour::GetExistingAudioFilterDSP()
{
    AudioModuleInterface* audio = GetAudioModule();
    if (audio == nullptr || m_AudioCustomFilter == nullptr)
        return nullptr;
    return audio->GetExistingCustomFilterDSP(m_AudioCustomFilter);
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    AudioModuleInterface* audio = GetAudioModule();
    if (audio == nullptr)
        return;
    if (void* dsp = GetAudioFilterDSP())
        audio->SetDSPBypass(dsp, bypass);
}

// Undoes AddToManager. The list nodes and the image filter go first, even without a bound
// instance, so OnDisable already runs outside the per-frame lists. Both disable methods require
// that Awake has run, and either one may destroy the behaviour, which ends the method at once.
void MonoBehaviour::RemoveFromManager()
{
    UnlinkListNodes();
    RemoveImageFilterFromCamera();
    MonoObject* instance = GetInstance();
    if (!IsBound(instance))
        return;
    if (m_AwakeCalled != 0 && HasMethod(kOnDisable) && !InvokeSlot(this, kOnDisable))
        return;
    if (m_AwakeCalled != 0 && HasMethod(kOnDisableInternal) && !InvokeSlot(this, kOnDisableInternal))
        return;
    // A script disabled before its first frame loses the pending call while m_StartCalled stays 0,
    // so Start is scheduled again the next time it is enabled.
    if (HasStartMethods())
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CancelCallDelayed(GetInstanceID(), DelayedStartCall, nullptr, nullptr);
    if (!IsBound(instance))
        return;
    SetAudioFilterBypass(true);
}

void MonoBehaviour::Deactivate(int deactivationMode)
{
    // RemoveFromManager does not stop coroutines, so this is the step that ends them on
    // deactivation; it runs before the base class takes over.
    StopAllCoroutinesOfBehaviour(this);
    Behaviour::Deactivate(deactivationMode);
}

void MonoBehaviour::OnWillDestroy()
{
    // Set on the first pass, so a script that destroys the same object from its OnDisable or
    // OnDestroy gets this error instead of a second round of callbacks.
    if (m_Destroying != 0)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
            GetInstanceID());
        return;
    }
    m_Destroying = 1;
    MonoObject* instance = GetInstance();
    if (instance == nullptr || m_AwakeCalled == 0)
        return;
    // Components get their OnDisable from RemoveFromManager. A scriptable object is not in the
    // managers, so its disable methods are called here, ahead of OnDestroy.
    if (IsScriptableObjectScript())
    {
        if (!InvokeSlot(this, kOnDisable) || !InvokeSlot(this, kOnDisableInternal))
            return;
    }
    if (IsBound(instance))
        InvokeSlot(this, kOnDestroy);
}

// Returns whether the behaviour can still be used. Without an instance no script code runs, so the
// answer is true; for a script that is not a scriptable object nothing is called either.
bool MonoBehaviour::CallScriptableObjectDisable()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return true;
    if (IsScriptableObjectScript())
    {
        if (InvokeSlot(this, kOnDisable))
            InvokeSlot(this, kOnDisableInternal);
    }
    return IsBound(instance);
}

void MonoBehaviour::CleanupBeforeDestroy()
{
    UnlinkListNodes();
    if (AudioModuleInterface* audio = GetAudioModule())
        audio->DestroyCustomFilter(m_AudioCustomFilter);
    // Cleared after the filter is destroyed, so that a later lookup finds none instead of a stale
    // pointer. Dropping the cache next makes GetInstance return null, and from then on the base
    // cleanup cannot reach script code through this object.
    m_AudioCustomFilter = nullptr;
    SetScriptCache(nullptr);
    Behaviour::CleanupBeforeDestroy();
}

// ---- Stored form ----

namespace
{
// The table is borrowed, not copied, so whoever installs it must keep it alive until another table
// or null replaces it. While it is null, the native fields alone are transferred.
const ScriptInstanceTransferFunctions* g_ScriptInstanceTransfers = nullptr;

// The installed function of the transfer's kind, or null.
template<class TransferFunction>
auto ScriptFieldsFunction()
{
    // The branch is chosen at compile time because each function pointer has its own type, from
    // which auto takes the return type. The final else serves TypeTreeReadTransfer simply because
    // it is the one kind left, so a new transfer kind needs its own branch above it.
    const ScriptInstanceTransferFunctions* f = g_ScriptInstanceTransfers;
    if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
        return f != nullptr ? f->streamWrite : nullptr;
    else if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
        return f != nullptr ? f->streamRead : nullptr;
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return f != nullptr ? f->remap : nullptr;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
        return f != nullptr ? f->typeTreeBuild : nullptr;
    else
        return f != nullptr ? f->typeTreeRead : nullptr;
}
}

void SetScriptInstanceTransferFunctions(const ScriptInstanceTransferFunctions* functions)
{
    g_ScriptInstanceTransfers = functions;
}

// Handles the base class first, then the script reference and the name, and the script's own
// fields last. That order is required when reading: the script decides the class, and the class
// decides which fields follow.
template<typename TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    PPtr<MonoScript> script(m_Script);
    // Remapping deals with references, so the name is left out. If the id comes back changed,
    // SetScript rebuilds the instance; an unchanged id leaves the instance in place.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.PushMetaFlags(kHideInEditorMask);
        transfer.Transfer(script, "m_Script");
        transfer.PopMetaFlags();
        if (transfer.IsReadingReferences())
            SetScript(script.GetInstanceID(), nullptr);
    }
    else
    {
        transfer.Transfer(script, "m_Script", kHideInEditorMask);
        // The transfer works on a temporary copy, and when reading, m_Name is built anew under its
        // own label, so the long-lived string does not end up holding temporary memory.
        EngineString name(m_Name.c_str(), kMemTempAlloc);
        transfer.Transfer(name, "m_Name", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
        {
            m_Name = EngineString(name.c_str(), kMemString);
            // Must come before GetInstance below: on a first load this call creates the managed
            // object that the script fields are read into.
            SetScript(script.GetInstanceID(), nullptr);
        }
    }
    // The instance is bound to this behaviour and lives at least as long as the call.
    MonoObject* instance = GetInstance();
    // Without an installed function or an instance, as with a missing script, the script fields
    // are skipped and the native ones stand alone.
    if (auto function = ScriptFieldsFunction<TransferFunction>(); function != nullptr && instance != nullptr)
        function(transfer, instance, GetManagedClass(), m_ScriptCache);
}

// Lets the functor visit the objects that the script's own fields refer to. It does nothing when
// no collector is installed or there is no instance.
void MonoBehaviour::CollectScriptReferences(GenerateIDFunctor& functor) const
{
    const ScriptInstanceTransferFunctions* f = g_ScriptInstanceTransfers;
    MonoObject* instance = GetInstance();
    if (f != nullptr && f->collectReferences != nullptr && instance != nullptr)
        f->collectReferences(functor, instance, GetManagedClass(), m_ScriptCache);
}

// The template's body lives in this source file, so each transfer kind used elsewhere needs an
// instantiation here; without it the program fails to link.
template void MonoBehaviour::Transfer(StreamWriteTransfer& transfer);
template void MonoBehaviour::Transfer(StreamReadTransfer& transfer);
template void MonoBehaviour::Transfer(PPtrRemapTransfer& transfer);
template void MonoBehaviour::Transfer(TypeTreeBuildTransfer& transfer);
template void MonoBehaviour::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)
