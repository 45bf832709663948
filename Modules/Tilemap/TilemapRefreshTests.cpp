// Refresh and bulk edits: batched refreshes once per cell in map order, blocks with positive and
// negative sizes and their error, box and flood fills with their limits, swaps, re-entrant edits
// from inside a tile's callback, deferred start-ups, and the animation frames.
#include "Modules/Tilemap/TilemapTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Keeps the log's own order, so a result can be compared as a sequence. The match is on the
// prefix, so name must be the start of the logged text, as in "StartUp 7 0,0".
std::vector<std::string> CallsNamed(const char* name)
{
    std::vector<std::string> calls;
    for (const std::string& call : FakeTileCalls())
        if (call.compare(0, strlen(name), name) == 0)
            calls.push_back(call);
    return calls;
}
}

// Two tiles that refresh their right-hand neighbour, placed in one batch: every affected cell gets
// its tile data once, after both placements, in map order.
TEST(TilemapRefresh, ABatchRefreshesEachCellOnceAfterAllEdits)
{
    TilemapScene scene;
    FakeTileAsset answers{scene.MakeSprite()};
    // The offset makes (0, 0) refresh (1, 0), which the batch places too, and (1, 0) refresh (2,
    // 0), which stays empty. The first overlap shows that a cell reached twice is asked once.
    answers.refreshNeighbours = {int3_storage{1, 0, 0}};
    const int32_t asset = scene.MakeAsset(answers);
    // The right-hand cell comes first on purpose. RefreshTile follows this placement order, while
    // GetTileData comes in map order, so the expected list would not tell the two apart if the
    // positions were already sorted.
    const int3_storage positions[] = {{1, 0, 0}, {0, 0, 0}};
    const int32_t assets[] = {asset, asset};
    scene.tilemap->SetTileAssets(positions, 2, assets, 2);
    const std::string id = std::to_string(asset);
    const std::vector<std::string> expected = {"RefreshTile " + id + " 1,0", "RefreshTile " + id + " 0,0", "GetTileData " + id + " 0,0",
        "GetTileData " + id + " 1,0"};
    // Works on a copy and drops only the start-up calls. Filtering by one name with CallsNamed
    // would lose the order between RefreshTile and GetTileData, which is the point of the check.
    std::vector<std::string> calls = FakeTileCalls();
    calls.erase(std::remove_if(calls.begin(), calls.end(), [](const std::string& c) { return c.compare(0, 7, "StartUp") == 0; }), calls.end());
    EXPECT_EQ(expected, calls) << "cell (2, 0) holds no tile: it is cleared, not asked";
}

TEST(TilemapRefresh, BlocksWalkTheirSignsAndCheckTheirCount)
{
    struct Case
    {
        int3_storage size;
        size_t assetCount;
        // A cell absent from this list must stay empty, because the number of tiles is compared
        // with the length of the list.
        std::vector<std::pair<int3_storage, int>> placed; // cell -> index of the asset
        bool error;
    };
    // Assets are taken with x running fastest, then y: in the 2 x 2 block asset 2 lands on (0, 1).
    // A size of -2 walks away from the start, to x = 0 and then x = -1. Three assets for four
    // cells place nothing, while a fifth asset is left over without an error.
    const std::vector<Case> cases = {
        {{2, 2, 1}, 4, {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 2}, {{1, 1, 0}, 3}}, false},
        {{-2, 1, 1}, 2, {{{0, 0, 0}, 0}, {{-1, 0, 0}, 1}}, false},
        {{2, 2, 1}, 3, {}, true},
        {{2, 2, 1}, 5, {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 2}, {{1, 1, 0}, 3}}, false},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own scene, since tiles left from the case before would spoil the tile
        // count.
        TilemapScene scene;
        std::vector<int32_t> assets;
        for (size_t i = 0; i < c.assetCount; ++i)
            assets.push_back(scene.MakeAsset(FakeTileAsset{scene.MakeSprite()}));
        // The capture starts after the assets are made, so that the texts compared below come from
        // the block call and the lookups after it.
        LogTestCapture capture;
        scene.tilemap->SetTileAssetsBlock(int3_storage{0, 0, 0}, c.size, assets.data(), assets.size());
        EXPECT_EQ(c.placed.size(), scene.tilemap->GetTiles().size());
        for (const auto& [cell, index] : c.placed)
            EXPECT_EQ(assets[size_t(index)], scene.tilemap->GetTileAsset(cell)) << CellText(cell);
        const std::vector<std::string> texts = capture.ListenedTexts();
        if (c.error)
            EXPECT_EQ(std::vector<std::string>{"Number of tiles passed in does not match block dimensions."}, texts);
        else
            EXPECT_TRUE(texts.empty());
    }
}

