// Spatial primitives of the tile mesh: polygons in a box (by surface, tile grid and node tree),
// the nearest polygon, polygons along a segment, and heights from the detail meshes.
#include "Modules/AI/Geometry/SegmentTriangleRoutines.h"
#include "Modules/AI/NavMesh/NavMesh.h"

#include "Runtime/Math/AABB.h"

#include <cmath>

namespace
{
    // Starting value for the best distances below. The triangle loops also accept their first
    // candidate outright, so the result is set even if a distance is not below this value.
    constexpr float kFloatMax = 3.4028235e38f;
    // The largest float below 1. Subtracting it before truncation rounds negatives down while
    // whole numbers stay put: -0.5 becomes -1.49999994 and then -1, and -1 becomes -1.99999994 and
    // then -1.
    constexpr float kFloorBias = 0.99999994f;

    // Quantised node coordinates saturate rather than wrap: a box beyond the tile stays beyond it.
    int32_t QuantiseClamped(float v)
    {
        // Written as a negated comparison so that NaN also gives 0 instead of reaching the integer
        // cast.
        if (!(v > 0.0f))
            return 0;
        // The limit is applied before the cast, because converting a float that does not fit the
        // integer type is undefined.
        return v >= 65535.0f ? 65535 : int32_t(v);
    }

    // Tile column of a local coordinate: truncation after a bias on negatives, clamped to int32.
    int64_t TileCoordinate(float v)
    {
        // NaN passes neither limit test below, so it is mapped to column 0 here.
        if (v != v)
            return 0;
        // Double holds both int32 limits exactly, which float does not for the upper one. The
        // 64-bit result lets callers form x1 - x0 + 1 without overflow.
        double d = v;
        if (d < 0.0)
            d -= kFloorBias;
        if (d < double(INT32_MIN))
            return INT32_MIN;
        if (d > double(INT32_MAX))
            return INT32_MAX;
        return int64_t(d);
    }

