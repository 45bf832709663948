// The tile mesh: loading and unloading tiles, salted references, internal links, placement,
// the change stamp, pool limits and the surfaces tiles belong to.
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"

#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace NavMeshTest;

namespace
{
    // Exercises the tile mesh from outside: grid blobs are built, loaded into a surface, looked up
    // by reference, linked and unloaded, with statuses and stored state compared along the way. A
    // typical test registers a surface, loads with its id and uses the tile reference it gets back
    // as the base of polygon references, OR-ing in the index. Expected salts, slot numbers and
    // change stamps count from a newly made mesh, so adding or moving a call shifts the values
    // after it.
    GridOptions Grid(int quadsX, int quadsZ, int tileX = 0, int tileY = 0)
    {
        GridOptions o;
        o.quadsX = quadsX;
        o.quadsZ = quadsZ;
        o.tileX = tileX;
        o.tileY = tileY;
        return o;
    }

    Quaternionf RotationY(float degrees) { return Rotation(Vector3f(0, 1, 0), degrees); }
}

TEST(NavMesh, LoadTileReadsTheBlobInPlace)
{
    World world;
    const GridOptions o = Grid(3, 2);
    const int surface = world.AddSurface(GridSettings(o));
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(kNavMeshSuccess, world.Load(MakeGridMesh(o).Write(), surface, &tileRef));
    const NavMeshTile* tile = world.mesh.GetTileFromRef(tileRef);
    ASSERT_NE(nullptr, tile);
    // The tile reference doubles as the reference of ground polygon 0, so polygon n is reached by
    // OR-ing n into it, as with 5 below, the last of the 3 * 2 = 6 quads.
    EXPECT_EQ(0u, DecodePolyIndex(tileRef));
    EXPECT_EQ(kPolyTypeGround, DecodePolyKind(tileRef));
    EXPECT_EQ(1u, DecodeSalt(tileRef));
    EXPECT_EQ(tileRef, world.mesh.MakeTileRef(tile));
    const uint8_t* data = tile->data;
    // The tile points into the loaded bytes instead of copying them. The header takes 72 bytes and
    // the vertices 24 * 12 = 288, so the polygons must begin at byte 360.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(tile->header), data);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(tile->verts), data + 72);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(tile->polys), data + 72 + 24 * 12);
    EXPECT_NE(nullptr, tile->bvTree);
    EXPECT_EQ(surface, tile->surfaceId);
    EXPECT_EQ(0, tile->hasTransform);

    const NavMeshTile* outTile = nullptr;
    const NavMeshPoly* outPoly = nullptr;
    ASSERT_EQ(kNavMeshSuccess, world.mesh.GetTileAndPoly(tileRef | 5, &outTile, &outPoly));
    EXPECT_EQ(tile, outTile);
    EXPECT_EQ(&tile->polys[5], outPoly);
}

TEST(NavMesh, FailedLoadsChangeNothing)
{
    World world;
    const GridOptions o = Grid(1, 1);
    const int surface = world.AddSurface(GridSettings(o));
    std::vector<uint8_t> blob = MakeGridMesh(o).Write();
    // The version follows the four-byte magic, so the magic check still passes and the version
    // check is the one that fails.
    blob[4] = 15;
    const uint32_t stamp = world.mesh.GetChangeStamp();
    EXPECT_EQ(kNavMeshFailure | kNavMeshWrongVersion, world.Load(blob, surface));
    EXPECT_EQ(0u, world.mesh.GetTileCapacity());
    EXPECT_EQ(stamp, world.mesh.GetChangeStamp());
    EXPECT_TRUE(world.mesh.FindSurface(surface)->tiles.empty());

    // A blob without nodes loads with no tree.
    GridOptions flat = o;
    flat.buildBvTree = false;
    NavMeshPolyRef ref = 0;
    ASSERT_EQ(kNavMeshSuccess, world.Load(MakeGridMesh(flat).Write(), surface, &ref));
    EXPECT_EQ(nullptr, world.mesh.GetTileFromRef(ref)->bvTree);
}

