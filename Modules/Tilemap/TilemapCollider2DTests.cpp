// The tilemap collider on the real 2D physics: shapes per grid-type tile with their ranges after
// edits, the pending list's cancelling and filtering, composite outlines united through the
// clipper, and a crate that comes to rest on the tiles.
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Modules/Tilemap/TilemapCollider2D.h"
#include "Modules/Tilemap/TilemapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Fixture for the tests below: a grid object with a child tilemap, fake tile callbacks in place of
// the module's, and one tile asset whose collider type 2 gives each placed cell the square of the
// grid. Tests place tiles first and call AddCollider afterwards, so the collider starts with a
// full build; later edits wait in its pending list until LateUpdate. The message table, the fake
// assets and the callback pointer are shared between tests, so SetUp resets them and TearDown puts
// the callbacks back.
class TilemapColliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageHandlers* table = GetMessageHandlers();
        table->Initialize(&kTypeRecordObject, GetTypeRegistry());
        table->ClearMessageHandlers();
        Rigidbody2D::InitializeClass();
        Collider2D::InitializeClass();
        BoxCollider2D::InitializeClass();
        Tilemap::InitializeClass();
        TilemapCollider2D::InitializeClass();
        // Built only after every class above has been initialized, so that the finished table
        // covers them all.
        table->BuildMessageHandlerTable();
        FakeTileAssets().clear();
        m_PreviousCallbacks = GetTilemapTileCallbacks();
        SetTilemapTileCallbacks(&kFakeTileCallbacks);

        gridObject = world.MakeObject("Grid", Vector3f(0, 0, 0));
        world.Add<Grid>(gridObject);
        tilemapObject = world.MakeObject("Tilemap", Vector3f(0, 0, 0), gridObject);
        tilemap = world.Add<Tilemap>(tilemapObject);
        tilemap->RefreshGrid();
        FakeTileAsset cell;
        cell.sprite = world.objects.Make<Sprite>()->GetInstanceID();
        cell.colliderType = 2;
        // Tilemap refreshes ignore an asset id that does not resolve, so the tile's id has to
        // belong to a live object. The fake callbacks look it up by number, and a Sprite serves as
        // well as any other object.
        gridTile = world.objects.Make<Sprite>()->GetInstanceID();
        FakeTileAssets()[gridTile] = cell;
    }
    void TearDown() override
    {
        SetTilemapTileCallbacks(m_PreviousCallbacks);
        Tilemap::CleanupClass();
    }
    TilemapCollider2D* AddCollider() { return world.Add<TilemapCollider2D>(tilemapObject); }
    void Place(int x, int y) { tilemap->SetTileAsset(int3_storage{x, y, 0}, gridTile); }

    const TilemapTileCallbacks* m_PreviousCallbacks = nullptr;
    Physics2DWorld world{false};
    GameObject* gridObject = nullptr;
    GameObject* tilemapObject = nullptr;
    Tilemap* tilemap = nullptr;
    int32_t gridTile = 0;
};

// Sums the shoelace area of each path without its sign, so winding does not matter; a hole would
// add to the total instead of reducing it. A unit cell with sides of 10^7 integer units gives
// twice = ±2 × 10^14 and so an area of 10^14.
double PathsArea(const ClipperPaths& paths)
{
    double area = 0;
    for (const ClipperPath& path : paths)
    {
        long double twice = 0;
        for (size_t i = 0; i < path.size(); ++i)
        {
            const ClipperIntPoint& a = path[i];
            // The modulo joins the last point to the first, closing the path.
            const ClipperIntPoint& b = path[(i + 1) % path.size()];
            twice += (long double)a.X * b.Y - (long double)b.X * a.Y;
        }
        area += std::fabs(double(twice / 2));
    }
    return area;
}
}

