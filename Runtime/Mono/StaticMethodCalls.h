// Static managed methods called by name from native code, with the arguments already in the
// runtime's form (an array of argument pointers, as ManagedCall's). The method is the first of
// that name, any parameter count, in the class or its bases. A thread that is not attached is
// refused before the lookup ("Thread is not attached to scripting runtime", once per call).
//
// Each returns the method's result object: null for a method without one, after an exception
// (logged with instance id 0, and left in the caller's variable when one is given), or when no
// call was made. An argument count that differs from the method's parameter count is refused with
// an error (and asserted in debug builds): the runtime would read past the caller's array.
//
// Threads: any thread attached to the scripting runtime.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

inline constexpr const char kStaticCallNotAttachedMessage[] = "Thread is not attached to scripting runtime";
inline constexpr const char kStaticCallArgumentCountMessage[] = "Couldn't call method %s because it takes %d arguments but %d were given.";

MonoObject* CallStaticMethodInClass(MonoClass* klass, const char* methodName, void** arguments, int argumentCount);
MonoObject* CallStaticMethodInClass(MonoClass* klass, const char* methodName, void** arguments, int argumentCount, MonoObject** exception);
// The class in the namespace "KavriEngine": the core library first, then every loaded assembly.
MonoObject* CallStaticMethodByClassName(const char* className, const char* methodName, void** arguments, int argumentCount);
MonoObject* CallStaticMethodByClassName(const char* className, const char* methodName, void** arguments, int argumentCount,
    MonoObject** exception);
MonoObject* CallStaticMethodByFullName(const char* nameSpace, const char* className, const char* methodName, void** arguments,
    int argumentCount);
MonoObject* CallStaticMethodByFullName(const char* nameSpace, const char* className, const char* methodName, void** arguments,
    int argumentCount, MonoObject** exception);
