// Each call takes the native tilemap behind the managed object first and raises a
// NullReferenceException for a null or destroyed one; tile assets travel as managed objects and
// become instance ids (null: 0).
#include "Modules/Tilemap/Bindings/TilemapBindings.h"

#include "Modules/Tilemap/Tilemap.h"
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Modules/Tilemap/TilemapScripting.h"
#include "Runtime/Mono/ManagedCall.h"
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
    // A null managed reference and a wrapper whose native object is gone both end up as a null
    // object here, so the one test below covers both cases.
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    // The type test is what makes the static_cast below valid. A wrapper around some other native
    // class is reported in the same way as a destroyed one.
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordTilemap))
        RaiseNullObjectException(self);
    // Reached with a live Tilemap, since the raise above does not come back. Callers can therefore
    // use the reference without a test of their own.
    return *static_cast<Tilemap*>(object);
}

// Turns a managed tile argument into the id form that Tilemap works with. Null becomes 0, which
// the native side reads as "no tile", so SetTileAsset with a null tile erases the cell.
int32_t IdOf(MonoObject* object) { return object != nullptr ? GetInstanceIDOfManagedObject(object) : 0; }

// The way back from id to managed object, used for tiles, sprites, instantiated objects and the
// grid. An id of 0 and an id that finds no object both give null, so a script sees null instead of
// an error.
MonoObject* ManagedOf(int32_t instanceID)
{
    // This lookup may load the object, so a plain getter can cause a load the first time an asset
    // is asked for.
    Object* object = instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
    // The wrapper is created on demand if the object has none yet.
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

MonoObject* Tilemap_GetTileAsset(MonoObject* self, const int3_storage* position) { return ManagedOf(SelfOrRaise(self).GetTileAsset(*position)); }
// The tile reaches Tilemap as an id. One that does not resolve to an object is handled like null
// there and removes the tile at the position.
void Tilemap_SetTileAsset(MonoObject* self, const int3_storage* position, MonoObject* tile) { SelfOrRaise(self).SetTileAsset(*position, IdOf(tile)); }
// For a tile that is animating, the id that comes back is that of the current frame, not of the
// sprite stored for the tile.
MonoObject* Tilemap_GetSprite(MonoObject* self, const int3_storage* position) { return ManagedOf(SelfOrRaise(self).GetSprite(*position)); }
// Structures come back through an out pointer instead of a return value. When the self check
// raises, nothing has been written to it.
void Tilemap_GetColor(MonoObject* self, const int3_storage* position, ColorRGBAf* out) { *out = SelfOrRaise(self).GetTileColor(*position); }
// Has no effect, and raises nothing, when the cell is empty or the tile's flags say that its asset
// owns the color. The transform setter below follows the same rule with its own flag.
void Tilemap_SetColor(MonoObject* self, const int3_storage* position, const ColorRGBAf* color) { SelfOrRaise(self).SetTileColor(*position, *color); }
void Tilemap_GetTransformMatrix(MonoObject* self, const int3_storage* position, Matrix4x4f* out) { *out = SelfOrRaise(self).GetTransformMatrix(*position); }
void Tilemap_SetTransformMatrix(MonoObject* self, const int3_storage* position, const Matrix4x4f* matrix)
{
    SelfOrRaise(self).SetTransformMatrix(*position, *matrix);
}
// Hands back the stored flags unfiltered, including the bit that marks a tile as animating at run
// time.
int32_t Tilemap_GetTileFlags(MonoObject* self, const int3_storage* position) { return SelfOrRaise(self).GetTileFlags(*position); }
void Tilemap_SetTileFlags(MonoObject* self, const int3_storage* position, int32_t flags) { SelfOrRaise(self).SetTileFlags(*position, flags); }
int32_t Tilemap_GetColliderType(MonoObject* self, const int3_storage* position) { return SelfOrRaise(self).GetColliderType(*position); }
void Tilemap_SetColliderType(MonoObject* self, const int3_storage* position, int32_t type) { SelfOrRaise(self).SetColliderType(*position, type); }
void Tilemap_RefreshTile(MonoObject* self, const int3_storage* position) { SelfOrRaise(self).RefreshTile(*position); }
void Tilemap_RefreshAllTiles(MonoObject* self) { SelfOrRaise(self).RefreshAllTiles(); }
void Tilemap_ClearAllTiles(MonoObject* self) { SelfOrRaise(self).ClearAllTiles(); }
// CompressBounds fits the box to the tiles and keeps them; ResizeBounds, the next call, keeps the
// box and removes the tiles outside it. Swapping the two loses tiles.
void Tilemap_CompressBounds(MonoObject* self) { SelfOrRaise(self).CompressBounds(); }
void Tilemap_ResizeBounds(MonoObject* self) { SelfOrRaise(self).ResizeBounds(); }
void Tilemap_get_origin(MonoObject* self, int3_storage* out) { *out = SelfOrRaise(self).GetOrigin(); }
// Moves the box without touching the tiles. Those left outside stay stored until ResizeBounds is
// called; the same goes for set_size.
void Tilemap_set_origin(MonoObject* self, const int3_storage* value) { SelfOrRaise(self).SetOrigin(*value); }
void Tilemap_get_size(MonoObject* self, int3_storage* out) { *out = SelfOrRaise(self).GetSize(); }
void Tilemap_set_size(MonoObject* self, const int3_storage* value) { SelfOrRaise(self).SetSize(*value); }
void Tilemap_get_color(MonoObject* self, ColorRGBAf* out) { *out = SelfOrRaise(self).GetColor(); }
void Tilemap_set_color(MonoObject* self, const ColorRGBAf* value) { SelfOrRaise(self).SetColor(*value); }
float Tilemap_get_animationFrameRate(MonoObject* self) { return SelfOrRaise(self).GetAnimationFrameRate(); }
void Tilemap_set_animationFrameRate(MonoObject* self, float value) { SelfOrRaise(self).SetAnimationFrameRate(value); }
void Tilemap_get_tileAnchor(MonoObject* self, Vector3f* out) { *out = SelfOrRaise(self).GetTileAnchor(); }
void Tilemap_set_tileAnchor(MonoObject* self, const Vector3f* value) { SelfOrRaise(self).SetTileAnchor(*value); }
// The orientation crosses as a plain integer and is not range-checked here.
// Tilemap::GetOrientationMatrix uses its fixed table for 0 to 5 and the stored custom matrix for
// other values.
int32_t Tilemap_get_orientation(MonoObject* self) { return SelfOrRaise(self).GetOrientation(); }
void Tilemap_set_orientation(MonoObject* self, int32_t value) { SelfOrRaise(self).SetOrientation(value); }
// Position goes by pointer while the corners go as four plain integers. Their order, start x and y
// and then end x and y, has to match the managed declaration, as a mix-up would still compile.
void Tilemap_BoxFillTileAsset(MonoObject* self, const int3_storage* position, MonoObject* tile, int32_t startX, int32_t startY, int32_t endX, int32_t endY)
{
    SelfOrRaise(self).BoxFillTileAsset(*position, IdOf(tile), startX, startY, endX, endY);
}
void Tilemap_FloodFillTileAsset(MonoObject* self, const int3_storage* position, MonoObject* tile) { SelfOrRaise(self).FloodFillTileAsset(*position, IdOf(tile)); }
// Both tiles are turned into ids independently, so either of them may be null and then arrives as
// 0.
void Tilemap_SwapTileAsset(MonoObject* self, MonoObject* changed, MonoObject* replacement) { SelfOrRaise(self).SwapTileAsset(IdOf(changed), IdOf(replacement)); }
// A null tile becomes 0, for which Tilemap::ContainsTileAsset answers false without a search.
bool Tilemap_ContainsTileAsset(MonoObject* self, MonoObject* tile) { return SelfOrRaise(self).ContainsTileAsset(IdOf(tile)); }
// Counts the tile assets in use that still resolve. An array of this length has room for what
// GetUsedTilesNonAlloc writes, as that call skips the unused slots.
int32_t Tilemap_GetUsedTilesCount(MonoObject* self) { return SelfOrRaise(self).GetUsedTilesCount(); }

void Tilemap_AddTileFlags(MonoObject* self, const int3_storage* position, int32_t flags) { SelfOrRaise(self).AddTileFlags(*position, flags); }
void Tilemap_RemoveTileFlags(MonoObject* self, const int3_storage* position, int32_t flags) { SelfOrRaise(self).RemoveTileFlags(*position, flags); }
// The cell keeps the id of the object made for it, not a pointer, so an object that was destroyed
// elsewhere comes back as null.
MonoObject* Tilemap_GetInstantiatedObject(MonoObject* self, const int3_storage* position)
{
    return ManagedOf(SelfOrRaise(self).GetInstantiatedObject(*position));
}
// With no grid above the tilemap the id is 0 and the script gets null.
MonoObject* Tilemap_get_layoutGrid(MonoObject* self) { return ManagedOf(SelfOrRaise(self).GetLayoutGrid()); }
void Tilemap_get_localBounds(MonoObject* self, AABB* out) { *out = SelfOrRaise(self).GetLocalBounds(); }
void Tilemap_get_orientationMatrix(MonoObject* self, Matrix4x4f* out) { *out = SelfOrRaise(self).GetOrientationMatrix(); }
// The matrix is stored whatever the orientation is, but it takes effect only while the orientation
// is not one of the six fixed ones.
void Tilemap_set_orientationMatrix(MonoObject* self, const Matrix4x4f* value) { SelfOrRaise(self).SetOrientationMatrix(*value); }

// A managed tile array as instance ids (0 for null or destroyed elements; empty for no array).
dynamic_array<int32_t> TileIdsOf(MonoArray* tiles)
{
    // This array has a destructor, so a call that may raise for a bad self has to do so before
    // TileIdsOf runs. The two block setters below resolve their tilemap first for that reason.
    dynamic_array<int32_t> ids(kMemDynamicArray);
    const uint32_t count = GetManagedArrayLength(tiles);
    // The elements hold garbage until they are written. The loop below fills each index from 0 to
    // count - 1, with 0 standing for null, so none is left unset.
    ids.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = IdOf(*static_cast<MonoObject**>(GetManagedArrayElementAddress(tiles, i, int(sizeof(void*)))));
    return ids;
}

// A new TileBase[] holding the objects of the ids, through the collector's store barrier.
MonoArray* NewTileArray(const dynamic_array<int32_t>& ids)
{
    // The managed TileBase class is needed to create an array of the right element type. Without
    // it the result is null, not an empty array.
    const TilemapScriptingClasses* classes = GetTilemapScriptingClasses();
    if (classes == nullptr || classes->tileBaseClass == nullptr)
        return nullptr;
    // The length is that of the id list, zeros included, so that index i of the result matches
    // index i of the list. For ids {7, 0, 9} the script gets three elements with null in the
    // middle.
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(classes->tileBaseClass), int(sizeof(void*)), uint32_t(ids.size()));
    // The null test sits in the loop condition, so a failed allocation skips the loop and null is
    // returned. Elements whose id gives no object are not written and keep the null that a new
    // managed array starts with.
    for (size_t i = 0; array != nullptr && i < ids.size(); ++i)
        if (MonoObject* tile = ManagedOf(ids[i]))
            StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(void*)))), tile);
    return static_cast<MonoArray*>(array);
}

