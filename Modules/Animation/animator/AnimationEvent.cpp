// The dispatch of an animation event to the script components of the animated game object, and
// the event's managed form.
#include "Modules/Animation/animator/AnimationEvent.h"

#include "Modules/Animation/legacy/AnimationState.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/Coroutine.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
    // Delivers a clip's event to script methods found by name, and converts events to and from
    // their managed form. FireAnimationEvent goes through a replaceable function pointer whose
    // default, Fire, walks the script components of the sender's game object and calls Invoke on
    // those that have the method. Invoke picks the argument from the type of the method's single
    // parameter. The state and information pointers are only borrowed for one call: Invoke sets
    // them in Fire's copy of the event and clears them before it returns.
    AnimationEventFireFunction s_FireFunction = AnimationEvent::Fire;

    // Line 128 with no file, as the engine has always reported this error.
    constexpr int kSignatureErrorLine = 128;

    // The entry carries the behaviour's instance id, which ties the message to the component whose
    // method was refused.
    void ReportSignatureError(MonoBehaviour& behaviour, MonoMethod* method)
    {
        const EngineString text = Format(
            "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, "
            "int, enum, Object and AnimationEvent.",
            GetManagedMethodName(method), behaviour.GetScriptClassName().c_str());
        ReportLogEntry(text.c_str(), 0, "", kSignatureErrorLine, kLogModeError, behaviour.GetInstanceID());
    }

    // The managed class a script sees for the object: the script's own class for a script
    // component, else the class of its engine type.
    MonoClass* ManagedClassOfObject(Object& object)
    {
        if (object.GetType() == &kTypeRecordMonoBehaviour)
            return static_cast<MonoBehaviour&>(object).GetManagedClass();
        return GetManagedClassForEngineType(object.GetType());
    }

    // Null when the class has no field of that name; the writers below then skip the field and
    // ReadField returns a zero value. The offset counts from the start of the object.
    uint8_t* FieldAddress(MonoObject* object, MonoClass* klass, const char* name)
    {
        MonoClassField* field = FindManagedField(klass, name);
        return field != nullptr ? reinterpret_cast<uint8_t*>(object) + GetManagedFieldOffset(field) : nullptr;
    }

    template<class T>
    void WriteField(MonoObject* object, MonoClass* klass, const char* name, const T& value)
    {
        if (uint8_t* address = FieldAddress(object, klass, name))
            std::memcpy(address, &value, sizeof(T));
    }

    // References go through StoreManagedReference rather than a raw copy, since a garbage
    // collector may have to be told of the store. WriteField is for plain values whose size equals
    // that of the managed field.
    void WriteReference(MonoObject* object, MonoClass* klass, const char* name, void* value)
    {
        if (uint8_t* address = FieldAddress(object, klass, name))
            StoreManagedReference(address, value);
    }

    template<class T>
    T ReadField(MonoObject* object, MonoClass* klass, const char* name)
    {
        T value{};
        if (const uint8_t* address = FieldAddress(object, klass, name))
            std::memcpy(&value, address, sizeof(T));
        return value;
    }

    // Sizes of the Animator's state and clip information records.
    constexpr size_t kStateInfoBytes = 9 * sizeof(uint32_t);
    // 8 bytes here and 36 for the state: the copies in AnimationEventToScripting need source
    // records and managed fields at least this large.
    constexpr size_t kClipInfoBytes = 2 * sizeof(uint32_t);
}

bool FireAnimationEvent(const AnimationEvent& event, Object* owner, const void* state, const void* stateInfo, const void* clipInfo)
{
    return s_FireFunction(event, owner, state, stateInfo, clipInfo);
}

void SetAnimationEventFireFunctionForTests(AnimationEventFireFunction function)
{
    s_FireFunction = function != nullptr ? function : AnimationEvent::Fire;
}

// False means that no component was looked at. True says only that the walk was completed, even if
// no component had the method or a method was refused.
bool AnimationEvent::Fire(const AnimationEvent& event, Object* sender, const void* stateSender, const void* stateInfo, const void* clipInfo)
{
    if (sender == nullptr || !sender->IsDerivedFrom(&kTypeRecordComponent))
        return false;
    GameObject* gameObject = static_cast<Component*>(sender)->GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // The dispatch pointers live in a copy: the clip's own records keep them null.
    AnimationEvent dispatched = event;
    // A called method may add or remove components: the count is read again on every step.
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || component->GetType() != &kTypeRecordMonoBehaviour)
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        MonoClass* klass = behaviour.GetManagedClass();
        if (klass == nullptr || behaviour.GetInstance() == nullptr)
            continue;
        // The name is looked up in each component's own class, so one event can run methods with
        // different parameter types on the same game object.
        MonoMethod* method = FindManagedMethodInHierarchy(dispatched.functionName.c_str(), klass, nullptr);
        if (method != nullptr)
            Invoke(behaviour, dispatched, stateSender, stateInfo, clipInfo, method);
    }
    return true;
}

