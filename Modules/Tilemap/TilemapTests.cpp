// Tilemap storage: bounds growth and compression, shared slots reused by value with their counts,
// flag rules, the tilemap-wide messages, the orientation table, and the grid-layout answers with
// and without a grid.
#include "Modules/Tilemap/TilemapTestSupport.h"
#include "Modules/Grid/GridTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

namespace
{
// Drives a tilemap in small test scenes and checks what each step leaves behind: cells, bounds,
// slot counts, grid answers and the messages sent. Fake tile calls and tilemap messages collect in
// lists shared across steps, so a test clears them just before the step whose output it measures.
// Tilemap-wide messages are compared as sums of the TilemapChange bits, for instance 6 for colour
// (2) plus layout (4). Slot counts are read straight from the shared arrays, because the public
// getters do not show whether a slot was shared, freed or compacted.
const int3_storage kA{0, 0, 0};
const int3_storage kB{1, 0, 0};
}

TEST(TilemapStorage, BoundsGrowFromBothSidesAndCompress)
{
    // The bounds start at the origin with no width and grow just far enough to take in the cell.
    // For (-2, 3, 0) x runs from -2 up to the old end 0, so the size is 2, while y runs from 0 to
    // 3 inclusive, so the size is 4.
    struct Case
    {
        int3_storage cell;
        int3_storage origin;
        int3_storage size;
    } const cases[] = {
        {{5, 5, 0}, {0, 0, 0}, {6, 6, 1}},
        {{-2, 3, 0}, {-2, 0, 0}, {2, 4, 1}},
    };
    for (const Case& c : cases)
    {
        TilemapScene scene;
        ExpectCell(int3_storage{0, 0, 0}, scene.tilemap->GetOrigin(), "fresh origin");
        ExpectCell(int3_storage{0, 0, 1}, scene.tilemap->GetSize(), "fresh size");
        scene.tilemap->SetTileAsset(c.cell, scene.MakeAsset());
        ExpectCell(c.origin, scene.tilemap->GetOrigin(), "origin");
        ExpectCell(c.size, scene.tilemap->GetSize(), "size");
        // Growing origin and size together still sends one bounds message, as the second case
        // moves both.
        EXPECT_EQ(std::vector<int32_t>{kTilemapBoundsChanged}, scene.ChangedValues());
        // Growth keeps the starting corner, whereas compression fits the box to the tiles: with a
        // single tile the origin becomes its cell and the size 1 in each direction.
        scene.tilemap->CompressBounds();
        ExpectCell(c.cell, scene.tilemap->GetOrigin(), "compressed origin");
        ExpectCell(int3_storage{1, 1, 1}, scene.tilemap->GetSize(), "compressed size");
    }
}

TEST(TilemapStorage, PlacingRemovingAndReplacingAssets)
{
    TilemapScene scene;
    const int32_t asset = scene.MakeAsset(FakeTileAsset{scene.MakeSprite()});
    scene.tilemap->SetTileAsset(kA, asset);
    EXPECT_EQ(asset, scene.tilemap->GetTileAsset(kA));
    // The first placement has already produced callbacks and messages; without this clearing the
    // checks for silence below would fail.
    FakeTileCalls().clear();
    TilemapMessages().clear();

    // The same asset again: no callbacks, no message.
    scene.tilemap->SetTileAsset(kA, asset);
    EXPECT_TRUE(FakeTileCalls().empty());
    EXPECT_TRUE(TilemapMessages().empty());

    // Null on an empty cell: nothing; on a filled one: cleared, then removed.
    scene.tilemap->SetTileAsset(kB, 0);
    EXPECT_TRUE(TilemapMessages().empty());
    EXPECT_EQ(nullptr, scene.tilemap->GetTile(kB));
    scene.tilemap->SetTileAsset(kA, 0);
    EXPECT_EQ(nullptr, scene.tilemap->GetTile(kA));
    // The trailing number is the change flag in hexadecimal: 10000 is kTileChangedData. The
    // pre-change message has to come before the changed one.
    const std::vector<std::string> expected = {"kOnTilemapTilePreChange 0,0 10000", "kOnTilemapTileChanged 0,0 10000"};
    const std::vector<std::string> messages = scene.TileMessageTexts();
    // An assertion that stops the test is needed here, since taking the first two elements below
    // is undefined on a shorter list. Later messages are not compared.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(expected, std::vector<std::string>(messages.begin(), messages.begin() + 2));
    // Removing the last user leaves the slot in the array with a count of zero, so indices held by
    // other tiles stay valid.
    EXPECT_EQ(0u, scene.tilemap->GetTileAssetArray()[0].m_RefCount);
}