TEST(NavMesh, ReferencesGoStaleWhenTheirTileIsUnloaded)
{
    World world;
    const GridOptions o = Grid(2, 2);
    const int surface = world.AddSurface(GridSettings(o));
    const NavMeshPolyRef first = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
    ASSERT_NE(0u, first);
    const NavMeshPolyRef poly = first | 3;
    EXPECT_TRUE(world.mesh.IsValidRef(poly));
    EXPECT_FALSE(world.mesh.IsValidRef(first | 4)) << "polygon index past the count";

    ASSERT_EQ(kNavMeshSuccess, world.mesh.UnloadTile(first, surface, nullptr, nullptr));
    EXPECT_FALSE(world.mesh.IsValidRef(poly));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, world.mesh.UnloadTile(first, surface, nullptr, nullptr)) << "double unload";

    // The slot is reused with a new salt; the old reference still fails.
    const NavMeshPolyRef second = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
    EXPECT_EQ(DecodeTileIndex(first), DecodeTileIndex(second));
    // Unloading raised the slot's salt from 1 to 2. The index is the same, so the salt alone tells
    // old references from new ones.
    EXPECT_EQ(2u, DecodeSalt(second));
    EXPECT_FALSE(world.mesh.IsValidRef(poly));
    EXPECT_EQ(nullptr, world.mesh.GetTileFromRef(first));
    EXPECT_TRUE(world.mesh.IsValidRef(second | 3));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, world.mesh.UnloadTile(first, surface, nullptr, nullptr));
}

TEST(NavMesh, UnloadRefusesAFreeSlot)
{
    World world;
    const GridOptions o = Grid(1, 1);
    const int surface = world.AddSurface(GridSettings(o));
    ASSERT_NE(0u, world.LoadOrZero(MakeGridMesh(o).Write(), surface));
    // Slots 1 to 3 were made with the pool and carry salt 1 without a tile.
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, world.mesh.UnloadTile(EncodeTileRef(1, 2), surface, nullptr, nullptr));
    // EncodeTileRef takes the salt, then the slot index. GetTileFromRef is content when those two
    // match, so a pointer from it does not prove that a tile is loaded; IsValidRef also demands
    // one.
    EXPECT_NE(nullptr, world.mesh.GetTileFromRef(EncodeTileRef(1, 2))) << "a free slot whose salt matches is returned";
    EXPECT_FALSE(world.mesh.IsValidRef(EncodeTileRef(1, 2)));
}

TEST(NavMesh, GetTileAndPolyTestsInOrder)
{
    World world;
    const GridOptions o = Grid(2, 1);
    const int surface = world.AddSurface(GridSettings(o));
    const NavMeshPolyRef tile = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
    NavMeshOffMeshLinkDesc desc{};
    desc.up = Vector3f(0, 1, 0);
    desc.agentTypeID = 99;
    const NavMeshPolyRef link = world.mesh.AddOffMeshLink(desc, 0.5f, 0.5f);
    ASSERT_NE(0u, link);
    struct Case
    {
        const char* name;
        NavMeshPolyRef ref;
        NavMeshStatus expected;
    };
    // One load makes four slots, so index 4 is the first past them, slot 0 is still at salt 1, and
    // slot 1 has the matching salt but no tile. The zero reference gets a plain failure without
    // the invalid parameter bit.
    const Case cases[] = {
        {"none", 0, kNavMeshFailure},
        {"tile index past the slots", EncodeTileRef(1, 4), kNavMeshFailure | kNavMeshInvalidParam},
        {"stale salt", EncodeTileRef(2, 0), kNavMeshFailure | kNavMeshInvalidParam},
        {"empty slot", EncodeTileRef(1, 1), kNavMeshFailure | kNavMeshInvalidParam},
        {"off-mesh link", link, kNavMeshFailure | kNavMeshInvalidParam},
        {"kind 1 in a loaded tile", tile | (NavMeshPolyRef(1) << kPolyRefKindShift), kNavMeshSuccess},
        {"polygon past the count", tile | 2, kNavMeshFailure | kNavMeshInvalidParam},
        {"polygon", tile | 1, kNavMeshSuccess},
        {"other kinds are ground polygons", tile | (NavMeshPolyRef(2) << kPolyRefKindShift) | 1, kNavMeshSuccess},
    };
    for (const Case& c : cases)
    {
        const NavMeshTile* t = nullptr;
        const NavMeshPoly* p = nullptr;
        EXPECT_EQ(c.expected, world.mesh.GetTileAndPoly(c.ref, &t, &p)) << c.name;
    }
    // Nonnull start values prove that the outputs are written. Kind 1 in a loaded tile reports
    // success yet gives null for both, so callers must test the pointers as well as the status.
    const NavMeshTile* t = reinterpret_cast<const NavMeshTile*>(1);
    const NavMeshPoly* p = reinterpret_cast<const NavMeshPoly*>(1);
    world.mesh.GetTileAndPoly(tile | (NavMeshPolyRef(1) << kPolyRefKindShift), &t, &p);
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ(nullptr, p);

    // The other accessors answer for off-mesh links.
    EXPECT_TRUE(world.mesh.IsValidRef(link));
    EXPECT_EQ(0u, world.mesh.GetPolyFlags(link));
    EXPECT_EQ(nullptr, world.mesh.GetFirstLink(link)) << "its ends found nothing of agent type 99";
}

