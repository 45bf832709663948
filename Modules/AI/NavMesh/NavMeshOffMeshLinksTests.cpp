// Off-mesh links: point and wide links, one way and both ways, attaching and detaching as tiles
// come and go, their portals, records and references.
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NavMeshTest;

namespace
{
    // One tile of 4 x 4 quads, 2 units each: x and z from 0 to 8.
    struct LinkWorld
    {
        World world;
        GridOptions grid;
        int surface = 0;
        NavMeshPolyRef tile = 0;

        explicit LinkWorld(int tileX = 0)
        {
            grid.tileX = tileX;
            surface = world.AddSurface(GridSettings(grid));
            tile = world.LoadOrZero(MakeGridMesh(grid).Write(), surface);
        }
        // The low bits of a reference hold the polygon's index within its tile, and quads are
        // numbered row by row along x. Quad (3, 3) is polygon 3 * 4 + 3 = 15, the one that covers
        // x and z from 6 to 8.
        NavMeshPolyRef Quad(int i, int j) const { return tile | NavMeshPolyRef(j * 4 + i); }
    };
}

TEST(NavMeshOffMeshLinks, OneWayPointLinksAreEnteredFromEndZeroOnly)
{
    for (const bool both : {false, true})
    {
        LinkWorld w;
        // End 0 floats 0.2 above the ground, inside the vertical reach of 0.4, so it still
        // attaches. With quads 2 units wide, (1, 1) falls in quad (0, 0) and (7, 7) in quad (3,
        // 3).
        const NavMeshPolyRef link = w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(1, 0.2f, 1), Vector3f(7, 0, 7), both), 0.5f, 0.4f);
        ASSERT_NE(0u, link);
        EXPECT_EQ(kPolyTypeOffMeshLink, DecodePolyKind(link));
        // A link belongs to no tile: its reference has every bit of the tile field set, which
        // keeps it apart from the polygons of loaded tiles.
        EXPECT_EQ(kPolyRefTileMask, DecodeTileIndex(link));
        const NavMeshOffMeshLink* record = w.world.mesh.GetOffMeshLink(link);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(w.Quad(0, 0), record->ends[0].attachedPoly);
        EXPECT_EQ(w.Quad(3, 3), record->ends[1].attachedPoly);
        EXPECT_EQ(Vector3f(1, 0, 1), record->ends[0].segmentStart) << "snapped onto the surface";
        EXPECT_EQ(record->ends[0].segmentStart, record->ends[0].segmentEnd);
        // This count is the same for both values of the loop. The direction setting only decides
        // which ground polygons get a link back to the record.
        EXPECT_EQ(2, CountLinks(w.world.mesh, link)) << "the record reaches both ends";

        const NavMeshPolyLink* enter = FindLink(w.world.mesh, w.Quad(0, 0), link);
        ASSERT_NE(nullptr, enter);
        // On a link between ground and record, edge is not a polygon edge but the number of the
        // end it attaches to: 0 at the start, 1 at the far end.
        EXPECT_EQ(0, enter->edge);
        EXPECT_EQ(kNavMeshLinkInternal, enter->side);
        // The quad at end 1 can enter only when the link runs both ways, so a null result is the
        // expected one in the first round of the loop.
        const NavMeshPolyLink* back = FindLink(w.world.mesh, w.Quad(3, 3), link);
        EXPECT_EQ(both, back != nullptr);
        if (back != nullptr)
        {
            EXPECT_EQ(1, back->edge);
        }
    }
}

TEST(NavMeshOffMeshLinks, EndsOutOfReachStayDetached)
{
    // Each case moves end 1 alone. The reach passed below is 0.5 sideways and 0.4 up or down, and
    // the mesh stops at z 8, so the pairs of cases sit on either side of those two limits: 0.4 and
    // 0.6 sideways, 0.3 and 0.5 upwards.
    struct Case
    {
        const char* name;
        Vector3f end;
        bool attached;
    };
    const Case cases[] = {
        {"on the mesh", Vector3f(7, 0, 7), true},
        {"0.4 beyond the edge", Vector3f(7, 0, 8.4f), true},
        {"0.6 beyond the edge", Vector3f(7, 0, 8.6f), false},
        {"0.3 above", Vector3f(7, 0.3f, 7), true},
        {"0.5 above", Vector3f(7, 0.5f, 7), false},
    };
    for (const Case& c : cases)
    {
        LinkWorld w;
        const NavMeshPolyRef link = w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(1, 0, 1), c.end), 0.5f, 0.4f);
        const NavMeshOffMeshLink* record = w.world.mesh.GetOffMeshLink(link);
        EXPECT_EQ(c.attached, record->ends[1].attachedPoly != 0) << c.name;
        // End 0 is on the mesh in every case, so a detached end 1 leaves one link from the record
        // rather than none.
        EXPECT_EQ(c.attached ? 2 : 1, CountLinks(w.world.mesh, link)) << c.name;
    }
}

