// Corners of a polygon path by string pulling through its portals in XZ, in the frame of the
// current corner's tile, with points where the path enters and leaves off-mesh links.
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshQueryInternal.h"

namespace
{
    // A goal outside the last polygon's outline still counts as on it while its squared distance
    // to an edge is below this, about 0.00035 units.
    constexpr float kOnEdgeSqrDistance = 1.1920929e-7f;

    // The sign tells on which side of a the vector b lies, with height ignored: a = (1, 0, 0) and
    // b = (0, 0, 1) give +1, swapped they give -1. A zero vector gives 0, which lets a fresh
    // funnel side pass the tests below.
    float CrossXZ(const Vector3f& a, const Vector3f& b) { return a.x * b.z - a.z * b.x; }

    // One side of the funnel, measured from the current apex and in the apex's frame. A zero v
    // with index -1 is a side that does not bound anything yet.
    struct FunnelSide
    {
        Vector3f v;
        // Path index of the polygon entered through the portal that supplied v; it becomes
        // apexIndex if this side turns into a corner.
        int index;
    };
}

// Walks the steps between two path indices, writes a point where the path changes between ground
// and link, then writes point itself with the polygon at toIndex. The new count is returned, and a
// count equal to maxPoints tells the caller to stop.
int NavMeshQuery::AppendLinkCrossings(int fromIndex, int toIndex, const NavMeshPolyRef* path, int count, const Vector3f& point, Vector3f* points, uint8_t* flags,
    NavMeshPolyRef* refs, int maxPoints) const
{
    for (int k = fromIndex; k < toIndex && count < maxPoints; ++k)
    {
        if (DecodePolyKind(path[k]) == DecodePolyKind(path[k + 1]))
            continue;
        Vector3f left, right;
        if (NavMeshStatusFailed(GetPortal(path[k], path[k + 1], &left, &right)))
            continue;
        // Each crossing is sought on the line from the last point written, so a second crossing
        // starts at the first. With no point left, because the start equalled the goal and was
        // dropped, the target itself stands in.
        const Vector3f last = count > 0 ? points[count - 1] : point;
        const Vector3f u = point - last;
        const Vector3f d = right - left;
        const Vector3f w = left - last;
        // Closest approach of the lines last + u * t and left + d * s, solved for s. From (0,0,0)
        // to (4,0,0) with a portal from (2,0,-1) to (2,0,3): c = 16, dd = 0, e = 256, s = 64 / 256
        // = 0.25, and the crossing is (2,0,0).
        const float c = Dot(u, u);
        const float dd = Dot(d, u);
        const float e = Dot(d, d) * c - dd * dd;
        Vector3f crossing;
        // Zero when the portal is a single point, when last equals point, or when the lines are
        // parallel. The division is then impossible and the portal's middle is taken, which for a
        // single point is that point.
        if (e != 0.0f)
        {
            float s = (Dot(u, w) * dd - Dot(d, w) * c) / e;
            // The line may miss the portal; clamping keeps the crossing between its two ends.
            s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
            crossing = left + d * s;
        }
        else
            crossing = (left + right) * 0.5f;
        points[count] = crossing;
        // The reference names the polygon being entered, so entering a link is flagged and leaving
        // it for the ground is not.
        refs[count] = path[k + 1];
        flags[count] = IsOffMeshLinkRef(path[k + 1]) ? kStraightPathOffMeshLink : 0;
        ++count;
    }
    if (count >= maxPoints)
        return count;
    points[count] = point;
    refs[count] = path[toIndex];
    flags[count] = IsOffMeshLinkRef(path[toIndex]) ? kStraightPathOffMeshLink : 0;
    return count + 1;
}