TEST(NavMesh, InternalLinksRunByAscendingEdge)
{
    World world;
    const GridOptions o = Grid(3, 3);
    const int surface = world.AddSurface(GridSettings(o));
    const NavMeshPolyRef tile = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
    // The middle quad (4) has neighbours 3 (-x), 7 (+z), 5 (+x) and 1 (-z).
    const NavMeshPolyRef expected[4] = {tile | 3, tile | 7, tile | 5, tile | 1};
    // Quads are numbered along x first, so index = x + 3 * z and the middle one, at (1, 1), is 4.
    // The counter k must match both the expected neighbour and the edge number.
    int k = 0;
    for (const NavMeshPolyLink* link = world.mesh.GetFirstLink(tile | 4); link != nullptr; link = world.mesh.GetNextLink(link), ++k)
    {
        ASSERT_LT(k, 4);
        EXPECT_EQ(expected[k], link->ref);
        EXPECT_EQ(k, link->edge);
        EXPECT_EQ(kNavMeshLinkInternal, link->side);
        EXPECT_EQ(0, link->bmin);
        EXPECT_EQ(0, link->bmax);
    }
    EXPECT_EQ(4, k);
    EXPECT_EQ(2, CountLinks(world.mesh, tile | 0)) << "a corner quad: two neighbours, two border walls";

    Vector3f verts[6];
    // Two neighbour slots for each of up to six edges; the 2 passed below is the stride, so edge e
    // owns entries e * 2 and e * 2 + 1, and an unused entry is zero.
    NavMeshPolyRef neighbours[6 * 2];
    ASSERT_EQ(4, world.mesh.GetPolyGeometry(tile | 4, verts, neighbours, 2));
    // Quads are 2 units wide. Edge 0 runs from (2, 0, 2) to (2, 0, 4), the -x side, which agrees
    // with neighbour 3 coming first.
    EXPECT_EQ(Vector3f(2, 0, 2), verts[0]);
    EXPECT_EQ(Vector3f(2, 0, 4), verts[1]);
    for (int e = 0; e < 4; ++e)
    {
        EXPECT_EQ(expected[e], neighbours[e * 2]) << e;
        EXPECT_EQ(0u, neighbours[e * 2 + 1]) << e;
    }
    EXPECT_EQ(0, world.mesh.GetPolyGeometry(tile | 9, verts, neighbours, 2));
}

