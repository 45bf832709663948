// Linking the border edges of adjacent tiles: tiles built apart share no vertices and split their
// border edges differently, so edges are matched by the height profiles of their detail meshes.
#include "Modules/AI/Geometry/SegmentTriangleRoutines.h"
#include "Modules/AI/NavMesh/NavMesh.h"

#include <cmath>

namespace
{
    // Size of the arrays on the stack. Collecting detail vertices stops at 63 points, so the
    // closing corner of the edge still finds a slot.
    constexpr int kMaxWorkingPoints = 64;
    constexpr int kMaxBorderPolylinePoints = 16;
    constexpr int kMaxBorderPortals = 4;
    // Detail vertices closer than this (squared, in XZ) to the edge lie on it.
    constexpr float kOnEdgeSqrDistance = 0.0001f;
    // Detail vertices at the two corners project to t 0 or 1. These bounds leave them out, because
    // the corners are added to the polyline separately and would otherwise appear twice.
    constexpr float kMinEdgeParameter = 0.0001f;
    constexpr float kMaxEdgeParameter = 0.9999f;
    // Squared XZ length, so edges shorter than 0.01 count as too short to project detail vertices
    // onto.
    constexpr float kMinEdgeSqrLength = 0.0001f;
    // Border lines and profile overlaps are compared with this slack.
    constexpr float kBorderSlack = 0.01f;

    struct PolylinePoint
    {
        float t;
        Vector3f p;
    };

    bool AlongZ(int side) { return side == kNavMeshSidePlusX || side == kNavMeshSideMinusX; }

    // The negated comparison sends NaN to 0 as well, so the later conversion to an integer byte
    // always gets a number within 0 to 1.
    float Clamp01(float t)
    {
        if (!(t > 0.0f))
            return 0.0f;
        return t < 1.0f ? t : 1.0f;
    }

    // Divides by the segment's extent in u, which must not be 0. FindBorderPolys calls it only
    // where an overlap is left after trimming both ends by the slack, which needs segments about
    // 0.02 wide or more.
    float HeightOnSegment(const Vector2f& a, const Vector2f& b, float u)
    {
        return a.y + (b.y - a.y) * ((u - a.x) / (b.x - a.x));
    }
}

// Both profiles of a comparison must run the same way, although edges facing each other usually
// run in opposite directions. The end points decide whether the points are copied in reverse: z
// from 4 to 0 is reversed, and so is a polyline whose ends have equal u.
void ProjectBorderPolyline(Vector2f* outProfile, const Vector3f* points, int count, int side)
{
    if (count <= 0)
        return;
    const bool alongZ = AlongZ(side);
    const bool alongX = side == kNavMeshSidePlusZ || side == kNavMeshSideMinusZ;
    // Sides along neither axis have no u. Zeroed profiles have no width, so FindBorderPolys finds
    // no overlap in them and such sides never link.
    if (!alongZ && !alongX)
    {
        for (int i = 0; i < count; ++i)
            outProfile[i] = Vector2f(0.0f, 0.0f);
        return;
    }
    const float firstU = alongZ ? points[0].z : points[0].x;
    const float lastU = alongZ ? points[count - 1].z : points[count - 1].x;
    const bool forward = lastU > firstU;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = points[forward ? i : count - 1 - i];
        outProfile[i] = Vector2f(alongZ ? p.z : p.x, p.y);
    }
}

