// Walks over the polygons around a point: sliding towards a target, ray casts, the nearest wall,
// the non-overlapping polygons nearby and a polygon's wall and portal segments. All work in the
// frame of the start polygon's tile.
#include "Modules/AI/Geometry/SegmentTriangleRoutines.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshNodePool.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshQueryInternal.h"

#include <cmath>

namespace
{
    // Answers questions about the surface around a point by walking from polygon to polygon over
    // the mesh's links. SlideAlongSurface and CollectLocalPolys go breadth first with the small
    // node pool, FindClosestEdge goes by shortest distance with the main pool and open list, and
    // Raycast and GetPolyBoundarySegments use no nodes. A node walk clears its pool first, so no
    // node pointer outlives the next call, and FindClosestEdge must not run between the steps of a
    // sliced path search. Edge j runs from vertex j to the next, so loops over i and j start with
    // the last edge.
    constexpr int kMaxQueue = 48;
    // Row length of the neighbour tables: the references of edge j start at j * 4 and end at the
    // first 0 or after four.
    constexpr int kMaxNeighboursPerEdge = 4;
    // Room for 14 links on one border edge plus the two guards that GetPolyBoundarySegments adds.
    constexpr int kMaxBoundaryIntervals = 16;
    constexpr float kPortalByteScale = 1.0f / 255.0f;
    constexpr float kSeparationSlack = 0.0001f;
    // A ray that stops advancing (a loop of links in damaged data) ends there.
    constexpr int kMaxStepsWithoutProgress = 8;

    // Needs the mesh's winding, for example (0,0), (0,2), (2,2), (2,0) in x and z; the reverse
    // order would turn inside into outside. A point on an edge is inside. The negated comparison
    // also makes a NaN coordinate count as outside.
    bool InsidePolygonXZ(const Vector3f* v, int n, const Vector3f& p)
    {
        for (int i = 0, j = n - 1; i < n; j = i++)
            if (!((v[i].x - v[j].x) * (p.z - v[j].z) <= (v[i].z - v[j].z) * (p.x - v[j].x)))
                return false;
        return true;
    }

    // Separating axes in XZ over the edges of both polygons; touching within the slack is apart.
    bool OverlapPolygonsXZ(const Vector3f* a, int na, const Vector3f* b, int nb)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            const Vector3f* edges = pass == 0 ? a : b;
            const int n = pass == 0 ? na : nb;
            for (int i = 0, j = n - 1; i < n; j = i++)
            {
                // The axis is the edge's normal, not scaled to unit length, so projections and the
                // slack are in units multiplied by the edge length.
                const float nx = edges[i].z - edges[j].z;
                const float nz = -(edges[i].x - edges[j].x);
                float amin = kNavMeshFloatMax, amax = -kNavMeshFloatMax, bmin = kNavMeshFloatMax, bmax = -kNavMeshFloatMax;
                for (int k = 0; k < na; ++k)
                {
                    const float d = a[k].x * nx + a[k].z * nz;
                    amin = std::fmin(amin, d);
                    amax = std::fmax(amax, d);
                }
                for (int k = 0; k < nb; ++k)
                {
                    const float d = b[k].x * nx + b[k].z * nz;
                    bmin = std::fmin(bmin, d);
                    bmax = std::fmax(bmax, d);
                }
                // Neighbours with a common edge must not count as overlapping. With a over x 0 to
                // 2, b over 2 to 4 and an edge 2 long, amax and bmin are both 4, and 4 < 4.0001
                // means apart.
                if (amax < bmin + kSeparationSlack || amin > bmax - kSeparationSlack)
                    return false;
            }
        }
        return true;
    }

    // A stretch of one border edge in 1/255ths of its length, with ref 0 for a guard. The ends are
    // 16 bits wide because the guards reach from -1 to 256, beyond a byte.
    struct BoundaryInterval
    {
        NavMeshPolyRef ref;
        int16_t tmin;
        int16_t tmax;
    };

    // Keeps the list sorted along the edge, provided the stretches do not overlap. Once the list
    // is full a new stretch is dropped without a sign to the caller.
    void InsertInterval(BoundaryInterval* intervals, int& count, int maxCount, NavMeshPolyRef ref, int tmin, int tmax)
    {
        if (count >= maxCount)
            return;
        int at = 0;
        // Comparing with the new tmax puts the guard (-1, 0) in front of a link that starts at 0,
        // and the guard (255, 256) behind all the links.
        while (at < count && intervals[at].tmin < tmax)
            ++at;
        for (int i = count; i > at; --i)
            intervals[i] = intervals[i - 1];
        intervals[at] = BoundaryInterval{ref, int16_t(tmin), int16_t(tmax)};
        ++count;
    }
}

