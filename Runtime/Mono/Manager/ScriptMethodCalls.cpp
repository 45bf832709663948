// Script method calls by run-time choice: parameter checks, the argument conversions and the
// managed fallback for arguments the engine cannot adapt.
#include "Runtime/Mono/Manager/ScriptMethodCalls.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/Manager/Coroutine.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
    // The runtime's type codes.
    enum : int
    {
        // CallMethodWithOptionalArgument tests kTypeBoolean to kTypeDouble as one range (2 to 13),
        // so codes in between that are not named here take the number path too.
        kTypeBoolean = 2,
        kTypeInt32 = 8,
        kTypeSingle = 12,
        kTypeDouble = 13,
        kTypeString = 14,
        kTypeValueType = 17,
        kTypeClass = 18,
        kTypeObject = 28,
    };

    // The result points into the boxed object itself, past its header, so it is valid only as long
    // as that object is.
    const uint8_t* ValueData(MonoObject* boxed) { return reinterpret_cast<const uint8_t*>(boxed) + kManagedBoxedValueOffset; }

    // T must have the size of the boxed value, so callers compare the type code first. The copy
    // avoids reading through a pointer of another type.
    template<class T>
    T ReadValue(MonoObject* boxed)
    {
        T value;
        std::memcpy(&value, ValueData(boxed), sizeof(T));
        return value;
    }

    // The text shows the parameter count the method wants. The behaviour's instance id goes along
    // so that the log entry refers to the component.
    void ReportParameterMismatch(MonoBehaviour* behaviour, MonoMethod* method, bool withArgument, int parameterCount)
    {
        const char* name = GetManagedMethodName(method);
        EngineString text = Format(withArgument ? "Failed to call function %s of class %s\nCalling function %s with 1 parameter but the function requires %d."
                                                : "Failed to call function %s of class %s\nCalling function %s with no parameters but the function requires %d.",
            name, behaviour->GetScriptClassName().c_str(), name, parameterCount);
        ErrorStringObject(text.c_str(), behaviour->GetInstanceID());
    }
}

// Matching codes return the same object without a new box, which is how a bool or any other
// primitive gets through. Otherwise only int, float and double convert among each other: a boxed
// 2.9f for an int parameter gives a new box with 2, and -2.9f gives -2. The argument must not be
// null, because its class is read at once.
MonoObject* ConvertNumberArgument(MonoObject* argument, int parameterTypeCode)
{
    const int argumentCode = GetManagedTypeCode(GetManagedClassType(GetManagedObjectClass(argument)));
    if (argumentCode == parameterTypeCode)
        return argument;
    const CommonManagedClasses& common = GetCommonManagedClasses();
    if (parameterTypeCode == kTypeInt32 && (argumentCode == kTypeSingle || argumentCode == kTypeDouble))
    {
        const int32_t value = argumentCode == kTypeSingle ? int32_t(ReadValue<float>(argument)) : int32_t(ReadValue<double>(argument));
        return BoxManagedValue(reinterpret_cast<MonoClass*>(common.int32Class), &value);
    }
    if (parameterTypeCode == kTypeSingle && (argumentCode == kTypeInt32 || argumentCode == kTypeDouble))
    {
        const float value = argumentCode == kTypeInt32 ? float(ReadValue<int32_t>(argument)) : float(ReadValue<double>(argument));
        return BoxManagedValue(reinterpret_cast<MonoClass*>(common.singleClass), &value);
    }
    if (parameterTypeCode == kTypeDouble && (argumentCode == kTypeInt32 || argumentCode == kTypeSingle))
    {
        const double value = argumentCode == kTypeInt32 ? double(ReadValue<int32_t>(argument)) : double(ReadValue<float>(argument));
        return BoxManagedValue(reinterpret_cast<MonoClass*>(common.doubleClass), &value);
    }
    // Null means only that no conversion exists here. CallMethodWithOptionalArgument then adds no
    // argument and ends up in its managed fallback.
    return nullptr;
}