TEST(NavMeshOffMeshLinks, RecordsKeepTheirDescriptionAndFrame)
{
    LinkWorld w;
    // Start and end coincide, so no direction can be worked out from them. The bounds checked
    // further down shrink to that single point for the same reason.
    NavMeshOffMeshLinkDesc desc = LinkDesc(Vector3f(3, 0, 3), Vector3f(3, 0, 3));
    desc.linkType = 7;
    desc.owner = 1234;
    desc.area = 2;
    desc.flags = 1u << 2;
    // Any negative value would do here. The record stores -1 instead of -3, so code that reads it
    // has a single value to compare with.
    desc.costModifier = -3.0f;
    const NavMeshOffMeshLink* record = w.world.mesh.GetOffMeshLink(w.world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f));
    ASSERT_NE(nullptr, record);
    // A link without length points along +z.
    EXPECT_EQ(Vector3f(1, 0, 0), record->right);
    EXPECT_EQ(Vector3f(0, 0, 1), record->forward);
    EXPECT_EQ(7, record->linkType);
    EXPECT_EQ(1234, record->owner);
    EXPECT_EQ(2, record->area);
    EXPECT_EQ(-1.0f, record->costModifier) << "every negative modifier means the area's cost";
    EXPECT_EQ(Vector3f(3, 0, 3), record->boundsMin);
    EXPECT_EQ(Vector3f(3, 0, 3), record->boundsMax);

    // Area indices run from 0 to 31, which makes 32 the first one refused. The rest of the
    // description is still the one accepted above, so the area alone causes the failure.
    desc.area = 32;
    NavMeshStatus status = 0;
    // A refused link gives reference 0. The reason arrives through the optional status pointer,
    // which the other calls leave out.
    EXPECT_EQ(0u, w.world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f, &status));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, status) << "areas index 32 costs";
}

TEST(NavMeshOffMeshLinks, WideLinksAttachToEveryPolygonTheirEndsCross)
{
    LinkWorld w;
    NavMeshOffMeshLinkDesc desc = LinkDesc(Vector3f(3, 0, 1), Vector3f(3, 0, 7), true);
    // The width is centred on each end point and laid across the direction of the link. The link
    // runs along z, so a width of 3 around x 3 reaches from 1.5 to 4.5.
    desc.width = 3.0f;
    const NavMeshPolyRef link = w.world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f);
    const NavMeshOffMeshLink* record = w.world.mesh.GetOffMeshLink(link);
    ASSERT_NE(nullptr, record);
    // End 0 spans x 1.5 to 4.5 at z 1; end 1 runs the other way at z 7.
    EXPECT_EQ(Vector3f(1.5f, 0, 1), record->ends[0].segmentStart);
    EXPECT_EQ(Vector3f(4.5f, 0, 1), record->ends[0].segmentEnd);
    EXPECT_EQ(Vector3f(4.5f, 0, 7), record->ends[1].segmentStart);
    EXPECT_EQ(Vector3f(1.5f, 0, 7), record->ends[1].segmentEnd);
    EXPECT_EQ(Vector3f(1.5f, 0, 1), record->boundsMin);
    EXPECT_EQ(Vector3f(4.5f, 0, 7), record->boundsMax);
    // Each end crosses three quads, those covering x 0 to 2, 2 to 4 and 4 to 6, and the record
    // holds one link per quad and end: 3 * 2 = 6.
    EXPECT_EQ(6, CountLinks(w.world.mesh, link));
    struct Case
    {
        NavMeshPolyRef poly;
        int edge, bmin, bmax;
    };
    // bmin and bmax give the stretch of the end's segment inside the polygon, in steps of 1/255.
    // On end 0 the border at x 2 lies at (2 - 1.5) / 3 = 0.1667, or 42.5, stored as 42; the border
    // at x 4 lies at 0.8333, or 212.5, stored as 212. End 1 runs from high x to low x, so there
    // quad (2, 3) comes first and quad (0, 3) last.
    const Case cases[] = {
        {w.Quad(0, 0), 0, 0, 42},
        {w.Quad(1, 0), 0, 42, 212},
        {w.Quad(2, 0), 0, 212, 255},
        {w.Quad(2, 3), 1, 0, 42},
        {w.Quad(0, 3), 1, 212, 255},
    };
    for (const Case& c : cases)
    {
        const NavMeshPolyLink* in = FindLink(w.world.mesh, c.poly, link);
        const NavMeshPolyLink* out = FindLink(w.world.mesh, link, c.poly);
        ASSERT_NE(nullptr, in) << c.poly;
        // The record's own link carries the same stretch as the polygon's link, so the portal is
        // the same whichever side it is looked up from.
        ASSERT_NE(nullptr, out) << c.poly;
        EXPECT_EQ(c.edge, in->edge);
        EXPECT_EQ(c.bmin, in->bmin);
        EXPECT_EQ(c.bmax, in->bmax);
        EXPECT_EQ(c.bmin, out->bmin);
    }

    // Crossing a polygon over less than one step of 1/255 gives no link.
    desc.start = Vector3f(3.99f, 0, 1);
    // The end now spans x 1.99 to 5.99. Quad (0, 0) gets only 0.01 of the 4 units, which is 0.0025
    // * 255 = 0.64 of a step, so its stretch is empty. Quad (1, 0) gets 2 whole units and is
    // linked.
    desc.end = Vector3f(3.99f, 0, 7);
    desc.width = 4.0f;
    const NavMeshPolyRef narrow = w.world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f);
    EXPECT_EQ(nullptr, FindLink(w.world.mesh, narrow, w.Quad(0, 0)));
    EXPECT_NE(nullptr, FindLink(w.world.mesh, narrow, w.Quad(1, 0)));
}

