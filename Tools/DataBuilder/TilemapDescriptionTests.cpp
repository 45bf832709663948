// The data builder's grid and tilemap entries: what a description names is read with its
// defaults, and bad entries are refused with their place and reason (the building itself runs in
// the Tilemap showcase, on the real managed runtime).
#include "Tools/DataBuilder/TilemapDescription.h"

#include <gtest/gtest.h>

namespace
{
    // Both readers get "object" as their place, which is why the expected messages below start
    // with "object.". The grid is read first and && stops at its failure, so a bad grid leaves the
    // tilemap untouched and its error is the one reported.
    bool Read(const char* json, GridDescription& grid, TilemapDescription& tilemap, std::string& error)
    {
        rapidjson::Document document;
        document.Parse(json);
        return ReadGridDescription(document, grid, "object", error) && ReadTilemapDescription(document, tilemap, "object", error);
    }
}

TEST(TilemapDescription, TilesCellsAndPartsAreReadWithTheirDefaults)
{
    GridDescription grid;
    TilemapDescription tilemap;
    std::string error;
    // The first tile names only its sprites, so all else about it must come from defaults; the
    // second overrides the script, sprite field and collider type. The cells use both accepted
    // lengths, three numbers and four.
    ASSERT_TRUE(Read(R"({"grid": {"cellSize": [2, 1, 0], "cellGap": [0.5, 0, 0]},
        "tilemap": {"tiles": [{"sprites": [{"texture": "panel", "textureColor": [1, 0, 0, 1]}]},
                              {"name": "Anim", "script": "Game.AnimatedTile", "spriteField": "frames", "colliderType": "none",
                               "sprites": [{}, {}], "fields": {"speed": 0.5, "loop": true}}],
                    "cells": [[0, 0, 0], [3, -1, 2, 1]], "animationFrameRate": 2, "collider": {"usedByComposite": true}, "composite": {}}})",
        grid, tilemap, error))
        << error;
    EXPECT_TRUE(grid.present);
    EXPECT_FLOAT_EQ(2.0f, grid.cellSize[0]);
    EXPECT_FLOAT_EQ(0.5f, grid.cellGap[0]);
    ASSERT_EQ(2u, tilemap.tiles.size());
    const TileAssetDescription& plain = tilemap.tiles[0];
    EXPECT_TRUE(plain.plainTile);
    EXPECT_EQ("KavriEngine.Tilemaps.Tile", plain.script);
    EXPECT_EQ("KavriEngine.TilemapModule.dll", plain.assembly);
    EXPECT_EQ("sprite", plain.spriteField);
    EXPECT_EQ(1, plain.colliderType);
    // A tile without a name is called after its index in the list, here 0.
    EXPECT_EQ("Tile 0", plain.name);
    ASSERT_EQ(1u, plain.sprites.size());
    EXPECT_EQ("panel", plain.sprites[0].texture);
    const TileAssetDescription& animated = tilemap.tiles[1];
    EXPECT_FALSE(animated.plainTile);
    // The description gives a script but no assembly. The default then moves from the engine's
    // tilemap module to the game's own Assembly-CSharp.dll.
    EXPECT_EQ("Assembly-CSharp.dll", animated.assembly);
    EXPECT_EQ("frames", animated.spriteField);
    // "none" is stored as 0, apart from the default of 1 that the plain tile keeps above.
    EXPECT_EQ(0, animated.colliderType);
    EXPECT_EQ(2u, animated.sprites.size());
    ASSERT_EQ(2u, animated.fields.size());
    // Fields keep the order of the description, so index 1 is "loop", and its true is stored as
    // the number 1.
    EXPECT_EQ(1.0, animated.fields[1].second);
    ASSERT_EQ(2u, tilemap.cells.size());
    // The tile index is the last number whatever the length: [3, -1, 2, 1] has z 2 and tile 1,
    // while in [0, 0, 0] the third number is the tile.
    EXPECT_EQ(2, tilemap.cells[1].position[2]);
    EXPECT_EQ(1, tilemap.cells[1].tile);
    EXPECT_FLOAT_EQ(2.0f, tilemap.animationFrameRate);
    // An empty "composite" object is enough to switch the composite on, since it has no keys of
    // its own here.
    EXPECT_TRUE(tilemap.collider && tilemap.usedByComposite && tilemap.composite);
}

