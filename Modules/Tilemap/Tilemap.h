// Tilemap: the component that stores tiles on the cells of the grid it belongs to. Each cell holds
// a tile asset and indices into four shared, counted arrays (sprites, transforms, colours, tile
// assets); every change is announced to the game object's components. It is a grid layout that
// answers the cell operations through its grid and the world ones through its own transform.
#pragma once

#include "Modules/Grid/GridLayout.h"
#include "Modules/Tilemap/TilemapTypes.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Grid;
struct MessageIdentifier;

extern MessageIdentifier kTilemapChanged;
extern MessageIdentifier kTilemapTilePreChange;
extern MessageIdentifier kTilemapTileChanged;

enum TileOrientation : int32_t
{
    kTileOrientationXY = 0,
    kTileOrientationXZ = 1,
    kTileOrientationYX = 2,
    kTileOrientationYZ = 3,
    kTileOrientationZX = 4,
    kTileOrientationZY = 5,
    kTileOrientationCustom = 6,
};

// The six fixed orientation matrices, indexed by orientation 0..5.
const Matrix4x4f& GetTileOrientationMatrix(int32_t orientation);

// The four calls into a tile asset; the scripting side installs the managed ones, and a call
// that cannot run answers false.
struct TilemapTileCallbacks
{
    bool (*refreshTile)(int32_t tileAsset, const int3_storage& position, class Tilemap& tilemap);
    bool (*getTileData)(int32_t tileAsset, const int3_storage& position, class Tilemap& tilemap, TileData& data);
    bool (*startUp)(int32_t tileAsset, const int3_storage& position, class Tilemap& tilemap, int32_t gameObject);
    bool (*getTileAnimationData)(int32_t tileAsset, const int3_storage& position, class Tilemap& tilemap, TileAnimationParams& data);
};
void SetTilemapTileCallbacks(const TilemapTileCallbacks* callbacks);
const TilemapTileCallbacks* GetTilemapTileCallbacks();

// Called before anything edits a tilemap: its renderer waits for the jobs that read the tiles.
typedef void (*TilemapBeforeEditFunction)(class Tilemap& tilemap);
void SetTilemapBeforeEditFunction(TilemapBeforeEditFunction function);
TilemapBeforeEditFunction GetTilemapBeforeEditFunction();

class Tilemap : public GridLayout
{
public:
    typedef GridLayout Super;
    explicit Tilemap(MemLabel label);
    ~Tilemap() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass();

    void OnLoaded() override;
    void Reset() override;
    void ScriptReset() override;
    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // --- Grid layout, through the grid ---
    DECLARE_GRID_LAYOUT_OVERRIDES()
    // Without a grid these warn and change nothing.
    virtual void SetCellSize(const Vector3f& size);
    virtual void SetCellGap(const Vector3f& gap);
    virtual void SetCellLayout(int32_t layout);
    virtual void SetCellSwizzle(int32_t swizzle);

