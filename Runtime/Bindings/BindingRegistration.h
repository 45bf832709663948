// What every binding file of this folder shares: its registrar hands one table of managed names
// and native functions to the runtime; object references cross as instance ids.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

// The names end with a null entry, the functions stand in the same order. Nothing happens
// without a bound runtime: the registration pass also runs in programs that have none.
void RegisterBindingTable(const char* const* names, const void* const* functions);

// The instance id of a managed object's native object; 0 for null or a destroyed one.
int32_t InstanceIDOfManaged(MonoObject* managed);
// A stored reference as its managed object, loading the target on demand; null for none.
MonoObject* WrapperOfInstanceID(int32_t instanceID);