    // The closest point of triangle abc to p, by its Voronoi regions.
    Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        const Vector3f ab = b - a, ac = c - a, ap = p - a;
        const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
        // p lies behind a along both edges, so the corner itself is closest. The tests for b and c
        // follow the same pattern with their own edges.
        if (d1 <= 0.0f && d2 <= 0.0f)
            return a;
        const Vector3f bp = p - b;
        const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
        if (d3 >= 0.0f && d4 <= d3)
            return b;
        // vc is the unnormalised weight of c. When it is not positive, p projects onto or beyond
        // edge ab, and the signs of d1 and d3 place it between the ends. With a = (0, 0, 0), b =
        // (4, 0, 0), c = (0, 0, 4) and p = (1, 0, -1), d1 = 4, d3 = -12 and vc = -64, so the step
        // is 4 / 16 and the result (1, 0, 0).
        const float vc = d1 * d4 - d3 * d2;
        if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
            return a + ab * (d1 / (d1 - d3));
        const Vector3f cp = p - c;
        const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
        if (d6 >= 0.0f && d5 <= d6)
            return c;
        const float vb = d5 * d2 - d1 * d6;
        if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
            return a + ac * (d2 / (d2 - d6));
        // The same test for edge bc, where the two differences measure how far p lies from b
        // towards c and from c towards b.
        const float va = d3 * d6 - d5 * d4;
        if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
            return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        // No corner or edge claimed p, so its projection is inside. Dividing by the sum makes the
        // weights add up to 1, and the weight of a is implied by starting from a.
        const float denom = 1.0f / (va + vb + vc);
        return a + ab * (vb * denom) + ac * (vc * denom);
    }

    // A polygon without detail triangles is measured on its own vertices (a fan).
    bool ClosestPointOnPolygonFan(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& p, Vector3f& out)
    {
        const int n = poly->vertCount;
        // Having no vertices is the only failure, and the collector then skips the polygon.
        if (n == 0)
            return false;
        // One or two vertices are measured as a segment. With a single vertex both ends are the
        // same point.
        if (n < 3)
        {
            const Vector3f a = tile->GetVertex(poly->verts[0]);
            const Vector3f b = tile->GetVertex(poly->verts[n - 1]);
            float t;
            SqrDistancePointSegment(t, p, a, b);
            out = Lerp(a, b, t);
            return true;
        }
        float best = kFloatMax;
        const Vector3f a = tile->GetVertex(poly->verts[0]);
        // Triangles (0, j - 1, j) share vertex 0, so 5 vertices give 3 triangles. This covers the
        // polygon exactly when it is convex.
        for (int j = 2; j < n; ++j)
        {
            const Vector3f q = ClosestPointOnTriangle(p, a, tile->GetVertex(poly->verts[j - 1]), tile->GetVertex(poly->verts[j]));
            const float d = SqrMagnitude(q - p);
            if (d < best || j == 2)
            {
                best = d;
                out = q;
            }
        }
        return true;
    }

    // Collects polygons of one tile into two parallel arrays and hands them to the collector in
    // groups of at most kBatchSize. Destruction does not flush, so whoever adds polygons must call
    // Flush at the end or lose the last group.
    class PolyBatch
    {
    public:
        PolyBatch(const NavMeshTile* tile, NavMeshPolyRef base, NavMeshPolyCollector& collector) : m_Tile(tile), m_Base(base), m_Collector(collector), m_Count(0) {}

        void Add(int32_t index)
        {
            // A full batch is sent before the write, which keeps m_Count a valid index.
            if (m_Count == NavMeshPolyCollector::kBatchSize)
                Flush();
            m_Refs[m_Count] = m_Base | NavMeshPolyRef(index);
            m_Polys[m_Count] = &m_Tile->polys[index];
            ++m_Count;
        }
        void Flush()
        {
            // Collectors are not called with an empty batch.
            if (m_Count == 0)
                return;
            m_Collector.ProcessPolys(m_Tile, m_Refs, m_Polys, m_Count);
            m_Count = 0;
        }

    private:
        const NavMeshTile* m_Tile;
        NavMeshPolyRef m_Base;
        NavMeshPolyCollector& m_Collector;
        int m_Count;
        NavMeshPolyRef m_Refs[NavMeshPolyCollector::kBatchSize];
        const NavMeshPoly* m_Polys[NavMeshPolyCollector::kBatchSize];
    };

    // Keeps the best polygon over all batches, tiles and surfaces of one gather. The nearest point
    // is in the space of m_NearestTile, so the two must be updated together, and a zero reference
    // means that nothing was found.
    class NearestPolyCollector : public NavMeshPolyCollector
    {
    public:
        NearestPolyCollector(const NavMesh& mesh, const Vector3f& center)
            : m_Mesh(mesh), m_NearestRef(0), m_NearestDistance(kFloatMax), m_Center(center), m_NearestPoint(Vector3f::zero), m_NearestTile(nullptr) {}

        void ProcessPolys(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys, int count) override
        {
            const Vector3f center = NavMeshTileToLocal(*tile, m_Center);
            for (int i = 0; i < count; ++i)
            {
                Vector3f closest;
                // Detail meshes run parallel to the polygons, so the polygon's offset in its
                // tile's array is also its detail index.
                const NavMeshDetailMesh& detail = tile->detailMeshes[polys[i] - tile->polys];
                // ClosestPointOnDetailMesh writes nothing when there are no triangles, so such
                // polygons must take the fan instead.
                if (detail.triCount > 0)
                    m_Mesh.ClosestPointOnDetailMesh(tile, polys[i], center, &closest);
                else if (!ClosestPointOnPolygonFan(tile, polys[i], center, closest))
                    continue;
                const float d = SqrMagnitude(closest - center);
                // The comparison is strict, so of equally near polygons the first one gathered
                // wins.
                if (d < m_NearestDistance)
                {
                    m_NearestDistance = d;
                    m_NearestRef = refs[i];
                    m_NearestPoint = closest;
                    m_NearestTile = tile;
                }
            }
        }

        const NavMesh& m_Mesh;
        NavMeshPolyRef m_NearestRef;
        float m_NearestDistance;
        Vector3f m_Center;
        Vector3f m_NearestPoint;
        const NavMeshTile* m_NearestTile;
    };

    // Records the polygons a segment crosses in plan, with the stretch of the segment inside each
    // as fractions from 0 to 1. Entries follow the order of gathering, not their order along the
    // segment.
    class SegmentPolyCollector : public NavMeshPolyCollector
    {
    public:
        SegmentPolyCollector(const NavMesh& mesh, const Vector3f& start, const Vector3f& end, NavMeshPolyRef* refs, float* ranges, int capacity)
            : m_Mesh(mesh), m_Start(start), m_End(end), m_Refs(refs), m_Ranges(ranges), m_Count(0), m_Capacity(capacity) {}

        void ProcessPolys(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const*, int count) override
        {
            const Vector3f a = NavMeshTileToLocal(*tile, m_Start);
            const Vector3f b = NavMeshTileToLocal(*tile, m_End);
            for (int i = 0; i < count; ++i)
            {
                if (refs[i] == 0 || IsOffMeshLinkRef(refs[i]))
                    continue;
                Vector3f verts[kNavMeshVertsPerPoly];
                const int n = m_Mesh.GetPolyGeometry(refs[i], verts, nullptr, 0);
                if (n == 0)
                    continue;
                float tmin, tmax;
                int segMin, segMax;
                // This test ignores height, so only the box used for gathering limits how far
                // above or below the segment a polygon may be.
                if (!IntersectSegmentPoly2D(tmin, tmax, segMin, segMax, a, b, verts, n))
                    continue;
                tmin = std::fmax(0.0f, std::fmin(1.0f, tmin));
                tmax = std::fmax(0.0f, std::fmin(1.0f, tmax));
                // A range with no length is dropped, as when the segment lies beyond the polygon
                // and both ends clamp to the same value.
                if (!(tmin < tmax))
                    continue;
                // Returning ends only this batch. The gather goes on, and later batches stop here
                // at their first hit.
                if (m_Count >= m_Capacity)
                    return;
                m_Refs[m_Count] = refs[i];
                // Two floats per polygon, so the ranges buffer needs twice the capacity: the third
                // polygon uses elements 4 and 5.
                m_Ranges[m_Count * 2] = tmin;
                m_Ranges[m_Count * 2 + 1] = tmax;
                ++m_Count;
            }
        }

        const NavMesh& m_Mesh;
        Vector3f m_Start;
        Vector3f m_End;
        NavMeshPolyRef* m_Refs;
        float* m_Ranges;
        int m_Count;
        int m_Capacity;
    };
}