// Takes a writable event because the dispatch pointers are stored in it before the argument is
// built: AnimationEventToScripting reads them from there when the method asks for the whole event.
bool AnimationEvent::Invoke(MonoBehaviour& behaviour, AnimationEvent& event, const void* stateSender, const void* stateInfo, const void* clipInfo,
    MonoMethod* method)
{
    MonoObject* target = behaviour.GetInstance();
    if (target == nullptr || method == nullptr)
        return false;
    event.stateSender = stateSender;
    event.animatorStateInfo = stateInfo;
    event.animatorClipInfo = clipInfo;
    // Each return after this point has to call this first, or the event would keep pointers that
    // are lent for the call only.
    auto clear = [&event]() {
        event.stateSender = nullptr;
        event.animatorStateInfo = nullptr;
        event.animatorClipInfo = nullptr;
    };

    ManagedCall call = ManagedCall::PrepareOnObject(target, method);
    call.contextInstanceID = behaviour.GetInstanceID();
    const int parameterCount = GetManagedMethodParameterCount(method);
    if (parameterCount > 1)
    {
        ReportSignatureError(behaviour, method);
        clear();
        return true;
    }
    if (parameterCount == 1)
    {
        MonoClass* parameter = GetManagedClassFromType(GetManagedMethodParameterType(method, 0));
        const CommonManagedClasses& common = GetCommonManagedClasses();
        MonoClass* engineObject = GetCoreScriptingClasses().object;
        bool added = false;
        // A parameter type that cannot be resolved matches nothing, fails the enum test below as
        // well, and ends in the signature error.
        if (parameter == nullptr)
        {
        }
        else if (parameter == reinterpret_cast<MonoClass*>(common.singleClass))
        {
            call.AddFloat(event.floatParameter);
            added = true;
        }
        else if (parameter == reinterpret_cast<MonoClass*>(common.int32Class))
        {
            call.AddInt(event.intParameter);
            added = true;
        }
        else if (parameter == reinterpret_cast<MonoClass*>(common.stringClass))
        {
            call.AddString(event.data.c_str());
            added = true;
        }
        else if (parameter == GetAnimationScriptingClasses().animationEvent)
        {
            call.AddObject(AnimationEventToScripting(event));
            added = true;
        }
        else if (engineObject != nullptr && IsManagedSubclassOf(parameter, engineObject))
        {
            Object* referenced = event.objectReferenceParameter.Get();
            if (referenced == nullptr)
            {
                // A missing object is still a valid argument: the method is called with null
                // instead of being refused.
                call.AddNullObject();
                added = true;
            }
            else if (MonoClass* klass = ManagedClassOfObject(*referenced); klass != nullptr && IsManagedSubclassOf(klass, parameter))
            {
                // Reached only when the object's class fits the parameter. A Material given to a
                // method that takes a Texture adds nothing here, is no enum either, and ends in
                // the signature error.
                call.AddObject(GetOrCreateScriptingWrapper(referenced));
                added = true;
            }
        }
        // An object reference of another type still passes its int to an enum parameter.
        if (!added && parameter != nullptr && IsManagedClassEnum(parameter))
        {
            // An enum equals none of the exact classes compared above, so it arrives here with
            // added still false.
            call.AddInt(event.intParameter);
            added = true;
        }
        if (!added)
        {
            ReportSignatureError(behaviour, method);
            clear();
            return true;
        }
    }

    // No immediate destruction from inside the callback.
    const uint32_t previous = GetDisallowedCallFlags();
    SetDisallowedCallFlags(previous | 1u);
    MonoObject* exception = nullptr;
    // An exception is caught in the variable instead of ending the dispatch, so the remaining
    // components still get the event. A returned object is offered to the coroutine start only if
    // nothing was thrown.
    MonoObject* returned = call.Invoke(&exception);
    // The earlier flags are put back rather than cleared, so that a nested dispatch leaves the
    // outer call's restriction in force.
    SetDisallowedCallFlags(previous);
    if (returned != nullptr && exception == nullptr)
        StartCoroutineFromMethodResult(&behaviour, method, returned);
    clear();
    return true;
}

