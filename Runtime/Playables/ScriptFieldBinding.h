// Script field binding: a dotted field path, as animation curves name their targets, bound once to
// a field inside a script playable's managed instance ({kind, byte offset from the object start}).
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Playables/Playable.h"

// True when the path names a boolean, float or double field reached from the object through
// fields of value types; out is then filled. The fields of PlayableBehaviour and ScriptableObject
// (and their bases) are not searched, static fields never bind, and a path cannot pass through a
// field of a reference type. On false out may hold partial values.
bool BindScriptField(const char* path, MonoObject* object, BoundScriptField& out);
// The same for an instance of the class.
bool BindScriptFieldOfClass(const char* path, MonoClass* klass, BoundScriptField& out);