// Corner codes below vertCount name the polygon's own vertices, and higher ones count into its
// extra detail vertices. With 4 vertices, code 5 is detail vertex vertBase + 1. The polygon must
// lie in this tile's array, because its index comes from pointer subtraction, and triIndex must be
// below triCount.
void GetDetailTriangle(const NavMeshTile* tile, const NavMeshPoly* poly, int triIndex, Vector3f outCorners[3])
{
    const NavMeshDetailMesh& detail = tile->detailMeshes[poly - tile->polys];
    const NavMeshDetailTriangle& tri = tile->detailTris[detail.triBase + uint32_t(triIndex)];
    for (int k = 0; k < 3; ++k)
    {
        const uint16_t code = tri.verts[k];
        if (code < poly->vertCount)
            outCorners[k] = tile->GetVertex(poly->verts[code]);
        else
        {
            const float* v = tile->detailVerts + (size_t(detail.vertBase) + (code - poly->vertCount)) * 3;
            outCorners[k] = Vector3f(v[0], v[1], v[2]);
        }
    }
}

// Takes the height from the first detail triangle that accepts the point. If none does, it returns
// false and leaves the output alone. A null output turns the call into a plain containment test.
bool DetailMeshHeightAt(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& point, float* outHeight)
{
    const NavMeshDetailMesh& detail = tile->detailMeshes[poly - tile->polys];
    for (int t = 0; t < detail.triCount; ++t)
    {
        Vector3f v[3];
        GetDetailTriangle(tile, poly, t, v);
        float h;
        if (ClosestHeightPointTriangle(h, point, v[0], v[1], v[2]))
        {
            if (outHeight != nullptr)
                *outHeight = h;
            return true;
        }
    }
    return false;
}

// Gives a height even to a point outside the detail triangles, by taking the edge nearest in plan.
// With ends at heights 1 and 3 and s = 0.25, the result is 1 + 2 * 0.25 = 1.5. Without triangles
// it returns kFloatMax, which callers must not take for a height.
float DetailMeshNearestEdgeHeight(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& point)
{
    const NavMeshDetailMesh& detail = tile->detailMeshes[poly - tile->polys];
    float bestDistance = kFloatMax;
    float bestHeight = kFloatMax;
    bool found = false;
    for (int t = 0; t < detail.triCount; ++t)
    {
        Vector3f v[3];
        GetDetailTriangle(tile, poly, t, v);
        // Third to first, first to second, second to third.
        static const int kEdgeFrom[3] = {2, 0, 1};
        static const int kEdgeTo[3] = {0, 1, 2};
        for (int e = 0; e < 3; ++e)
        {
            const Vector3f& a = v[kEdgeFrom[e]];
            const Vector3f& b = v[kEdgeTo[e]];
            float s;
            const float d = SqrDistancePointSegmentXZ(s, point.GetPtr(), a, b);
            if (!found || d < bestDistance)
            {
                found = true;
                bestDistance = d;
                bestHeight = a.y + (b.y - a.y) * s;
            }
        }
    }
    return bestHeight;
}

