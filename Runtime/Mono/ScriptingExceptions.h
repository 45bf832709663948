// Managed exceptions: creating them from printf-style messages, raising them in the script that
// called an internal call, and extracting an exception's message, trace, file and line for the log.
//
// A raise never returns: the runtime unwinds straight into the managed caller and no C++ destructor
// of the frames in between runs. A binding therefore creates the exception (Create*), lets every
// RAII scope close (strings, lock guards, temporary arrays), and raises as its last statement.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdarg>

// --- Creating (returned, not raised; null without a runtime) ---
MonoException* CreateManagedException(const char* nameSpace, const char* className, const char* format, va_list arguments);
MonoException* CreateManagedExceptionFormat(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
MonoException* CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
MonoException* CreateInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
MonoException* CreateNullReferenceExceptionFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
MonoException* CreateIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Empty message.
MonoException* CreateNullReferenceException();
MonoException* CreateArgumentNullException(const char* parameterName);

// --- Raising (none returns) ---
[[noreturn]] void RaiseManagedException(MonoException* exception);
[[noreturn]] void RaiseManagedExceptionByName(const char* nameSpace, const char* className, const char* format, va_list arguments);
[[noreturn]] void RaiseManagedExceptionFormat(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseSystemException(const char* className, const char* format, va_list arguments);
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNotImplementedException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidCastException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseObjectDisposedException(MonoString* objectName, MonoString* message);
// The standard answer of a binding whose managed object has no native object (empty message).
[[noreturn]] void RaiseNullObjectException(MonoObject* object);
// The engine's own KavriEngine.KavriException, from the engine assembly.
[[noreturn]] void RaiseKavriException(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Return when the pointer is set; otherwise raise a NullReferenceException "(null)".
void RaiseNullReferenceIfNull(const void* pointer);
inline void RequireNonNull(const void* pointer) { RaiseNullReferenceIfNull(pointer); }

// Without a bound runtime there is no script to raise into: the raise reports the message as an
// error and aborts, since returning would break every caller's assumption.

// --- Extracting ---
struct ManagedExceptionInfo
{
    EngineString message{kMemString};
    EngineString stackTrace{kMemString};
    EngineString rawStackTrace{kMemString};
    int errorNumber = 0;
    EngineString file{kMemString};
    int line = -1;
};

// Message and traces through KavriEngine.StackTraceUtility (core class table); without the
// script manager's table or the method the record stays empty.
void ExtractManagedExceptionInfo(MonoObject* exception, ManagedExceptionInfo& info);
// The file and line of the first "(at <file>:<line>" of a trace; false (outputs untouched)
// without a file system, for texts of 3 characters or fewer, or without such a position.
bool ExtractFileAndLineFromStackTrace(const EngineString& stackTrace, int& line, EngineString& file);
// KavriEngine.StackTraceUtility.PostprocessStacktrace(trace, true); the trace itself when the
// method is not available or throws.
EngineString PostprocessStacktrace(const EngineString& stackTrace);
