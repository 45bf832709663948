// The query object, its filter and its point queries: clamping, projecting and snapping points
// onto polygons, the nearest polygon under a filter, polygons in a box and portals.
#include "Modules/AI/NavMesh/NavMeshQuery.h"

#include "Modules/AI/Geometry/SegmentTriangleRoutines.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshNodePool.h"
#include "Modules/AI/NavMesh/NavMeshQueryInternal.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
    // A point outside the outline but within this squared distance of an edge, about 0.00035
    // units, still counts as over the polygon. It keeps rounding on a shared edge from leaving a
    // point over neither neighbour.
    constexpr float kOnEdgeSqrDistance = 1.1920929e-7f;
    // Close to 1/255, it turns the bytes bmin and bmax of a link into fractions of an edge. 255
    // times it can land a hair above 1, which is why the upper end is capped with fmin.
    constexpr float kPortalByteScale = 0.003921569f;

    // The weight of b when blending a and b by the point's distances to them (0 at a).
    float DistanceWeight(const Vector3f& point, const Vector3f& a, const Vector3f& b)
    {
        const float da = Magnitude(point - a);
        const float db = Magnitude(point - b);
        // With distances 1 and 3 the weight is 1 / 4 = 0.25, so the nearer end counts more. The
        // sum is zero only when a, b and the point coincide, and then the check avoids 0 / 0.
        return da + db > 0.0f ? da / (da + db) : 0.0f;
    }

    int SmallestPowerOfTwoNotBelow(int v)
    {
        // Starting at 1 means that 0 and 1 both give 1; 250 gives 256 and 256 stays 256.
        int p = 1;
        while (p < v)
            p <<= 1;
        return p;
    }

    // Gathers the best candidates for FindNearestPoly in two separate slots, one for polygons
    // under the center and one for the rest. The choice between them is left to the caller,
    // because it depends on which points lie in the search box. The query and filter are held by
    // reference and must outlive the collector.
    class SamplePositionCollector : public NavMeshPolyCollector
    {
    public:
        SamplePositionCollector(const NavMeshQuery& query, const NavMeshQueryFilter& filter, const Vector3f& center) : m_Query(query), m_Filter(filter), m_Center(center)
        {
            for (int k = 0; k < 2; ++k)
            {
                // The largest float lets the first real candidate win, and ref 0 marks a slot that
                // was never filled.
                m_Distance[k] = kNavMeshFloatMax;
                m_Ref[k] = 0;
                m_Point[k] = Vector3f::zero;
            }
        }

        void ProcessPolys(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys, int count) override
        {
            // Each batch belongs to one tile, and tiles may be placed and rotated differently, so
            // the center is converted anew for each call.
            const Vector3f center = NavMeshTileToLocal(*tile, m_Center);
            for (int i = 0; i < count; ++i)
            {
                // One shared bit between the flags and the mask is enough to pass; a polygon with
                // no flags is always skipped.
                if ((polys[i]->flags & m_Filter.areaMask) == 0)
                    continue;
                Vector3f verts[kNavMeshVertsPerPoly];
                const int n = GetPolyVertices(tile, polys[i], verts);
                const NavMeshOutlineResult outline = TestPolygonOutline(verts, n, center);
                // No edge means the outline test found no distance at all, as for a polygon
                // without vertices, so there is no point to offer.
                if (!outline.inside && outline.edge == kNoOutlineEdge)
                    continue;
                const bool under = outline.inside || outline.edgeSqrDistance < kOnEdgeSqrDistance;
                Vector3f candidate = outline.inside ? center : outline.nearest;
                // The outline test works in x and z, so the height must be taken afterwards, at
                // the clamped position.
                candidate.y = PolyHeightAt(tile, polys[i], candidate);
                const float dy = candidate.y - center.y;
                // Under the center only the height gap counts; elsewhere it is the full distance.
                // The two are never compared: a floor 1 below scores 1 and a ledge 0.3 to the side
                // at the same height scores 0.09, yet the floor keeps its own slot.
                const float distance = under ? dy * dy : SqrMagnitude(candidate - center);
                const int kind = under ? 1 : 0;
                // Strictly less, so of two equally near polygons the first one gathered stays.
                if (distance < m_Distance[kind])
                {
                    m_Distance[kind] = distance;
                    m_Ref[kind] = refs[i];
                    m_Point[kind] = candidate;
                }
            }
        }

        const NavMeshQuery& m_Query;
        const NavMeshQueryFilter& m_Filter;
        // In world space, unlike the points stored below.
        Vector3f m_Center;
        // Candidate 1 lies under the center, candidate 0 anywhere else.
        float m_Distance[2];
        NavMeshPolyRef m_Ref[2];
        // In the local space of the tile that owns the matching ref, so it means nothing without
        // that tile and must be converted before use.
        Vector3f m_Point[2];
    };

    // Copies the refs that pass the filter into the caller's array, which it does not own. m_Count
    // is the number stored, so it cannot tell a full array from one that was too small.
    class FilteredPolyRefCollector : public NavMeshPolyCollector
    {
    public:
        FilteredPolyRefCollector(const NavMeshQuery& query, const NavMeshQueryFilter& filter, NavMeshPolyRef* refs, int capacity)
            : m_Query(query), m_Filter(filter), m_Refs(refs), m_Capacity(capacity), m_Count(0) {}

        // Once the array is full, further batches still arrive but change nothing.
        void ProcessPolys(const NavMeshTile*, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys, int count) override
        {
            for (int i = 0; i < count && m_Count < m_Capacity; ++i)
                if ((polys[i]->flags & m_Filter.areaMask) != 0)
                    m_Refs[m_Count++] = refs[i];
        }

        const NavMeshQuery& m_Query;
        const NavMeshQueryFilter& m_Filter;
        NavMeshPolyRef* m_Refs;
        int m_Capacity;
        int m_Count;
    };
}