// Compares full 3D distances over the detail triangles. The output stays unwritten when there are
// none, so triCount has to be checked first.
void NavMesh::ClosestPointOnDetailMesh(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& point, Vector3f* outClosest) const
{
    const NavMeshDetailMesh& detail = tile->detailMeshes[poly - tile->polys];
    float best = kFloatMax;
    for (int t = 0; t < detail.triCount; ++t)
    {
        Vector3f v[3];
        GetDetailTriangle(tile, poly, t, v);
        const Vector3f q = ClosestPointOnTriangle(point, v[0], v[1], v[2]);
        const float d = SqrMagnitude(q - point);
        if (d < best || t == 0)
        {
            best = d;
            *outClosest = q;
        }
    }
}

// The box is given in the tile's own space. Selection compares bounding boxes only, so a collector
// that needs exact overlap must test for it itself.
void NavMesh::GatherTilePolys(const NavMeshTile* tile, const Vector3f& center, const Vector3f& extents, NavMeshPolyCollector& collector) const
{
    if (tile == nullptr || tile->header == nullptr)
        return;
    const NavMeshTileHeader& h = *tile->header;
    const Vector3f qmin = center - extents;
    const Vector3f qmax = center + extents;
    PolyBatch batch(tile, MakeTileRef(tile), collector);

    if (tile->bvTree != nullptr)
    {
        uint16_t low[3], high[3];
        for (int a = 0; a < 3; ++a)
        {
            const float lo = std::fmin(std::fmax(qmin[a], h.bmin[a]), h.bmax[a]);
            const float hi = std::fmin(std::fmax(qmax[a], h.bmin[a]), h.bmax[a]);
            // The low end is rounded down to even and the high end up to odd, so the quantised box
            // can only grow and borderline nodes are kept. A scaled low of 7.3 becomes 7 and then
            // 6; a scaled high of 9.6 becomes 10 and then 11.
            low[a] = uint16_t(QuantiseClamped((lo - h.bmin[a]) * h.bvQuantFactor) & 0xFFFE);
            high[a] = uint16_t(QuantiseClamped((hi - h.bmin[a]) * h.bvQuantFactor + 1.0f) | 1);
        }
        // The walk ends where the root's subtree does: the writer's last record is padding, and
        // read as a leaf it would report polygon 0 a second time.
        const int32_t rootSpan = tile->bvTree[0].i < 0 ? -tile->bvTree[0].i : 1;
        const int32_t end = rootSpan < h.bvNodeCount ? rootSpan : h.bvNodeCount;
        int32_t n = 0;
        while (n < end)
        {
            const NavMeshBVNode& node = tile->bvTree[n];
            const bool overlap = low[0] <= node.bmax[0] && high[0] >= node.bmin[0] && low[1] <= node.bmax[1] && high[1] >= node.bmin[1]
                && low[2] <= node.bmax[2] && high[2] >= node.bmin[2];
            // A leaf stores its polygon index. An inner node stores the negated number of records
            // in its subtree, itself included.
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                batch.Add(node.i);
            // Records are in depth-first order, so the next one is either the first child or
            // whatever follows a leaf. A missed inner node skips its subtree: with i = -5 at
            // record 3, the walk goes on at record 8.
            if (overlap || leaf)
                ++n;
            else
                n += -node.i;
        }
    }
    else
    {
        // Without a tree, each polygon's bounds are built from its vertices on the spot.
        for (int32_t i = 0; i < h.polyCount; ++i)
        {
            const NavMeshPoly& poly = tile->polys[i];
            if (poly.vertCount == 0)
                continue;
            Vector3f lo = tile->GetVertex(poly.verts[0]);
            Vector3f hi = lo;
            for (int k = 1; k < poly.vertCount; ++k)
            {
                const Vector3f v = tile->GetVertex(poly.verts[k]);
                for (int a = 0; a < 3; ++a)
                {
                    lo[a] = std::fmin(lo[a], v[a]);
                    hi[a] = std::fmax(hi[a], v[a]);
                }
            }
            // Touching counts as overlap, so a box with no thickness still finds polygons.
            if (qmin.x <= hi.x && qmax.x >= lo.x && qmin.y <= hi.y && qmax.y >= lo.y && qmin.z <= hi.z && qmax.z >= lo.z)
                batch.Add(i);
        }
    }
    // Sends the last, partly filled batch.
    batch.Flush();
}