TEST(NavMesh, UnloadUnlinksNeighboursAndHandsBackBlobsItDoesNotOwn)
{
    World world;
    GridOptions left = Grid(2, 2, 0, 0);
    GridOptions right = Grid(2, 2, 1, 0);
    const int surface = world.AddSurface(GridSettings(left));
    const NavMeshPolyRef a = world.LoadOrZero(MakeGridMesh(left).Write(), surface);

    // A blob the mesh owns: allocated under the module's label and freed by the mesh.
    const std::vector<uint8_t> bytes = MakeGridMesh(right).Write();
    // With kTileFreeData the mesh frees this memory, so it needs its own allocation; the vector
    // releases its bytes itself.
    void* owned = KavriMalloc(bytes.size(), 16, kMemAI, kAllocateOptionNone, __FILE__, __LINE__);
    std::memcpy(owned, bytes.data(), bytes.size());
    NavMeshPolyRef b = 0;
    ASSERT_EQ(kNavMeshSuccess, world.mesh.LoadTile(owned, int32_t(bytes.size()), kTileFreeData, surface, &b));
    // Polygon 1 is the +x quad of the left tile's first row and polygon 0 the -x quad of the right
    // tile's, so they meet at x = 4.
    ASSERT_NE(nullptr, FindLink(world.mesh, a | 1, b | 0)) << "linked across the border";

    // The start values cannot be mistaken for results. For a blob the mesh has freed, the caller
    // must get null and 0, or it might free it again.
    const void* data = reinterpret_cast<const void*>(1);
    int32_t size = -1;
    ASSERT_EQ(kNavMeshSuccess, world.mesh.UnloadTile(b, surface, &data, &size));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0, size);
    EXPECT_EQ(nullptr, FindLink(world.mesh, a | 1, b | 0)) << "the neighbour's links into the tile are gone";
    EXPECT_EQ(2, CountLinks(world.mesh, a | 1));

    const NavMeshTile* tile = world.mesh.GetTileFromRef(a);
    const uint8_t* blob = tile->data;
    ASSERT_EQ(kNavMeshSuccess, world.mesh.UnloadTile(a, surface, &data, &size));
    EXPECT_EQ(blob, data);
    // The mesh did not own this blob, so its bytes outlive the tile and the header can still be
    // read to work out the expected size.
    EXPECT_EQ(int32_t(NavMeshTileDataSize(*reinterpret_cast<const NavMeshTileHeader*>(blob))), size);
}

TEST(NavMesh, SecondTileAtOneLocationTakesItOver)
{
    World world;
    const GridOptions o = Grid(1, 1);
    const int surface = world.AddSurface(GridSettings(o));
    const NavMeshPolyRef a = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
    const NavMeshPolyRef b = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
    const NavMeshSurface& s = *world.mesh.FindSurface(surface);
    ASSERT_EQ(1u, s.tiles.size());
    // A location holds one slot index. The second load overwrites it without unloading the first
    // tile, so both references stay valid.
    EXPECT_EQ(int32_t(DecodeTileIndex(b)), world.mesh.FindTileLocation(s, 0, 0));
    EXPECT_TRUE(world.mesh.IsValidRef(a));

    // Unloading the first tile removes the entry that now names the second.
    ASSERT_EQ(kNavMeshSuccess, world.mesh.UnloadTile(a, surface, nullptr, nullptr));
    // The entry is removed by location, not by matching the tile, so b stays loaded and reachable
    // by reference but is no longer found at (0, 0).
    EXPECT_EQ(-1, world.mesh.FindTileLocation(s, 0, 0));
    EXPECT_TRUE(world.mesh.IsValidRef(b));
}

