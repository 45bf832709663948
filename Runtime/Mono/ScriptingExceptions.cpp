// Managed exceptions through the runtime's function table: creation from formatted messages,
// the raise into the calling script, and the extraction of message, trace, file and line.
#include "Runtime/Mono/ScriptingExceptions.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Every message is formatted on the stack; longer text is cut at kManagedFormatBufferSize - 1.
struct ExceptionMessage
{
    char text[kManagedFormatBufferSize];

    // The single formatting step behind both creating and raising. It consumes the argument list,
    // so a caller can't read that list again without restarting it.
    void Format(const char* format, va_list arguments) { vsnprintf(text, sizeof(text), format, arguments); }
};

// Returns null without a runtime. The creating functions pass that null on to their callers;
// RaiseFromCorlib tests for a runtime first and so doesn't raise it.
MonoException* FromCorlib(const char* nameSpace, const char* className, const char* message)
{
    if (!IsManagedRuntimeBound())
        return nullptr;
    return g_MonoFunctions.mono_exception_from_name_msg(GetCorlibImage(), nameSpace, className, message);
}

// Raising outside any internal call has no script to unwind into: reported, then the process
// stops, since every caller relies on the raise not returning.
[[noreturn]] void RaiseWithoutRuntime(const char* message)
{
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError);
    abort();
}

[[noreturn]] void RaiseFromCorlib(const char* nameSpace, const char* className, const char* message)
{
    // Tested here as well as in RaiseManagedException, so that the formatted message reaches the
    // log in place of the general text used there.
    if (!IsManagedRuntimeBound())
        RaiseWithoutRuntime(message);
    RaiseManagedException(FromCorlib(nameSpace, className, message));
}
}

MonoException* CreateManagedException(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    ExceptionMessage message;
    message.Format(format, arguments);
    return FromCorlib(nameSpace, className, message.text);
}

MonoException* CreateManagedExceptionFormat(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    MonoException* exception = CreateManagedException(nameSpace, className, format, arguments);
    va_end(arguments);
    return exception;
}

#define KAVRI_DEFINE_CREATE_SYSTEM_EXCEPTION(function, className)                               \
    MonoException* function(const char* format, ...)                                            \
    {                                                                                           \
        va_list arguments;                                                                      \
        va_start(arguments, format);                                                            \
        MonoException* exception = CreateManagedException("System", className, format, arguments); \
        va_end(arguments);                                                                      \
        return exception;                                                                       \
    }
// Each line defines one variadic creator for a class in System. A variadic function can't hand its
// arguments to another one directly, so each body opens its own va_list and passes that to
// CreateManagedException.
KAVRI_DEFINE_CREATE_SYSTEM_EXCEPTION(CreateArgumentException, "ArgumentException")
KAVRI_DEFINE_CREATE_SYSTEM_EXCEPTION(CreateInvalidOperationException, "InvalidOperationException")
KAVRI_DEFINE_CREATE_SYSTEM_EXCEPTION(CreateNullReferenceExceptionFormat, "NullReferenceException")
KAVRI_DEFINE_CREATE_SYSTEM_EXCEPTION(CreateIndexOutOfRangeException, "IndexOutOfRangeException")
#undef KAVRI_DEFINE_CREATE_SYSTEM_EXCEPTION

MonoException* CreateNullReferenceException()
{
    // Gives an empty message, unlike CreateNullReferenceExceptionFormat, whose text comes from the
    // caller.
    return FromCorlib("System", "NullReferenceException", "");
}

MonoException* CreateArgumentNullException(const char* parameterName)
{
    // The argument is a parameter name and not a format: it bypasses ExceptionMessage, so percent
    // signs in it mean nothing and it isn't cut to the buffer size.
    return IsManagedRuntimeBound() ? g_MonoFunctions.mono_get_exception_argument_null(parameterName) : nullptr;
}

// With a runtime bound, the raising functions here all end in this one. The unwind doesn't run C++
// destructors, so no native frame between here and the managed caller may hold an object that
// needs one.
void RaiseManagedException(MonoException* exception)
{
    if (!IsManagedRuntimeBound())
        RaiseWithoutRuntime("A managed exception was raised without a scripting runtime");
    g_MonoFunctions.mono_raise_exception(exception);
    // The runtime's raise unwinds into managed code; reaching here means it did not.
    abort();
}

// The message buffer is trivially destructible, so the raise may leave its frame.
void RaiseManagedExceptionByName(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    ExceptionMessage message;
    message.Format(format, arguments);
    RaiseFromCorlib(nameSpace, className, message.text);
}

