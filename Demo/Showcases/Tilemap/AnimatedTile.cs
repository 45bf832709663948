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
        TileLook.Show(ref tileData, sprites[0]);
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