// Finds the reachable point nearest to the target and the polygons leading there. It spreads out
// from the start polygon until one contains the target, and otherwise keeps the nearest point on
// the edges it could not cross. On failure the visited count is 0 and outResultPos is not written.
NavMeshStatus NavMeshQuery::SlideAlongSurface(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos, const NavMeshQueryFilter& filter,
    Vector3f* outResultPos, NavMeshPolyRef* outVisited, int* outVisitedCount, int maxVisited)
{
    *outVisitedCount = 0;
    if (m_NavMesh == nullptr || m_SmallNodePool == nullptr || startRef == 0 || !m_NavMesh->IsValidRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (!PassesFilter(startRef, filter))
        return kNavMeshFailure;

    const NavMeshTile* frame = GetFrameTile(*m_NavMesh, startRef);
    const Vector3f start = FrameToLocal(frame, startPos);
    const Vector3f target = FrameToLocal(frame, endPos);
    NavMeshStatus status = kNavMeshSuccess;
    Vector3f bestPos = start;
    NavMeshNode* bestNode = nullptr;
    float bestDistance = kNavMeshFloatMax;

    m_SmallNodePool->Clear();
    NavMeshNode* queue[kMaxQueue];
    int head = 0, tail = 0;
    NavMeshNode* startNode = m_SmallNodePool->GetNode(startRef);
    // Assigning the whole field also sets the parent to 0, which ends the chain walked back at the
    // end of this method.
    startNode->parentAndFlags = kNodeClosed;
    queue[tail++] = startNode;
    // Only edges that touch this circle are crossed, which keeps the walk local. From (0, 0, 0) to
    // (4, 0, 0) the center is (2, 0, 0) and the radius 2.001; the extra 0.001 keeps edges through
    // the start or target in reach despite rounding.
    const Vector3f center = (start + target) * 0.5f;
    const float radius = Magnitude(target - start) * 0.5f + 0.001f;
    const float radiusSqr = radius * radius;

    while (head < tail)
    {
        NavMeshNode* current = queue[head++];
        Vector3f verts[kNavMeshVertsPerPoly];
        NavMeshPolyRef neighbours[kNavMeshVertsPerPoly * kMaxNeighboursPerEdge];
        const int n = m_NavMesh->GetPolyGeometry(current->id, verts, neighbours, kMaxNeighboursPerEdge);
        if (n == 0)
            continue;
        // The target is taken as it is, with its own height, so the result is on the surface in x
        // and z only.
        if (InsidePolygonXZ(verts, n, target))
        {
            bestNode = current;
            bestPos = target;
            break;
        }
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            int counted = 0;
            for (int k = 0; k < kMaxNeighboursPerEdge && neighbours[j * kMaxNeighboursPerEdge + k] != 0; ++k)
            {
                const NavMeshPolyRef ref = neighbours[j * kMaxNeighboursPerEdge + k];
                NavMeshNode* node = m_SmallNodePool->GetNode(ref);
                // Closed nodes are polygons already queued. Skipping them keeps the parent chain
                // free of loops.
                if (node == nullptr || node->IsClosed() || !PassesFilter(ref, filter))
                    continue;
                float t;
                if (SqrDistancePointSegmentXZ(t, center.GetPtr(), verts[j], verts[i]) > radiusSqr)
                    continue;
                // Counted before the queue is tested, so an edge whose neighbour finds no free
                // slot is not mistaken for a wall.
                ++counted;
                // Slots are not reused, so one call visits at most 48 polygons, fewer than the
                // small pool's 64 nodes.
                if (tail < kMaxQueue)
                {
                    node->SetParent(m_SmallNodePool->GetNodeIndex(current));
                    node->SetFlags(kNodeClosed);
                    queue[tail++] = node;
                }
            }
            // An edge that led to no new polygon is a place to stop, whether it is a wall, refused
            // by the filter, outside the circle or shared with a visited polygon.
            if (counted != 0)
                continue;
            float t;
            const float d = SqrDistancePointSegmentXZ(t, target.GetPtr(), verts[j], verts[i]);
            // Strictly less, so on a tie the polygon found first, fewer steps from the start, is
            // kept.
            if (d < bestDistance)
            {
                bestDistance = d;
                bestNode = current;
                bestPos = Lerp(verts[j], verts[i], t);
            }
        }
    }

    if (bestNode != nullptr)
    {
        NavMeshPolyRef chain[kSmallPoolNodes];
        int length = 0;
        // The parents lead from the best polygon back to the start, so the chain is written out in
        // reverse. If it does not fit, the caller keeps the part next to the start.
        for (NavMeshNode* node = bestNode; node != nullptr && length < kSmallPoolNodes; node = m_SmallNodePool->GetNodeAtIndex(node->GetParent()))
            chain[length++] = node->id;
        int written = 0;
        for (int i = length - 1; i >= 0; --i)
        {
            if (written >= maxVisited)
            {
                status |= kNavMeshBufferTooSmall;
                break;
            }
            outVisited[written++] = chain[i];
        }
        *outVisitedCount = written;
    }
    *outResultPos = FrameToWorld(frame, bestPos);
    return status;
}