TEST(NavMesh, PlacementNearTheIdentityNeedsNoTransform)
{
    struct Case
    {
        Vector3f position;
        Quaternionf rotation;
        int hasTransform;
    };
    // A quaternion and its negation are the same rotation, so w = -1 also counts as the identity.
    // An offset of 1e-6 falls within the tolerance and 0.001 does not.
    const Case cases[] = {
        {Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0},
        {Vector3f(0, 0, 0), Quaternionf(0, 0, 0, -1), 0},
        {Vector3f(1e-6f, 0, 0), Quaternionf(0, 0, 0, 1), 0},
        {Vector3f(0.001f, 0, 0), Quaternionf(0, 0, 0, 1), 1},
        {Vector3f(0, 0, 0), RotationY(90), 1},
    };
    for (const Case& c : cases)
    {
        World world;
        const GridOptions o = Grid(1, 1);
        const int surface = world.AddSurface(GridSettings(o), c.position, c.rotation);
        const NavMeshTile* tile = world.mesh.GetTileFromRef(world.LoadOrZero(MakeGridMesh(o).Write(), surface));
        ASSERT_NE(nullptr, tile);
        EXPECT_EQ(c.hasTransform, tile->hasTransform) << c.position.x << " " << c.rotation.w;
        if (c.hasTransform == 0)
        {
            EXPECT_EQ(Quaternionf(0, 0, 0, 1), tile->rotation);
        }
    }
}

TEST(NavMesh, UnregisteredSurfaceIdsGetTheIdentityPlacement)
{
    World world;
    const GridOptions o = Grid(1, 1);
    // Nothing registered this id. Loading creates the surface on the way, with the identity
    // placement and default settings, instead of refusing the tile.
    const NavMeshTile* tile = world.mesh.GetTileFromRef(world.LoadOrZero(MakeGridMesh(o).Write(), 123456));
    ASSERT_NE(nullptr, tile);
    EXPECT_EQ(0, tile->hasTransform);
    const NavMeshSurface* surface = world.mesh.FindSurface(123456);
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), surface->rotation);
    EXPECT_FLOAT_EQ(0.5f, surface->settings.agentRadius) << "default build settings";
}

TEST(NavMesh, ChangeStampGrowsOnEveryChangeAndSkipsZero)
{
    World world;
    EXPECT_EQ(1u, world.mesh.GetChangeStamp());
    const GridOptions o = Grid(1, 1);
    const int surface = world.AddSurface(GridSettings(o));
    const NavMeshPolyRef tile = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
    // AddSurface did not count: the stamp goes from 1 to 2 for the load alone. Adding the link
    // then gives 3, its flags and cost modifier 5, and the removal plus the unload 7.
    EXPECT_EQ(2u, world.mesh.GetChangeStamp());
    NavMeshOffMeshLinkDesc desc{};
    desc.up = Vector3f(0, 1, 0);
    const NavMeshPolyRef link = world.mesh.AddOffMeshLink(desc, 0.1f, 0.1f);
    EXPECT_EQ(3u, world.mesh.GetChangeStamp());
    world.mesh.SetOffMeshLinkFlags(link, 4);
    world.mesh.SetOffMeshLinkCostModifier(link, 2.0f);
    EXPECT_EQ(5u, world.mesh.GetChangeStamp());
    world.mesh.SetOffMeshLinkOwner(link, 7);
    EXPECT_EQ(5u, world.mesh.GetChangeStamp()) << "the owner is not a change of the mesh";
    world.mesh.RemoveOffMeshLink(link);
    world.mesh.UnloadTile(tile, surface, nullptr, nullptr);
    EXPECT_EQ(7u, world.mesh.GetChangeStamp());

    // The counter is unsigned and passes 0x7FFFFFFF without a jump; at the top it skips 0 and
    // restarts at 1. Since it wraps, stamps can be compared for equality but not reliably for
    // order.
    EXPECT_EQ(2u, NextNavMeshChangeStamp(1));
    EXPECT_EQ(0x80000000u, NextNavMeshChangeStamp(0x7FFFFFFF));
    EXPECT_EQ(1u, NextNavMeshChangeStamp(0xFFFFFFFFu)) << "from -1 to 1";
}