// Takes a world-space box, cuts it to each matching surface's bounds, turns it into that surface's
// space and visits the tiles it covers. An agent type of -1 matches every surface.
void NavMesh::GatherPolysInBounds(int32_t agentTypeID, const Vector3f& center, const Vector3f& extents, NavMeshPolyCollector& collector) const
{
    const BoundsMinMax query(center - extents, center + extents);
    for (size_t si = 0; si < m_Surfaces.size(); ++si)
    {
        const NavMeshSurface& surface = m_Surfaces[si];
        if (agentTypeID != -1 && surface.settings.agentTypeID != agentTypeID)
            continue;
        BoundsMinMax overlap;
        if (!IntersectBoundsMinMax(query, BoundsMinMax(surface.boundsMin, surface.boundsMax), &overlap))
            continue;
        AABB local;
        InverseTransformAABBByTranslationRotation(AABB((overlap.m_Min + overlap.m_Max) * 0.5f, (overlap.m_Max - overlap.m_Min) * 0.5f), surface.position, surface.rotation, local);
        const float tileWidth = float(surface.settings.tileSize) * surface.settings.cellSize;
        // Local x selects the tile column and local z the tile's y. With tiles 16 units wide, a
        // box from x = -3 to x = 20 gives -0.1875 and 1.25, hence columns -1 to 1.
        const int64_t x0 = TileCoordinate((local.m_Center.x - local.m_Extent.x) / tileWidth);
        const int64_t x1 = TileCoordinate((local.m_Center.x + local.m_Extent.x) / tileWidth);
        const int64_t y0 = TileCoordinate((local.m_Center.z - local.m_Extent.z) / tileWidth);
        const int64_t y1 = TileCoordinate((local.m_Center.z + local.m_Extent.z) / tileWidth);
        if (x1 < x0 || y1 < y0)
            continue;
        // A range wider than the surface's tiles is walked through the sorted location list
        // instead: the same tiles in the same order, without visiting empty grid cells.
        const double cells = double(x1 - x0 + 1) * double(y1 - y0 + 1);
        if (cells > double(surface.tiles.size()))
        {
            for (const NavMeshTileLocation& location : surface.tiles)
            {
                if (location.x < x0 || location.x > x1 || location.y < y0 || location.y > y1)
                    continue;
                const NavMeshTile* tile = GetTile(uint32_t(location.tileIndex));
                if (tile != nullptr && tile->header != nullptr)
                    GatherTilePolys(tile, local.m_Center, local.m_Extent, collector);
            }
            continue;
        }
        // The 64-bit counters can step past INT32_MAX and end the loop. The casts lose nothing,
        // since TileCoordinate clamps to the int32 range.
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
            {
                const int32_t index = FindTileLocation(surface, int32_t(x), int32_t(y));
                const NavMeshTile* tile = index >= 0 ? GetTile(uint32_t(index)) : nullptr;
                if (tile != nullptr && tile->header != nullptr)
                    GatherTilePolys(tile, local.m_Center, local.m_Extent, collector);
            }
    }
}

// Returns 0 and leaves outNearest alone when nothing is gathered. The extents choose candidates by
// their boxes, so the nearest point itself may lie outside them.
NavMeshPolyRef NavMesh::FindNearestPoly(int32_t agentTypeID, const Vector3f& center, const Vector3f& extents, Vector3f* outNearest) const
{
    NearestPolyCollector collector(*this, center);
    GatherPolysInBounds(agentTypeID, center, extents, collector);
    if (collector.m_NearestRef == 0)
        return 0;
    // The stored point is in tile space, so it is converted with the tile that supplied it.
    if (outNearest != nullptr)
        *outNearest = NavMeshTileToWorld(*collector.m_NearestTile, collector.m_NearestPoint);
    return collector.m_NearestRef;
}

void NavMesh::GatherPolysAlongSegment(int32_t agentTypeID, const Vector3f& start, const Vector3f& end, float heightRange, NavMeshPolyRef* outRefs, float* outRanges, int* outCount, int capacity) const
{
    Vector3f lo(std::fmin(start.x, end.x), std::fmin(start.y, end.y), std::fmin(start.z, end.z));
    Vector3f hi(std::fmax(start.x, end.x), std::fmax(start.y, end.y), std::fmax(start.z, end.z));
    // Only the height is widened. In plan the box fits the segment exactly.
    lo.y -= heightRange;
    hi.y += heightRange;
    SegmentPolyCollector collector(*this, start, end, outRefs, outRanges, capacity);
    GatherPolysInBounds(agentTypeID, (lo + hi) * 0.5f, (hi - lo) * 0.5f, collector);
    if (outCount != nullptr)
        *outCount = collector.m_Count;
}