// Gives the edge from its first vertex to its second, with the detail vertices lying on it in
// between, thinned to maxPoints. Both corners are always kept, hence the minimum of 2. On failure
// outCount is 0 and outPoints is untouched.
NavMeshStatus NavMesh::BorderEdgePolyline(const NavMeshTile* tile, int polyIndex, int edgeIndex, Vector3f* outPoints, int& outCount, int maxPoints) const
{
    outCount = 0;
    if (tile == nullptr || tile->header == nullptr || polyIndex < 0 || polyIndex >= tile->header->polyCount || maxPoints < 2)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshPoly& poly = tile->polys[polyIndex];
    if (edgeIndex < 0 || edgeIndex >= poly.vertCount)
        return kNavMeshFailure | kNavMeshInvalidParam;

    PolylinePoint points[kMaxWorkingPoints];
    const Vector3f a = tile->GetVertex(poly.verts[edgeIndex]);
    const Vector3f b = tile->GetVertex(poly.verts[(edgeIndex + 1) % poly.vertCount]);
    int count = 0;
    points[count++] = PolylinePoint{0.0f, a};

    const NavMeshDetailMesh& detail = tile->detailMeshes[polyIndex];
    if (detail.vertCount > 0)
    {
        const float dx = b.x - a.x;
        const float dz = b.z - a.z;
        const float dd = dx * dx + dz * dz;
        // The projection below divides by dd. Only edges of polygons with detail vertices can fail
        // here; without them even a tiny edge yields its two corners.
        if (dd < kMinEdgeSqrLength)
            return kNavMeshFailure;
        for (uint32_t k = 0; k < detail.vertCount && count < kMaxWorkingPoints - 1; ++k)
        {
            const float* v = tile->detailVerts + (size_t(detail.vertBase) + k) * 3;
            // Position of the vertex's foot along the edge, in XZ only. For an edge from z 4 to z
            // 0, a vertex at z 1 gives (1 - 4) * -4 / 16 = 0.75.
            const float t = ((v[0] - a.x) * dx + (v[2] - a.z) * dz) / dd;
            // Written so that a NaN t is skipped too.
            if (!(t >= kMinEdgeParameter && t <= kMaxEdgeParameter))
                continue;
            // Offset from the foot on the edge to the vertex. Height plays no part, so a vertex
            // far above or below the straight edge still belongs to its profile.
            const float ex = dx * t - (v[0] - a.x);
            const float ez = dz * t - (v[2] - a.z);
            if (ex * ex + ez * ez > kOnEdgeSqrDistance)
                continue;
            points[count++] = PolylinePoint{t, Vector3f(v[0], v[1], v[2])};
        }
        // Insertion sort of the interior points by t.
        for (int i = 2; i < count; ++i)
        {
            const PolylinePoint p = points[i];
            int j = i - 1;
            while (j >= 1 && points[j].t > p.t)
            {
                points[j + 1] = points[j];
                --j;
            }
            points[j + 1] = p;
        }
    }
    points[count++] = PolylinePoint{1.0f, b};

    // Drop the interior point that matters least until maxPoints remain. One point goes per round
    // even when no error compares (non-finite vertices), so the rounds are bounded.
    while (count > maxPoints)
    {
        // Index 1 is always an interior point here, since count is above maxPoints and so at least
        // 3. It is the one dropped if every error is NaN.
        int drop = 1;
        float best = 0.0f;
        bool found = false;
        for (int i = 1; i < count - 1; ++i)
        {
            float t;
            const float error = SqrDistancePointSegment(t, points[i].p, points[i - 1].p, points[i + 1].p);
            // The first error that equals itself, so is not NaN, becomes the best; after that a
            // NaN never compares smaller. Errors are measured against the current neighbours, so
            // they are recomputed each round.
            if (!found ? error == error : error < best)
            {
                best = error;
                drop = i;
                found = true;
            }
        }
        for (int i = drop; i < count - 1; ++i)
            points[i] = points[i + 1];
        --count;
    }

    for (int i = 0; i < count; ++i)
        outPoints[i] = points[i].p;
    outCount = count;
    return kNavMeshSuccess;
}

// Finds the neighbour's polygons whose border edge meets the given polyline, in polygon order.
// side is the neighbour's own side. Each result gets a pair in outRanges, the shared stretch in
// world x or z, so outRanges needs room for 2 * maxResults floats.
int NavMesh::FindBorderPolys(const Vector3f* points, int pointCount, const NavMeshTile* neighbour, int side, NavMeshPolyRef* outRefs, float* outRanges, int maxResults, float tolerance) const
{
    if (neighbour == nullptr || neighbour->header == nullptr || pointCount <= 1)
        return 0;
    if (pointCount > kMaxWorkingPoints)
        pointCount = kMaxWorkingPoints;
    Vector2f profileA[kMaxWorkingPoints];
    ProjectBorderPolyline(profileA, points, pointCount, side);
    const bool alongZ = AlongZ(side);
    const float border = alongZ ? points[0].x : points[0].z;
    const uint16_t code = uint16_t(kNavMeshExternalLink | (side & 0xFF));
    const NavMeshPolyRef base = MakeTileRef(neighbour);
    const float tolerance2 = tolerance * tolerance;

    int results = 0;
    for (int32_t q = 0; q < neighbour->header->polyCount; ++q)
    {
        const NavMeshPoly& poly = neighbour->polys[q];
        for (int k = 0; k < poly.vertCount; ++k)
        {
            if (poly.neis[k] != code)
                continue;
            const Vector3f first = neighbour->GetVertex(poly.verts[k]);
            // Edges with the right side code must also lie on the same border line. Only the first
            // vertex of each edge is compared, which takes border edges to run parallel to the
            // axis.
            if (std::fabs(border - (alongZ ? first.x : first.z)) > kBorderSlack)
                continue;
            Vector3f polyline[kMaxBorderPolylinePoints];
            int count = 0;
            if (NavMeshStatusFailed(BorderEdgePolyline(neighbour, q, k, polyline, count, kMaxBorderPolylinePoints)) || count == 0)
                continue;
            Vector2f profileB[kMaxBorderPolylinePoints];
            ProjectBorderPolyline(profileB, polyline, count, side);

            bool connected = false;
            for (int i = 0; i + 1 < pointCount && !connected; ++i)
                for (int j = 0; j + 1 < count && !connected; ++j)
                {
                    const Vector2f& a0 = profileA[i];
                    const Vector2f& a1 = profileA[i + 1];
                    const Vector2f& b0 = profileB[j];
                    const Vector2f& b1 = profileB[j + 1];
                    // Trimming each segment at both ends keeps edges that merely touch at a corner
                    // from linking. Segments 0 to 4 and 3.97 to 7.97 leave 3.98 to 3.99; with 3.99
                    // to 7.99 nothing is left.
                    const float lo = std::fmax(a0.x + kBorderSlack, b0.x + kBorderSlack);
                    const float hi = std::fmin(a1.x - kBorderSlack, b1.x - kBorderSlack);
                    if (!(lo <= hi))
                        continue;
                    const float dlo = HeightOnSegment(b0, b1, lo) - HeightOnSegment(a0, a1, lo);
                    const float dhi = HeightOnSegment(b0, b1, hi) - HeightOnSegment(a0, a1, hi);
                    // Opposite signs mean the profiles cross within the overlap, even if they are
                    // far apart at both its ends. Otherwise one end within the tolerance is
                    // enough.
                    connected = dlo * dhi < 0.0f || dlo * dlo <= tolerance2 || dhi * dhi <= tolerance2;
                }
            if (!connected)
                continue;
            if (results < maxResults)
            {
                outRefs[results] = base | NavMeshPolyRef(q);
                // The range covers the overlap of the two whole edges, not just the segments that
                // matched, so a portal can include stretches where the heights differ by more than
                // the tolerance.
                outRanges[results * 2] = std::fmax(profileA[0].x, profileB[0].x);
                outRanges[results * 2 + 1] = std::fmin(profileA[pointCount - 1].x, profileB[count - 1].x);
                ++results;
            }
            // One portal per neighbour polygon.
            break;
        }
    }
    return results;
}