TEST(NavMesh, PoolsGrowByDoublingUpToWhatReferencesName)
{
    struct Case
    {
        uint32_t capacity, limit, expected;
    };
    // An empty pool starts at 4, then doubles, and the result is cut to the limit: twice 1 << 27
    // is 1 << 28, one too many for tile slots, so it becomes (1 << 28) - 1. A result of 0 means
    // the pool cannot grow.
    const Case cases[] = {
        {0, kNavMeshMaxTileSlots, 4},
        {4, kNavMeshMaxTileSlots, 8},
        {1u << 26, kNavMeshMaxTileSlots, 1u << 27},
        {1u << 27, kNavMeshMaxTileSlots, (1u << 28) - 1},
        {(1u << 28) - 1, kNavMeshMaxTileSlots, 0},
        {32768, kNavMeshMaxOffMeshLinks, 65536},
        {65536, kNavMeshMaxOffMeshLinks, 0},
        {0, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, NavMeshGrowPoolCapacity(c.capacity, c.limit)) << c.capacity;
    // Slot indices stay below the all-ones tile field of off-mesh references.
    EXPECT_EQ(kPolyRefTileMask, uint64_t(kNavMeshMaxTileSlots));
}

TEST(NavMesh, OffMeshRecordsStopAtWhatAReferenceNames)
{
    NavMesh mesh;
    NavMeshOffMeshLinkDesc desc{};
    desc.up = Vector3f(0, 1, 0);
    NavMeshPolyRef last = 0;
    // Uses up every index a reference can hold. Records are handed out in rising order, so the
    // 65536th gets index 65535, or 0xFFFF.
    for (uint32_t i = 0; i < kNavMeshMaxOffMeshLinks; ++i)
    {
        last = mesh.AddOffMeshLink(desc, 0.1f, 0.1f);
        ASSERT_NE(0u, last) << i;
    }
    EXPECT_EQ(0xFFFFu, DecodePolyIndex(last));
    EXPECT_EQ(last, mesh.GetOffMeshLinkRef(mesh.GetFirstOffMeshLink())) << "the newest record comes first";
    NavMeshStatus status = 0;
    EXPECT_EQ(0u, mesh.AddOffMeshLink(desc, 0.1f, 0.1f, &status));
    EXPECT_EQ(kNavMeshFailure | kNavMeshOutOfMemory, status);
    // Room again after a removal.
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveOffMeshLink(last));
    EXPECT_NE(0u, mesh.AddOffMeshLink(desc, 0.1f, 0.1f, &status));
    EXPECT_EQ(kNavMeshSuccess, status);
}

TEST(NavMeshSurfaces, IdsComeFromOneCounterAndAreNeverReused)
{
    NavMesh mesh;
    NavMesh other;
    const NavMeshBuildSettings settings;
    const int a = mesh.AddSurface(0, settings, Vector3f::zero, Quaternionf::identity());
    const int b = mesh.AddSurface(0, settings, Vector3f::zero, Quaternionf::identity());
    // Ids come one after another from a counter outside the meshes, so these exact differences
    // hold only while nothing else adds a surface in between.
    EXPECT_EQ(a + 1, b);
    EXPECT_GT(a, 0);
    const int c = other.AddSurface(0, settings, Vector3f::zero, Quaternionf::identity());
    EXPECT_EQ(b + 1, c) << "shared by every mesh";
    mesh.RemoveSurface(b);
    EXPECT_EQ(nullptr, mesh.GetSurfaceSettings(b));
    const int d = mesh.AddSurface(0, settings, Vector3f::zero, Quaternionf::identity());
    EXPECT_NE(b, d);
    EXPECT_EQ(c + 1, d);
    EXPECT_EQ(3, mesh.GetSurfaceCount() + other.GetSurfaceCount());
    EXPECT_LT(mesh.GetSurfaceAt(0).id, mesh.GetSurfaceAt(1).id) << "kept sorted by id";
}

TEST(NavMeshSurfaces, LocationsNeedBothCoordinates)
{
    World world;
    const GridOptions o = Grid(1, 1, 0, 1);
    const int surface = world.AddSurface(GridSettings(o));
    ASSERT_NE(0u, world.LoadOrZero(MakeGridMesh(o).Write(), surface));
    const NavMeshSurface& s = *world.mesh.FindSurface(surface);
    // The tile sits at (0, 1), so a match on x alone must miss. The result is a slot index: 0
    // below is a hit on the first slot, and -1 is the miss.
    EXPECT_EQ(-1, world.mesh.FindTileLocation(s, 0, 0));
    EXPECT_EQ(0, world.mesh.FindTileLocation(s, 0, 1));
}