// Writes the outline in tile space and in polygon order. outVerts needs room for vertCount
// entries; callers size it with kNavMeshVertsPerPoly.
int GetPolyVertices(const NavMeshTile* tile, const NavMeshPoly* poly, Vector3f* outVerts)
{
    for (int i = 0; i < poly->vertCount; ++i)
        outVerts[i] = tile->GetVertex(poly->verts[i]);
    return poly->vertCount;
}

// Height of the polygon's surface at the point's x and z, both in tile space. It looks for a
// triangle over the point first and falls back to the nearest edge, so a point beside the polygon
// still gets a height.
float PolyHeightAt(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& point)
{
    float height;
    // Detail meshes are stored in the same order as the polygons, so the pointer difference is the
    // index. The polygon must therefore come from this tile's own array.
    if (tile->detailMeshes[poly - tile->polys].triCount == 0)
    {
        // Without detail triangles the polygon's own fan is its surface.
        Vector3f verts[kNavMeshVertsPerPoly];
        const int n = GetPolyVertices(tile, poly, verts);
        // The fan shares vertex 0: a quad is tested as triangles 0, 1, 2 and 0, 2, 3.
        for (int j = 2; j < n; ++j)
            if (ClosestHeightPointTriangle(height, point, verts[0], verts[j - 1], verts[j]))
                return height;
        float best = kNavMeshFloatMax;
        // Stays the result only if the edge loop finds nothing, as with no vertices.
        height = kNavMeshFloatMax;
        // j trails i by one and starts at the last vertex, so the closing edge is covered too.
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            float t;
            const float d = SqrDistancePointSegmentXZ(t, point.GetPtr(), verts[j], verts[i]);
            if (d < best)
            {
                best = d;
                // t is 0 at verts[j] and 1 at verts[i]: heights 0 and 2 with t = 0.25 give 0.5.
                height = verts[j].y + (verts[i].y - verts[j].y) * t;
            }
        }
        return height;
    }
    if (DetailMeshHeightAt(tile, poly, point, &height))
        return height;
    return DetailMeshNearestEdgeHeight(tile, poly, point);
}