// Fills a box of cells from one flat tile array. The number of ids is passed beside the box size
// because a script may hand over an array that does not match the volume of the box.
void Tilemap_SetTileAssetsBlock(MonoObject* self, const int3_storage* position, const int3_storage* size, MonoArray* tiles)
{
    // Resolved before the id array exists: a raise after that point would skip the array's
    // destructor and leak its memory.
    Tilemap& tilemap = SelfOrRaise(self);
    const dynamic_array<int32_t> ids = TileIdsOf(tiles);
    tilemap.SetTileAssetsBlock(*position, *size, ids.data(), ids.size());
}
// Sets scattered cells: positions and tiles are parallel arrays, paired by index. Both lengths are
// passed on, since nothing here makes sure they are equal.
void Tilemap_SetTileAssets(MonoObject* self, MonoArray* positions, MonoArray* tiles)
{
    Tilemap& tilemap = SelfOrRaise(self);
    const dynamic_array<int32_t> ids = TileIdsOf(tiles);
    const uint32_t positionCount = GetManagedArrayLength(positions);
    // An empty positions array has no element 0 to take the address of, hence the null pointer
    // with a count of 0. Otherwise the cells are read in place from the managed array, relying on
    // its elements having the layout of int3_storage.
    const int3_storage* cells = positionCount != 0 ? static_cast<const int3_storage*>(GetManagedArrayElementAddress(positions, 0, int(sizeof(int3_storage)))) : nullptr;
    tilemap.SetTileAssets(cells, positionCount, ids.data(), ids.size());
}
MonoArray* Tilemap_GetTileAssetsBlock(MonoObject* self, const int3_storage* position, const int3_storage* size)
{
    // The self check comes first while the argument is worked out, so the id array is not yet
    // built when it raises.
    return NewTileArray(SelfOrRaise(self).GetTileAssetsBlock(*position, *size));
}
// Writes the used tiles into an array supplied by the script and returns how many were written.
// Elements from that count onward keep what they held before, so the caller must go by the return
// value and not by the array length.
int32_t Tilemap_GetUsedTilesNonAlloc(MonoObject* self, MonoArray* results)
{
    Tilemap& tilemap = SelfOrRaise(self);
    const uint32_t capacity = GetManagedArrayLength(results);
    uint32_t written = 0;
    // GetUsedTiles returns a list of its own, so the loop does not walk the tilemap's slots while
    // ManagedOf looks up or loads objects.
    for (int32_t id : tilemap.GetUsedTiles())
    {
        // Stops at a full array and drops the rest without an error. With room for 2 and ids {10,
        // 0, 12, 13}, 10 and 12 are written, 13 is dropped and the result is 2, provided the ids
        // resolve.
        if (written >= capacity)
            break;
        // An unused slot arrives as 0 and is passed over without advancing written, so the results
        // are packed with no null between them.
        if (MonoObject* tile = ManagedOf(id))
            StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(results, written++, int(sizeof(void*)))), tile);
    }
    return int32_t(written);
}

