// A tile that picks its sprite by the parity of its cell, so one asset paints a checkered row.
using KavriEngine;
using KavriEngine.Tilemaps;

public class CheckerTile : TileBase
{
    public Sprite[] sprites;

    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
    {
        if (sprites == null || sprites.Length < 2)
            return;
        tileData.sprite = sprites[((position.x + position.y) & 1) == 0 ? 0 : 1];
        Color white = new Color();
        white.r = white.g = white.b = white.a = 1.0f;
        Matrix4x4 identity = new Matrix4x4();
        identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1.0f;
        tileData.color = white;
        tileData.transform = identity;
        tileData.colliderType = Tile.ColliderType.Grid;
    }
}
