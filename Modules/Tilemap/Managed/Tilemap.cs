// The tilemap component and its renderer and collider, as scripts drive them.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine.Tilemaps
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Tilemap : GridLayout
    {
        public enum Orientation { XY = 0, XZ = 1, YX = 2, YZ = 3, ZX = 4, ZY = 5, Custom = 6 }

        public Vector3Int origin { get { Vector3Int value; get_origin_Injected(out value); return value; } set { set_origin_Injected(ref value); } }
        public Vector3Int size { get { Vector3Int value; get_size_Injected(out value); return value; } set { set_size_Injected(ref value); } }
        public Color color { get { Color value; get_color_Injected(out value); return value; } set { set_color_Injected(ref value); } }
        public Vector3 tileAnchor { get { Vector3 value; get_tileAnchor_Injected(out value); return value; } set { set_tileAnchor_Injected(ref value); } }
        public extern float animationFrameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Orientation orientation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public TileBase GetTile(Vector3Int position) { return (TileBase)GetTileAsset_Injected(ref position); }
        public T GetTile<T>(Vector3Int position) where T : TileBase { return GetTileAsset_Injected(ref position) as T; }
        public void SetTile(Vector3Int position, TileBase tile) { SetTileAsset_Injected(ref position, tile); }
        public Sprite GetSprite(Vector3Int position) { return GetSprite_Injected(ref position); }
        public Color GetColor(Vector3Int position) { Color value; GetColor_Injected(ref position, out value); return value; }
        public void SetColor(Vector3Int position, Color color) { SetColor_Injected(ref position, ref color); }
        public Matrix4x4 GetTransformMatrix(Vector3Int position) { Matrix4x4 value; GetTransformMatrix_Injected(ref position, out value); return value; }
        public void SetTransformMatrix(Vector3Int position, Matrix4x4 transform) { SetTransformMatrix_Injected(ref position, ref transform); }
        public TileFlags GetTileFlags(Vector3Int position) { return (TileFlags)GetTileFlags_Injected(ref position); }
        public void SetTileFlags(Vector3Int position, TileFlags flags) { SetTileFlags_Injected(ref position, (int)flags); }
        public Tile.ColliderType GetColliderType(Vector3Int position) { return (Tile.ColliderType)GetColliderType_Injected(ref position); }
        public void SetColliderType(Vector3Int position, Tile.ColliderType type) { SetColliderType_Injected(ref position, (int)type); }
        public void RefreshTile(Vector3Int position) { RefreshTile_Injected(ref position); }
        public void BoxFill(Vector3Int position, TileBase tile, int startX, int startY, int endX, int endY) { BoxFillTileAsset_Injected(ref position, tile, startX, startY, endX, endY); }
        public void FloodFill(Vector3Int position, TileBase tile) { FloodFillTileAsset_Injected(ref position, tile); }
        public void SwapTile(TileBase changeTile, TileBase newTile) { SwapTileAsset(changeTile, newTile); }
        public bool ContainsTile(TileBase tileAsset) { return ContainsTileAsset(tileAsset); }

        public Bounds localBounds { get { Bounds value; get_localBounds_Injected(out value); return value; } }
        public Matrix4x4 orientationMatrix { get { Matrix4x4 value; get_orientationMatrix_Injected(out value); return value; } set { set_orientationMatrix_Injected(ref value); } }
        public extern GridLayout layoutGrid { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void AddTileFlags(Vector3Int position, TileFlags flags) { AddTileFlags_Injected(ref position, (int)flags); }
        public void RemoveTileFlags(Vector3Int position, TileFlags flags) { RemoveTileFlags_Injected(ref position, (int)flags); }
        public GameObject GetInstantiatedObject(Vector3Int position) { return GetInstantiatedObject_Injected(ref position); }
        public void SetTiles(Vector3Int[] positionArray, TileBase[] tileArray) { SetTileAssets(positionArray, tileArray); }
        public void SetTilesBlock(BoundsInt position, TileBase[] tileArray)
        {
            Vector3Int min = position.position;
            Vector3Int blockSize = position.size;
            INTERNAL_CALL_SetTileAssetsBlock_Injected(ref min, ref blockSize, tileArray);
        }
        public TileBase[] GetTilesBlock(BoundsInt bounds)
        {
            Vector3Int min = bounds.position;
            Vector3Int blockSize = bounds.size;
            return GetTileAssetsBlock_Injected(ref min, ref blockSize);
        }
        public int GetUsedTilesNonAlloc(TileBase[] usedTiles) { return Internal_GetUsedTilesNonAlloc(usedTiles); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RefreshAllTiles();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearAllTiles();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CompressBounds();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResizeBounds();

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_origin_Injected(out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_origin_Injected(ref Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_size_Injected(out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_size_Injected(ref Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_color_Injected(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_color_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_tileAnchor_Injected(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_tileAnchor_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object GetTileAsset_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTileAsset_Injected(ref Vector3Int position, Object tile);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Sprite GetSprite_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor_Injected(ref Vector3Int position, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor_Injected(ref Vector3Int position, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTransformMatrix_Injected(ref Vector3Int position, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTransformMatrix_Injected(ref Vector3Int position, ref Matrix4x4 transform);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetTileFlags_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTileFlags_Injected(ref Vector3Int position, int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetColliderType_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColliderType_Injected(ref Vector3Int position, int type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RefreshTile_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void BoxFillTileAsset_Injected(ref Vector3Int position, Object tile, int startX, int startY, int endX, int endY);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void FloodFillTileAsset_Injected(ref Vector3Int position, Object tile);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SwapTileAsset(Object changeTile, Object newTile);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool ContainsTileAsset(Object tile);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetUsedTilesCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_localBounds_Injected(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_orientationMatrix_Injected(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_orientationMatrix_Injected(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddTileFlags_Injected(ref Vector3Int position, int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveTileFlags_Injected(ref Vector3Int position, int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] extern GameObject GetInstantiatedObject_Injected(ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTileAssets(Vector3Int[] positionArray, TileBase[] tileArray);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_SetTileAssetsBlock_Injected(ref Vector3Int position, ref Vector3Int blockSize, TileBase[] tileArray);
        [MethodImpl(MethodImplOptions.InternalCall)] extern TileBase[] GetTileAssetsBlock_Injected(ref Vector3Int position, ref Vector3Int blockSize);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Internal_GetUsedTilesNonAlloc(TileBase[] usedTiles);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class TilemapRenderer : Renderer
    {
        public enum SortOrder { BottomLeft = 0, BottomRight = 1, TopLeft = 2, TopRight = 3 }

        public Vector3Int chunkSize { get { Vector3Int value; get_chunkSize_Injected(out value); return value; } set { set_chunkSize_Injected(ref value); } }
        public extern int maxChunkCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int maxFrameAge { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern SortOrder sortOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern SpriteMaskInteraction maskInteraction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_chunkSize_Injected(out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_chunkSize_Injected(ref Vector3Int value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class TilemapCollider2D : Collider2D { }
}