// The renderer's counterpart of SelfOrRaise, with the same rule: it returns a live TilemapRenderer
// or leaves by raising.
TilemapRenderer& RendererOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordTilemapRenderer))
        RaiseNullObjectException(self);
    return *static_cast<TilemapRenderer*>(object);
}
void TilemapRenderer_get_chunkSize(MonoObject* self, int3_storage* out) { *out = RendererOrRaise(self).GetChunkSize(); }
void TilemapRenderer_set_chunkSize(MonoObject* self, const int3_storage* value) { RendererOrRaise(self).SetChunkSize(*value); }
// The native budget is unsigned. What the setter below passes on lies between 0 and 2147483647, so
// the cast back to a signed value loses nothing for it.
int32_t TilemapRenderer_get_maxChunkCount(MonoObject* self) { return int32_t(RendererOrRaise(self).GetMaxChunkCount()); }
// A negative budget from a script means none: it is kept at 0 rather than wrapped to billions.
void TilemapRenderer_set_maxChunkCount(MonoObject* self, int32_t value) { RendererOrRaise(self).SetMaxChunkCount(value > 0 ? uint32_t(value) : 0u); }
int32_t TilemapRenderer_get_maxFrameAge(MonoObject* self) { return int32_t(RendererOrRaise(self).GetMaxFrameAge()); }
// Negative ages are held at 0 like the chunk budget above: -5 becomes 0 and 30 stays 30. A bare
// cast would turn -5 into 4294967291.
void TilemapRenderer_set_maxFrameAge(MonoObject* self, int32_t value) { RendererOrRaise(self).SetMaxFrameAge(value > 0 ? uint32_t(value) : 0u); }
int32_t TilemapRenderer_get_sortOrder(MonoObject* self) { return RendererOrRaise(self).GetSortOrder(); }
void TilemapRenderer_set_sortOrder(MonoObject* self, int32_t value) { RendererOrRaise(self).SetSortOrder(value); }
int32_t TilemapRenderer_get_maskInteraction(MonoObject* self) { return RendererOrRaise(self).GetMaskInteraction(); }
void TilemapRenderer_set_maskInteraction(MonoObject* self, int32_t value) { RendererOrRaise(self).SetMaskInteraction(value); }