// Huge sizes multiply in 64 bits: the count is not wrapped into a small number that a short
// array would pass.
TEST(TilemapRefresh, HugeBlockSizesAreRefusedNotWrapped)
{
    TilemapScene scene;
    const int32_t asset = scene.MakeAsset();
    LogTestCapture capture;
    const int32_t assets[] = {asset};
    // 65536 x 65536 is 2^32, which becomes 0 in 32 bits. One asset would then look like enough for
    // the block.
    scene.tilemap->SetTileAssetsBlock(int3_storage{0, 0, 0}, int3_storage{65536, 65536, 1}, assets, 1);
    EXPECT_EQ(std::vector<std::string>{"Number of tiles passed in does not match block dimensions."}, capture.ListenedTexts());
    EXPECT_TRUE(scene.tilemap->GetTiles().empty());
}

TEST(TilemapRefresh, BlockReadsOneLayer)
{
    TilemapScene scene;
    std::vector<int32_t> assets;
    for (int i = 0; i < 4; ++i)
        assets.push_back(scene.MakeAsset());
    scene.tilemap->SetTileAssetsBlock(int3_storage{0, 0, 0}, int3_storage{2, 2, 1}, assets.data(), assets.size());
    const int32_t other = scene.MakeAsset();
    // These two tiles share x and y with cells of the block but lie at z = 1. A read that ignored
    // its depth of 1 would return them in place of, or in addition to, the four assets below.
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 1}, other);
    scene.tilemap->SetTileAsset(int3_storage{1, 1, 1}, other);
    const dynamic_array<int32_t> block = scene.tilemap->GetTileAssetsBlock(int3_storage{0, 0, 0}, int3_storage{2, 2, 1});
    // The block comes back in the order in which it was written, so what is read can be passed to
    // SetTileAssetsBlock again with the same position and size.
    EXPECT_EQ(assets, std::vector<int32_t>(block.begin(), block.end()));
    // Reading differs from writing here: a negative size gives an empty array, although
    // SetTileAssetsBlock walks it.
    EXPECT_TRUE(scene.tilemap->GetTileAssetsBlock(int3_storage{0, 0, 0}, int3_storage{-2, 2, 1}).empty());
}

TEST(TilemapRefresh, BoxAndFloodFills)
{
    {
        TilemapScene scene;
        const int32_t asset = scene.MakeAsset();
        // The last four numbers are start x, start y, end x and end y, so x would run from 3 to 2.
        scene.tilemap->BoxFillTileAsset(int3_storage{0, 0, 0}, asset, 3, 0, 2, 0);
        EXPECT_TRUE(scene.ChangedValues().empty()) << "start x above end x: not even the bounds change";
    }
    {
        // A 4 x 3 region with a wall of another asset at x = 2: the fill stays left of it.
        TilemapScene scene;
        const int32_t wall = scene.MakeAsset();
        const int32_t fill = scene.MakeAsset();
        for (int y = 0; y < 3; ++y)
            scene.tilemap->SetTileAsset(int3_storage{2, y, 0}, wall);
        scene.tilemap->SetTileAsset(int3_storage{3, 2, 0}, wall);
        scene.tilemap->GetTilesForReading();
        // Origin and size are set by hand so that column 3 lies inside the map. An empty (3, 0)
        // after the fill then shows that the wall stopped it, not the edge of the bounds.
        scene.tilemap->SetOrigin(int3_storage{0, 0, 0});
        scene.tilemap->SetSize(int3_storage{4, 3, 1});
        scene.tilemap->FloodFillTileAsset(int3_storage{0, 0, 0}, fill);
        int filled = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                filled += scene.tilemap->GetTileAsset(int3_storage{x, y, 0}) == fill ? 1 : 0;
        // Columns 0 and 1 over three rows make 2 x 3 = 6 cells.
        EXPECT_EQ(6, filled);
        EXPECT_EQ(0, scene.tilemap->GetTileAsset(int3_storage{3, 0, 0}));
    }
    {
        // A visited set beyond 2^28 cells is refused with an error, and nothing is placed.
        TilemapScene scene;
        const int32_t fill = scene.MakeAsset();
        // 20000 x 20000 is 400000000 cells, above the limit of 268435456. No tile has to be placed
        // for this, as the size alone decides.
        scene.tilemap->SetSize(int3_storage{20000, 20000, 1});
        LogTestCapture capture;
        scene.tilemap->FloodFillTileAsset(int3_storage{5, 5, 0}, fill);
        EXPECT_EQ(std::vector<std::string>{"The fill area is too large: a fill may visit at most 268435456 cells."}, capture.ListenedTexts());
        EXPECT_TRUE(scene.tilemap->GetTiles().empty());
    }
}