// Four cells own shapes 0 to 3. Removing cell 1 moves cell 2 to shape 1 and cell 3 to shape 2; the
// cell added afterwards takes index 3.
TEST_F(TilemapColliderTest, ShapesPerTileAndRangesFollowEdits)
{
    for (int x = 0; x < 4; ++x)
        Place(x, 0);
    TilemapCollider2D* collider = AddCollider();
    EXPECT_EQ(4, collider->GetShapeCount());
    ASSERT_EQ(4u, collider->GetShapeRanges().size());
    EXPECT_EQ(3, collider->GetShapeRanges().at(int3_storage{3, 0, 0}).first);

    // Removing a cell shifts the later ranges down by its shapes.
    tilemap->SetTileAsset(int3_storage{1, 0, 0}, 0);
    // The edit is only recorded here: one removal, and no addition because the cell ends up empty.
    // The shapes change in LateUpdate.
    EXPECT_EQ(1u, collider->GetPendingChanges().size());
    collider->LateUpdate();
    EXPECT_EQ(3, collider->GetShapeCount());
    EXPECT_EQ(0u, collider->GetShapeRanges().count(int3_storage{1, 0, 0}));
    EXPECT_EQ(1, collider->GetShapeRanges().at(int3_storage{2, 0, 0}).first);
    EXPECT_EQ(2, collider->GetShapeRanges().at(int3_storage{3, 0, 0}).last);

    // Adding one appends its shapes at the end.
    Place(0, 1);
    collider->LateUpdate();
    EXPECT_EQ(4, collider->GetShapeCount());
    EXPECT_EQ(3, collider->GetShapeRanges().at(int3_storage{0, 1, 0}).first);
    EXPECT_TRUE(collider->GetPendingChanges().empty());
}

// Refreshing an unchanged tile records a removal and an equal addition, which must cancel or the
// shape would be rebuilt for nothing. The table then shows that value 4, alone or combined with 1
// and 2, asks for a full rebuild.
TEST_F(TilemapColliderTest, OnlyShapeChangesArePending)
{
    Place(0, 0);
    TilemapCollider2D* collider = AddCollider();
    tilemap->SetTileColor(int3_storage{0, 0, 0}, ColorRGBAf(0, 1, 0, 1));
    EXPECT_TRUE(collider->GetPendingChanges().empty()) << "a colour change adds nothing";
    tilemap->RefreshTile(int3_storage{0, 0, 0});
    EXPECT_TRUE(collider->GetPendingChanges().empty()) << "the same shape again cancels out";
    struct Case
    {
        int32_t value;
        bool regenerates;
    } const cases[] = {{1, false}, {2, false}, {4, true}, {6, true}, {7, true}};
    for (const Case& c : cases)
    {
        // Carries out the rebuild left by the previous case; otherwise the flag set by 4 would
        // still be up and 6 and 7 would pass without proving anything.
        collider->LateUpdate();
        tilemap->SendTilemapChanged(c.value);
        EXPECT_EQ(c.regenerates, collider->IsRegenerateAllPending()) << c.value;
    }
    // The rebuild requested by 7 must replace the existing shape, not add a second one.
    collider->LateUpdate();
    EXPECT_EQ(1, collider->GetShapeCount());
}

// Two touching cells unite into one outline of area 2 × 10^14 integer units; without one of
// them the outline is 10^14.
TEST_F(TilemapColliderTest, CompositeOutlinesUniteTouchingCells)
{
    Place(0, 0);
    Place(1, 0);
    TilemapCollider2D* collider = AddCollider();
    ClipperPaths out(kMemTempAlloc);
    ASSERT_TRUE(collider->CreateCompositePaths(out, Matrix4x4f::identity));
    EXPECT_EQ(1u, out.size());
    EXPECT_DOUBLE_EQ(2e14, PathsArea(out));
    tilemap->SetTileAsset(int3_storage{1, 0, 0}, 0);
    // No LateUpdate is needed, as the paths are built from the tiles as they are now. The same out
    // is passed again: the area can drop to 10^14 only if its old contents are replaced.
    ASSERT_TRUE(collider->CreateCompositePaths(out, Matrix4x4f::identity));
    EXPECT_DOUBLE_EQ(1e14, PathsArea(out));
}

TEST_F(TilemapColliderTest, ACrateComesToRestOnTheTiles)
{
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y)
            Place(x, y);
    TilemapCollider2D* collider = AddCollider();
    // Two layers of eight cells give one shape each; neighbours are not merged without a
    // composite.
    ASSERT_EQ(16, collider->GetShapeCount());
    GameObject* crate = world.MakeObject("Crate", Vector3f(3.5f, 5.0f, 0));
    world.Add<Rigidbody2D>(crate)->SetBodyType(kRigidbodyDynamic, false);
    world.Add<BoxCollider2D>(crate);
    world.Steps(200);
    // The tiles' top is y = 2 and the crate is 1 high: it rests with its centre at 2.5.
    EXPECT_NEAR(2.5f, crate->GetTransform()->GetPosition().y, 0.02f);
    EXPECT_NEAR(3.5f, crate->GetTransform()->GetPosition().x, 0.01f);
}

