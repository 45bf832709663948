// The tilemap stored forms' fuzz input, shared by the fuzz entry and its seed tests: bit 0-1 of
// byte 0 choose the class (grid, tilemap, renderer, collider), bit 2 reads through the type tree
// of the class's own layout instead of the stream; the rest is the object's bytes.
#pragma once

#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <cstdlib>
#include <vector>

inline const TypeRecord* TilemapFuzzClass(uint8_t selector)
{
    const TypeRecord* const kClasses[] = {&kTypeRecordGrid, &kTypeRecordTilemap, &kTypeRecordTilemapRenderer, &kTypeRecordTilemapCollider2D};
    return kClasses[selector & 3];
}

// What every read must leave: indices that name slots or none (readers test them), and repaired
// grid values in range.
inline bool TilemapFuzzObjectIsSound(Object& object)
{
    object.CheckConsistency();
    if (object.Is<Grid>())
        return uint32_t(static_cast<Grid&>(object).GetCellSwizzle()) <= 5u && IsFinite(static_cast<Grid&>(object).GetCellSize());
    if (!object.Is<Tilemap>())
        return true;
    Tilemap& tilemap = static_cast<Tilemap&>(object);
    for (const TilemapCellEntry<TilemapTile>& entry : tilemap.GetTilesForReading())
        if ((entry.value.m_TileFlags & kTileFlagRuntimeAnimatedSprite) != 0)
            return false;
    // The read values must be usable by the edits that follow a load.
    tilemap.CompressBounds();
    tilemap.GetOrientationMatrix();
    for (const TilemapCellEntry<TilemapTile>& entry : tilemap.GetTilesForReading())
    {
        tilemap.GetSprite(entry.key);
        tilemap.GetTileColor(entry.key);
        tilemap.GetTransformMatrix(entry.key);
    }
    tilemap.ResizeBounds();
    return true;
}

inline bool ReadTilemapFuzzInput(const uint8_t* data, size_t size)
{
    EnsureEngineClassesNumbered();
    const TypeRecord* type = TilemapFuzzClass(data[0]);
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return true; // a class whose code is not linked in
    object->Reset();
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 4) != 0)
    {
        Object* layout = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        layout->Reset();
        TypeTree tree(kMemTypeTree);
        {
            TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
            build.AddNode("Base", type->className, nullptr, 0);
            layout->VirtualTransfer(build);
            build.EndNode();
        }
        DeleteObject(layout);
        ReadWithTypeTree(*object, tree, bytes);
    }
    else
        ReadWithStreamTransfer(*object, bytes);
    const bool sound = TilemapFuzzObjectIsSound(*object);
    DeleteObject(object);
    if (!sound)
        abort();
    return sound;
}