TEST(TilemapStorage, ColourSlotsAreSharedByValueWithCounts)
{
    TilemapScene scene;
    const int32_t asset = scene.MakeAsset(FakeTileAsset{scene.MakeSprite(), ColorRGBAf(1, 0, 0, 1)});
    scene.tilemap->SetTileAsset(kA, asset);
    scene.tilemap->SetTileAsset(kB, asset);
    // Lists the reference counts in slot order, so one comparison checks both how many colour
    // slots exist and how many cells use each.
    auto counts = [&]() {
        std::vector<uint32_t> values;
        for (const auto& slot : scene.tilemap->GetTileColorArray())
            values.push_back(slot.m_RefCount);
        return values;
    };
    EXPECT_EQ((std::vector<uint32_t>{2}), counts());
    // Red is still used by kB, so its slot is not free and green gets a new one: {2} becomes {1,
    // 1}.
    scene.tilemap->SetTileColor(kA, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), counts());
    // Green is found by value in slot 1 and shared. Red drops to zero but stays in place, which
    // gives {0, 2}.
    scene.tilemap->SetTileColor(kB, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), counts());
    // Compressing also compacts the shared arrays: the unused red slot goes, green moves from slot
    // 1 to slot 0, and both tiles must have their stored index rewritten to match.
    scene.tilemap->CompressBounds();
    EXPECT_EQ((std::vector<uint32_t>{2}), counts());
    EXPECT_EQ(0, scene.tilemap->GetTile(kA)->m_TileColorIndex);
    EXPECT_EQ(0, scene.tilemap->GetTile(kB)->m_TileColorIndex);
    EXPECT_TRUE(scene.tilemap->GetTileColor(kA) == ColorRGBAf(0, 1, 0, 1));
}

TEST(TilemapStorage, FlagRules)
{
    TilemapScene scene;
    // The third member is the tile's flags; with kTileFlagAssetOwnsColor the red given here has to
    // survive the setter below.
    FakeTileAsset owning{scene.MakeSprite(), ColorRGBAf(1, 0, 0, 1), kTileFlagAssetOwnsColor};
    scene.tilemap->SetTileAsset(kA, scene.MakeAsset(owning));
    TilemapMessages().clear();
    // The asset owns the colour: the setter is refused.
    scene.tilemap->SetTileColor(kA, ColorRGBAf(0, 0, 1, 1));
    EXPECT_TRUE(scene.tilemap->GetTileColor(kA) == ColorRGBAf(1, 0, 0, 1));
    // Bit 8 is stripped, and bits already set send nothing.
    scene.tilemap->AddTileFlags(kA, kTileFlagRuntimeAnimatedSprite | kTileFlagAssetOwnsColor);
    EXPECT_EQ(kTileFlagAssetOwnsColor, scene.tilemap->GetTileFlags(kA));
    scene.tilemap->AddTileFlags(kA, kTileFlagAssetOwnsColor);
    // The messages were last cleared before the refused colour change, so the count of two, one
    // change's pair, also proves that the refusal sent nothing.
    EXPECT_EQ(2u, TilemapMessages().size()) << "only the first add sends";

    // The comparison comes before bit 8 is stripped. Stored 8 set to 8 is equal, so it stays 8 and
    // stays silent; stored 9 set to 8 differs, loses bit 8 and ends as 0 with two messages.
    struct Case
    {
        int32_t stored;
        int32_t set;
        int32_t expected;
        size_t messages;
    } const cases[] = {
        {8, 8, 8, 0}, // equal, bit 8 included in the comparison
        {9, 8, 0, 2},
        {1, 5, 5, 2},
    };
    for (const Case& c : cases)
    {
        // Writes the record directly, because SetTileFlags strips bit 8 and could not produce the
        // starting values 8 and 9.
        scene.tilemap->GetTilesForReading().Find(kA)->m_TileFlags = c.stored;
        TilemapMessages().clear();
        scene.tilemap->SetTileFlags(kA, c.set);
        EXPECT_EQ(c.expected, scene.tilemap->GetTileFlags(kA)) << c.stored << " <- " << c.set;
        EXPECT_EQ(c.messages, TilemapMessages().size()) << c.stored << " <- " << c.set;
    }
}

