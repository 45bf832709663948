// The installed reachability report function and the list of reports the collection asks for.
#include "Runtime/Objects/ObjectReachability.h"

static MarkInstanceIDReachableProvider s_MarkReachable = nullptr;

void SetMarkInstanceIDReachableProvider(MarkInstanceIDReachableProvider function)
{
    s_MarkReachable = function;
}

void MarkInstanceIDReachable(int32_t instanceID, void* reachabilityState)
{
    if (s_MarkReachable != nullptr)
        s_MarkReachable(instanceID, reachabilityState);
}

static UnloadingUnusedAssetsListeners s_UnloadingUnusedAssetsListeners;

UnloadingUnusedAssetsListeners& GetUnloadingUnusedAssetsListeners()
{
    return s_UnloadingUnusedAssetsListeners;
}
