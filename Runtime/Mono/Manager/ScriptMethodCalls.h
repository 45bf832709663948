// Calls of a script component's method chosen at run time (by name for messages, delayed
// invocation and coroutine starts), with at most one argument adapted to the method's parameter.
//
// Threads: main thread only.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

class MonoBehaviour;
struct Coroutine;

// Calls the method on the behaviour's instance; an argument is converted to the parameter's type
// where a conversion exists, else handed to the managed fallback (SetupCoroutine.InvokeMember).
// A method without parameters is called even when an argument was given. A parameter count that
// does not fit reports an error and calls nothing. The exception is returned, not logged.
MonoObject* CallMethodWithOptionalArgument(MonoBehaviour* behaviour, MonoMethod* method, MonoObject* argument, MonoObject** exception);
// Calls a parameterless method (exception returned, not logged); a method with parameters is
// reported and not called.
MonoObject* CallMethodNoArgs(MonoBehaviour* behaviour, MonoMethod* method, MonoObject** exception);
// CallMethodNoArgs with the exception logged and a coroutine started from an enumerator result.
Coroutine* CallMethodNoArgsWithCoroutine(MonoBehaviour* behaviour, MonoMethod* method);
// Finds the method in the class and its bases and calls it without arguments; false without one.
bool InvokeMethodByName(MonoBehaviour* behaviour, const char* name);
// Null without an instance.
MonoMethod* FindMethodOnBehaviour(MonoBehaviour* behaviour, const char* name);

// The number conversion of an argument to a parameter type code: the argument itself when the
// codes match; int from float or double (truncating), float from int or double, double from int
// or float as new boxed values; null for any other pair.
MonoObject* ConvertNumberArgument(MonoObject* argument, int parameterTypeCode);