// Picks the space in which points of a ref are handled: its tile's space for ground polygons,
// world space, shown by null, for off-mesh links. A ref without a loaded tile gives null as well.
const NavMeshTile* GetFrameTile(const NavMesh& mesh, NavMeshPolyRef ref)
{
    if (IsOffMeshLinkRef(ref))
        return nullptr;
    const NavMeshTile* tile = mesh.GetTileFromRef(ref);
    return tile != nullptr && tile->header != nullptr ? tile : nullptr;
}

// These three accept the null of GetFrameTile and then return the input unchanged, so callers need
// no separate path for off-mesh links.
Vector3f FrameToLocal(const NavMeshTile* frame, const Vector3f& world) { return frame != nullptr ? NavMeshTileToLocal(*frame, world) : world; }
Vector3f FrameToWorld(const NavMeshTile* frame, const Vector3f& local) { return frame != nullptr ? NavMeshTileToWorld(*frame, local) : local; }
Vector3f FrameDirectionToWorld(const NavMeshTile* frame, const Vector3f& direction) { return frame != nullptr ? NavMeshTileDirectionToWorld(*frame, direction) : direction; }

// World-space opening that a link leaves in its polygon's edge. The caller must have checked that
// link.edge is below vertCount, since it indexes the vertices directly.
void GroundLinkPortal(const NavMeshTile* tile, const NavMeshPoly* poly, const NavMeshPolyLink& link, Vector3f* outLeft, Vector3f* outRight)
{
    Vector3f left = tile->GetVertex(poly->verts[link.edge]);
    // The remainder closes the outline: edge 3 of a quad runs from vertex 3 back to vertex 0.
    Vector3f right = tile->GetVertex(poly->verts[(link.edge + 1) % poly->vertCount]);
    // Internal links always open the whole edge, whatever their bytes hold. A full 0 to 255 range
    // is skipped too, so the ends stay exactly on the vertices instead of being rounded.
    if (link.side != kNavMeshLinkInternal && !(link.bmin == 0 && link.bmax == 255))
    {
        // Both ends are cut from the original edge, and left is overwritten before right is
        // computed. On an edge 10 long, bmin 51 and bmax 204 keep the part from 2 to 8.
        const Vector3f a = left, b = right;
        left = Lerp(a, b, std::fmax(0.0f, link.bmin * kPortalByteScale));
        right = Lerp(a, b, std::fmin(1.0f, link.bmax * kPortalByteScale));
    }
    *outLeft = NavMeshTileToWorld(*tile, left);
    *outRight = NavMeshTileToWorld(*tile, right);
}

// Moves a point into the outline without consulting the detail surface. A point inside keeps its
// own height, while one outside takes the height of the edge it lands on.
Vector3f ClampToGroundPoly(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& world)
{
    const Vector3f local = NavMeshTileToLocal(*tile, world);
    Vector3f verts[kNavMeshVertsPerPoly];
    const int n = GetPolyVertices(tile, poly, verts);
    const NavMeshOutlineResult outline = TestPolygonOutline(verts, n, local);
    return NavMeshTileToWorld(*tile, outline.inside ? local : outline.nearest);
}

