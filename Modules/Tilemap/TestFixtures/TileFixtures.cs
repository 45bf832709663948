// Tile scripts of the tilemap's runtime tests: one answering every callback, one declaring only
// RefreshTile, one whose GetTileData throws, and one that refreshes its right-hand neighbour.
using System;
using KavriEngine;
using KavriEngine.Tilemaps;

namespace KavriTest.Tilemaps
{
    public class FullTile : TileBase
    {
        public static ITilemap lastTilemap;

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            lastTilemap = tilemap;
            TestLog.Add("GetTileData " + position.x + "," + position.y);
            tileData.flags = TileFlags.LockColor;
            tileData.colliderType = Tile.ColliderType.Grid;
        }
        public override bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData)
        {
            return true;
        }
        public override bool StartUp(Vector3Int position, ITilemap tilemap, GameObject go)
        {
            TestLog.Add("StartUp " + position.x + "," + position.y + (go == null ? " none" : " object"));
            return true;
        }
    }

    // Writes nothing: the native record keeps the defaults.
    public class QuietTile : TileBase
    {
        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData) { }
    }

    public class RefreshOnlyTile : TileBase
    {
        public override void RefreshTile(Vector3Int position, ITilemap tilemap)
        {
            TestLog.Add("RefreshTile " + position.x + "," + position.y);
            tilemap.RefreshTile(position);
        }
    }

    public class ThrowingTile : TileBase
    {
        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            tileData.flags = TileFlags.LockTransform;
            throw new InvalidOperationException("no data here");
        }
    }

    public class NeighbourTile : TileBase
    {
        public override void RefreshTile(Vector3Int position, ITilemap tilemap)
        {
            tilemap.RefreshTile(position);
            Vector3Int right = position;
            right.x = position.x + 1;
            tilemap.RefreshTile(right);
        }
        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            TestLog.Add("GetTileData " + position.x + "," + position.y);
        }
    }

    // Shows the sprite the test hands it.
    public class SpriteTile : TileBase
    {
        public static Sprite sprite;

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            tileData.sprite = sprite;
        }
    }
}
