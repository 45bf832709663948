// The teardown of the earlier scenes when a scene is loaded alone, the housekeeping after a level
// was loaded, and the execution-order comparator of the engine shutdown.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Scene;

// Game objects carrying this hide flag survive the teardown.
inline constexpr uint32_t kHideFlagKeepThroughSceneLoad = 4;

// Every live game object that belongs to no serialized file and does not carry hide flag 4.
void CollectNonPersistentGameObjects(dynamic_array<int32_t>& instanceIDs);
// Roots first (with their subtrees), then whatever the ids still name; then list 3.
void DestroyGameObjects(const dynamic_array<int32_t>& instanceIDs);
void DestroyWorldObjects();
// Destroys every unprotected game object and unloads all scenes.
void UnloadGameScene();
void AfterLevelLoaded();
// The level-load hooks; nothing to do in this player.
void OnLevelLoadStarted(Scene* scene);
void OnLevelLoadFinished();

// True when a's script execution order is smaller than b's.
bool ExecutionOrderLess(int32_t instanceIDA, int32_t instanceIDB);

// The module work that the after-load housekeeping calls (null members, or no table, are skipped).
// Its full managed collection goes to the scripting runtime directly (nothing without a runtime).
struct AfterLevelLoadedProvider
{
    void (*collectTemporaryRenderTextures)();
    void (*invalidateGraphicsState)();
    void (*updateSceneBeforeRendering)();
    void (*applyQualitySettings)();
    // Lets the graphics device finish its asynchronous jobs before the teardown.
    void (*finishAsyncGraphicsJobs)();
};
void SetAfterLevelLoadedProvider(const AfterLevelLoadedProvider* hooks);