TEST(TilemapRefresh, SwapsMoveTilesToTheReplacement)
{
    TilemapScene scene;
    const int32_t a = scene.MakeAsset(FakeTileAsset{scene.MakeSprite()});
    const int32_t b = scene.MakeAsset(FakeTileAsset{scene.MakeSprite()});
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, a);
    scene.tilemap->SetTileAsset(int3_storage{1, 0, 0}, a);
    scene.tilemap->SetTileAsset(int3_storage{2, 0, 0}, b);
    scene.tilemap->SwapTileAsset(a, b);
    EXPECT_EQ(b, scene.tilemap->GetTileAsset(int3_storage{0, 0, 0}));
    // Entry 0 belongs to the asset placed first. Its two uses move to entry 1, which had one of
    // its own, giving 3; the entry left behind stays in the array with a count of 0.
    EXPECT_EQ(0u, scene.tilemap->GetTileAssetArray()[0].m_RefCount);
    EXPECT_EQ(3u, scene.tilemap->GetTileAssetArray()[1].m_RefCount);

    // Listening begins after the valid swap, so the two texts belong to the two refused calls, in
    // call order.
    LogTestCapture capture;
    scene.tilemap->SwapTileAsset(0, b);
    scene.tilemap->SwapTileAsset(b, b);
    EXPECT_EQ((std::vector<std::string>{"Target for SwapTileAsset is null.", "Target for SwapTileAsset is the same as swapped asset."}), capture.ListenedTexts());
}

// A tile whose tile data erases its own cell, and one that places tiles next to it while being
// refreshed: the tilemap looks every cell up again after the call.
TEST(TilemapRefresh, TileScriptsMayEditTheCellBeingRefreshed)
{
    TilemapScene scene;
    const int32_t plain = scene.MakeAsset(FakeTileAsset{scene.MakeSprite()});
    FakeTileAsset eraser{scene.MakeSprite()};
    // Setting asset 0 erases the cell while the tilemap is still waiting for that cell's tile
    // data.
    eraser.duringGetTileData = [](Tilemap& tilemap, const int3_storage& cell) { tilemap.SetTileAsset(cell, 0); };
    const int32_t erasing = scene.MakeAsset(eraser);
    FakeTileAsset grower{scene.MakeSprite()};
    // The asset id is captured by value because the callback is stored with the asset and runs
    // later, from inside SetTileAsset and RefreshAllTiles. It fills the diagonal: from (0, 0) it
    // places (1, 1) to (8, 8).
    grower.duringGetTileData = [plain](Tilemap& tilemap, const int3_storage& cell) {
        for (int i = 1; i <= 8; ++i)
            tilemap.SetTileAsset(int3_storage{cell.x + i, cell.y + i, 0}, plain);
    };
    const int32_t growing = scene.MakeAsset(grower);
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, erasing);
    EXPECT_EQ(nullptr, scene.tilemap->GetTile(int3_storage{0, 0, 0}));
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, growing);
    ASSERT_NE(nullptr, scene.tilemap->GetTile(int3_storage{0, 0, 0}));
    // The tile data of the growing tile must still reach its own cell after the eight placements,
    // and a sprite index other than -1 shows that it did.
    EXPECT_NE(-1, scene.tilemap->GetTile(int3_storage{0, 0, 0})->m_TileSpriteIndex);
    EXPECT_EQ(9u, scene.tilemap->GetTiles().size());
    // Refreshing runs the callback again, but it places onto the same eight cells, so the count
    // stays at 8 + 1 = 9.
    scene.tilemap->RefreshAllTiles();
    EXPECT_EQ(9u, scene.tilemap->GetTiles().size());
}

TEST(TilemapRefresh, TransformsSetByScriptSurviveRefreshUnlessTheAssetOwnsThem)
{
    TilemapScene scene;
    FakeTileAsset answers{scene.MakeSprite()};
    const int32_t asset = scene.MakeAsset(answers);
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, asset);
    // The elements are given row by row, so the fourth number, 3, is the x translation read back
    // below.
    const Matrix4x4f moved(1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    scene.tilemap->SetTransformMatrix(int3_storage{0, 0, 0}, moved);
    scene.tilemap->RefreshTile(int3_storage{0, 0, 0});
    EXPECT_FLOAT_EQ(3.0f, scene.tilemap->GetTransformMatrix(int3_storage{0, 0, 0}).GetPosition().x);
    // The flag is switched on in the registered asset after placement. The next refresh picks it
    // up and replaces the script's transform with the asset's own, whose x position is 0.
    FakeTileAssets()[asset].flags = kTileFlagAssetOwnsTransform;
    scene.tilemap->RefreshTile(int3_storage{0, 0, 0});
    EXPECT_FLOAT_EQ(0.0f, scene.tilemap->GetTransformMatrix(int3_storage{0, 0, 0}).GetPosition().x);
}

