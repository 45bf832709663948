// Each call takes the native tilemap behind the managed object first and raises a
// NullReferenceException for a null or destroyed one; tile assets travel as managed objects and
// become instance ids (null: 0).
#include "Modules/Tilemap/Bindings/TilemapBindings.h"

#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where these raise.
Tilemap& SelfOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordTilemap))
        RaiseNullObjectException(self);
    return *static_cast<Tilemap*>(object);
}

int32_t IdOf(MonoObject* object) { return object != nullptr ? GetInstanceIDOfManagedObject(object) : 0; }

MonoObject* ManagedOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

MonoObject* Tilemap_GetTileAsset(MonoObject* self, const int3_storage* position) { return ManagedOf(SelfOrRaise(self).GetTileAsset(*position)); }
void Tilemap_SetTileAsset(MonoObject* self, const int3_storage* position, MonoObject* tile) { SelfOrRaise(self).SetTileAsset(*position, IdOf(tile)); }
MonoObject* Tilemap_GetSprite(MonoObject* self, const int3_storage* position) { return ManagedOf(SelfOrRaise(self).GetSprite(*position)); }
void Tilemap_GetColor(MonoObject* self, const int3_storage* position, ColorRGBAf* out) { *out = SelfOrRaise(self).GetTileColor(*position); }
void Tilemap_SetColor(MonoObject* self, const int3_storage* position, const ColorRGBAf* color) { SelfOrRaise(self).SetTileColor(*position, *color); }
void Tilemap_GetTransformMatrix(MonoObject* self, const int3_storage* position, Matrix4x4f* out) { *out = SelfOrRaise(self).GetTransformMatrix(*position); }
void Tilemap_SetTransformMatrix(MonoObject* self, const int3_storage* position, const Matrix4x4f* matrix)
{
    SelfOrRaise(self).SetTransformMatrix(*position, *matrix);
}
int32_t Tilemap_GetTileFlags(MonoObject* self, const int3_storage* position) { return SelfOrRaise(self).GetTileFlags(*position); }
void Tilemap_SetTileFlags(MonoObject* self, const int3_storage* position, int32_t flags) { SelfOrRaise(self).SetTileFlags(*position, flags); }
int32_t Tilemap_GetColliderType(MonoObject* self, const int3_storage* position) { return SelfOrRaise(self).GetColliderType(*position); }
void Tilemap_SetColliderType(MonoObject* self, const int3_storage* position, int32_t type) { SelfOrRaise(self).SetColliderType(*position, type); }
void Tilemap_RefreshTile(MonoObject* self, const int3_storage* position) { SelfOrRaise(self).RefreshTile(*position); }
void Tilemap_RefreshAllTiles(MonoObject* self) { SelfOrRaise(self).RefreshAllTiles(); }
void Tilemap_ClearAllTiles(MonoObject* self) { SelfOrRaise(self).ClearAllTiles(); }
void Tilemap_CompressBounds(MonoObject* self) { SelfOrRaise(self).CompressBounds(); }
void Tilemap_ResizeBounds(MonoObject* self) { SelfOrRaise(self).ResizeBounds(); }
void Tilemap_get_origin(MonoObject* self, int3_storage* out) { *out = SelfOrRaise(self).GetOrigin(); }
void Tilemap_set_origin(MonoObject* self, const int3_storage* value) { SelfOrRaise(self).SetOrigin(*value); }
void Tilemap_get_size(MonoObject* self, int3_storage* out) { *out = SelfOrRaise(self).GetSize(); }
void Tilemap_set_size(MonoObject* self, const int3_storage* value) { SelfOrRaise(self).SetSize(*value); }
void Tilemap_get_color(MonoObject* self, ColorRGBAf* out) { *out = SelfOrRaise(self).GetColor(); }
void Tilemap_set_color(MonoObject* self, const ColorRGBAf* value) { SelfOrRaise(self).SetColor(*value); }
float Tilemap_get_animationFrameRate(MonoObject* self) { return SelfOrRaise(self).GetAnimationFrameRate(); }
void Tilemap_set_animationFrameRate(MonoObject* self, float value) { SelfOrRaise(self).SetAnimationFrameRate(value); }
void Tilemap_get_tileAnchor(MonoObject* self, Vector3f* out) { *out = SelfOrRaise(self).GetTileAnchor(); }
void Tilemap_set_tileAnchor(MonoObject* self, const Vector3f* value) { SelfOrRaise(self).SetTileAnchor(*value); }
int32_t Tilemap_get_orientation(MonoObject* self) { return SelfOrRaise(self).GetOrientation(); }
void Tilemap_set_orientation(MonoObject* self, int32_t value) { SelfOrRaise(self).SetOrientation(value); }
void Tilemap_BoxFillTileAsset(MonoObject* self, const int3_storage* position, MonoObject* tile, int32_t startX, int32_t startY, int32_t endX, int32_t endY)
{
    SelfOrRaise(self).BoxFillTileAsset(*position, IdOf(tile), startX, startY, endX, endY);
}
void Tilemap_FloodFillTileAsset(MonoObject* self, const int3_storage* position, MonoObject* tile) { SelfOrRaise(self).FloodFillTileAsset(*position, IdOf(tile)); }
void Tilemap_SwapTileAsset(MonoObject* self, MonoObject* changed, MonoObject* replacement) { SelfOrRaise(self).SwapTileAsset(IdOf(changed), IdOf(replacement)); }
bool Tilemap_ContainsTileAsset(MonoObject* self, MonoObject* tile) { return SelfOrRaise(self).ContainsTileAsset(IdOf(tile)); }
int32_t Tilemap_GetUsedTilesCount(MonoObject* self) { return SelfOrRaise(self).GetUsedTilesCount(); }

