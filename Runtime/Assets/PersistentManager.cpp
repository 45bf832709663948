// The installable persistent store and reachability report, with their null stand-ins.
#include "Runtime/Assets/PersistentManager.h"

static PersistentStore s_NullStore;
static PersistentStore* s_Store = nullptr;
static MarkInstanceIDReachableFunction s_MarkReachable = nullptr;

PersistentStore& GetPersistentStore()
{
    return s_Store != nullptr ? *s_Store : s_NullStore;
}

void SetPersistentStore(PersistentStore* store)
{
    s_Store = store;
}

void SetMarkInstanceIDReachableFunction(MarkInstanceIDReachableFunction function)
{
    s_MarkReachable = function;
}

void MarkInstanceIDReachable(int32_t instanceID, void* reachabilityState)
{
    if (s_MarkReachable != nullptr)
        s_MarkReachable(instanceID, reachabilityState);
}