void RaiseManagedExceptionFormat(const char* nameSpace, const char* className, const char* format, ...)
{
    ExceptionMessage message;
    va_list arguments;
    va_start(arguments, format);
    message.Format(format, arguments);
    // Has to come before the raise, because nothing after the raise runs.
    va_end(arguments);
    RaiseFromCorlib(nameSpace, className, message.text);
}

void RaiseSystemException(const char* className, const char* format, va_list arguments)
{
    RaiseManagedExceptionByName("System", className, format, arguments);
}

#define KAVRI_DEFINE_RAISE_EXCEPTION(function, nameSpace, className) \
    void function(const char* format, ...)                          \
    {                                                               \
        ExceptionMessage message;                                   \
        va_list arguments;                                          \
        va_start(arguments, format);                                \
        message.Format(format, arguments);                          \
        va_end(arguments);                                          \
        RaiseFromCorlib(nameSpace, className, message.text);        \
    }
// Each line defines a function that formats on the stack, closes its argument list and then
// raises. RaiseArgumentException("Index %d out of range", 7), for example, raises
// System.ArgumentException with "Index 7 out of range".
KAVRI_DEFINE_RAISE_EXCEPTION(RaiseArgumentException, "System", "ArgumentException")
KAVRI_DEFINE_RAISE_EXCEPTION(RaiseInvalidOperationException, "System", "InvalidOperationException")
KAVRI_DEFINE_RAISE_EXCEPTION(RaiseNullReferenceException, "System", "NullReferenceException")
KAVRI_DEFINE_RAISE_EXCEPTION(RaiseIndexOutOfRangeException, "System", "IndexOutOfRangeException")
KAVRI_DEFINE_RAISE_EXCEPTION(RaiseNotImplementedException, "System", "NotImplementedException")
KAVRI_DEFINE_RAISE_EXCEPTION(RaiseInvalidCastException, "System", "InvalidCastException")
KAVRI_DEFINE_RAISE_EXCEPTION(RaiseSecurityException, "System.Security", "SecurityException")
#undef KAVRI_DEFINE_RAISE_EXCEPTION

void RaiseArgumentNullException(const char* parameterName)
{
    // The parameter name is the only text available for the log, and a null name is replaced so
    // that the report still has a string.
    if (!IsManagedRuntimeBound())
        RaiseWithoutRuntime(parameterName != nullptr ? parameterName : "(null)");
    RaiseManagedException(CreateArgumentNullException(parameterName));
}

void RaiseObjectDisposedException(MonoString* objectName, MonoString* message)
{
    // Both arguments are managed strings, which need a runtime to be converted, so the log gets
    // the bare class name.
    if (!IsManagedRuntimeBound())
        RaiseWithoutRuntime("ObjectDisposedException");
    RaiseManagedException(g_MonoFunctions.mono_exception_from_name_two_strings(GetCorlibImage(), "System", "ObjectDisposedException", objectName, message));
}

// The object is ignored and the raise happens whatever is passed, unlike RaiseNullReferenceIfNull,
// which tests its pointer first.
void RaiseNullObjectException(MonoObject*)
{
    if (!IsManagedRuntimeBound())
        RaiseWithoutRuntime("NullReferenceException");
    RaiseManagedException(CreateNullReferenceException());
}

void RaiseNullReferenceIfNull(const void* pointer)
{
    if (pointer != nullptr)
        return;
    // This text is itself the format; it contains no percent sign and comes out unchanged.
    RaiseNullReferenceException("(null)");
}

void RaiseKavriException(const char* format, ...)
{
    ExceptionMessage message;
    va_list arguments;
    va_start(arguments, format);
    message.Format(format, arguments);
    va_end(arguments);
    // The exception class is looked up in the engine's assembly and not in corlib, so
    // RaiseFromCorlib can't serve and its runtime test is repeated here.
    if (!IsManagedRuntimeBound())
        RaiseWithoutRuntime(message.text);
    RaiseManagedException(g_MonoFunctions.mono_exception_from_name_msg(GetEngineAssemblyImage(), "KavriEngine", "KavriException", message.text));
}

