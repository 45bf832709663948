// The instance size of a managed object's class (the runtime's class instance size), through a
// function the scripting runtime installs when it loads; 0 without a runtime.
#pragma once

#include <cstdint>

typedef int32_t (*ManagedInstanceSizeProvider)(void* managedObject);

// Null restores the stand-in, which knows no sizes.
void SetManagedInstanceSizeProvider(ManagedInstanceSizeProvider function);
int32_t GetManagedObjectInstanceSize(void* managedObject);