TEST(NavMeshOffMeshLinks, PortalsOfWideLinksClampAndMirror)
{
    LinkWorld w;
    NavMeshOffMeshLinkDesc desc = LinkDesc(Vector3f(3, 0, 1), Vector3f(3, 0, 7), true);
    desc.width = 3.0f;
    const NavMeshPolyRef link = w.world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f);
    struct Case
    {
        // x is where the agent stands, entryX the point where it steps onto the link and exitX the
        // point where it leaves.
        float x;
        float entryX, exitX;
    };
    // Entering from quad (1, 0) (stretch 42..212) and leaving to quad (1, 3) (also 42..212).
    const Case cases[] = {
        {3.3f, 3.3f, 3.3f},
        {1.0f, 1.5f + 3.0f * 42.0f / 255.0f, 4.5f - 3.0f * 212.0f / 255.0f},
        {9.0f, 1.5f + 3.0f * 212.0f / 255.0f, 4.5f - 3.0f * 42.0f / 255.0f},
    };
    for (const Case& c : cases)
    {
        Vector3f start, end;
        // The position passed in has z 0, off the segment at z 1. Only its place along the segment
        // counts, as the two z checks below confirm.
        ASSERT_EQ(kNavMeshSuccess, w.world.mesh.GetOffMeshLinkPortal(w.Quad(1, 0), link, w.Quad(1, 3), Vector3f(c.x, 0, 0), &start, &end));
        EXPECT_NEAR(c.entryX, start.x, 1e-4f) << c.x;
        EXPECT_NEAR(c.exitX, end.x, 1e-4f) << c.x;
        EXPECT_FLOAT_EQ(1.0f, start.z);
        EXPECT_FLOAT_EQ(7.0f, end.z);
    }
    Vector3f start, end;
    // Two kinds of failure are told apart: a valid link that the polygon does not touch gives
    // plain failure, while a reference that names no live link also reports an invalid parameter.
    EXPECT_EQ(kNavMeshFailure, w.world.mesh.GetOffMeshLinkPortal(w.Quad(3, 1), link, w.Quad(1, 3), Vector3f::zero, &start, &end)) << "not linked";
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.world.mesh.GetOffMeshLinkPortal(w.Quad(1, 0), link + 1, w.Quad(1, 3), Vector3f::zero, &start, &end));
}

TEST(NavMeshOffMeshLinks, EndPointsFollowTheDirectionOfTravel)
{
    LinkWorld w;
    const NavMeshPolyRef link = w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(1, 0, 1), Vector3f(7, 0, 7), true), 0.5f, 0.4f);
    Vector3f start, end;
    // The polygon the agent comes from picks the direction. Coming from quad (3, 3), where end 1
    // is attached, the travel starts at end 1 and finishes at end 0.
    ASSERT_EQ(kNavMeshSuccess, w.world.mesh.GetOffMeshLinkEndPoints(w.Quad(3, 3), link, &start, &end));
    EXPECT_EQ(Vector3f(7, 0, 7), start);
    EXPECT_EQ(Vector3f(1, 0, 1), end);
    // The position (5, 0, 5) has no effect, because an end without width offers one point only.
    ASSERT_EQ(kNavMeshSuccess, w.world.mesh.GetOffMeshLinkPortal(w.Quad(0, 0), link, w.Quad(3, 3), Vector3f(5, 0, 5), &start, &end));
    EXPECT_EQ(Vector3f(1, 0, 1), start) << "a point link's portal is its two ends";
    EXPECT_EQ(kNavMeshFailure, w.world.mesh.GetOffMeshLinkEndPoints(w.Quad(2, 2), link, &start, &end));
    // The second argument has to be a link. A ground polygon in its place is refused as a
    // parameter, even though the reference itself is valid.
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.world.mesh.GetOffMeshLinkEndPoints(w.Quad(0, 0), w.Quad(0, 0), &start, &end));
}