TEST(NavMeshSurfaces, BoundsCoverPlacedTilesAndNeverShrink)
{
    World world;
    const GridOptions o = Grid(2, 2);
    // Tile box (0, 0, 0)-(4, 16, 4), turned 90 degrees about y and moved by (10, 0, 0).
    const int surface = world.AddSurface(GridSettings(o), Vector3f(10, 0, 0), RotationY(90));
    const NavMeshPolyRef tile = world.LoadOrZero(MakeGridMesh(o).Write(), surface);
    const NavMeshSurface& s = *world.mesh.FindSurface(surface);
    // The turn maps (x, z) to (z, -x). The box's z range 0 to 4 becomes x 0 to 4, moved to 10 to
    // 14, and its x range 0 to 4 becomes z -4 to 0.
    EXPECT_NEAR(10.0f, s.boundsMin.x, 1e-4f);
    EXPECT_NEAR(14.0f, s.boundsMax.x, 1e-4f);
    EXPECT_NEAR(-4.0f, s.boundsMin.z, 1e-4f);
    EXPECT_NEAR(0.0f, s.boundsMax.z, 1e-4f);
    world.mesh.UnloadTile(tile, surface, nullptr, nullptr);
    // After an unload the bounds may be larger than the tiles that remain, so they are an outer
    // limit and not an exact fit.
    EXPECT_NEAR(14.0f, s.boundsMax.x, 1e-4f);
}

TEST(NavMeshSurfaces, LookupsOfAbsentIds)
{
    NavMesh mesh;
    Vector3f position(1, 2, 3);
    Quaternionf rotation(4, 5, 6, 7);
    EXPECT_EQ(kNavMeshFailure, mesh.GetSurfaceTransform(777, position, rotation));
    EXPECT_EQ(Vector3f(1, 2, 3), position);
    EXPECT_EQ(Quaternionf(4, 5, 6, 7), rotation);
    EXPECT_EQ(nullptr, mesh.GetSurfaceSettings(777));
    NavMeshBuildSettings settings;
    settings.agentTypeID = 5;
    // Storing settings under an unknown id creates the surface, while the getters only look. Its
    // placement is the identity, so the transform lookup that failed above now succeeds.
    mesh.SetSurfaceSettings(777, settings);
    ASSERT_NE(nullptr, mesh.GetSurfaceSettings(777));
    EXPECT_EQ(5, mesh.GetSurfaceSettings(777)->agentTypeID);
    EXPECT_EQ(kNavMeshSuccess, mesh.GetSurfaceTransform(777, position, rotation));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotation);
}

TEST(NavMeshBuildSettings, DefaultsAndStoredLayout)
{
    NavMeshBuildSettings s;
    EXPECT_EQ(0, s.agentTypeID);
    EXPECT_FLOAT_EQ(0.5f, s.agentRadius);
    EXPECT_FLOAT_EQ(2.0f, s.agentHeight);
    EXPECT_FLOAT_EQ(45.0f, s.agentSlope);
    EXPECT_FLOAT_EQ(0.4f, s.agentClimb);
    EXPECT_FLOAT_EQ(2.0f, s.minRegionArea);
    EXPECT_FLOAT_EQ(1.0f / 6.0f, s.cellSize);
    EXPECT_EQ(256, s.tileSize);
    EXPECT_EQ(0, s.manualCellSize | s.manualTileSize | s.accuratePlacement | s.debug.m_Flags);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&s);
    // Initialising the fields does not set padding, so it has to be cleared on purpose; otherwise
    // equal settings could differ byte for byte.
    EXPECT_EQ(0, bytes[53] | bytes[54] | bytes[55]) << "the alignment bytes are cleared";
}