// Follows the segment from polygon to polygon: each round cuts it against the current polygon,
// then looks for the link on the edge where it leaves. The filter is asked only at a crossing, so
// the start polygon itself is not tested.
NavMeshStatus NavMeshQuery::Raycast(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos, const NavMeshQueryFilter& filter, NavMeshRaycastHit* outHit,
    NavMeshPolyRef* outPath, int* outPathCount, int maxPath) const
{
    NavMeshRaycastHit& hit = *outHit;
    // The fields are set before validation, so a failed call still leaves a hit with t 0 and no
    // references.
    hit = NavMeshRaycastHit{0.0f, Vector3f::zero, 0.0f, 0, 0};
    if (outPathCount != nullptr)
        *outPathCount = 0;
    const NavMeshTile* frame = m_NavMesh != nullptr ? GetFrameTile(*m_NavMesh, startRef) : nullptr;
    if (frame == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const Vector3f start = FrameToLocal(frame, startPos);
    const Vector3f end = FrameToLocal(frame, endPos);
    NavMeshStatus status = kNavMeshSuccess;
    NavMeshPolyRef current = startRef;
    NavMeshPolyRef previous = startRef;
    float costSum = 0.0f;
    int pathCount = 0;
    int stepsWithoutProgress = 0;

    for (;;)
    {
        Vector3f verts[kNavMeshVertsPerPoly];
        const int n = m_NavMesh->GetPolyGeometry(current, verts, nullptr, 0);
        if (n == 0)
        {
            hit.lastRef = previous;
            hit.hitRef = current;
            break;
        }
        float tmin, tmax;
        int segMin, segMax;
        // A miss ends the ray only when an edge was reported. With segMax at -1 the round goes on
        // to the branch below that ends at the target.
        if (!IntersectSegmentPoly2D(tmin, tmax, segMin, segMax, start, end, verts, n) && segMax != -1)
        {
            hit.lastRef = previous;
            hit.hitRef = current;
            break;
        }
        // t only moves forward here, and the sum collects fractions of the segment weighted by
        // area cost. For a length of 10 with 0.4 at cost 1 and 0.6 at cost 3 it reaches 2.2, which
        // the last step turns into a path cost of 22.
        if (tmax > hit.t)
        {
            costSum += (tmax - hit.t) * filter.areaCost[m_NavMesh->GetPolyArea(current) & (kNavMeshAreaCount - 1)];
            hit.t = tmax;
            stepsWithoutProgress = 0;
        }
        else if (++stepsWithoutProgress > kMaxStepsWithoutProgress)
        {
            hit.lastRef = previous;
            hit.hitRef = current;
            break;
        }
        // A full path buffer only sets the detail bit; the ray goes on, so the hit does not depend
        // on maxPath.
        if (outPath != nullptr)
        {
            if (pathCount < maxPath)
                outPath[pathCount++] = current;
            else
                status |= kNavMeshBufferTooSmall;
        }

        // No exit edge means the segment ends in this polygon. Equal lastRef and hitRef tell the
        // caller so.
        if (segMax == -1)
        {
            hit.t = 1.0f;
            hit.lastRef = current;
            hit.hitRef = current;
            break;
        }

        const NavMeshPolyLink* follow = nullptr;
        for (const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(current); link != nullptr; link = m_NavMesh->GetNextLink(link))
        {
            if (IsOffMeshLinkRef(link->ref) || link->edge != segMax)
                continue;
            // These links cover the whole edge, so the crossing point need not be compared with a
            // stretch.
            if (link->side == kNavMeshLinkInternal || (link->bmin == 0 && link->bmax == 255))
            {
                follow = link;
                break;
            }
            const Vector3f& va = verts[segMax];
            const Vector3f& vb = verts[(segMax + 1) % n];
            const float lo = link->bmin * kPortalByteScale;
            const float hi = link->bmax * kPortalByteScale;
            // An edge on an x border runs along z and one on a z border along x, so that single
            // coordinate places the crossing on the edge.
            int axis = -1;
            if (link->side == kNavMeshSidePlusX || link->side == kNavMeshSideMinusX)
                axis = 2;
            else if (link->side == kNavMeshSidePlusZ || link->side == kNavMeshSideMinusZ)
                axis = 0;
            if (axis < 0)
                continue;
            const float s = start[axis] + (end[axis] - start[axis]) * tmax;
            const float e0 = va[axis] + (vb[axis] - va[axis]) * lo;
            const float e1 = va[axis] + (vb[axis] - va[axis]) * hi;
            // The edge may run either way along the axis, hence the min and max. On an edge from 0
            // to 4 a link with bytes 0 to 127 covers 0 to 1.99: a crossing at 1 follows it, one at
            // 3 looks further and stops if no link fits.
            if (s >= std::fmin(e0, e1) && s <= std::fmax(e0, e1))
            {
                follow = link;
                break;
            }
        }
        if (follow != nullptr && PassesFilter(follow->ref, filter))
        {
            previous = current;
            current = follow->ref;
            continue;
        }

        hit.lastRef = current;
        hit.hitRef = follow != nullptr ? follow->ref : 0;
        const Vector3f& va = verts[segMax];
        const Vector3f& vb = verts[(segMax + 1) % n];
        const float dx = vb.x - va.x;
        const float dz = vb.z - va.z;
        const float len2 = dx * dx + dz * dz;
        if (len2 > 0.0f)
        {
            const float len = std::sqrt(len2);
            // With the mesh's winding this points into the polygon: an edge from (0, 0) to (0, 2)
            // gives (1, 0, 0). An edge without length leaves the normal zero.
            hit.normal = Vector3f(dz / len, 0.0f, -dx / len);
        }
        hit.t = tmax;
        break;
    }

    hit.pathCost = Magnitude(endPos - startPos) * costSum;
    hit.normal = FrameDirectionToWorld(frame, hit.normal);
    if (outPathCount != nullptr)
        *outPathCount = pathCount;
    return status;
}

// Finds the nearest edge that the filter does not let through, searching outwards from the start
// polygon. Each wall found shrinks the radius, and portals beyond the radius are not crossed. It
// needs the main pool, so a query made with 0 nodes fails here.
NavMeshStatus NavMeshQuery::FindClosestEdge(NavMeshPolyRef startRef, const Vector3f& center, const NavMeshQueryFilter& filter, float* outDistance, Vector3f* outHitPos,
    Vector3f* outHitNormal, uint32_t* outPolyFlags)
{
    const NavMeshTile* frame = m_NavMesh != nullptr ? GetFrameTile(*m_NavMesh, startRef) : nullptr;
    if (frame == nullptr || m_NodePool == nullptr || m_OpenList == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const Vector3f local = FrameToLocal(frame, center);
    m_NodePool->Clear();
    m_OpenList->Clear();
    NavMeshNode* startNode = m_NodePool->GetNode(startRef);
    startNode->pos = local;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    startNode->parentAndFlags = kNodeOpen;
    m_OpenList->Push(startNode);

    NavMeshStatus status = kNavMeshSuccess;
    // Stays at this value when no wall is found: the distance then comes out as about 1.8e19, the
    // normal is zero and outPolyFlags is not written.
    float radiusSqr = kNavMeshFloatMax;
    // Without a wall in reach the hit point stays at the center.
    Vector3f hitPos = local;
    float nx = 0.0f, nz = 0.0f;

    while (!m_OpenList->Empty())
    {
        NavMeshNode* current = m_OpenList->Pop();
        current->SetFlags(kNodeClosed);
        const NavMeshNode* parent = m_NodePool->GetNodeAtIndex(current->GetParent());
        const NavMeshPolyRef parentRef = parent != nullptr ? parent->id : 0;
        Vector3f verts[kNavMeshVertsPerPoly];
        NavMeshPolyRef neighbours[kNavMeshVertsPerPoly * kMaxNeighboursPerEdge];
        const int n = m_NavMesh->GetPolyGeometry(current->id, verts, neighbours, kMaxNeighboursPerEdge);
        if (n == 0)
            continue;

        // Walls come first, so the portals in the second loop are already held against the smaller
        // radius.
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            bool passable = false;
            // One neighbour that passes makes the whole edge open, even a border edge only partly
            // covered by links.
            for (int k = 0; k < kMaxNeighboursPerEdge && neighbours[j * kMaxNeighboursPerEdge + k] != 0 && !passable; ++k)
                passable = PassesFilter(neighbours[j * kMaxNeighboursPerEdge + k], filter);
            if (passable)
                continue;
            float t;
            const float d = SqrDistancePointSegmentXZ(t, local.GetPtr(), verts[j], verts[i]);
            if (d > radiusSqr)
                continue;
            radiusSqr = d;
            hitPos = Lerp(verts[j], verts[i], t);
            // The same inward normal as in Raycast, but left at the edge's length.
            nx = verts[i].z - verts[j].z;
            nz = verts[j].x - verts[i].x;
            if (outPolyFlags != nullptr)
                *outPolyFlags = m_NavMesh->GetPolyFlags(current->id);
        }

        for (int i = 0, j = n - 1; i < n; j = i++)
            for (int k = 0; k < kMaxNeighboursPerEdge && neighbours[j * kMaxNeighboursPerEdge + k] != 0; ++k)
            {
                const NavMeshPolyRef ref = neighbours[j * kMaxNeighboursPerEdge + k];
                if (ref == parentRef || IsOffMeshLinkRef(ref))
                    continue;
                float t;
                if (SqrDistancePointSegmentXZ(t, local.GetPtr(), verts[j], verts[i]) > radiusSqr)
                    continue;
                if (!PassesFilter(ref, filter))
                    continue;
                NavMeshNode* node = m_NodePool->GetNode(ref);
                if (node == nullptr)
                {
                    // The search goes on with the nodes it has. The status still succeeds, but the
                    // detail bit warns that a nearer wall may have been missed.
                    status |= kNavMeshOutOfNodes;
                    continue;
                }
                if (node->IsClosed())
                    continue;
                // The position is the middle of the first portal that reached the polygon. Later,
                // shorter ways in change the total and parent but not this point.
                if (node->IsNew())
                    node->pos = (verts[j] + verts[i]) * 0.5f;
                const float total = current->total + Magnitude(node->pos - current->pos);
                if (node->IsOpen())
                {
                    if (total >= node->total)
                        continue;
                    node->total = total;
                    node->SetParent(m_NodePool->GetNodeIndex(current));
                    // The list is ordered by total, so it has to be told after the total drops.
                    m_OpenList->Modify(node);
                }
                else
                {
                    node->total = total;
                    node->SetParent(m_NodePool->GetNodeIndex(current));
                    node->SetFlags(kNodeOpen);
                    m_OpenList->Push(node);
                }
            }
    }

    const float wx = local.x - hitPos.x;
    const float wz = local.z - hitPos.z;
    Vector3f normal = Vector3f::zero;
    // With the center inside the edge, the normal points from the hit to the center, which differs
    // from the edge normal at a corner. For an edge from (0, 0) to (0, 2) and a center at (1, 3)
    // the hit is (0, 2) and the normal (0.707, 0, 0.707). A center on the edge has no such
    // direction, so the edge normal is used and no division by zero occurs.
    if (nx * wx + nz * wz > 0.0001f)
    {
        const float len = std::sqrt(wx * wx + wz * wz);
        normal = Vector3f(wx / len, 0.0f, wz / len);
    }
    else
    {
        const float len = std::sqrt(nx * nx + nz * nz);
        if (len > 0.00001f)
            normal = Vector3f(nx / len, 0.0f, nz / len);
    }
    if (outDistance != nullptr)
        *outDistance = std::sqrt(radiusSqr);
    if (outHitPos != nullptr)
        *outHitPos = FrameToWorld(frame, hitPos);
    if (outHitNormal != nullptr)
        *outHitNormal = FrameDirectionToWorld(frame, normal);
    return status;
}

// Gathers polygons within the radius that do not overlap each other in XZ, so floors above one
// another do not both end up in the result. The start is always the first, with parent 0, and is
// not tested against the filter.
NavMeshStatus NavMeshQuery::CollectLocalPolys(NavMeshPolyRef startRef, const Vector3f& center, float radius, const NavMeshQueryFilter& filter, NavMeshPolyRef* outRefs,
    NavMeshPolyRef* outParents, int* outCount, int maxCount)
{
    *outCount = 0;
    if (m_NavMesh == nullptr || m_SmallNodePool == nullptr || startRef == 0 || !m_NavMesh->IsValidRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    m_SmallNodePool->Clear();
    NavMeshNode* startNode = m_SmallNodePool->GetNode(startRef);
    startNode->parentAndFlags = kNodeClosed;
    const float radiusSqr = radius * radius;

    NavMeshStatus status = kNavMeshSuccess;
    int count = 0;
    if (maxCount < 1)
        status |= kNavMeshBufferTooSmall;
    else
    {
        outRefs[0] = startRef;
        if (outParents != nullptr)
            outParents[0] = 0;
        count = 1;
    }

    NavMeshNode* queue[kMaxQueue];
    int head = 0, tail = 0;
    queue[tail++] = startNode;
    while (head < tail)
    {
        NavMeshNode* current = queue[head++];
        for (const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(current->id); link != nullptr; link = m_NavMesh->GetNextLink(link))
        {
            const NavMeshPolyRef ref = link->ref;
            if (ref == 0 || IsOffMeshLinkRef(ref))
                continue;
            NavMeshNode* node = m_SmallNodePool->GetNode(ref);
            if (node == nullptr || node->IsClosed() || !PassesFilter(ref, filter))
                continue;
            Vector3f left, right;
            if (NavMeshStatusFailed(GetPortal(current->id, ref, &left, &right)))
                continue;
            float t;
            // The center is not converted to the tile's frame, because GetPortal returns world
            // points.
            if (SqrDistancePointSegmentXZ(t, center.GetPtr(), left, right) > radiusSqr)
                continue;
            // Closed before the overlap test, so a rejected polygon is not tried again from
            // another side. It is not queued either, so the walk does not continue through it.
            node->SetFlags(kNodeClosed);
            node->SetParent(m_SmallNodePool->GetNodeIndex(current));

            Vector3f verts[kNavMeshVertsPerPoly];
            const int n = m_NavMesh->GetPolyGeometry(ref, verts, nullptr, 0);
            bool overlaps = false;
            for (int r = 0; r < count && !overlaps; ++r)
            {
                bool connected = false;
                // Polygons linked to the current one are taken not to overlap the new one, which
                // is its neighbour too. The current polygon is still tested, but it only touches
                // the new one, and the slack counts that as apart.
                for (const NavMeshPolyLink* other = m_NavMesh->GetFirstLink(current->id); other != nullptr && !connected; other = m_NavMesh->GetNextLink(other))
                    connected = other->ref == outRefs[r];
                if (connected)
                    continue;
                Vector3f pastVerts[kNavMeshVertsPerPoly];
                const int pn = m_NavMesh->GetPolyGeometry(outRefs[r], pastVerts, nullptr, 0);
                overlaps = OverlapPolygonsXZ(verts, n, pastVerts, pn);
            }
            if (overlaps)
                continue;
            if (count < maxCount)
            {
                outRefs[count] = ref;
                if (outParents != nullptr)
                    outParents[count] = current->id;
                ++count;
            }
            else
                status |= kNavMeshBufferTooSmall;
            // Queued even when the output was full, so the walk continues and only the results are
            // cut.
            if (tail < kMaxQueue)
                queue[tail++] = node;
        }
    }
    *outCount = count;
    return status;
}

// Lists the edges of one ground polygon as segments. Without outSegmentRefs only walls are given,
// including edges whose neighbour the filter refuses; with it, portals come too, each with its
// neighbour's reference, and walls have 0.
NavMeshStatus NavMeshQuery::GetPolyBoundarySegments(NavMeshPolyRef ref, const NavMeshQueryFilter& filter, Vector3f* outSegments, NavMeshPolyRef* outSegmentRefs,
    int* outCount, int maxSegments) const
{
    *outCount = 0;
    if (m_NavMesh == nullptr || IsOffMeshLinkRef(ref))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (!m_NavMesh->GetGroundPoly(ref, &tile, &poly))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const bool storePortals = outSegmentRefs != nullptr;
    NavMeshStatus status = kNavMeshSuccess;
    int count = 0;
    auto emit = [&](const Vector3f& a, const Vector3f& b, NavMeshPolyRef segmentRef) {
        if (count >= maxSegments)
        {
            status |= kNavMeshBufferTooSmall;
            return;
        }
        outSegments[count * 2] = a;
        outSegments[count * 2 + 1] = b;
        if (storePortals)
            outSegmentRefs[count] = segmentRef;
        ++count;
    };

    const NavMeshPolyRef base = m_NavMesh->MakeTileRef(tile);
    const int n = poly->vertCount;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const Vector3f vj = tile->GetVertex(poly->verts[j]);
        const Vector3f vi = tile->GetVertex(poly->verts[i]);
        const uint16_t code = poly->neis[j];
        if ((code & kNavMeshExternalLink) != 0)
        {
            BoundaryInterval intervals[kMaxBoundaryIntervals];
            int stored = 0;
            for (const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(ref); link != nullptr; link = m_NavMesh->GetNextLink(link))
                if (link->edge == j && link->ref != 0 && PassesFilter(link->ref, filter))
                    InsertInterval(intervals, stored, kMaxBoundaryIntervals, link->ref, link->bmin, link->bmax);
            const int linkIntervals = stored;
            // The guards stand for the two ends of the edge, so a gap before the first link or
            // after the last shows up as a wall. An edge without usable links holds just the
            // guards and becomes one wall from 0 to 255.
            InsertInterval(intervals, stored, kMaxBoundaryIntervals, 0, -1, 0);
            if (linkIntervals < kMaxBoundaryIntervals - 1)
                InsertInterval(intervals, stored, kMaxBoundaryIntervals, 0, 255, 256);
            // Starts at 1 because slot 0 holds the front guard. A single link over bytes 0 to 127
            // gives a portal for that stretch; then 127 differs from the end guard's 255, and the
            // rest becomes a wall.
            for (int k = 1; k < stored; ++k)
            {
                const BoundaryInterval& previous = intervals[k - 1];
                const BoundaryInterval& current = intervals[k];
                if (storePortals && current.ref != 0)
                    emit(Lerp(vj, vi, current.tmin * kPortalByteScale), Lerp(vj, vi, current.tmax * kPortalByteScale), current.ref);
                if (previous.tmax != current.tmin)
                    emit(Lerp(vj, vi, previous.tmax * kPortalByteScale), Lerp(vj, vi, current.tmin * kPortalByteScale), 0);
            }
            continue;
        }
        // An inner edge stores its neighbour's index plus one, with 0 for a wall: code 5 is
        // polygon 4 of the same tile.
        const NavMeshPolyRef neighbour = code != 0 ? base | NavMeshPolyRef(code - 1) : 0;
        if (storePortals)
            emit(vj, vi, neighbour);
        else if (neighbour == 0 || !PassesFilter(neighbour, filter))
            emit(vj, vi, 0);
    }
    *outCount = count;
    return status;
}