// Both outputs are assigned only after the last check, so a false return leaves the caller's
// values alone. In "Foo.Bar () (at Assets\Foo.cs:42)" the path starts four characters after the
// bracket and ends before the colon, which gives Assets/Foo.cs and 42.
bool ExtractFileAndLineFromStackTrace(const EngineString& stackTrace, int& line, EngineString& file)
{
    // The marker "(at " alone takes four characters, so three or fewer can't contain it.
    if (!HasFileSystem() || stackTrace.size() <= 3)
        return false;
    const char* text = stackTrace.c_str();
    const char* at = strstr(text, "(at ");
    if (at == nullptr)
        return false;
    const char* path = at + 4;
    if (*path == '\0')
        return false;
    const char* colon = strchr(path, ':');
    if (colon == nullptr)
        return false;
    EngineString found(path, size_t(colon - path), kMemString);
    for (size_t i = 0; i < found.size(); ++i)
    {
        if (found[i] == '\\')
            found[i] = '/';
    }
    file = found;
    // strtol stops at the first character that isn't a digit, so "42)" gives 42. With no digits it
    // gives 0, and the position still counts as found.
    line = int(strtol(colon + 1, nullptr, 10));
    return true;
}

// Whatever fails, be it a missing method, no runtime, a managed exception or a null result, the
// caller gets the trace back unprocessed and still has text to show.
EngineString PostprocessStacktrace(const EngineString& stackTrace)
{
    MonoMethod* method = GetCoreScriptingClasses().stackTraceUtilityPostprocessStacktrace;
    if (method == nullptr || !IsManagedRuntimeBound())
        return stackTrace;
    MonoString* text = reinterpret_cast<MonoString*>(NewManagedStringFromEngineString(stackTrace));
    // The runtime's invoke takes value types by address and references as the object pointer
    // itself, so the flag needs a variable while the string is passed directly.
    mono_bool strip = 1;
    void* arguments[] = {text, &strip};
    MonoObject* exception = nullptr;
    // The target is null because the method is static. With the last argument given, a managed
    // exception is stored there and doesn't unwind through this frame.
    MonoObject* result = g_MonoFunctions.mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr || result == nullptr)
        return stackTrace;
    return ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(result));
}

void ExtractManagedExceptionInfo(MonoObject* exception, ManagedExceptionInfo& info)
{
    // Reset first, so each early return leaves default values and nothing from an earlier
    // exception.
    info = ManagedExceptionInfo();
    if (exception == nullptr || !IsManagedRuntimeBound())
        return;
    ScriptingImageTable table;
    if (!GetScriptingImageTable(table))
        return;
    MonoMethod* extract = GetCoreScriptingClasses().stackTraceUtilityExtractStringFromExceptionInternal;
    if (extract == nullptr)
        return;
    MonoString* message = nullptr;
    MonoString* trace = nullptr;
    // The two string variables are out parameters: the managed method receives their addresses and
    // fills them in, while the exception is passed as the object itself.
    void* arguments[] = {exception, &message, &trace};
    MonoObject* secondary = nullptr;
    g_MonoFunctions.mono_runtime_invoke(extract, nullptr, arguments, &secondary);
    // Only the class name of the second exception is reported. Extracting that one in turn could
    // fail in the same way again, so the method stops with info at its defaults.
    if (secondary != nullptr)
    {
        EngineString report("Couldn't extract exception string from exception (another exception of class '");
        report += GetManagedClassName(GetManagedObjectClass(secondary));
        report += "' was thrown while processing the stack trace)";
        ErrorString(report.c_str());
        return;
    }
    // The conversion allocates UTF-8 text that this method must release. A null string is not
    // converted and ends up as empty text below.
    char* messageText = message != nullptr ? g_MonoFunctions.mono_string_to_utf8(message) : nullptr;
    char* traceText = trace != nullptr ? g_MonoFunctions.mono_string_to_utf8(trace) : nullptr;
    info.message = EngineString(messageText != nullptr ? messageText : "", kMemString);
    info.rawStackTrace = EngineString(traceText != nullptr ? traceText : "", kMemString);
    // File and line are read from the processed trace, so they agree with the text kept in
    // info.stackTrace. If no position is found, both keep their defaults.
    if (!info.rawStackTrace.empty())
    {
        info.stackTrace = PostprocessStacktrace(info.rawStackTrace);
        ExtractFileAndLineFromStackTrace(info.stackTrace, info.line, info.file);
    }
    // Released through the runtime's own free function, as the runtime allocated the text, and
    // only after the EngineString copies were made.
    if (messageText != nullptr)
        g_MonoFunctions.mono_kavri_g_free(messageText);
    if (traceText != nullptr)
        g_MonoFunctions.mono_kavri_g_free(traceText);
}