// Joins the class prefix and the method name at compile time, so name has to be a string literal.
// The cast drops the function's type: the compiler cannot tell whether its parameters match the
// managed declaration, and a mismatch shows up when the call is made.
#define KAVRI_TILEMAP_RENDERER_CALL(name, function) \
    RegisterInternalCall("KavriEngine.Tilemaps.TilemapRenderer::" name, reinterpret_cast<const void*>(&function))
#define KAVRI_TILEMAP_CALL(name, function) RegisterInternalCall("KavriEngine.Tilemaps.Tilemap::" name, reinterpret_cast<const void*>(&function))
}

// Ties each managed method name to its native function. In this table the names ending in
// _Injected belong to the functions that take or return a structure through a pointer, and the
// others pass plain values, objects or arrays. A new entry needs the exact managed name, because
// the match is made by string.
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
    KAVRI_TILEMAP_CALL("AddTileFlags_Injected", Tilemap_AddTileFlags);
    KAVRI_TILEMAP_CALL("RemoveTileFlags_Injected", Tilemap_RemoveTileFlags);
    KAVRI_TILEMAP_CALL("GetInstantiatedObject_Injected", Tilemap_GetInstantiatedObject);
    KAVRI_TILEMAP_CALL("get_layoutGrid", Tilemap_get_layoutGrid);
    KAVRI_TILEMAP_CALL("get_localBounds_Injected", Tilemap_get_localBounds);
    KAVRI_TILEMAP_CALL("get_orientationMatrix_Injected", Tilemap_get_orientationMatrix);
    KAVRI_TILEMAP_CALL("set_orientationMatrix_Injected", Tilemap_set_orientationMatrix);
    // This name and Internal_GetUsedTilesNonAlloc below carry a prefix that the native functions
    // lack. They have to stay as they are for the managed side to find them.
    KAVRI_TILEMAP_CALL("INTERNAL_CALL_SetTileAssetsBlock_Injected", Tilemap_SetTileAssetsBlock);
    KAVRI_TILEMAP_CALL("SetTileAssets", Tilemap_SetTileAssets);
    KAVRI_TILEMAP_CALL("GetTileAssetsBlock_Injected", Tilemap_GetTileAssetsBlock);
    KAVRI_TILEMAP_CALL("Internal_GetUsedTilesNonAlloc", Tilemap_GetUsedTilesNonAlloc);

    KAVRI_TILEMAP_RENDERER_CALL("get_chunkSize_Injected", TilemapRenderer_get_chunkSize);
    KAVRI_TILEMAP_RENDERER_CALL("set_chunkSize_Injected", TilemapRenderer_set_chunkSize);
    KAVRI_TILEMAP_RENDERER_CALL("get_maxChunkCount", TilemapRenderer_get_maxChunkCount);
    KAVRI_TILEMAP_RENDERER_CALL("set_maxChunkCount", TilemapRenderer_set_maxChunkCount);
    KAVRI_TILEMAP_RENDERER_CALL("get_maxFrameAge", TilemapRenderer_get_maxFrameAge);
    KAVRI_TILEMAP_RENDERER_CALL("set_maxFrameAge", TilemapRenderer_set_maxFrameAge);
    KAVRI_TILEMAP_RENDERER_CALL("get_sortOrder", TilemapRenderer_get_sortOrder);
    KAVRI_TILEMAP_RENDERER_CALL("set_sortOrder", TilemapRenderer_set_sortOrder);
    KAVRI_TILEMAP_RENDERER_CALL("get_maskInteraction", TilemapRenderer_get_maskInteraction);
    KAVRI_TILEMAP_RENDERER_CALL("set_maskInteraction", TilemapRenderer_set_maskInteraction);
}
