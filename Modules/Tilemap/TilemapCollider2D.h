// TilemapCollider2D: 2D physics shapes for the tiles of the tilemap on its game object. Each tile
// gives closed paths by its collider type (1: the sprite's physics shape or generated outline, 2:
// the grid cell); tile edits are collected and applied once per frame in LateUpdate, touching only
// the changed tiles' shapes; a composite gets the union outline of every tile.
#pragma once

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Tilemap/TilemapTypes.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>
#include <map>

class Tilemap;

// One pending shape change: the tile's state as recorded before (removal) or after (addition) an
// edit.
struct TilemapColliderChange
{
    int32_t removal;
    int32_t sprite;
    Matrix4x4f tileMatrix;
    int3_storage position;
    int32_t colliderType;
};

// Which of the collider's shapes came from a tile.
struct TilemapColliderShapeRange
{
    int32_t first;
    int32_t last;
};

class TilemapCollider2D : public Collider2D
{
public:
    explicit TilemapCollider2D(MemLabel label);
    ~TilemapCollider2D() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer) { Collider2D::Transfer(transfer); }

    void OnLoaded() override;
    void Reset() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void DestroyShapes(int32_t mode, bool sendCallbacks) override;
    int GetCompositeCapability() const override { return 2; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;
    bool CreateCompositePaths(ClipperPaths& out, const Matrix4x4f& colliderToBody) override;

    // Appends the paths of one tile (in the tilemap's local space); false when it gives none.
    bool AddTileShapePaths(Polygon2D& paths, const int3_storage& position, int32_t sprite, const Matrix4x4f& tileMatrix, int32_t colliderType);
    bool AddTilePaths(const int3_storage& position, const TilemapTile& tile, Polygon2D& paths);
    void ApplyPendingChanges();

    // The message handlers.
    void OnTilemapChanged(int32_t value);
    void OnTileChange(const TileChangeInfo& info, bool removal);
    void OnTilemapComponentAdded(Component* component);
    void OnTilemapComponentRemoved(Component* component);

    Tilemap* GetTilemap() const { return m_Tilemap; }
    const dynamic_array<TilemapColliderChange>& GetPendingChanges() const { return m_PendingChanges; }
    typedef std::map<int3_storage, TilemapColliderShapeRange, TileCellLess, TilemapNodeAllocator<std::pair<const int3_storage, TilemapColliderShapeRange>>>
        ShapeRangeMap;
    const ShapeRangeMap& GetShapeRanges() const { return m_ShapeRanges; }
    bool IsRegenerateAllPending() const { return m_RegenerateAll; }

    // The polygon weld tolerance of tile shapes.
    static constexpr float kTileShapeTolerance = 0.0025f;

private:
    bool TileIsActiveAndCached() const;

    Tilemap* m_Tilemap;
    dynamic_array<TilemapColliderChange> m_PendingChanges;
    std::map<int32_t, Polygon2D, std::less<int32_t>, TilemapNodeAllocator<std::pair<const int32_t, Polygon2D>>> m_OutlineCache;
    ShapeRangeMap m_ShapeRanges;
    BehaviourListNode m_LateUpdateNode;
    bool m_RegenerateAll;
};
