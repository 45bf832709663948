// The tilemap module's managed side as native code reaches it: the class table of the tile
// classes (rebuilt after every assembly reload), the shared ITilemap instance, the native mirror
// of the managed TileData, and the four tile callbacks run through ManagedCall.
#pragma once

#include "Modules/Tilemap/TilemapTypes.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstdint>

class Tilemap;

struct TilemapScriptingClasses
{
    MonoClass* itilemapClass;
    MonoMethod* itilemapCreateInstance;
    MonoClass* tileClass;
    MonoClass* tileAnimationDataClass;
    MonoClass* tileBaseClass;
    MonoMethod* getTileAnimationData;
    MonoMethod* startUp;
    MonoMethod* getTileData;
    MonoMethod* refreshTile;
    MonoClass* tileDataClass;
};

void BuildTilemapScriptingClasses();
void ReleaseTilemapScriptingClasses();
// Built on the first request, with the reload callbacks registered once.
const TilemapScriptingClasses* GetTilemapScriptingClasses();

// The managed "TileData" as laid out in memory: references in reference-sized slots.
struct ScriptingTileData
{
    MonoObject* sprite;
    ColorRGBAf color;
    Matrix4x4f transform;
    MonoObject* gameObject;
    int32_t flags;
    int32_t colliderType;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(ScriptingTileData) == 96, "i386: the managed TileData is 96 bytes");
static_assert(offsetof(ScriptingTileData, transform) == 20 && offsetof(ScriptingTileData, gameObject) == 84, "i386: TileData field offsets");
#endif

struct ScriptingTileAnimationData
{
    MonoArray* animatedSprites;
    float animationSpeed;
    float animationStartTime;
};

// Compares the runtime's size and field offsets of the managed TileData with the mirror; false,
// with an error naming the first difference, when they differ (the callbacks then refuse to run).
bool CheckTileDataLayout(MonoClass* tileDataClass);

// The shared ITilemap bound to the tilemap's managed object, or null when it cannot be made. The
// instance is held through a strong handle, freed by ClearITilemapInstance.
MonoObject* GetITilemapInstance(Tilemap& tilemap);
void ClearITilemapInstance();

bool CallTileRefreshTile(int32_t tileAsset, const int3_storage& position, Tilemap& tilemap);
bool CallTileGetTileData(int32_t tileAsset, const int3_storage& position, Tilemap& tilemap, TileData& out);
bool CallTileStartUp(int32_t tileAsset, const int3_storage& position, Tilemap& tilemap, int32_t gameObject);
bool CallTileGetTileAnimationData(int32_t tileAsset, const int3_storage& position, Tilemap& tilemap, TileAnimationParams& out);

// The four calls as the tilemap's callback table; the module installs it.
const struct TilemapTileCallbacks* GetManagedTileCallbacks();