TEST(NavMeshOffMeshLinks, EndsDetachAndReattachAsTilesComeAndGo)
{
    // Width 0 makes a point link and width 1 a wide one. Both kinds have to detach and reattach in
    // the same way.
    for (const float width : {0.0f, 1.0f})
    {
        World world;
        GridOptions left;
        GridOptions right;
        // The right tile covers x 8 to 16, so end 1 at x 15 lies in it while end 0 stays in the
        // left tile.
        right.tileX = 1;
        const int surface = world.AddSurface(GridSettings(left));
        const NavMeshPolyRef a = world.LoadOrZero(MakeGridMesh(left).Write(), surface);
        const std::vector<uint8_t> rightBlob = MakeGridMesh(right).Write();
        NavMeshPolyRef b = world.LoadOrZero(rightBlob, surface);
        NavMeshOffMeshLinkDesc desc = LinkDesc(Vector3f(1, 0, 1), Vector3f(15, 0, 1));
        desc.width = width;
        const NavMeshPolyRef link = world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f);
        // This pointer is read again after the unload and after the reload, so the test also
        // relies on the record staying in place while tiles change.
        const NavMeshOffMeshLink* record = world.mesh.GetOffMeshLink(link);
        ASSERT_NE(0u, record->ends[1].attachedPoly) << width;
        EXPECT_EQ(DecodeTileIndex(b), DecodeTileIndex(record->ends[1].attachedPoly));
        const int linksBefore = CountLinks(world.mesh, link);

        ASSERT_EQ(kNavMeshSuccess, world.mesh.UnloadTile(b, surface, nullptr, nullptr));
        EXPECT_EQ(0u, record->ends[1].attachedPoly) << width;
        // Only the end that stood on the unloaded tile is cleared. The link keeps its other end,
        // and polygon 0 of the left tile still leads to it.
        EXPECT_NE(0u, record->ends[0].attachedPoly);
        for (const NavMeshPolyLink* l = world.mesh.GetFirstLink(link); l != nullptr; l = world.mesh.GetNextLink(l))
            EXPECT_EQ(DecodeTileIndex(a), DecodeTileIndex(l->ref)) << "no link into the unloaded tile";
        EXPECT_NE(nullptr, FindLink(world.mesh, a | 0, link));

        // A tile that comes back is attached again; its polygons get a new salt.
        b = world.LoadOrZero(rightBlob, surface);
        EXPECT_EQ(2u, DecodeSalt(b));
        // The mask drops the low 16 bits, the polygon index, so the comparison covers tile and
        // salt only. An end still holding the reference from before the unload would fail on the
        // salt.
        EXPECT_EQ(b | 0, record->ends[1].attachedPoly & ~NavMeshPolyRef(0xFFFF)) << width;
        EXPECT_EQ(linksBefore, CountLinks(world.mesh, link));
    }
}

TEST(NavMeshOffMeshLinks, LinksOnlyAttachToTheirAgentType)
{
    LinkWorld w;
    NavMeshOffMeshLinkDesc desc = LinkDesc(Vector3f(1, 0, 1), Vector3f(7, 0, 7));
    desc.agentTypeID = 3;
    // Both ends are within reach of the mesh, at the same places as in the one way test. Only the
    // agent type differs, and that alone keeps the link from attaching.
    const NavMeshPolyRef link = w.world.mesh.AddOffMeshLink(desc, 0.5f, 0.4f);
    EXPECT_EQ(0, CountLinks(w.world.mesh, link));
}