// Picks one of three outcomes: a direct call, a reported mismatch, or the managed fallback. A null
// result with a null exception is ambiguous, since a missing instance, a reported mismatch and a
// method that returned null all look like that.
MonoObject* CallMethodWithOptionalArgument(MonoBehaviour* behaviour, MonoMethod* method, MonoObject* argument, MonoObject** exception)
{
    *exception = nullptr;
    MonoObject* instance = behaviour->GetInstance();
    if (instance == nullptr || method == nullptr)
        return nullptr;
    ManagedCall call = ManagedCall::PrepareOnObject(instance, method);
    call.contextInstanceID = behaviour->GetInstanceID();
    // The exception goes back through the out parameter, so logging it is left to the caller.
    call.logException = false;
    const int parameterCount = GetManagedMethodParameterCount(method);
    if (parameterCount == 0)
        return call.Invoke(exception);
    // At least one parameter is left at this point. A null argument counts as no argument, so a
    // method with one parameter is reported as called "with no parameters but the function
    // requires 1" and does not receive null.
    if (argument == nullptr || parameterCount != 1)
    {
        ReportParameterMismatch(behaviour, method, argument != nullptr, parameterCount);
        return nullptr;
    }
    // Each branch below adds the argument only when it fits the parameter. The call's argument
    // count therefore doubles as the record of whether a fit was found.
    MonoType* parameterType = GetManagedMethodParameterType(method, 0);
    const int code = GetManagedTypeCode(parameterType);
    MonoClass* argumentClass = GetManagedObjectClass(argument);
    if (code >= kTypeBoolean && code <= kTypeDouble)
    {
        // The call gets a pointer to the raw value inside the box, not the boxed object. This
        // holds for the struct branch below as well.
        if (MonoObject* converted = ConvertNumberArgument(argument, code))
            call.AddStructPointer(ValueData(converted));
    }
    else if (code == kTypeValueType)
    {
        // A struct is passed as raw bytes, so its class must be exactly the parameter's. Any other
        // struct goes to the fallback.
        if (GetManagedClassFromType(parameterType) == argumentClass)
            call.AddStructPointer(ValueData(argument));
    }
    else if (code == kTypeClass)
    {
        MonoClass* parameterClass = GetManagedClassFromType(parameterType);
        if (parameterClass != nullptr && IsManagedSubclassOf(argumentClass, parameterClass))
            call.AddObject(argument);
    }
    else if (code == kTypeString)
    {
        if (GetManagedTypeCode(GetManagedClassType(argumentClass)) == kTypeString)
            call.AddObject(argument);
    }
    else if (code == kTypeObject)
        call.AddObject(argument);
    // The count is still 0 when a branch refused the argument or when the parameter's code has no
    // branch at all. Invoking then would run a one-parameter method without its argument.
    if (call.GetArgumentCount() == 1)
        return call.Invoke(exception);

    // This call is not prepared on the instance: instance, method name and argument are passed as
    // its three arguments, in that order. The managed side is given the name and not the
    // MonoMethod.
    ManagedCall fallback = ManagedCall::Prepare(GetCoreScriptingClasses().setupCoroutineInvokeMember);
    fallback.contextInstanceID = behaviour->GetInstanceID();
    fallback.logException = false;
    fallback.AddObject(instance);
    fallback.AddString(GetManagedMethodName(method));
    fallback.AddObject(argument);
    return fallback.Invoke(exception);
}

MonoObject* CallMethodNoArgs(MonoBehaviour* behaviour, MonoMethod* method, MonoObject** exception)
{
    *exception = nullptr;
    MonoObject* instance = behaviour->GetInstance();
    if (instance == nullptr || method == nullptr)
        return nullptr;
    const int parameterCount = GetManagedMethodParameterCount(method);
    // Checked before the call is prepared, so a method that needs arguments never runs without
    // them.
    if (parameterCount != 0)
    {
        ReportParameterMismatch(behaviour, method, false, parameterCount);
        return nullptr;
    }
    ManagedCall call = ManagedCall::PrepareOnObject(instance, method);
    call.contextInstanceID = behaviour->GetInstanceID();
    call.logException = false;
    return call.Invoke(exception);
}

// The exception stops here: it is logged and null is returned, so callers cannot tell it from a
// method that started no coroutine.
Coroutine* CallMethodNoArgsWithCoroutine(MonoBehaviour* behaviour, MonoMethod* method)
{
    // Taken before the call so that logging an exception need not touch the behaviour after script
    // code has run.
    const int32_t instanceID = behaviour->GetInstanceID();
    MonoObject* exception = nullptr;
    MonoObject* result = CallMethodNoArgs(behaviour, method, &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, instanceID, nullptr, true);
        return nullptr;
    }
    // The result can be null here, for instance after a reported parameter mismatch.
    return StartCoroutineFromMethodResult(behaviour, method, result);
}

// True means that a method was found and invoked, not that it succeeded: an exception it throws
// does not change the result.
bool InvokeMethodByName(MonoBehaviour* behaviour, const char* name)
{
    MonoObject* instance = behaviour->GetInstance();
    MonoMethod* method = instance != nullptr ? FindManagedMethodInHierarchy(name, behaviour->GetManagedClass(), nullptr) : nullptr;
    if (method == nullptr)
        return false;
    // Unlike the other calls here, logException keeps its default, and the exception received
    // below is not passed on.
    ManagedCall call = ManagedCall::PrepareOnObject(instance, method);
    call.contextInstanceID = behaviour->GetInstanceID();
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    return true;
}

// Looks up the method by the same rule as InvokeMethodByName but does not call it, so the caller
// can keep the method and choose how to run it.
MonoMethod* FindMethodOnBehaviour(MonoBehaviour* behaviour, const char* name)
{
    if (behaviour->GetInstance() == nullptr)
        return nullptr;
    return FindManagedMethodInHierarchy(name, behaviour->GetManagedClass(), nullptr);
}