TEST(TilemapRefresh, LoadingDefersStartUpsToTheFirstUpdate)
{
    TilemapScene scene;
    const int32_t asset = scene.MakeAsset(FakeTileAsset{scene.MakeSprite()});
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, asset);
    scene.tilemap->SetTileAsset(int3_storage{1, 0, 0}, asset);
    // Drops the start-up calls made by the two placements, so that those found later come from
    // after the load.
    FakeTileCalls().clear();
    CallOnLoaded(*scene.tilemap, kDidLoadFromDisk);
    EXPECT_TRUE(scene.tilemap->IsStartUpPending());
    scene.tilemap->RefreshTile(int3_storage{0, 0, 0});
    EXPECT_TRUE(CallsNamed("StartUp").empty()) << "applying tile data while start-ups wait makes none";
    // The first update makes the waiting start-ups, one for each placed tile in map order, and
    // ends the pending state.
    scene.tilemap->Update();
    const std::string id = std::to_string(asset);
    EXPECT_EQ((std::vector<std::string>{"StartUp " + id + " 0,0", "StartUp " + id + " 1,0"}), CallsNamed("StartUp"));
    EXPECT_FALSE(scene.tilemap->IsStartUpPending());
}

TEST(TilemapAnimation, FramesFollowTheGameTime)
{
    TilemapScene scene;
    FakeTileAsset answers{scene.MakeSprite()};
    for (int i = 0; i < 4; ++i)
        answers.animation.push_back(scene.MakeSprite());
    const int32_t asset = scene.MakeAsset(answers);
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, asset);
    // Smallest and largest cell are the same, so the region holds just the animated tile.
    const TilemapVisibleRegion region{{0, 0, 0, 0}, {0, 0, 0, 0}};
    // Runs one animation step and returns the frame it left. The region is reported before each
    // step because tiles outside the reported regions keep their frame.
    auto frameAt = [&](double now) {
        scene.tilemap->AddVisibleRegion(region);
        scene.tilemap->AnimateTilesAt(Tilemap::AnimationClock{now, 0.5f, 1.0f, 0.5f});
        return scene.tilemap->GetAnimatedTiles().Find(int3_storage{0, 0, 0})->m_CurrentFrame;
    };
    struct Case
    {
        // The steps share one scene and go forward in time, so each starts from the frame the one
        // before left. With four frames at one per second, 2.5 shows frame 2 and 4 wraps round to
        // frame 0. The -1 at time 0 means that no animation frame is on screen yet.
        double now;
        int32_t frame;
    } const cases[] = {{0, -1}, {0.5, 0}, {1, 1}, {1.5, 1}, {2, 2}, {2.5, 2}, {3, 3}, {3.5, 3}, {4, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.frame, frameAt(c.now)) << "at " << c.now;
        // The sprite a script reads is the frame on screen, the asset's own sprite before the first.
        const int32_t shown = c.frame >= 0 ? answers.animation[size_t(c.frame)] : answers.sprite;
        EXPECT_EQ(shown, scene.tilemap->GetSprite(int3_storage{0, 0, 0})) << "at " << c.now;
    }
    const TilemapTile* tile = scene.tilemap->GetTile(int3_storage{0, 0, 0});
    EXPECT_NE(0, tile->m_TileFlags & kTileFlagRuntimeAnimatedSprite);
    // The last step wrapped to frame 0, so the tile's index must lead to the first animation
    // sprite.
    EXPECT_EQ(answers.animation[0], scene.tilemap->GetAnimationSpriteArray()[tile->m_AnimationSpriteIndex].m_Data.GetInstanceID());
}

// A negative start time would truncate to a huge unsigned frame: it shows frame 0.
TEST(TilemapAnimation, NegativeTimeShowsTheFirstFrame)
{
    TilemapScene scene;
    FakeTileAsset answers{scene.MakeSprite()};
    answers.animation = {scene.MakeSprite(), scene.MakeSprite(), scene.MakeSprite()};
    answers.animationStart = -10.0f;
    const int32_t asset = scene.MakeAsset(answers);
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, asset);
    scene.tilemap->AddVisibleRegion(TilemapVisibleRegion{{0, 0, 0, 0}, {0, 0, 0, 0}});
    scene.tilemap->AnimateTilesAt(Tilemap::AnimationClock{0.5, 0.5f, 1.0f, 0.5f});
    EXPECT_EQ(0, scene.tilemap->GetAnimatedTiles().Find(int3_storage{0, 0, 0})->m_CurrentFrame);
}