// Tests the point against the outline in x and z. The edge and its squared distance are filled in
// for points inside as well, but nearest then stays the point itself. n may not exceed
// kNavMeshVertsPerPoly, the size of the two arrays.
NavMeshOutlineResult TestPolygonOutline(const Vector3f* v, int n, const Vector3f& p)
{
    NavMeshOutlineResult result;
    result.inside = false;
    result.edge = kNoOutlineEdge;
    result.edgeSqrDistance = kNavMeshFloatMax;
    result.nearest = p;
    float distance[kNavMeshVertsPerPoly];
    float param[kNavMeshVertsPerPoly];
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const Vector3f& vi = v[i];
        const Vector3f& vj = v[j];
        // Each edge crossed to the +x side of the point flips the result, so an odd number means
        // inside. In a square from 0 to 2, the point (1, 1) crosses only the edge at x = 2. An
        // edge along x fails the first comparison, so the division never sees a zero difference in
        // z.
        if ((p.z < vi.z) != (p.z < vj.z) && (vj.x - vi.x) * (p.z - vi.z) / (vj.z - vi.z) + vi.x > p.x)
            result.inside = !result.inside;
        // Stored under j, the edge's first vertex, so edge k runs from v[k] to the next vertex,
        // the same numbering links use.
        distance[j] = SqrDistancePointSegmentXZ(param[j], p.GetPtr(), vj, vi);
    }
    // A point nearest to a corner is equally far from two edges, and the lower index is kept.
    for (int k = 0; k < n; ++k)
        if (distance[k] < result.edgeSqrDistance)
        {
            result.edgeSqrDistance = distance[k];
            result.edge = k;
        }
    if (result.inside)
        return result;
    if (result.edge != kNoOutlineEdge)
    {
        const int k = result.edge;
        const float t = param[k];
        // All three coordinates are blended, so the result carries the height of the edge and not
        // that of the point.
        result.nearest = v[k] * (1.0f - t) + v[(k + 1) % n] * t;
    }
    return result;
}

// The pointers must start as null because Init begins with Release, which hands them to
// KAVRI_DELETE.
NavMeshQuery::NavMeshQuery() : m_NavMesh(nullptr), m_SmallNodePool(nullptr), m_NodePool(nullptr), m_OpenList(nullptr)
{
    std::memset(static_cast<void*>(&m_Search), 0, sizeof(m_Search));
}

// Resets the search state only; the mesh and the node pools stay as they are.
void NavMeshQuery::ClearSearch()
{
    std::memset(static_cast<void*>(&m_Search), 0, sizeof(m_Search));
}

// Prepares the object for a mesh and can be called again. On failure, whatever was already created
// stays with the object until the next Init or Release.
bool NavMeshQuery::Init(const NavMesh* navMesh, int maxNodes)
{
    // Comes first so that a repeated Init does not lose the pools of the previous one.
    Release();
    ClearSearch();
    if (maxNodes < 0 || maxNodes > NavMeshNodePool::kMaxNodes)
        return false;
    m_NavMesh = navMesh;
    // Fewer than four nodes would give a hash of no buckets.
    if (maxNodes > 0 && maxNodes < 4)
        maxNodes = 4;

    // The small pool has a fixed size and is created even when no nodes are asked for.
    m_SmallNodePool = KAVRI_NEW(NavMeshNodePool, kMemAI)();
    if (m_SmallNodePool == nullptr || !m_SmallNodePool->Init(kSmallPoolNodes, kSmallPoolBuckets))
        return false;
    // Zero is a valid request: the main pool and the open list stay null, while the point and box
    // queries still work because they use neither.
    if (maxNodes == 0)
        return true;
    m_NodePool = KAVRI_NEW(NavMeshNodePool, kMemAI)();
    // About one bucket for four nodes, rounded up to a power of two: 1000 nodes give 250 and so
    // 256 buckets.
    if (m_NodePool == nullptr || !m_NodePool->Init(maxNodes, SmallestPowerOfTwoNotBelow(maxNodes / 4)))
        return false;
    m_OpenList = KAVRI_NEW(NavMeshNodeQueue, kMemAI)();
    return m_OpenList != nullptr && m_OpenList->Init(maxNodes);
}

void NavMeshQuery::Release()
{
    KAVRI_DELETE(m_SmallNodePool, kMemAI);
    KAVRI_DELETE(m_NodePool, kMemAI);
    KAVRI_DELETE(m_OpenList, kMemAI);
    // Null again, so another Release or Init does not free the same pools twice.
    m_SmallNodePool = nullptr;
    m_NodePool = nullptr;
    m_OpenList = nullptr;
}

// A filter with an empty mask lets nothing through, and neither does a ref without flags.
bool NavMeshQuery::PassesFilter(NavMeshPolyRef ref, const NavMeshQueryFilter& filter) const
{
    return (m_NavMesh->GetPolyFlags(ref) & filter.areaMask) != 0;
}