// Narrows a funnel of two side vectors from an apex through successive portals. When a portal
// falls wholly past one side, that side's point becomes a corner and the new apex, and the walk
// resumes from there.
NavMeshStatus NavMeshQuery::CalculateCorners(const Vector3f& startPos, const Vector3f& endPos, const NavMeshPolyRef* path, int pathSize, Vector3f* outPoints,
    uint8_t* outFlags, NavMeshPolyRef* outRefs, int* outCount, int maxPoints) const
{
    *outCount = 0;
    if (path == nullptr || pathSize <= 0 || maxPoints < 1 || m_NavMesh == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Just the first reference is tested here; later ones have to yield a portal from their
    // predecessor in the loop.
    if (path[0] == 0 || !m_NavMesh->IsValidRef(path[0]))
        return kNavMeshFailure | kNavMeshInvalidParam;

    outPoints[0] = startPos;
    outFlags[0] = kStraightPathStart;
    outRefs[0] = path[0];
    int count = 1;
    int apexIndex = 0;

    if (pathSize > 1)
    {
        Vector3f apex = FrameToLocal(GetFrameTile(*m_NavMesh, path[0]), startPos);
        FunnelSide a{Vector3f::zero, -1};
        FunnelSide b{Vector3f::zero, -1};
        // The extra step at i == pathSize treats the goal as a portal without width, so the goal
        // too can force a corner.
        for (int i = 1; i <= pathSize; ++i)
        {
            // Side vectors can be compared just within one frame, so the frame changes together
            // with the apex and not with each portal.
            const NavMeshTile* frame = GetFrameTile(*m_NavMesh, path[apexIndex]);
            Vector3f p, q;
            // A missing portal fails the whole call with *outCount still 0, even if points have
            // already been written to the buffers.
            if (i == pathSize)
                p = q = endPos;
            else if (NavMeshStatusFailed(GetPortal(path[i - 1], path[i], &p, &q)))
                return kNavMeshFailure | kNavMeshInvalidParam;
            p = FrameToLocal(frame, p);
            q = FrameToLocal(frame, q);
            Vector3f vp = p - apex;
            Vector3f vq = q - apex;
            // A mirroring placement delivers the portal the other way round.
            if (CrossXZ(vq, vp) < 0.0f)
            {
                const Vector3f swap = vp;
                vp = vq;
                vq = swap;
            }

            const FunnelSide* corner = nullptr;
            // With vp and vq ordered, a bounds the vp side and b the vq side. For the bend in the
            // tests, apex (1,0,1) has a = (3,0,1) when the portal at z = 4 gives vq = (5,0,3): 5 *
            // 1 - 3 * 3 = -4, so (4,0,2) is a corner.
            if (CrossXZ(vq, a.v) < 0.0f)
                corner = &a;
            else if (CrossXZ(vp, b.v) > 0.0f)
                corner = &b;
            if (corner != nullptr)
            {
                // corner points into a or b, which are reset below, so its index and world
                // position are copied first.
                const int cornerIndex = corner->index;
                const Vector3f world = FrameToWorld(frame, apex + corner->v);
                count = AppendLinkCrossings(apexIndex, cornerIndex, path, count, world, outPoints, outFlags, outRefs, maxPoints);
                if (count >= maxPoints)
                {
                    *outCount = maxPoints;
                    return kNavMeshSuccess | kNavMeshBufferTooSmall;
                }
                // The sides take indices above apexIndex, so each corner moves the apex forward
                // and the restarted loop must end.
                apexIndex = cornerIndex;
                apex = FrameToLocal(GetFrameTile(*m_NavMesh, path[apexIndex]), world);
                a = FunnelSide{Vector3f::zero, -1};
                b = FunnelSide{Vector3f::zero, -1};
                // The loop's step brings i to the corner's index + 1.
                i = cornerIndex;
                continue;
            }
            // A side moves when the new point narrows the funnel or lies on its line. The equality
            // matters where two portals share a point: the index advances, and the corner names
            // the later polygon.
            if (CrossXZ(vp, a.v) >= 0.0f)
                a = FunnelSide{vp, i};
            if (CrossXZ(vq, b.v) <= 0.0f)
                b = FunnelSide{vq, i};
        }
    }

    // The start or a corner may already be the goal; dropping it here lets the call below write
    // the goal once.
    if (outPoints[count - 1] == endPos)
        --count;
    count = AppendLinkCrossings(apexIndex, pathSize - 1, path, count, endPos, outPoints, outFlags, outRefs, maxPoints);
    *outCount = count;
    // A buffer filled exactly is also reported as too small, and its last point keeps its own
    // flag: three points need maxPoints of at least 4 to get the end flag.
    if (count >= maxPoints)
        return kNavMeshSuccess | kNavMeshBufferTooSmall;
    // Replaces whatever flag was there, including the start flag when start and goal are the same
    // point.
    outFlags[count - 1] = kStraightPathEnd;

    // A goal outside the path's last polygon cannot be reached along it: the path is partial.
    NavMeshStatus status = kNavMeshSuccess;
    const NavMeshPolyRef last = path[pathSize - 1];
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (!IsOffMeshLinkRef(last) && NavMeshStatusSucceeded(m_NavMesh->GetTileAndPoly(last, &tile, &poly)) && poly != nullptr)
    {
        Vector3f verts[kNavMeshVertsPerPoly];
        const int n = GetPolyVertices(tile, poly, verts);
        // The outline is in the tile's own frame, so the goal is brought into it first.
        const NavMeshOutlineResult outline = TestPolygonOutline(verts, n, NavMeshTileToLocal(*tile, endPos));
        if (!outline.inside && outline.edgeSqrDistance >= kOnEdgeSqrDistance)
            status |= kNavMeshPartialResult;
    }
    return status;
}