#define KAVRI_TILEMAP_CALL(name, function) RegisterInternalCall("KavriEngine.Tilemaps.Tilemap::" name, reinterpret_cast<const void*>(&function))
}

void RegisterTilemapBindings()
{
    KAVRI_TILEMAP_CALL("GetTileAsset_Injected", Tilemap_GetTileAsset);
    KAVRI_TILEMAP_CALL("SetTileAsset_Injected", Tilemap_SetTileAsset);
    KAVRI_TILEMAP_CALL("GetSprite_Injected", Tilemap_GetSprite);
    KAVRI_TILEMAP_CALL("GetColor_Injected", Tilemap_GetColor);
    KAVRI_TILEMAP_CALL("SetColor_Injected", Tilemap_SetColor);
    KAVRI_TILEMAP_CALL("GetTransformMatrix_Injected", Tilemap_GetTransformMatrix);
    KAVRI_TILEMAP_CALL("SetTransformMatrix_Injected", Tilemap_SetTransformMatrix);
    KAVRI_TILEMAP_CALL("GetTileFlags_Injected", Tilemap_GetTileFlags);
    KAVRI_TILEMAP_CALL("SetTileFlags_Injected", Tilemap_SetTileFlags);
    KAVRI_TILEMAP_CALL("GetColliderType_Injected", Tilemap_GetColliderType);
    KAVRI_TILEMAP_CALL("SetColliderType_Injected", Tilemap_SetColliderType);
    KAVRI_TILEMAP_CALL("RefreshTile_Injected", Tilemap_RefreshTile);
    KAVRI_TILEMAP_CALL("RefreshAllTiles", Tilemap_RefreshAllTiles);
    KAVRI_TILEMAP_CALL("ClearAllTiles", Tilemap_ClearAllTiles);
    KAVRI_TILEMAP_CALL("CompressBounds", Tilemap_CompressBounds);
    KAVRI_TILEMAP_CALL("ResizeBounds", Tilemap_ResizeBounds);
    KAVRI_TILEMAP_CALL("get_origin_Injected", Tilemap_get_origin);
    KAVRI_TILEMAP_CALL("set_origin_Injected", Tilemap_set_origin);
    KAVRI_TILEMAP_CALL("get_size_Injected", Tilemap_get_size);
    KAVRI_TILEMAP_CALL("set_size_Injected", Tilemap_set_size);
    KAVRI_TILEMAP_CALL("get_color_Injected", Tilemap_get_color);
    KAVRI_TILEMAP_CALL("set_color_Injected", Tilemap_set_color);
    KAVRI_TILEMAP_CALL("get_animationFrameRate", Tilemap_get_animationFrameRate);
    KAVRI_TILEMAP_CALL("set_animationFrameRate", Tilemap_set_animationFrameRate);
    KAVRI_TILEMAP_CALL("get_tileAnchor_Injected", Tilemap_get_tileAnchor);
    KAVRI_TILEMAP_CALL("set_tileAnchor_Injected", Tilemap_set_tileAnchor);
    KAVRI_TILEMAP_CALL("get_orientation", Tilemap_get_orientation);
    KAVRI_TILEMAP_CALL("set_orientation", Tilemap_set_orientation);
    KAVRI_TILEMAP_CALL("BoxFillTileAsset_Injected", Tilemap_BoxFillTileAsset);
    KAVRI_TILEMAP_CALL("FloodFillTileAsset_Injected", Tilemap_FloodFillTileAsset);
    KAVRI_TILEMAP_CALL("SwapTileAsset", Tilemap_SwapTileAsset);
    KAVRI_TILEMAP_CALL("ContainsTileAsset", Tilemap_ContainsTileAsset);
    KAVRI_TILEMAP_CALL("GetUsedTilesCount", Tilemap_GetUsedTilesCount);
}
