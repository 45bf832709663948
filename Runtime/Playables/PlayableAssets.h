// The services around playable assets (managed script objects derived from PlayableAsset) that the
// PlayableDirector and the scripting API use: recognising one, asking its duration and asking it
// to create its playable in a graph.
#pragma once

#include "Runtime/Playables/PlayableHandles.h"

#include <cstdint>

class Object;

extern const char kMissingDurationMethodMessage[];
extern const char kMissingCreatePlayableMethodMessage[];

// False for 0; otherwise whether the object (loaded when necessary) is a MonoBehaviour whose
// script class derives from PlayableAsset.
bool IsPlayableAsset(int32_t instanceID);
// False when the object is not a playable asset or the method is missing (reported). Otherwise
// true with what the asset's duration stored (+infinity when it stored nothing).
bool GetPlayableAssetDuration(int32_t instanceID, double& duration);
// The playable the asset makes in the graph for the owner (null allowed), or the null handle.
PlayableHandle CreatePlayableFromAsset(int32_t instanceID, const PlayableGraphHandle& graph, Object* owner);
