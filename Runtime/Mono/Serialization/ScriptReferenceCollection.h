// The read-only pass over the engine object references a script instance's fields hold, for
// walks that must see them without disturbing anything: the collection of unused assets runs it
// over every script component and scriptable object it scans.
//
// It runs the remap kind's references-only lists (the script's cached ones) with a handler kind
// of its own, code kTransferKindReferenceCollect: every reference field, array and list of them,
// nested class (in place, or its object), array of nested classes and GUIStyle (its nine texture
// and font references, in the native record) hands each id to the functor, and nothing is
// written back. A null field, slot, nested object or style is passed over, never made; no
// serialization callback runs; a wrapper whose object is gone keeps its place and hands id 0.
//
// Threads: the caller's; the instance is held by the caller for the whole call.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"

class GenerateIDFunctor;
class PPtrRemapTransfer;
struct MonoScriptCache;

// Hands every reference of the instance's fields to the functor with the meta flags in force.
// The script cache may be null (a list is built for the call).
void CollectScriptInstanceReferences(GenerateIDFunctor& functor, MonoObject* instance, MonoClass* klass, MonoScriptCache* scriptCache);

// The collecting function that stands for a remap list's function, or null for one that holds
// no references (its command and the commands it owns are passed over).
SerializationCommandFunction GetReferenceCollectFunction(SerializationCommandFunction remapFunction);
// The run loop of the pass: commands first .. first + count of a remap list over the instance,
// each through its collecting function. The transfer never reads references back.
void RunReferenceCollectCommands(const SerializationCommand* first, int32_t count, const ManagedInstanceLocation& instance, PPtrRemapTransfer& transfer);