namespace
{
// Only the legacy state hands itself to its events as their sender.
AnimationState* LegacyState(const AnimationEvent& event)
{
    // The sender travels as an untyped pointer, so this cast is valid only as long as every
    // non-null state sender is an AnimationState.
    return static_cast<AnimationState*>(const_cast<void*>(event.stateSender));
}
}

// Fields are matched by name, so one that the managed class lacks is skipped. Null also comes back
// when the object cannot be created, and Invoke then passes that null on as the argument.
MonoObject* AnimationEventToScripting(const AnimationEvent& event)
{
    MonoClass* klass = GetAnimationScriptingClasses().animationEvent;
    if (klass == nullptr)
        return nullptr;
    MonoObject* managed = NewManagedObject(klass);
    if (managed == nullptr)
        return nullptr;
    WriteField(managed, klass, "m_Time", event.time);
    WriteReference(managed, klass, "m_FunctionName", NewManagedStringFromBuffer(event.functionName.c_str(), event.functionName.size()));
    WriteReference(managed, klass, "m_StringParameter", NewManagedStringFromBuffer(event.data.c_str(), event.data.size()));
    // Id zero means no reference and needs no lookup. A non-zero id whose object cannot be found
    // gives a null field too.
    Object* referenced = event.objectReferenceParameter.GetInstanceID() != 0 ? event.objectReferenceParameter.Get() : nullptr;
    WriteReference(managed, klass, "m_ObjectReferenceParameter", referenced != nullptr ? GetOrCreateScriptingWrapper(referenced) : nullptr);
    WriteField(managed, klass, "m_FloatParameter", event.floatParameter);
    WriteField(managed, klass, "m_IntParameter", event.intParameter);
    WriteField(managed, klass, "m_MessageOptions", event.messageOptions);
    // A state sender wins over clip information: with both set the source is 1.
    const int32_t source = event.stateSender != nullptr ? 1 : (event.animatorClipInfo != nullptr ? 2 : 0);
    WriteField(managed, klass, "m_Source", source);
    // The legacy state as the one wrapper scripts hold for it.
    if (event.stateSender != nullptr)
        WriteReference(managed, klass, "m_StateSender",
            GetOrCreateTrackedReferenceWrapper(LegacyState(event)->GetManagedHandle(), LegacyState(event), GetAnimationScriptingClasses().animationState));
    // The managed object holds these records by value, so the bytes are copied into it and the
    // borrowed pointers are not needed afterwards.
    if (event.animatorStateInfo != nullptr)
        if (uint8_t* address = FieldAddress(managed, klass, "m_AnimatorStateInfo"))
            std::memcpy(address, event.animatorStateInfo, kStateInfoBytes);
    if (event.animatorClipInfo != nullptr)
        if (uint8_t* address = FieldAddress(managed, klass, "m_AnimatorClipInfo"))
            std::memcpy(address, event.animatorClipInfo, kClipInfoBytes);
    return managed;
}

// Reads back only the stored fields; the source and the dispatch pointers are left alone. A null
// object or a missing class leaves the event as it was, while a single missing field reads as
// zero.
void AnimationEventFromScripting(MonoObject* managed, AnimationEvent& event)
{
    MonoClass* klass = GetAnimationScriptingClasses().animationEvent;
    if (managed == nullptr || klass == nullptr)
        return;
    event.time = ReadField<float>(managed, klass, "m_Time");
    event.functionName = ManagedStringToString(ReadField<ScriptingStringPtr>(managed, klass, "m_FunctionName"));
    event.data = ManagedStringToString(ReadField<ScriptingStringPtr>(managed, klass, "m_StringParameter"));
    // Only the instance id is kept, so the event does not hold on to the managed wrapper.
    event.objectReferenceParameter = PPtr<Object>(GetInstanceIDOfManagedObject(ReadField<MonoObject*>(managed, klass, "m_ObjectReferenceParameter")));
    event.floatParameter = ReadField<float>(managed, klass, "m_FloatParameter");
    event.intParameter = ReadField<int32_t>(managed, klass, "m_IntParameter");
    event.messageOptions = ReadField<int32_t>(managed, klass, "m_MessageOptions");
}