TEST(TilemapDescription, BadEntriesAreRefusedWithTheirPlace)
{
    const struct
    {
        const char* json;
        // The whole message, place and reason, is compared exactly, so rewording one in the reader
        // means changing it here too. Indices count from 0: with a single tile listed, the cell
        // [0, 0, 1] asks for tile 1 and is refused, and with no "tiles" at all even tile 0 is.
        const char* error;
    } cases[] = {
        {R"({"grid": 1})", "object.grid: expected an object"},
        {R"({"grid": {"cellSize": [1, 1]}})", "object.grid.cellSize: expected 3 numbers"},
        {R"({"tilemap": []})", "object.tilemap: expected an object"},
        {R"({"tilemap": {"tiles": {}}})", "object.tilemap.tiles: expected a list of tiles"},
        {R"({"tilemap": {"tiles": [{"script": ""}]}})", "object.tilemap.tiles[0].script: expected the script's class"},
        {R"({"tilemap": {"tiles": [{"assembly": "../x.dll"}]}})", "object.tilemap.tiles[0].assembly: expected the file name of a .dll"},
        {R"({"tilemap": {"tiles": [{"colliderType": "box"}]}})", "object.tilemap.tiles[0].colliderType: expected \"none\", \"sprite\" or \"grid\""},
        {R"({"tilemap": {"tiles": [{"sprites": []}]}})", "object.tilemap.tiles[0].sprites: expected a list of sprites"},
        {R"({"tilemap": {"tiles": [{"sprites": [{"texture": "star"}]}]}})", "object.tilemap.tiles[0].sprites[0].sprite.texture: expected \"disc\" or \"panel\""},
        {R"({"tilemap": {"tiles": [{"fields": {"name": "x"}}]}})", "object.tilemap.tiles[0].fields.name: expected a number or true or false"},
        {R"({"tilemap": {"tiles": [{}], "cells": [[0, 0]]}})", "object.tilemap.cells[0]: expected [x, y, tile] or [x, y, z, tile]"},
        {R"({"tilemap": {"tiles": [{}], "cells": [[0, 0.5, 0]]}})", "object.tilemap.cells[0]: expected integers"},
        {R"({"tilemap": {"tiles": [{}], "cells": [[0, 0, 1]]}})", "object.tilemap.cells[0]: names no tile of the tilemap's \"tiles\""},
        {R"({"tilemap": {"cells": [[0, 0, 0]]}})", "object.tilemap.cells[0]: names no tile of the tilemap's \"tiles\""},
        {R"({"tilemap": {"animationFrameRate": -1}})", "object.tilemap.animationFrameRate: expected a number of at least 0"},
        {R"({"tilemap": {"sortingOrder": 40000}})", "object.tilemap.sortingOrder: expected an integer in range"},
        {R"({"tilemap": {"collider": {"usedByComposite": 1}}})", "object.tilemap.collider.usedByComposite: expected true or false"},
    };
    for (const auto& c : cases)
    {
        // Made anew for each case, so that tiles or an error left by one row cannot change the
        // outcome of the next.
        GridDescription grid;
        TilemapDescription tilemap;
        std::string error;
        EXPECT_FALSE(Read(c.json, grid, tilemap, error)) << c.json;
        // The JSON is printed on failure because the rows share these two checks; EXPECT rather
        // than ASSERT lets the remaining rows run.
        EXPECT_EQ(c.error, error) << c.json;
    }
}
