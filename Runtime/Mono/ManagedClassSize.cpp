// The installable class instance size query.
#include "Runtime/Mono/ManagedClassSize.h"

#include <atomic>

namespace
{
std::atomic<ManagedInstanceSizeFunction> g_InstanceSizeFunction{nullptr};
}

void SetManagedInstanceSizeFunction(ManagedInstanceSizeFunction function)
{
    g_InstanceSizeFunction.store(function);
}

int32_t GetManagedObjectInstanceSize(void* managedObject)
{
    const ManagedInstanceSizeFunction function = g_InstanceSizeFunction.load();
    return function != nullptr && managedObject != nullptr ? function(managedObject) : 0;
}