// Adds links from tile to neighbour only; the way back needs a second call with the tiles swapped.
// Existing links are not looked for, so repeating a call adds them again. A side of -1 takes every
// border edge.
void NavMesh::LinkTilesAcrossBorder(NavMeshTile* tile, const NavMeshTile* neighbour, int side, float tolerance)
{
    if (tile == nullptr || tile->header == nullptr || tile->polyFirstLink == nullptr)
        return;
    for (int32_t p = 0; p < tile->header->polyCount; ++p)
    {
        const NavMeshPoly& poly = tile->polys[p];
        for (int e = 0; e < poly.vertCount; ++e)
        {
            const uint16_t code = poly.neis[e];
            if ((code & kNavMeshExternalLink) == 0)
                continue;
            const int s = code & 0xFF;
            if (side != -1 && s != side)
                continue;
            Vector3f polyline[kMaxBorderPolylinePoints];
            int count = 0;
            if (NavMeshStatusFailed(BorderEdgePolyline(tile, p, e, polyline, count, kMaxBorderPolylinePoints)))
                continue;
            NavMeshPolyRef refs[kMaxBorderPortals];
            float ranges[kMaxBorderPortals * 2];
            // Sides are numbered around the tile in eight steps, so the opposite side, which the
            // neighbour's edge must carry, is four further on.
            const int found = FindBorderPolys(polyline, count, neighbour, (s + 4) % 8, refs, ranges, kMaxBorderPortals, tolerance);
            const Vector3f a = tile->GetVertex(poly.verts[e]);
            const Vector3f b = tile->GetVertex(poly.verts[(e + 1) % poly.vertCount]);
            for (int r = 0; r < found; ++r)
            {
                float t0, t1;
                // Turns the world range into parameters along this edge. The divisor is not 0,
                // because a match needs an overlap with some width in u.
                if (AlongZ(s))
                {
                    t0 = (ranges[r * 2] - a.z) / (b.z - a.z);
                    t1 = (ranges[r * 2 + 1] - a.z) / (b.z - a.z);
                }
                else
                {
                    t0 = (ranges[r * 2] - a.x) / (b.x - a.x);
                    t1 = (ranges[r * 2 + 1] - a.x) / (b.x - a.x);
                }
                // An edge running towards decreasing u yields its parameters in reverse. For an
                // edge from z 4 to z 0, the range 0 to 2 gives 1 and 0.5, which are swapped and
                // stored as 127 and 255.
                if (t0 > t1)
                {
                    const float swap = t0;
                    t0 = t1;
                    t1 = swap;
                }
                PushLink(&tile->polyFirstLink[p], refs[r], uint8_t(e), uint8_t(s), uint8_t(int(Clamp01(t0) * 255.0f)), uint8_t(int(Clamp01(t1) * 255.0f)));
            }
        }
    }
}

// The surface check lives only here; LinkTilesAcrossBorder links tiles of different surfaces if
// asked to.
void NavMesh::LinkTilesOfSameSurface(NavMeshTile* tile, const NavMeshTile* neighbour, int side, float tolerance)
{
    if (tile == nullptr || neighbour == nullptr || tile->surfaceId != neighbour->surfaceId)
        return;
    LinkTilesAcrossBorder(tile, neighbour, side, tolerance);
}
