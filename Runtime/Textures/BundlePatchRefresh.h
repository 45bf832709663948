// Re-awakening the objects that cache state derived from asset data after loaded asset bundles
// were patched in place: renderers, materials, lightmap settings, GUI textures, particle systems,
// fonts, the procedural materials that need it and terrain colliders still without a physics
// shape; the resource manager, the procedural material system and the graphics device are nudged
// as well. The operation is a module of its own, without work in the module callback lists.
#pragma once

class Object;

// What the refresh asks of the procedural material and terrain physics code, installed by them;
// without them no procedural material is re-awakened, none has queued work, and a terrain
// collider has no physics shape.
struct BundlePatchRefreshQueries
{
    // A texture input (kind 8) whose texture reference resolves, loading it when needed.
    bool (*proceduralMaterialHasLiveTextureInput)(Object& material);
    // Lets the system finish its queued work, without a progress record.
    void (*finishProceduralMaterialWork)();
    bool (*terrainColliderHasPhysicsShape)(Object& collider);
};
// Null restores the defaults.
void SetBundlePatchRefreshQueries(const BundlePatchRefreshQueries* queries);

// Main thread. Each object in memory of those classes (and their derived classes) gets OnLoaded
// with mode 0; objects not in memory are skipped, never loaded.
void RefreshObjectsAfterBundlePatch();

// The module's three entries in the module callback lists, all doing nothing.
void RegisterPatchRefreshModule();
