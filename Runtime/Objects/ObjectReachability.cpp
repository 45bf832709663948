// The installed reachability report function.
#include "Runtime/Objects/ObjectReachability.h"

static MarkInstanceIDReachableFunction s_MarkReachable = nullptr;

void SetMarkInstanceIDReachableFunction(MarkInstanceIDReachableFunction function)
{
    s_MarkReachable = function;
}

void MarkInstanceIDReachable(int32_t instanceID, void* reachabilityState)
{
    if (s_MarkReachable != nullptr)
        s_MarkReachable(instanceID, reachabilityState);
}
