// What scripts do with a tilemap and its renderer beyond single cells: blocks and arrays of tiles,
// flags, bounds, the orientation matrix, the layout grid and the renderer's properties. Each
// method answers a line the runtime test compares.
using System;
using KavriEngine;
using KavriEngine.Tilemaps;

namespace KavriTest.Tilemaps
{
    public static class TilemapApi
    {
        static string Names(TileBase[] tiles)
        {
            if (tiles == null)
                return "(null)";
            string text = "";
            for (int i = 0; i < tiles.Length; ++i)
                text += (i > 0 ? "," : "") + (tiles[i] == null ? "-" : tiles[i].GetType().Name);
            return text;
        }

        static Vector3Int Cell(int x, int y, int z)
        {
            Vector3Int cell = new Vector3Int();
            cell.x = x;
            cell.y = y;
            cell.z = z;
            return cell;
        }

        static BoundsInt Block(int x, int y, int z, int sx, int sy, int sz)
        {
            BoundsInt block = new BoundsInt();
            block.position = Cell(x, y, z);
            block.size = Cell(sx, sy, sz);
            return block;
        }

        public static string Blocks(Tilemap tilemap, TileBase a, TileBase b)
        {
            string text = "";
            tilemap.SetTilesBlock(Block(0, 0, 0, 2, 2, 1), new TileBase[] { a, b, null, b });
            text += Names(tilemap.GetTilesBlock(Block(0, 0, 0, 2, 2, 1)));
            // Fewer tiles than cells: refused, nothing set.
            tilemap.SetTilesBlock(Block(5, 5, 0, 2, 2, 1), new TileBase[] { a, a, a });
            text += " | " + Names(tilemap.GetTilesBlock(Block(5, 5, 0, 2, 2, 1)));
            // A negative size walks down from the position.
            tilemap.SetTilesBlock(Block(10, 0, 0, -2, 1, 1), new TileBase[] { b, a });
            text += " | " + Names(tilemap.GetTilesBlock(Block(9, 0, 0, 2, 1, 1)));
            text += " | " + Names(tilemap.GetTilesBlock(Block(0, 0, 0, -1, 2, 1)));
            // As many pairs as both arrays hold.
            tilemap.SetTiles(new Vector3Int[] { Cell(0, 3, 0), Cell(1, 3, 0), Cell(2, 3, 0) }, new TileBase[] { a, b });
            text += " | " + Names(tilemap.GetTilesBlock(Block(0, 3, 0, 3, 1, 1)));
            TileBase[] one = new TileBase[1];
            TileBase[] many = new TileBase[4];
            text += " | " + tilemap.GetUsedTilesNonAlloc(one) + ":" + Names(one);
            text += " " + tilemap.GetUsedTilesNonAlloc(many) + ":" + Names(many);
            return text;
        }

        public static string Cells(Tilemap tilemap, TileBase tile)
        {
            Vector3Int cell = Cell(1, 1, 0);
            tilemap.SetTile(cell, tile);
            tilemap.SetTileFlags(cell, TileFlags.None);
            tilemap.AddTileFlags(cell, TileFlags.LockColor | TileFlags.LockTransform);
            tilemap.RemoveTileFlags(cell, TileFlags.LockColor);
            string text = ((int)tilemap.GetTileFlags(cell)).ToString();
            text += " " + (tilemap.GetInstantiatedObject(cell) == null ? "none" : "object");
            Bounds bounds = tilemap.localBounds;
            text += " " + bounds.center.x + "," + bounds.center.y + " " + bounds.extents.x + "," + bounds.extents.y;
            Matrix4x4 matrix = tilemap.orientationMatrix;
            matrix.m03 = 4;
            tilemap.orientation = Tilemap.Orientation.Custom;
            tilemap.orientationMatrix = matrix;
            text += " " + tilemap.orientationMatrix.m03;
            text += " " + (tilemap.layoutGrid == null ? "no grid" : "grid");
            return text;
        }

        public static string Renderer(TilemapRenderer renderer)
        {
            renderer.chunkSize = Cell(0, 5, -3);
            Vector3Int size = renderer.chunkSize;
            renderer.maxChunkCount = -1;
            renderer.maxFrameAge = 7;
            renderer.sortOrder = TilemapRenderer.SortOrder.TopRight;
            renderer.maskInteraction = SpriteMaskInteraction.VisibleInsideMask;
            string text = size.x + "," + size.y + "," + size.z + " " + renderer.maxChunkCount + " " + renderer.maxFrameAge + " " + renderer.sortOrder + " "
                + renderer.maskInteraction;
            renderer.maskInteraction = (SpriteMaskInteraction)7;
            return text + " " + renderer.maskInteraction;
        }

        public static void UseSprite(Sprite sprite) { SpriteTile.sprite = sprite; }

        // What a camera callback of a game might do while the renderer's jobs read the tiles: take
        // a tile away (or put it back) as the frame is drawn.
        public static void EditFromCamera(Tilemap tilemap, TileBase tile, int x, int y, bool put)
        {
            tilemap.SetTile(Cell(x, y, 0), put ? tile : null);
        }
    }
}
