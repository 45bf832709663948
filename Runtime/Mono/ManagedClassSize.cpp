// The installable class instance size query.
#include "Runtime/Mono/ManagedClassSize.h"

#include <atomic>

namespace
{
std::atomic<ManagedInstanceSizeProvider> g_InstanceSizeFunction{nullptr};
}

void SetManagedInstanceSizeProvider(ManagedInstanceSizeProvider function)
{
    g_InstanceSizeFunction.store(function);
}

int32_t GetManagedObjectInstanceSize(void* managedObject)
{
    const ManagedInstanceSizeProvider function = g_InstanceSizeFunction.load();
    return function != nullptr && managedObject != nullptr ? function(managedObject) : 0;
}