TEST(NavMeshOffMeshLinks, RemovedRecordsAreReusedUnderANewSalt)
{
    LinkWorld w;
    // The link runs both ways so that quads (0, 0) and (3, 3) each hold a link to it, and removal
    // has something to clear at both ends.
    const NavMeshPolyRef first = w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(1, 0, 1), Vector3f(7, 0, 7), true), 0.5f, 0.4f);
    ASSERT_EQ(kNavMeshSuccess, w.world.mesh.RemoveOffMeshLink(first));
    EXPECT_EQ(nullptr, FindLink(w.world.mesh, w.Quad(0, 0), first)) << "both directions are gone";
    EXPECT_EQ(nullptr, FindLink(w.world.mesh, w.Quad(3, 3), first));
    // The corner quad keeps the links to its two ground neighbours. Removing a link must take out
    // its own entry without breaking the rest of the polygon's list.
    EXPECT_EQ(2, CountLinks(w.world.mesh, w.Quad(0, 0)));
    EXPECT_EQ(nullptr, w.world.mesh.GetFirstOffMeshLink());

    const NavMeshPolyRef second = w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(1, 0, 1), Vector3f(7, 0, 7)), 0.5f, 0.4f);
    // The freed record is used again at the same index. The salt is then the only thing that
    // separates the old reference from the new one, which is why every call with the old one below
    // must fail.
    EXPECT_EQ(DecodePolyIndex(first), DecodePolyIndex(second));
    EXPECT_EQ(2u, DecodeSalt(second));
    EXPECT_FALSE(w.world.mesh.IsValidRef(first));
    int32_t owner = 0;
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.world.mesh.RemoveOffMeshLink(first));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.world.mesh.SetOffMeshLinkFlags(first, 1));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.world.mesh.SetOffMeshLinkCostModifier(first, 1));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.world.mesh.GetOffMeshLinkOwner(first, &owner));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.world.mesh.SetOffMeshLinkOwner(first, 1));

    // Records made by the pool but never used are not named by a reference carrying their salt.
    EXPECT_EQ(nullptr, w.world.mesh.GetOffMeshLink(EncodeOffMeshLinkRef(1, 2)));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, w.world.mesh.RemoveOffMeshLink(EncodeOffMeshLinkRef(1, 2)));
    EXPECT_EQ(second, w.world.mesh.GetOffMeshLinkRef(w.world.mesh.GetFirstOffMeshLink()));
}

TEST(NavMeshOffMeshLinks, SettersAndTheLiveList)
{
    LinkWorld w;
    const NavMeshPolyRef a = w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(1, 0, 1), Vector3f(7, 0, 7)), 0.5f, 0.4f);
    const NavMeshPolyRef b = w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(3, 0, 1), Vector3f(7, 0, 5)), 0.5f, 0.4f);
    // New links go to the front of the live list, so the walk meets b first, then a, and then ends
    // with null.
    EXPECT_EQ(b, w.world.mesh.GetOffMeshLinkRef(w.world.mesh.GetFirstOffMeshLink()));
    EXPECT_EQ(a, w.world.mesh.GetOffMeshLinkRef(w.world.mesh.GetNextOffMeshLink(w.world.mesh.GetFirstOffMeshLink())));
    EXPECT_EQ(nullptr, w.world.mesh.GetNextOffMeshLink(w.world.mesh.GetOffMeshLink(a)));
    EXPECT_EQ(nullptr, w.world.mesh.GetNextOffMeshLink(nullptr));

    ASSERT_EQ(kNavMeshSuccess, w.world.mesh.SetOffMeshLinkCostModifier(a, -5.0f));
    EXPECT_EQ(-1.0f, w.world.mesh.GetOffMeshLink(a)->costModifier);
    w.world.mesh.SetOffMeshLinkCostModifier(a, 2.5f);
    EXPECT_EQ(2.5f, w.world.mesh.GetOffMeshLink(a)->costModifier);
    w.world.mesh.SetOffMeshLinkFlags(a, 0x10);
    EXPECT_EQ(0x10u, w.world.mesh.GetPolyFlags(a));
    int32_t owner = 0;
    w.world.mesh.SetOffMeshLinkOwner(a, 42);
    ASSERT_EQ(kNavMeshSuccess, w.world.mesh.GetOffMeshLinkOwner(a, &owner));
    EXPECT_EQ(42, owner);

    // Disconnecting detaches both ends; the next connect attaches them again.
    const int32_t index = int32_t(DecodePolyIndex(a));
    // Connecting and disconnecting work by record index, not by reference. The record stays
    // allocated meanwhile, so reference a remains usable in the calls that follow.
    w.world.mesh.DisconnectOffMeshLink(index);
    EXPECT_EQ(0, CountLinks(w.world.mesh, a));
    EXPECT_EQ(nullptr, FindLink(w.world.mesh, w.Quad(0, 0), a));
    w.world.mesh.ConnectOffMeshLink(index, 0.5f, 0.4f);
    EXPECT_EQ(2, CountLinks(w.world.mesh, a));
}