TEST(TilemapStorage, TilemapWideMessages)
{
    TilemapScene scene;
    scene.tilemap->ClearAllTiles();
    // 7 is the sum of the bounds, colour and layout bits.
    EXPECT_EQ(std::vector<int32_t>{7}, scene.ChangedValues()) << "even on an empty tilemap";
    TilemapMessages().clear();
    scene.tilemap->SetColor(ColorRGBAf(1, 1, 1, 1));
    scene.tilemap->SetColor(ColorRGBAf(1, 0, 1, 1));
    scene.tilemap->SetTileAnchor(Vector3f(0.5f, 0.5f, 0.0f));
    scene.tilemap->SetTileAnchor(Vector3f(0, 0, 0));
    scene.tilemap->SetOrientation(0);
    scene.tilemap->SetOrientation(1);
    // Of the six calls above, the first of each pair sets the value a fresh tilemap already has
    // and sends nothing. The second ones send 2 for the colour, and 6 for the anchor and for the
    // orientation.
    EXPECT_EQ((std::vector<int32_t>{2, 6, 6}), scene.ChangedValues());

    TilemapMessages().clear();
    // Leaves orientation 1 first, so that the matrix below is set while a fixed orientation is in
    // force; the message of this step is cleared away.
    scene.tilemap->SetOrientation(0);
    TilemapMessages().clear();
    const Matrix4x4f custom(2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    scene.tilemap->SetOrientationMatrix(custom);
    EXPECT_TRUE(TilemapMessages().empty()) << "stored silently while the orientation is not custom";
    scene.tilemap->SetOrientation(kTileOrientationCustom);
    EXPECT_EQ(std::vector<int32_t>{6}, scene.ChangedValues());
    // The matrix stored silently earlier must be the one that takes effect once the orientation is
    // custom.
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(custom, scene.tilemap->GetOrientationMatrix(), 0.0f));
}

