// Static calls by name. The attachment test asks for the current domain: on Debian's runtime the
// current-thread query asserts on a thread that was never attached.
#include "Runtime/Mono/StaticMethodCalls.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/Format.h"

namespace
{
    // Calls static managed methods found by name. Each public function first refuses an unattached
    // thread, then finds the class and method, reports a failed lookup, and hands the method to
    // Run, which checks the argument count, invokes it and logs an exception. The overloads
    // without an exception parameter forward null to the ones that have it. No state is kept
    // between calls, so the class and method are looked up again each time.
    void ReportError(const EngineString& text)
    {
        ReportLogEntry(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
    }

    // The table entry is tested before it is called, as it may still be null. A null domain means
    // the thread is not attached.
    bool CurrentThreadIsAttached()
    {
        return g_MonoFunctions.mono_domain_get != nullptr && g_MonoFunctions.mono_domain_get() != nullptr;
    }

    // Takes the namespace first, while the lookup it calls takes the class name first; both are
    // strings, so a swap would compile. Null also stands for an image table that could not be had,
    // which callers then report as a class not found.
    MonoClass* FindLoadedClass(const char* nameSpace, const char* className)
    {
        ScriptingImageTable table;
        if (!GetScriptingImageTable(table))
            return nullptr;
        return FindClassInCorlibAndImages(table, EngineString(className, kMemTempAlloc), EngineString(nameSpace, kMemTempAlloc));
    }

    // Lookups read the runtime's metadata, which a thread the runtime does not know must not touch
    // either, so the attachment is tested before anything else.
    bool RefuseUnattached()
    {
        if (CurrentThreadIsAttached())
            return false;
        ReportLogEntry(kStaticCallNotAttachedMessage, 0, __FILE__, __LINE__, kLogModeError | kLogModeDontExtractStacktrace, 0);
        return true;
    }

    MonoObject* Run(MonoMethod* method, void** arguments, int argumentCount, MonoObject** callerException)
    {
        // The method was picked by name alone, so with overloads the count may belong to another
        // one. If the method found takes 1 argument and 2 are given, the call is refused; no other
        // overload is tried.
        const int parameterCount = GetManagedMethodParameterCount(method);
        if (parameterCount != argumentCount)
        {
            // A refused call is the caller's error, reported once in every build.
            ReportError(Format(kStaticCallArgumentCountMessage, GetManagedMethodName(method), parameterCount, argumentCount));
            return nullptr;
        }
        MonoObject* local = nullptr;
        // Cleared before the call because the test after it treats any non-null value as a new
        // exception. A call refused earlier never gets here and leaves the caller's variable as it
        // was, so the caller should set it to null first.
        MonoObject** exception = callerException != nullptr ? callerException : &local;
        *exception = nullptr;
        // The null second argument is the instance, which a static method does not have. Passing
        // an exception slot makes the runtime store a managed exception there instead of letting
        // it go unhandled.
        MonoObject* result = g_MonoFunctions.mono_runtime_invoke(method, nullptr, arguments, exception);
        if (*exception != nullptr)
        {
            LogManagedException(*exception, 0, nullptr, true);
            return nullptr;
        }
        return result;
    }
}

MonoObject* CallStaticMethodInClass(MonoClass* klass, const char* methodName, void** arguments, int argumentCount, MonoObject** exception)
{
    if (RefuseUnattached())
        return nullptr;
    // A null class skips the search and ends in the same report as a missing method, with an empty
    // class name in the text.
    MonoMethod* method = klass != nullptr ? FindManagedMethodByName(klass, methodName, -1) : nullptr;
    if (method == nullptr)
    {
        ReportError(Format("Couldn't call method %s in class %s because it wasn't found.", methodName, klass != nullptr ? GetManagedClassName(klass) : ""));
        return nullptr;
    }
    return Run(method, arguments, argumentCount, exception);
}

MonoObject* CallStaticMethodInClass(MonoClass* klass, const char* methodName, void** arguments, int argumentCount)
{
    return CallStaticMethodInClass(klass, methodName, arguments, argumentCount, nullptr);
}

MonoObject* CallStaticMethodByClassName(const char* className, const char* methodName, void** arguments, int argumentCount,
    MonoObject** exception)
{
    if (RefuseUnattached())
        return nullptr;
    // The namespace is fixed and must match, so a class in any other one has to be called through
    // CallStaticMethodByFullName.
    MonoClass* klass = FindLoadedClass("KavriEngine", className);
    MonoMethod* method = klass != nullptr ? FindManagedMethodByName(klass, methodName, -1) : nullptr;
    if (method == nullptr)
    {
        ReportError(Format("Couldn't call method %s because the class %s or method couldn't be found.", methodName, className));
        return nullptr;
    }
    return Run(method, arguments, argumentCount, exception);
}

MonoObject* CallStaticMethodByClassName(const char* className, const char* methodName, void** arguments, int argumentCount)
{
    return CallStaticMethodByClassName(className, methodName, arguments, argumentCount, nullptr);
}

MonoObject* CallStaticMethodByFullName(const char* nameSpace, const char* className, const char* methodName, void** arguments,
    int argumentCount, MonoObject** exception)
{
    if (RefuseUnattached())
        return nullptr;
    MonoClass* klass = FindLoadedClass(nameSpace, className);
    MonoMethod* method = klass != nullptr ? FindManagedMethodByName(klass, methodName, -1) : nullptr;
    if (method == nullptr)
    {
        ReportError(Format(exception != nullptr ? "Couldn't call method %s because the class %s couldn't be found."
                                                : "Couldn't call method %s because the class %s or method couldn't be found.",
            methodName, className));
        return nullptr;
    }
    return Run(method, arguments, argumentCount, exception);
}

MonoObject* CallStaticMethodByFullName(const char* nameSpace, const char* className, const char* methodName, void** arguments,
    int argumentCount)
{
    // With null passed on, a caller cannot tell an exception from a method without a result: both
    // return null, and only the log differs.
    return CallStaticMethodByFullName(nameSpace, className, methodName, arguments, argumentCount, nullptr);
}
