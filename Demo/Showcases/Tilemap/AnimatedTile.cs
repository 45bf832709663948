// A tile that cycles through its sprites at its speed times the tilemap's frame rate.
using KavriEngine;
using KavriEngine.Tilemaps;

public class AnimatedTile : TileBase
{
    public Sprite[] sprites;
    public float speed = 1.0f;

    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
    {
        if (sprites == null || sprites.Length == 0)
            return;
        tileData.sprite = sprites[0];
        Color white = new Color();
        white.r = white.g = white.b = white.a = 1.0f;
        Matrix4x4 identity = new Matrix4x4();
        identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1.0f;
        tileData.color = white;
        tileData.transform = identity;
        tileData.colliderType = Tile.ColliderType.Grid;
    }

    public override bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData)
    {
        if (sprites == null || sprites.Length == 0)
            return false;
        tileAnimationData.animatedSprites = sprites;
        tileAnimationData.animationSpeed = speed;
        tileAnimationData.animationStartTime = 0.0f;
        return true;
    }
}