// Through a composite, added tiles unite with the outline it holds; removing one of two layers of
// a cell keeps the cell (a plain difference would cut it out), and removing the last tile leaves
// no outline.
TEST_F(TilemapColliderTest, CompositeEditsKeepCellsOtherLayersStillCover)
{
    world.Add<Rigidbody2D>(tilemapObject)->SetBodyType(kRigidbodyStatic, false);
    CompositeCollider2D* composite = world.Add<CompositeCollider2D>(tilemapObject);
    Place(0, 0);
    TilemapCollider2D* collider = AddCollider();
    collider->SetUsedByComposite(true);
    // Returns -1 when the composite has no entry for the collider, which keeps that case apart
    // from an entry with no paths. The last step expects 0, so the entry must outlive its last
    // tile.
    auto outline = [&]() {
        const SubCollider* entry = composite->FindSubCollider(collider);
        return entry != nullptr ? PathsArea(entry->m_ColliderPaths) : -1.0;
    };
    EXPECT_DOUBLE_EQ(1e14, outline());
    struct Step
    {
        const char* name;
        int3_storage cell;
        bool place;
        double area;
    } const steps[] = {
        {"a touching cell unites", {1, 0, 0}, true, 2e14},
        {"a second layer adds nothing", {1, 0, 1}, true, 2e14},
        {"removing one layer keeps the cell", {1, 0, 1}, false, 2e14},
        {"removing the other removes it", {1, 0, 0}, false, 1e14},
        {"a cell apart adds its own outline", {3, 0, 0}, true, 2e14},
        {"removing the first leaves the other", {0, 0, 0}, false, 1e14},
        {"removing the last leaves nothing", {3, 0, 0}, false, 0},
    };
    // The steps build on each other: every one starts from the tiles the previous one left, so
    // their order matters.
    for (const Step& step : steps)
    {
        tilemap->SetTileAsset(step.cell, step.place ? gridTile : 0);
        // The composite's outline follows an edit only once the pending change has been applied.
        collider->LateUpdate();
        EXPECT_DOUBLE_EQ(step.area, outline()) << step.name;
    }
}

// A tile showing an animation frame gets no shape from the full build, and none from an edit
// applied incrementally either.
TEST_F(TilemapColliderTest, AnimatedTilesGetNoShapeOnEitherPath)
{
    // Copies the grid tile, collider type included, so that the animation is the only reason for
    // the tile to have no shape.
    FakeTileAsset animated = FakeTileAssets()[gridTile];
    animated.animation = {world.objects.Make<Sprite>()->GetInstanceID(), world.objects.Make<Sprite>()->GetInstanceID()};
    const int32_t animatedTile = world.objects.Make<Sprite>()->GetInstanceID();
    FakeTileAssets()[animatedTile] = animated;
    Place(0, 0);
    tilemap->SetTileAsset(int3_storage{1, 0, 0}, animatedTile);
    tilemap->AddVisibleRegion(TilemapVisibleRegion{{0, 0, 0, 0}, {4, 4, 0, 0}});
    tilemap->AnimateTilesAt(Tilemap::AnimationClock{0.5, 0.5f, 1.0f, 0.5f});
    // Guards the premise: the tile must already be showing an animation frame when the collider is
    // added, or the full build would be tested on an ordinary tile.
    ASSERT_NE(0, tilemap->GetTile(int3_storage{1, 0, 0})->m_TileFlags & kTileFlagRuntimeAnimatedSprite);
    TilemapCollider2D* collider = AddCollider();
    EXPECT_EQ(1, collider->GetShapeCount()) << "the full build";
    Matrix4x4f moved = Matrix4x4f::identity;
    // Shifts the tile by 0.25 in x. A refresh with the same shape would cancel out in the pending
    // list and never reach the incremental path.
    moved.m_Data[12] = 0.25f;
    tilemap->SetTransformMatrix(int3_storage{1, 0, 0}, moved);
    collider->LateUpdate();
    EXPECT_EQ(1, collider->GetShapeCount()) << "an edit of the animated tile";
    EXPECT_EQ(0u, collider->GetShapeRanges().count(int3_storage{1, 0, 0}));
}
