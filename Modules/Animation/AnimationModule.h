// The animation module's start-up: its place in the static module list names the module of its
// nine classes and installs its three module callbacks; the initialise callback publishes the
// module interface object and the skin-pose hook, the cleanup callback withdraws them.
#pragma once

#include <cstdint>

class Avatar;
class Component;
struct MonoScriptCache;

// Module callback list 0 and 2. Initialising twice keeps one interface object and one event entry.
void InitializeAnimationModule();
void CleanupAnimationModule();
// On the script-cache-built event list: a script's state-machine behaviour and shared flags from
// the animation classes of its managed class.
void OnScriptCacheBuilt(void* scriptCache);

// What the interface's bone mapping does (slot 0), for its tests.
bool MapBonesToAnimatorSkeleton(Component& animator, const uint32_t* hashes, uint32_t count, uint16_t* outIndices);

inline constexpr const char* kBonesDoNotMatchSkeletonMessage =
    "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.";
