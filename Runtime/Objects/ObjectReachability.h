// The reachability report of the unused-asset collection for one instance id: objects, scenes and
// game objects report what they hold, and the collection (Runtime/Assets/UnusedAssets.h)
// installs the function that records it. Without one a report goes nowhere.
#pragma once

#include <cstdint>

typedef void (*MarkInstanceIDReachableFunction)(int32_t instanceID, void* reachabilityState);
void SetMarkInstanceIDReachableFunction(MarkInstanceIDReachableFunction function);
void MarkInstanceIDReachable(int32_t instanceID, void* reachabilityState);
