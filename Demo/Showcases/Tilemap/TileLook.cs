// What both scripted tiles give a cell besides the sprite: white, untransformed, a grid-cell shape.
using KavriEngine;
using KavriEngine.Tilemaps;

public static class TileLook
{
    public static void Show(ref TileData tileData, Sprite sprite)
    {
        Color white = new Color();
        white.r = white.g = white.b = white.a = 1.0f;
        Matrix4x4 identity = new Matrix4x4();
        identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1.0f;
        tileData.sprite = sprite;
        tileData.color = white;
        tileData.transform = identity;
        tileData.colliderType = Tile.ColliderType.Grid;
    }
}
