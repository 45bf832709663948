// The instance size of a managed object's class, for the code below the scripting runtime that
// needs it (type trees of script fields); 0 without a runtime.
#pragma once

#include <cstdint>

// The runtime's class instance size (header included) of the object's class; 0 for null or
// without a bound runtime.
int32_t GetManagedObjectInstanceSize(void* managedObject);