// Cost factor of a ref under the filter. An off-mesh link can bring its own cost, which then takes
// the place of the one for its area.
float NavMeshQuery::GetCost(NavMeshPolyRef ref, const NavMeshQueryFilter& filter) const
{
    if (IsOffMeshLinkRef(ref))
    {
        const NavMeshOffMeshLink* link = m_NavMesh->GetOffMeshLink(ref);
        if (link == nullptr)
            return 1.0f;
        // -1 is the marker for no cost of its own, so it is compared exactly; every other value is
        // returned as it is, zero included.
        if (link->costModifier != -1.0f)
            return link->costModifier;
        // The mask keeps the index below kNavMeshAreaCount, whatever area value is stored.
        return filter.areaCost[link->area & (kNavMeshAreaCount - 1)];
    }
    return filter.areaCost[m_NavMesh->GetPolyArea(ref) & (kNavMeshAreaCount - 1)];
}

// The up direction at a ref in world space: stored in an off-mesh link, derived from the tile's
// rotation for a ground polygon.
NavMeshStatus NavMeshQuery::GetUpAxis(NavMeshPolyRef ref, Vector3f* outUp) const
{
    if (IsOffMeshLinkRef(ref))
    {
        const NavMeshOffMeshLink* link = m_NavMesh->GetOffMeshLink(ref);
        if (link == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        *outUp = link->up;
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (!m_NavMesh->GetGroundPoly(ref, &tile, &poly))
        return kNavMeshFailure | kNavMeshInvalidParam;
    // The result is the y axis turned by q, written out as the second column of its rotation
    // matrix; q must have unit length. The identity gives (0, 1, 0), and a quarter turn about x
    // gives (0, 0, 1).
    const Quaternionf& q = tile->rotation;
    *outUp = Vector3f(2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.w * q.x));
    return kNavMeshSuccess;
}

// Nearest point within the outline of a ground polygon, or the nearer end of an off-mesh link.
// outPoint is written only on success.
NavMeshStatus NavMeshQuery::ClampToPoly(NavMeshPolyRef ref, const Vector3f& point, Vector3f* outPoint) const
{
    if (IsOffMeshLinkRef(ref))
    {
        const NavMeshOffMeshLink* link = m_NavMesh->GetOffMeshLink(ref);
        if (link == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        // A link with a loose end exists but cannot be stood on, so this fails without blaming the
        // parameter.
        if (link->ends[0].attachedPoly == 0 || link->ends[1].attachedPoly == 0)
            return kNavMeshFailure;
        // Only the start of each end's segment is considered, not its width. At equal distance the
        // second end is taken.
        const Vector3f& s0 = link->ends[0].segmentStart;
        const Vector3f& s1 = link->ends[1].segmentStart;
        *outPoint = SqrMagnitude(point - s0) < SqrMagnitude(point - s1) ? s0 : s1;
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (!m_NavMesh->GetGroundPoly(ref, &tile, &poly))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *outPoint = ClampToGroundPoly(tile, poly, point);
    return kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::SampleHeight(NavMeshPolyRef ref, const Vector3f& point, float* outHeight) const
{
    if (IsOffMeshLinkRef(ref))
    {
        const NavMeshOffMeshLink* link = m_NavMesh->GetOffMeshLink(ref);
        if (link == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        const Vector3f& s0 = link->ends[0].segmentStart;
        const Vector3f& s1 = link->ends[1].segmentStart;
        // Heights 0 and 4 with the point 1 from the first end and 3 from the second give w = 0.25
        // and a height of 1.
        const float w = DistanceWeight(point, s0, s1);
        *outHeight = s0.y * (1.0f - w) + s1.y * w;
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (!m_NavMesh->GetGroundPoly(ref, &tile, &poly))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *outHeight = PolyHeightAt(tile, poly, point);
    return kNavMeshSuccess;
}

// Like ClampToPoly, but a ground point also gets the height of the surface.
NavMeshStatus NavMeshQuery::ProjectToPoly(NavMeshPolyRef ref, const Vector3f& point, Vector3f* outPoint) const
{
    // Off-mesh links have no surface to project onto, so this behaves like the clamp, including
    // the failure for an unattached end.
    if (IsOffMeshLinkRef(ref))
        return ClampToPoly(ref, point, outPoint);
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (!m_NavMesh->GetGroundPoly(ref, &tile, &poly))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const Vector3f local = NavMeshTileToLocal(*tile, point);
    Vector3f verts[kNavMeshVertsPerPoly];
    const int n = GetPolyVertices(tile, poly, verts);
    const NavMeshOutlineResult outline = TestPolygonOutline(verts, n, local);
    Vector3f projected = outline.inside ? local : outline.nearest;
    // Has to follow the clamp, so the height belongs to the final position and not to the point
    // outside.
    projected.y = PolyHeightAt(tile, poly, projected);
    *outPoint = NavMeshTileToWorld(*tile, projected);
    return kNavMeshSuccess;
}

// Moves a point onto the surface without clamping it sideways. The output is set to the input
// first, so after a failure it holds the unchanged point.
NavMeshStatus NavMeshQuery::SnapToPolySurface(Vector3f* outPoint, NavMeshPolyRef ref, const Vector3f& point) const
{
    *outPoint = point;
    if (IsOffMeshLinkRef(ref))
    {
        const NavMeshOffMeshLink* link = m_NavMesh->GetOffMeshLink(ref);
        if (link == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        // The middles of the two end segments are used here, so the result lies on the link's
        // center line, unlike the clamp, which jumps to one end.
        const Vector3f m0 = (link->ends[0].segmentStart + link->ends[0].segmentEnd) * 0.5f;
        const Vector3f m1 = (link->ends[1].segmentStart + link->ends[1].segmentEnd) * 0.5f;
        const float w = DistanceWeight(point, m0, m1);
        *outPoint = m0 * (1.0f - w) + m1 * w;
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (!m_NavMesh->GetGroundPoly(ref, &tile, &poly))
        return kNavMeshFailure | kNavMeshInvalidParam;
    Vector3f local = NavMeshTileToLocal(*tile, point);
    // Only y in tile space changes, so on a tilted surface the point moves along the tile's own up
    // axis. Beside the polygon it takes the height of the nearest edge and keeps its x and z.
    local.y = PolyHeightAt(tile, poly, local);
    *outPoint = NavMeshTileToWorld(*tile, local);
    return kNavMeshSuccess;
}

// Finding nothing is a success with ref 0, so callers must check the ref as well as the status.
// outPoint is left alone in that case.
NavMeshStatus NavMeshQuery::FindNearestPoly(const Vector3f& center, const Vector3f& extents, const NavMeshQueryFilter& filter, NavMeshPolyRef* outRef, Vector3f* outPoint) const
{
    if (outRef != nullptr)
        *outRef = 0;
    if (m_NavMesh == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    SamplePositionCollector collector(*this, filter, center);
    m_NavMesh->GatherPolysInBounds(filter.agentTypeID, center, extents, collector);

    const AABB box(center, extents);
    NavMeshPolyRef found = 0;
    Vector3f foundPoint = Vector3f::zero;
    // The polygon under the center comes last, so it wins whenever its point lies in the box.
    for (int k = 0; k < 2; ++k)
    {
        if (collector.m_Ref[k] == 0)
            continue;
        const NavMeshTile* tile = m_NavMesh->GetTileFromRef(collector.m_Ref[k]);
        if (tile == nullptr || tile->header == nullptr)
            continue;
        // The stored point is in its tile's space, while the box is in world space.
        const Vector3f world = NavMeshTileToWorld(*tile, collector.m_Point[k]);
        // A polygon can be gathered although its candidate point lies outside the box. If that
        // happens to the one under the center, the other slot's find stands.
        if (!box.Contains(world))
            continue;
        found = collector.m_Ref[k];
        foundPoint = world;
    }
    if (outRef != nullptr)
        *outRef = found;
    if (found != 0 && outPoint != nullptr)
        *outPoint = foundPoint;
    return kNavMeshSuccess;
}

// Stores refs of polygons in the box that pass the filter, in the order gathered. The count never
// exceeds capacity, so a count equal to it may mean that more were found.
NavMeshStatus NavMeshQuery::QueryPolygons(const Vector3f& center, const Vector3f& extents, const NavMeshQueryFilter& filter, int* outCount, NavMeshPolyRef* refs, int capacity) const
{
    if (outCount != nullptr)
        *outCount = 0;
    if (m_NavMesh == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // A negative capacity is treated as zero, which stores nothing.
    FilteredPolyRefCollector collector(*this, filter, refs, capacity < 0 ? 0 : capacity);
    m_NavMesh->GatherPolysInBounds(filter.agentTypeID, center, extents, collector);
    if (outCount != nullptr)
        *outCount = collector.m_Count;
    return kNavMeshSuccess;
}

// World-space ends of the opening from one ref to a neighbour. It depends on a link leading from
// the first to the second; the reverse direction is not searched.
NavMeshStatus NavMeshQuery::GetPortal(NavMeshPolyRef from, NavMeshPolyRef to, Vector3f* outLeft, Vector3f* outRight) const
{
    if (!IsOffMeshLinkRef(from) && !IsOffMeshLinkRef(to))
    {
        const NavMeshTile* fromTile;
        const NavMeshPoly* fromPoly;
        const NavMeshTile* toTile;
        const NavMeshPoly* toPoly;
        if (NavMeshStatusFailed(m_NavMesh->GetTileAndPoly(from, &fromTile, &fromPoly)) || fromPoly == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        if (NavMeshStatusFailed(m_NavMesh->GetTileAndPoly(to, &toTile, &toPoly)) || toPoly == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(from);
        while (link != nullptr && link->ref != to)
            link = m_NavMesh->GetNextLink(link);
        // The edge is checked here because GroundLinkPortal uses it as a vertex index without a
        // check of its own.
        if (link == nullptr || link->edge >= fromPoly->vertCount)
            return kNavMeshFailure | kNavMeshInvalidParam;
        GroundLinkPortal(fromTile, fromPoly, *link, outLeft, outRight);
        return kNavMeshSuccess;
    }

    // With an off-mesh link on either side, the edge of the connecting link names an end of the
    // off-mesh link, 0 or 1, and not a polygon edge.
    const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(from);
    while (link != nullptr && link->ref != to)
        link = m_NavMesh->GetNextLink(link);
    // Anything above 1 would index past the two ends.
    if (link == nullptr || link->edge > 1)
        return kNavMeshFailure;
    // If both refs are off-mesh links, from is the one used.
    const NavMeshOffMeshLink* offMesh = m_NavMesh->GetOffMeshLink(IsOffMeshLinkRef(from) ? from : to);
    if (offMesh == nullptr)
        return kNavMeshFailure;
    const NavMeshOffMeshLinkEnd& end = offMesh->ends[link->edge];
    // The full range returns the stored ends exactly; a partial one is cut as in GroundLinkPortal.
    // No conversion is needed, since these segments are already in world space.
    if (link->bmin == 0 && link->bmax == 255)
    {
        *outLeft = end.segmentStart;
        *outRight = end.segmentEnd;
    }
    else
    {
        *outLeft = Lerp(end.segmentStart, end.segmentEnd, std::fmax(0.0f, link->bmin * kPortalByteScale));
        *outRight = Lerp(end.segmentStart, end.segmentEnd, std::fmin(1.0f, link->bmax * kPortalByteScale));
    }
    return kNavMeshSuccess;
}

// True once the search has closed the ref's node; a node still waiting in the open list does not
// count. Only the main pool is asked, so the small pool leaves no trace here.
bool NavMeshQuery::WasVisited(NavMeshPolyRef ref) const
{
    // There is no main pool after an Init with zero nodes.
    if (m_NodePool == nullptr)
        return false;
    const NavMeshNode* node = m_NodePool->FindNode(ref);
    return node != nullptr && node->IsClosed();
}