    // --- Tilemap-wide properties ---
    const int3_storage& GetOrigin() const { return m_Origin; }
    void SetOrigin(const int3_storage& origin);
    const int3_storage& GetSize() const { return m_Size; }
    void SetSize(const int3_storage& size);
    AABB GetLocalBounds() const;
    float GetAnimationFrameRate() const { return m_AnimationFrameRate; }
    void SetAnimationFrameRate(float rate) { m_AnimationFrameRate = rate; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    const Vector3f& GetTileAnchor() const { return m_TileAnchor; }
    void SetTileAnchor(const Vector3f& anchor);
    int32_t GetOrientation() const { return m_TileOrientation; }
    void SetOrientation(int32_t orientation);
    Matrix4x4f GetOrientationMatrix() const;
    void SetOrientationMatrix(const Matrix4x4f& matrix);
    int32_t GetLayoutGrid() const;
    Grid* GetGrid() const { return m_Grid; }
    Vector3f GetTileAnchorInCells() const;
    Vector3f GetCellStride() const;
    Vector3f GetCellsLocalSize(const Vector3f& size) const;

    // --- Per tile ---
    const TilemapTile* GetTile(const int3_storage& position) const { return m_Tiles.Find(position); }
    int32_t GetTileAsset(const int3_storage& position) const;
    void SetTileAsset(const int3_storage& position, int32_t tileAsset);
    int32_t GetSprite(const int3_storage& position) const;
    Matrix4x4f GetTransformMatrix(const int3_storage& position) const;
    void SetTransformMatrix(const int3_storage& position, const Matrix4x4f& matrix);
    ColorRGBAf GetTileColor(const int3_storage& position) const;
    void SetTileColor(const int3_storage& position, const ColorRGBAf& color);
    int32_t GetTileFlags(const int3_storage& position) const;
    void SetTileFlags(const int3_storage& position, int32_t flags);
    void AddTileFlags(const int3_storage& position, int32_t flags);
    void RemoveTileFlags(const int3_storage& position, int32_t flags);
    int32_t GetColliderType(const int3_storage& position) const;
    void SetColliderType(const int3_storage& position, int32_t colliderType);
    int32_t GetInstantiatedObject(const int3_storage& position) const;

    // --- Whole map ---
    void ClearAllTiles();
    void CompressBounds();
    void ResizeBounds();
    void EnsureBoundsContain(const int3_storage& position);
    bool ContainsTileAsset(int32_t tileAsset) const;
    int32_t GetUsedTilesCount() const;
    dynamic_array<int32_t> GetUsedTiles() const;
    int32_t FindTileAssetIndex(int32_t tileAsset) const;
    void ClearTileData(const int3_storage& position);

    // --- Refresh, batching and bulk edits ---
    void RefreshTile(const int3_storage& position);
    void RefreshAllTiles();
    void RunRefreshCallbacks(const int3_storage& position, int32_t previous, int32_t current);
    bool RefreshTileData(const int3_storage& position, int32_t slot, bool skipAnimation);
    void ApplyTileData(const int3_storage& position, const TileData& data);
    void SetTileAssets(const int3_storage* positions, size_t positionCount, const int32_t* tileAssets, size_t tileAssetCount);
    void SetTileAssetsBlock(const int3_storage& position, const int3_storage& size, const int32_t* tileAssets, size_t tileAssetCount);
    dynamic_array<int32_t> GetTileAssetsBlock(const int3_storage& position, const int3_storage& size) const;
    void BoxFillTileAsset(const int3_storage& position, int32_t tileAsset, int32_t startX, int32_t startY, int32_t endX, int32_t endY);
    void FloodFillTileAsset(const int3_storage& position, int32_t tileAsset);
    void SwapTileAsset(int32_t changed, int32_t replacement);
    void InstantiateTileObject(const int3_storage& position);
    void InstantiateAllTileObjects();
    Grid* FindGrid() const;
    void RefreshGrid();

    // --- Animation ---
    void SetTileAnimationData(const int3_storage& position, TileAnimationParams& params);
    void SetTileAnimationSprite(const int3_storage& position, int32_t sprite);
    void AnimateTiles();
    // The step itself, at the given time (the time manager's, read by AnimateTiles).
    struct AnimationClock
    {
        double now;
        float deltaTime;
        float timeScale;
        float unscaledDeltaTime;
    };
    void AnimateTilesAt(const AnimationClock& clock);
    void AddVisibleRegion(const TilemapVisibleRegion& region);
    void RestartAnimations();

    // --- Read by the renderer and the collider ---
    const TilemapTileMap& GetTiles() const { return m_Tiles; }
    TilemapTileMap& GetTilesForReading() { return m_Tiles; }
    const TilemapAnimationMap& GetAnimatedTiles() const { return m_AnimatedTiles; }
    const TilemapSharedArray<PPtr<Object>>& GetTileAssetArray() const { return m_TileAssetArray; }
    const TilemapSharedArray<PPtr<Sprite>>& GetTileSpriteArray() const { return m_TileSpriteArray; }
    const TilemapSharedArray<Matrix4x4f>& GetTileMatrixArray() const { return m_TileMatrixArray; }
    const TilemapSharedArray<ColorRGBAf>& GetTileColorArray() const { return m_TileColorArray; }
    const TilemapSharedArray<PPtr<Sprite>>& GetAnimationSpriteArray() const { return m_AnimationSpriteArray; }
    const dynamic_array<TilemapVisibleRegion, 16>& GetVisibleRegions() const { return m_VisibleRegions; }
    bool IsStartUpPending() const { return m_StartUpPending; }
    bool IsBatching() const { return m_Batching; }

    void SendTilemapChanged(int32_t value);
    void SendTileMessage(const MessageIdentifier& message, const int3_storage& position, uint32_t flags);

    // The visited set a fill may build: beyond it the fill is refused.
    static constexpr uint64_t kMaxFillCells = uint64_t(1) << 28;

private:
    // One edit of a stored cell between its pre-change and changed messages; the tile is looked
    // up again after the first message, whose handlers may have edited the map.
    template<class Edit>
    void EditTile(const int3_storage& position, uint32_t changeFlags, Edit edit);
    void BeforeEdit();
    void EndTileBatch();
    void ReleaseTileSlots(TilemapTile& tile);
    void RemoveAnimationEntry(const int3_storage& position);

    TilemapTileMap m_Tiles;
    TilemapAnimationMap m_AnimatedTiles;
    TilemapSharedArray<PPtr<Object>> m_TileAssetArray;
    TilemapSharedArray<PPtr<Sprite>> m_TileSpriteArray;
    TilemapSharedArray<Matrix4x4f> m_TileMatrixArray;
    TilemapSharedArray<ColorRGBAf> m_TileColorArray;
    float m_AnimationFrameRate;
    ColorRGBAf m_Color;
    int3_storage m_Origin;
    int3_storage m_Size;
    Vector3f m_TileAnchor;
    int32_t m_TileOrientation;
    Matrix4x4f m_TileOrientationMatrix;
    BehaviourListNode m_UpdateNode;
    // Cells asked for during a batch, in any order and possibly twice: sorted and made unique at
    // its end (cheaper than a set kept ordered while the batch inserts).
    dynamic_array<int3_storage> m_PendingRefresh;
    TilemapSharedArray<PPtr<Sprite>> m_AnimationSpriteArray;
    dynamic_array<TilemapVisibleRegion, 16> m_VisibleRegions;
    Grid* m_Grid;
    bool m_StartUpPending;
    bool m_Batching;
};

template<typename TransferFunction>
void Tilemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Tiles, "m_Tiles", 0x800001);
    transfer.Transfer(m_AnimatedTiles, "m_AnimatedTiles", 0x800001);
    transfer.Transfer(m_TileAssetArray, "m_TileAssetArray", 0x800001);
    transfer.Transfer(m_TileSpriteArray, "m_TileSpriteArray", 0x800001);
    transfer.Transfer(m_TileMatrixArray, "m_TileMatrixArray", 0x800001);
    transfer.Transfer(m_TileColorArray, "m_TileColorArray", 0x800001);
    transfer.Transfer(m_AnimationFrameRate, "m_AnimationFrameRate", 0x800000);
    TransferFlowField(transfer, m_Color, "m_Color");
    TransferFlowField(transfer, m_Origin, "m_Origin", 0x800000);
    TransferFlowField(transfer, m_Size, "m_Size", 0x800000);
    TransferFlowField(transfer, m_TileAnchor, "m_TileAnchor", 0x800000);
    transfer.Transfer(m_TileOrientation, "m_TileOrientation", 0x800000);
    transfer.Align();
    transfer.Transfer(m_TileOrientationMatrix, "m_TileOrientationMatrix", 0x800000);
}
