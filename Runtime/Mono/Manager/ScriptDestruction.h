// Destruction and unloading asked for by scripts (Object.Destroy, Object.DestroyImmediate,
// Resources.UnloadAsset). The destruction itself and its refusals are the scene graph's.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

class Object;

inline constexpr const char kUnloadAssetNotAnAssetMessage[] = "UnloadAsset can only be used on assets;";
inline constexpr const char kUnloadAssetNotIndividualMessage[] = "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or AssetBundles";

// Id 0 and ids of no existing object do nothing. Without a positive delay the object's behaviour
// (a Behaviour itself; a game object's behaviours and those of its direct children) is switched
// off at once; the destruction is queued for after the delay.
void DestroyFromScript(int32_t instanceID, float delay);
// Destroys now with the components' dependency check; the assets flag has no effect.
void DestroyImmediateFromScript(Object* object, bool allowDestroyingAssets);
// Frees a loaded asset's memory now (its script's disable calls first for a scriptable object),
// so that the next lookup of its id loads it again. Errors name the object's instance id.
void UnloadAssetFromScript(Object* object);