TEST(TilemapStorage, OrientationTableMapsTheLocalAxes)
{
    // Each row gives the images of the local x, y and z axes. In each one z equals x cross y, so
    // the orientations are rotations without mirroring: for orientation 1, (1, 0, 0) cross (0, 0,
    // 1) is (0, -1, 0).
    struct Case
    {
        int32_t orientation;
        Vector3f x, y, z;
    } const cases[] = {
        {0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {1, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {2, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {3, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {4, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {5, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const Matrix4x4f& m = GetTileOrientationMatrix(c.orientation);
        const std::string what = "orientation " + std::to_string(c.orientation);
        ExpectVector(c.x, m.GetAxisX(), what.c_str());
        ExpectVector(c.y, m.GetAxisY(), what.c_str());
        ExpectVector(c.z, m.GetAxisZ(), what.c_str());
        // The matrices carry no translation.
        ExpectVector(Vector3f(0, 0, 0), m.GetPosition(), what.c_str());
    }
}

TEST(TilemapStorage, ResizeBoundsDropsTilesOutsideAndKeepsCountsTrue)
{
    TilemapScene scene;
    const int32_t sprite = scene.MakeSprite();
    const int32_t asset = scene.MakeAsset(FakeTileAsset{sprite});
    for (int x = 0; x < 4; ++x)
        scene.tilemap->SetTileAsset(int3_storage{x, 0, 0}, asset);
    TilemapMessages().clear();
    // Four tiles stand at x = 0 to 3; a size of 2 from origin 0 keeps x = 0 and 1. ResizeBounds
    // then drops the other two.
    scene.tilemap->SetSize(int3_storage{2, 1, 1});
    scene.tilemap->ResizeBounds();
    EXPECT_EQ(2u, scene.tilemap->GetTiles().size());
    // The dropped tiles must give back their asset, sprite and colour references, which takes each
    // count from 4 to 2. A missed release would keep a slot in use for good.
    EXPECT_EQ(2u, scene.tilemap->GetTileAssetArray()[0].m_RefCount);
    EXPECT_EQ(2u, scene.tilemap->GetTileSpriteArray()[0].m_RefCount);
    EXPECT_EQ(2u, scene.tilemap->GetTileColorArray()[0].m_RefCount);
    EXPECT_EQ((std::vector<int32_t>{1, 6}), scene.ChangedValues());
}

TEST(TilemapGridLayout, AnswersWithoutAGrid)
{
    // The false argument builds the scene without a grid.
    TilemapScene scene(false);
    scene.tilemapObject->GetTransform()->SetPosition(Vector3f(3, 4, 0));
    Tilemap& tilemap = *scene.tilemap;
    ExpectVector(Vector3f(1, 1, 1), tilemap.GetCellSize(), "cell size");
    ExpectVector(Vector3f(0, 0, 0), tilemap.CellToLocal(int3_storage{5, 5, 0}), "CellToLocal");
    // Without a grid each cell's local position is zero, so the world position is just that of the
    // tilemap's transform.
    ExpectVector(Vector3f(3, 4, 0), tilemap.CellToWorld(int3_storage{5, 5, 0}), "CellToWorld is the position");
    ExpectCell(int3_storage{0, 0, 0}, tilemap.WorldToCell(Vector3f(17, -3, 2)), "WorldToCell");
    EXPECT_EQ(0, tilemap.GetCellShapeVertexCount());
    EXPECT_EQ(nullptr, tilemap.GetCellShapeVertices());
    EXPECT_EQ(0, tilemap.GetLayoutGrid());

    // The capture has to exist before the setters run, as it is what records their warnings.
    LogTestCapture capture;
    tilemap.SetCellSize(Vector3f(2, 2, 2));
    tilemap.SetCellSwizzle(2);
    // Stops the test on a wrong count, because the entries are indexed below.
    ASSERT_EQ(2u, capture.listened.size());
    const std::vector<std::string> texts = capture.ListenedTexts();
    EXPECT_EQ("SetCellSize failed on Tilemap as it is not attached to a Grid.", texts[0]);
    EXPECT_EQ(tilemap.GetInstanceID(), capture.listened[0].instanceID);
    EXPECT_EQ("SetCellSwizzle failed on Tilemap as it is not attached to a Grid.", texts[1]);
    EXPECT_EQ(unsigned(kLogModeWarning), capture.listened[0].mode & unsigned(kLogModeWarning));
}

TEST(TilemapGridLayout, ForwardsToTheGridAndUsesItsOwnTransform)
{
    TilemapScene scene;
    // The cell size is written straight into the grid's field, so this step does not go through a
    // setter.
    scene.grid->m_CellSize = Vector3f(2, 2, 1);
    scene.tilemapObject->GetTransform()->SetLocalPosition(Vector3f(10, 0, 0));
    ExpectVector(Vector3f(2, 0, 0), scene.tilemap->CellToLocal(int3_storage{1, 0, 0}), "the grid's CellToLocal");
    // The grid supplies the local position 2, and the tilemap's own offset of 10 is added to give
    // 12. The grid itself, at the origin, answers 2 for the same cell.
    ExpectVector(Vector3f(12, 0, 0), scene.tilemap->CellToWorld(int3_storage{1, 0, 0}), "the tilemap's own transform");
    ExpectVector(Vector3f(2, 0, 0), scene.grid->CellToWorld(int3_storage{1, 0, 0}), "the grid's world");
    EXPECT_EQ(scene.grid->GetInstanceID(), scene.tilemap->GetLayoutGrid());

    // A setter through the tilemap changes the grid, which tells the tilemap to look for its grid.
    TilemapMessages().clear();
    scene.tilemap->SetCellGap(Vector3f(1, 0, 0));
    ExpectVector(Vector3f(1, 0, 0), scene.grid->GetCellGap(), "gap set on the grid");
    EXPECT_EQ(std::vector<int32_t>{kTilemapLayoutChanged}, scene.ChangedValues());
    // Anchor in cells: anchor x size / (size + gap).
    ExpectVector(Vector3f(0.5f * 2 / 3, 0.5f, 0), scene.tilemap->GetTileAnchorInCells(), "anchor in cells");
}

TEST(TilemapGridLayout, TheNearestEnabledGridIsFound)
{
    TilemapScene scene;
    // The chain is grid, middle, leaf, with the disabled grid closer to the tilemap than the
    // enabled one.
    GameObject* middle = scene.objects.MakeGameObject("middle", scene.gridObject);
    Grid* disabled = scene.objects.Make<Grid>();
    middle->AddComponentInternal(disabled);
    disabled->Behaviour::SetEnabled(false);
    GameObject* leaf = scene.objects.MakeGameObject("leaf", middle);
    Tilemap* tilemap = scene.objects.Make<Tilemap>();
    leaf->AddComponentInternal(tilemap);
    // Asks for the search explicitly, after the tilemap has been attached below both grids.
    tilemap->RefreshGrid();
    EXPECT_EQ(scene.grid, tilemap->GetGrid()) << "the disabled grid is passed over";
}

// Tiles at both ends of the 32-bit range: the compressed size is held at the largest 32 bits keep
// instead of overflowing.
TEST(TilemapStorage, CompressingTheWholeRangeDoesNotOverflow)
{
    TilemapScene scene;
    const int32_t asset = scene.MakeAsset();
    scene.tilemap->SetTileAsset(int3_storage{INT32_MIN, 0, 0}, asset);
    scene.tilemap->SetTileAsset(int3_storage{INT32_MAX, 0, 0}, asset);
    scene.tilemap->CompressBounds();
    ExpectCell(int3_storage{INT32_MIN, 0, 0}, scene.tilemap->GetOrigin(), "origin");
    // The true width is 2^32 cells, from INT32_MIN to INT32_MAX inclusive, which a signed 32-bit
    // size cannot hold; it is held at INT32_MAX.
    ExpectCell(int3_storage{INT32_MAX, 1, 1}, scene.tilemap->GetSize(), "size");
}
