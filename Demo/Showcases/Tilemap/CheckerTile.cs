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
        TileLook.Show(ref tileData, sprites[((position.x + position.y) & 1) == 0 ? 0 : 1]);
    }
}