TEST(TilemapAnimation, OnlyReportedRegionsAdvance)
{
    TilemapScene scene;
    FakeTileAsset answers{scene.MakeSprite()};
    answers.animation = {scene.MakeSprite(), scene.MakeSprite(), scene.MakeSprite(), scene.MakeSprite()};
    const int32_t asset = scene.MakeAsset(answers);
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, asset);
    scene.tilemap->SetTileAsset(int3_storage{0, 5, 0}, asset);
    // The region runs from (0, 0) to (3, 1), so the tile at (0, 5) lies outside it and stays at
    // -1.
    scene.tilemap->AddVisibleRegion(TilemapVisibleRegion{{0, 0, 0, 0}, {3, 1, 0, 0}});
    scene.tilemap->AnimateTilesAt(Tilemap::AnimationClock{1.0, 0.5f, 1.0f, 0.5f});
    EXPECT_EQ(1, scene.tilemap->GetAnimatedTiles().Find(int3_storage{0, 0, 0})->m_CurrentFrame);
    EXPECT_EQ(-1, scene.tilemap->GetAnimatedTiles().Find(int3_storage{0, 5, 0})->m_CurrentFrame);
    scene.tilemap->Update();
    EXPECT_TRUE(scene.tilemap->GetVisibleRegions().empty()) << "every frame starts with none";
    // At time 2.0 the tile would otherwise reach frame 2, so staying at 1 shows that the rate
    // stopped it.
    scene.tilemap->SetAnimationFrameRate(0.0f);
    scene.tilemap->AddVisibleRegion(TilemapVisibleRegion{{0, 0, 0, 0}, {3, 1, 0, 0}});
    scene.tilemap->AnimateTilesAt(Tilemap::AnimationClock{2.0, 0.5f, 1.0f, 0.5f});
    EXPECT_EQ(1, scene.tilemap->GetAnimatedTiles().Find(int3_storage{0, 0, 0})->m_CurrentFrame) << "frame rate 0 advances nothing";
}

TEST(TilemapEdits, EveryEditWaitsForTheTileReadersFirst)
{
    // Static because the callback below captures nothing and can reach only static storage. It is
    // reset by hand since the initializer runs once, even if the test is repeated in the same
    // process.
    static int s_Waits = 0;
    s_Waits = 0;
    TilemapScene scene;
    // The hook is shared by the whole process and normally holds the renderer's wait function, so
    // it is kept here and put back at the end of the test.
    const TilemapBeforeEditFunction previous = GetTilemapBeforeEditFunction();
    SetTilemapBeforeEditFunction([](Tilemap&) { ++s_Waits; });
    const int32_t asset = scene.MakeAsset(FakeTileAsset{scene.MakeSprite()});
    struct Edit
    {
        const char* name;
        std::function<void(Tilemap&)> run;
    };
    // The order matters: the first edit places the tile that the next three change, and
    // ClearAllTiles comes last because it would leave them nothing to work on.
    const std::vector<Edit> edits = {
        {"SetTileAsset", [&](Tilemap& t) { t.SetTileAsset(int3_storage{0, 0, 0}, asset); }},
        {"SetTileColor", [](Tilemap& t) { t.SetTileColor(int3_storage{0, 0, 0}, ColorRGBAf(0, 0, 0, 1)); }},
        {"SetTransformMatrix", [](Tilemap& t) { t.SetTransformMatrix(int3_storage{0, 0, 0}, Matrix4x4f::identity); }},
        {"SetColliderType", [](Tilemap& t) { t.SetColliderType(int3_storage{0, 0, 0}, 2); }},
        {"SetColor", [](Tilemap& t) { t.SetColor(ColorRGBAf(0, 1, 0, 1)); }},
        {"CompressBounds", [](Tilemap& t) { t.CompressBounds(); }},
        {"ClearAllTiles", [](Tilemap& t) { t.ClearAllTiles(); }},
    };
    for (const Edit& edit : edits)
    {
        const int before = s_Waits;
        edit.run(*scene.tilemap);
        // Asks for at least one wait instead of exactly one, since an edit may pass through the
        // hook more than once.
        EXPECT_GT(s_Waits, before) << edit.name;
    }
    SetTilemapBeforeEditFunction(previous);
}
