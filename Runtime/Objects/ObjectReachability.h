// The reachability report of the unused-asset collection for one instance id: objects, scenes and
// game objects report what they hold, and the collection (Runtime/Assets/UnusedAssets.h)
// installs the function that records it. Without one a report goes nowhere.
#pragma once

#include "Runtime/Utilities/FixedCallbackList.h"

#include <cstdint>

typedef void (*MarkInstanceIDReachableProvider)(int32_t instanceID, void* reachabilityState);
void SetMarkInstanceIDReachableProvider(MarkInstanceIDReachableProvider function);
void MarkInstanceIDReachable(int32_t instanceID, void* reachabilityState);

// The reports the collection asks for when it starts (argument: the reachability state), called in
// registration order; owned here so that the object model joins it without reaching up to the
// engine event table (whose list 8 is this list).
typedef FixedCallbackList<void*> UnloadingUnusedAssetsListeners;
// Zero-filled static storage, usable by static initialisers and never destroyed.
UnloadingUnusedAssetsListeners& GetUnloadingUnusedAssetsListeners();
