// Tile carving: the decoded working mesh with its triangle trees, the obstacle volumes, the
// outlines they cut from the detail surface, and the pipeline that ends in the carved tile writer.
#include "Modules/AI/Carving/CarveTile.h"

#include "Modules/AI/Carving/CarvePolyBuilder.h"
#include "Modules/AI/Geometry/SegmentTriangleRoutines.h"
#include "Modules/AI/NavMesh/NavMeshTileData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Starting value for minimum and maximum searches: any usable coordinate replaces it at the
    // first comparison.
    inline constexpr float kCarveLargest = 3.4028235e38f;

    Vector3f Min(const Vector3f& a, const Vector3f& b) { return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)); }
    Vector3f Max(const Vector3f& a, const Vector3f& b) { return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)); }
    Vector3f Load(const float* v) { return Vector3f(v[0], v[1], v[2]); }

    // Coordinates the carving can work with: finite and far from overflowing when squared.
    inline constexpr float kCarveCoordinateLimit = 1.0e7f;
    // A NaN fails both comparisons and infinities fail one, so a single test covers every bad
    // value. At the limit a square is 1e14, far below the float maximum.
    bool Usable(float v) { return v > -kCarveCoordinateLimit && v < kCarveCoordinateLimit; }
    bool Usable(const Vector3f& v) { return Usable(v.x) && Usable(v.y) && Usable(v.z); }
    bool UsableFloats(const float* v, int count)
    {
        for (int i = 0; i < count; ++i)
            if (!Usable(v[i]))
                return false;
        return true;
    }
    // Rounds down rather than towards zero, so cells keep the same width across the origin: -0.3
    // with cell 0.5 gives -1, not 0. The quotient is clamped to plus or minus 1e9 first, because
    // converting an out-of-range float to int is undefined; a NaN ends at the lower clamp.
    int FloorCell(float value, float cell)
    {
        const float q = std::floor(value / cell);
        return q > -1.0e9f ? (q < 1.0e9f ? int(q) : 1000000000) : -1000000000;
    }

    // Triangle indices gathered by QueryCarveTriangles, so that the virtual call is made once per
    // 32 triangles instead of once per triangle.
    struct CarveTriangleBatch
    {
        int triangles[32];
        int count = 0;
    };

    float Centre(const TriangleBVNode& node, int axis)
    {
        return axis == 0 ? (node.bmin.x + node.bmax.x) * 0.5f : axis == 1 ? (node.bmin.y + node.bmax.y) * 0.5f : (node.bmin.z + node.bmax.z) * 0.5f;
    }

    // Gives each polygon with more than 6 detail triangles its own tree inside the shared node
    // array. The others keep a bvCount of zero, which tells QueryCarveTriangles to walk their
    // triangles directly.
    void BuildTriangleTrees(CarveWorkMesh& work)
    {
        int treeTriangles = 0;
        for (const CarvePolyRecord& record : work.records)
            if (record.triCount > 6)
                treeTriangles += record.triCount;
        // A binary tree with n leaves has 2n - 1 nodes, so twice the triangle count is enough: 8
        // triangles need 15 nodes and reserve 16.
        work.nodes.reserve(size_t(treeTriangles) * 2);
        dynamic_array<TriangleBVNode> items(kMemTempAlloc);
        for (CarvePolyRecord& record : work.records)
        {
            if (record.triCount <= 6)
                continue;
            items.resize_uninitialized(size_t(record.triCount));
            for (int t = 0; t < record.triCount; ++t)
            {
                const CarveDetailTriangle& triangle = work.triangles[record.triBase + t];
                TriangleBVNode& item = items[t];
                item.bmin = item.bmax = work.vertices[record.firstVertex + triangle.v[0]];
                for (int k = 1; k < 3; ++k)
                {
                    const Vector3f& p = work.vertices[record.firstVertex + triangle.v[k]];
                    item.bmin = Min(item.bmin, p);
                    item.bmax = Max(item.bmax, p);
                }
                // The index is local to the polygon; the query adds triBase when it reaches the
                // leaf.
                item.i = t;
            }
            // The base has to be taken before the build appends nodes, since the node count is the
            // difference afterwards.
            record.bvBase = int(work.nodes.size());
            BuildTriangleBVTree(work.nodes, items.data(), 0, record.triCount);
            record.bvCount = int(work.nodes.size()) - record.bvBase;
        }
    }

    // The centre is transformed as a point and the axes as directions, so the translation does not
    // reach the axes. The extents are copied unchanged, which holds because the matrix is only a
    // rotation and a translation.
    CarveShape ToSurfaceSpace(const CarveShape& shape, const Matrix4x4f& worldToLocal)
    {
        CarveShape local = shape;
        local.center = worldToLocal.MultiplyPoint3(shape.center);
        local.axis0 = worldToLocal.MultiplyVector3(shape.axis0);
        local.axis1 = worldToLocal.MultiplyVector3(shape.axis1);
        local.axis2 = worldToLocal.MultiplyVector3(shape.axis2);
        BoundsMinMax bounds(Vector3f(kCarveLargest, kCarveLargest, kCarveLargest), Vector3f(-kCarveLargest, -kCarveLargest, -kCarveLargest));
        TransformBoundsMinMax(BoundsMinMax(shape.boundsMin, shape.boundsMax), worldToLocal, bounds);
        local.boundsMin = bounds.m_Min;
        local.boundsMax = bounds.m_Max;
        return local;
    }

    // A vector of 1e-5 or shorter becomes zero instead of being divided by a tiny length.
    // BuildObstacleVolume depends on this for nearly coincident hull points.
    Vector2f Normalised2D(const Vector2f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        return length > 1e-5f ? Vector2f(v.x / length, v.y / length) : Vector2f(0.0f, 0.0f);
    }

    // Adds one vertical plane per edge, with negative values inside. At a third point the value is
    // minus CarveOrient divided by the edge length, so an outline wound like a tile polygon has
    // its inside on the negative side. In x and z, the edge (0,0) to (4,0) gives normal (0,0,1)
    // and d = 0, and a corner at z = -4 evaluates to -4.
    void AppendEdgePlanes(dynamic_array<NavMeshHalfSpace>& planes, const dynamic_array<Vector2f>& outline, bool skipShort)
    {
        const size_t n = outline.size();
        for (size_t i = 0; i < n; ++i)
        {
            const Vector2f& a = outline[i];
            const Vector2f& b = outline[(i + 1) % n];
            const float ex = b.x - a.x, ez = b.y - a.y;
            const float length = std::sqrt(ex * ex + ez * ez);
            // With skipShort a tiny edge adds nothing. Without it the edge adds a plane with a
            // zero normal, so plane i still belongs to edge i.
            if (length <= 1e-5f && skipShort)
                continue;
            const Vector3f normal = length > 1e-5f ? Vector3f(-ez / length, 0.0f, ex / length) : Vector3f(0.0f, 0.0f, 0.0f);
            planes.push_back(NavMeshHalfSpace{normal, -(normal.x * a.x + normal.z * a.y)});
        }
    }

    // Clips detail triangles to the obstacle volume and keeps the x and z of what remains, the raw
    // points for an outline's hull. m_Points grows over all polygons of an outline, while the
    // caller resets m_Added for each polygon to learn whether that polygon contributed.
    class OutlinePointCollector : public CarveTriangleProcessor
    {
    public:
        OutlinePointCollector(const dynamic_array<NavMeshHalfSpace>& volume, dynamic_array<Vector2f>& points)
            : m_Volume(volume), m_Points(points), m_Triangle(kMemTempAlloc), m_Scratch(kMemTempAlloc)
        {
        }
        void ProcessTriangles(const CarveWorkMesh& work, const CarvePolyRecord& record, const int* triangles, int count) override
        {
            for (int k = 0; k < count; ++k)
            {
                const CarveDetailTriangle& triangle = work.triangles[triangles[k]];
                m_Triangle.clear();
                for (int c = 0; c < 3; ++c)
                    m_Triangle.push_back(work.vertices[record.firstVertex + triangle.v[c]]);
                // Clipping works in place on m_Triangle; an empty result means the triangle lies
                // outside the volume and adds no points.
                ClipPolygonByHalfSpaces(m_Triangle, m_Volume.data(), int(m_Volume.size()), m_Scratch);
                for (const Vector3f& p : m_Triangle)
                    m_Points.push_back(Vector2f(p.x, p.z));
                m_Added += int(m_Triangle.size());
            }
        }
        int m_Added = 0;

    private:
        const dynamic_array<NavMeshHalfSpace>& m_Volume;
        dynamic_array<Vector2f>& m_Points;
        dynamic_array<Vector3f> m_Triangle;
        dynamic_array<Vector3f> m_Scratch;
    };

    // Finds the surface height at a point. A triangle containing the point in x and z gives the
    // height directly; otherwise the nearest triangle edge does, which covers points that rounding
    // left just outside the surface. The state carries over between batches, so each sample needs
    // a fresh object.
    class HeightSampleProcessor : public CarveTriangleProcessor
    {
    public:
        Vector3f point;
        float height = 0.0f;
        float bestDistanceSqr = kCarveLargest;

        void ProcessTriangles(const CarveWorkMesh& work, const CarvePolyRecord& record, const int* triangles, int count) override
        {
            for (int k = 0; k < count; ++k)
            {
                const CarveDetailTriangle& triangle = work.triangles[triangles[k]];
                const Vector3f& a = work.vertices[record.firstVertex + triangle.v[0]];
                const Vector3f& b = work.vertices[record.firstVertex + triangle.v[1]];
                const Vector3f& c = work.vertices[record.firstVertex + triangle.v[2]];
                float h = 0.0f;
                if (ClosestHeightPointTriangle(h, point, a, b, c))
                {
                    // Distance zero marks a hit. Later triangles that also contain the point still
                    // overwrite the height, so the last one visited decides.
                    height = h;
                    bestDistanceSqr = 0.0f;
                    continue;
                }
                // Once a containing triangle was found, edge distances can no longer improve the
                // answer.
                if (!(bestDistanceSqr > 0.0f))
                    continue;
                float t = 0.0f;
                float e = SqrDistancePointSegmentXZ(t, &point.x, a, b);
                // The height is interpolated along the edge: from 0 to 2 with t = 0.25 it is 0.5.
                // A distance that is not below the largest float, NaN included, is reset, because
                // otherwise neither of the other two edges could compare as smaller.
                if (e < kCarveLargest)
                    h = a.y + (b.y - a.y) * t;
                else
                    e = kCarveLargest;
                const float e2 = SqrDistancePointSegmentXZ(t, &point.x, b, c);
                if (e2 < e)
                {
                    e = e2;
                    h = b.y + (c.y - b.y) * t;
                }
                const float e3 = SqrDistancePointSegmentXZ(t, &point.x, c, a);
                if (e3 < e)
                {
                    e = e3;
                    h = c.y + (a.y - c.y) * t;
                }
                if (e < bestDistanceSqr)
                {
                    bestDistanceSqr = e;
                    height = h;
                }
            }
        }
    };

    // Merges detail vertices closer than epsilon through a hash grid of 64 buckets. Each bucket
    // holds the newest vertex index and next links to older ones, so next must stay parallel to
    // the vertex array.
    struct DetailVertexWelder
    {
        float epsilon = 0.0f;
        dynamic_array<Vector3f>* vertices = nullptr;
        dynamic_array<int> next{kMemTempAlloc};
        int buckets[64];

        // Has to run before the first lookup, since the buckets start uninitialised. The target
        // must be empty, because next restarts at zero and its positions are vertex indices.
        void Reset(float eps, dynamic_array<Vector3f>* target)
        {
            epsilon = eps;
            vertices = target;
            next.clear();
            for (int& bucket : buckets)
                bucket = -1;
        }
        // The mask keeps the result in 0 to 63 for negative cells as well: cell (1, 2, 3) gives 98
        // & 63 = 34, and (-1, 0, 0) gives -3 & 63 = 61.
        static int Hash(int x, int y, int z) { return (3 * x + y + 31 * z) & 63; }
        int AddVertex(const Vector3f& p)
        {
            const float cell = 10.0f * epsilon;
            const int index = int(vertices->size());
            vertices->push_back(p);
            const int h = Hash(FloorCell(p.x, cell), FloorCell(p.y, cell), FloorCell(p.z, cell));
            next.push_back(buckets[h]);
            buckets[h] = index;
            return index;
        }
        // Returns the nearest vertex strictly closer than epsilon, or adds the point. A vertex
        // just across a cell boundary would be missed by looking in one cell, so all cells within
        // epsilon are searched; as cells are ten epsilon wide, that is one or two per axis.
        int FindOrAdd(const Vector3f& p)
        {
            const float cell = 10.0f * epsilon;
            int best = -1;
            float bestDistance = epsilon * epsilon;
            for (int cz = FloorCell(p.z - epsilon, cell); cz <= FloorCell(p.z + epsilon, cell); ++cz)
                for (int cy = FloorCell(p.y - epsilon, cell); cy <= FloorCell(p.y + epsilon, cell); ++cy)
                    for (int cx = FloorCell(p.x - epsilon, cell); cx <= FloorCell(p.x + epsilon, cell); ++cx)
                        for (int v = buckets[Hash(cx, cy, cz)]; v != -1; v = next[v])
                        {
                            // Different cells can share a bucket, so the real distance decides,
                            // not membership of the chain.
                            const float d = SqrMagnitude((*vertices)[v] - p);
                            if (d < bestDistance)
                            {
                                bestDistance = d;
                                best = v;
                            }
                        }
            return best != -1 ? best : AddVertex(p);
        }
    };

    // Cuts the source detail triangles to one carved polygon and appends what is left as welded
    // triangles. Vertices go into the mesh through the welder, so neighbouring triangles share
    // them.
    class DetailTriangleClipper : public CarveTriangleProcessor
    {
    public:
        DetailTriangleClipper(CarvedDetailMesh& mesh, const dynamic_array<NavMeshHalfSpace>& edges, DetailVertexWelder& welder)
            : m_Mesh(mesh), m_Edges(edges), m_Welder(welder), m_Points(kMemTempAlloc), m_Scratch(kMemTempAlloc)
        {
            m_Points.reserve(32);
            m_Scratch.reserve(32);
        }
        void ProcessTriangles(const CarveWorkMesh& work, const CarvePolyRecord& origin, const int* triangles, int count) override
        {
            for (int k = 0; k < count; ++k)
            {
                const CarveDetailTriangle& triangle = work.triangles[triangles[k]];
                m_Points.clear();
                for (int c = 0; c < 3; ++c)
                    m_Points.push_back(work.vertices[origin.firstVertex + triangle.v[c]]);
                ClipPolygonByHalfSpaces(m_Points, m_Edges.data(), int(m_Edges.size()), m_Scratch);
                const int n = int(m_Points.size());
                if (n < 3)
                    continue;
                const Vector3f& q0 = m_Points[0];
                // The clipped piece is convex, so a fan from its first point covers it. The first
                // index stays fixed while b trails c by one point.
                const int a = m_Welder.FindOrAdd(q0);
                int b = m_Welder.FindOrAdd(m_Points[1]);
                for (int j = 2; j < n; ++j)
                {
                    const int c = m_Welder.FindOrAdd(m_Points[j]);
                    const Vector3f& qp = m_Points[j - 1];
                    const Vector3f& qj = m_Points[j];
                    // Twice the signed area in x and z, taken from the positions before welding.
                    // Slivers below 1e-4 and triangles turned the other way are dropped: legs of
                    // 0.02 give 0.0004 and stay, legs of 0.005 give 0.000025 and go.
                    const float cross = (qp.z - q0.z) * (qj.x - q0.x) - (qp.x - q0.x) * (qj.z - q0.z);
                    // Welding can give two corners the same index even when the area is large
                    // enough, so the three indices are compared as well.
                    if (cross >= 1e-4f && a != b && b != c && a != c)
                    {
                        m_Mesh.indices.push_back(uint16_t(a));
                        m_Mesh.indices.push_back(uint16_t(b));
                        m_Mesh.indices.push_back(uint16_t(c));
                    }
                    // Moves on even when the triangle was dropped, so the next one starts from the
                    // right point.
                    b = c;
                }
            }
        }

    private:
        CarvedDetailMesh& m_Mesh;
        const dynamic_array<NavMeshHalfSpace>& m_Edges;
        DetailVertexWelder& m_Welder;
        dynamic_array<Vector3f> m_Points;
        dynamic_array<Vector3f> m_Scratch;
    };

    Vector3f HeaderVector(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }
}

// Appends the tree for items[begin, end) in depth-first order, each parent directly before its
// left subtree. The range must not be empty, and the items are reordered. Leaves hold a triangle
// index of zero or more, inner nodes a negative jump.
void BuildTriangleBVTree(dynamic_array<TriangleBVNode>& nodes, TriangleBVNode* items, int begin, int end)
{
    const int index = int(nodes.size());
    TriangleBVNode node = items[begin];
    for (int k = begin + 1; k < end; ++k)
    {
        node.bmin = Min(node.bmin, items[k].bmin);
        node.bmax = Max(node.bmax, items[k].bmax);
    }
    // The parent is stored before its children so that it precedes them. It is addressed by index
    // afterwards, because the recursion can reallocate the array.
    nodes.push_back(node);
    if (end - begin < 2)
    {
        nodes[index].i = items[begin].i;
        return;
    }
    // Splits along the longest side of the box; on a tie x wins over y, and y over z.
    const Vector3f extent = node.bmax - node.bmin;
    int axis = extent.y > extent.x ? 1 : 0;
    const float axisExtent = axis == 1 ? extent.y : extent.x;
    if (extent.z > axisExtent)
        axis = 2;
    std::sort(items + begin, items + end, [axis](const TriangleBVNode& a, const TriangleBVNode& b) { return Centre(a, axis) < Centre(b, axis); });
    // Halving by count leaves both sides non-empty for two or more items and keeps the recursion
    // depth near log2 of the count, even when all centres coincide.
    const int mid = begin + (end - begin) / 2;
    BuildTriangleBVTree(nodes, items, begin, mid);
    BuildTriangleBVTree(nodes, items, mid, end);
    // Three triangles make five nodes, so a root at 0 gets 0 - 5 + 1 = -4. A query that misses the
    // root jumps to node 4, the last leaf of the subtree; that leaf lies inside the missed box, so
    // it misses too and the walk leaves the subtree. The smallest inner node has three nodes and
    // gets -2, so inner values stay negative.
    nodes[index].i = index - int(nodes.size()) + 1;
}

// Hands the processor the triangles that may touch a rectangle in x and z; height is not tested.
// Polygons without a tree pass on all their triangles, so a processor must cope with triangles
// outside the rectangle. One query can call the processor several times, or not at all.
void QueryCarveTriangles(const CarveWorkMesh& work, const CarvePolyRecord& record, float minX, float maxX, float minZ, float maxZ, CarveTriangleProcessor& processor)
{
    CarveTriangleBatch batch;
    auto take = [&](int triangle) {
        // A full batch is flushed before the new triangle is stored, so the array is not overrun
        // and the last batch is left for the end of the query.
        if (batch.count == 32)
        {
            processor.ProcessTriangles(work, record, batch.triangles, batch.count);
            batch.count = 0;
        }
        batch.triangles[batch.count++] = triangle;
    };
    if (record.bvCount > 0)
    {
        for (int j = 0; j < record.bvCount;)
        {
            const TriangleBVNode& node = work.nodes[record.bvBase + j];
            // The comparisons are inclusive, so a flat box or one that just touches the rectangle
            // is still found.
            const bool overlaps = node.bmax.x >= minX && node.bmin.x <= maxX && node.bmax.z >= minZ && node.bmin.z <= maxZ;
            const bool leaf = node.i >= 0;
            if (overlaps && leaf)
                take(record.triBase + node.i);
            // Without recursion: step to the next node after a hit or a leaf, otherwise jump ahead
            // by the negated value of the inner node.
            j = overlaps || leaf ? j + 1 : j - node.i;
        }
    }
    else
    {
        for (int t = 0; t < record.triCount; ++t)
            take(record.triBase + t);
    }
    if (batch.count > 0)
        processor.ProcessTriangles(work, record, batch.triangles, batch.count);
}

// Writes points whose convex hull stands for the shape, relative to the tile centre, and returns
// their number: 8 for a box, 34 for a capsule, 0 for another kind. The array must have room for
// 34.
int MakeCarveShapePoints(Vector3f* points, const CarveShape& shape, const Vector3f& tileCentre)
{
    const Vector3f o = shape.center - tileCentre;
    const Vector3f& ext = shape.extents;
    if (shape.kind == kCarveShapeBox)
    {
        // The bits of k choose the signs along the three axes: k = 5 is +axis0, -axis1, +axis2.
        for (int k = 0; k < 8; ++k)
            points[k] = o + shape.axis0 * ((k & 1) ? ext.x : -ext.x) + shape.axis1 * ((k & 2) ? ext.y : -ext.y) + shape.axis2 * ((k & 4) ? ext.z : -ext.z);
        return 8;
    }
    if (shape.kind != kCarveShapeCapsule)
        return 0;
    float r = 0.0f, h = 0.0f;
    CapsuleRadiusAndHalfLength(r, h, ext);
    // Eight points 45 degrees apart form an octagon. This factor is 1 / cos(22.5 degrees), which
    // puts the middle of each side on the circle of radius r, so the octagon encloses the circle
    // instead of cutting into it.
    const float bigR = r * 1.0823922f;
    // The cap rings sit halfway to the pole, at 45 degrees. With r = 1, bigR is 1.0824 and s is
    // 0.7654: the ring is 0.7654 wide and 0.7654 beyond the end of the axis.
    const float s = bigR * 0.70710677f;
    int count = 0;
    for (int k = 0; k < 8; ++k)
    {
        const float theta = float(k) * 0.125f * 3.14159265f * 2.0f;
        const Vector3f u = shape.axis2 * std::sin(theta) + shape.axis0 * std::cos(theta);
        points[count++] = o + u * bigR - shape.axis1 * h;
        points[count++] = o + u * bigR + shape.axis1 * h;
        points[count++] = o + u * s - shape.axis1 * (h + s);
        points[count++] = o + u * s + shape.axis1 * (h + s);
    }
    points[count++] = o - shape.axis1 * (bigR + h);
    points[count++] = o + shape.axis1 * (bigR + h);
    return count;
}

// Turns the shape's points into half spaces with negative values inside: side planes from the
// flattened hull widened by the agent radius, then a slab along the shape's most upright
// direction. Returns false when the widened hull has fewer than three corners; the volume is empty
// then.
bool BuildObstacleVolume(dynamic_array<NavMeshHalfSpace>& volume, const CarveShape& shape, const Vector3f& tileCentre, const Vector3f* points, int count,
    float agentHeight, float agentRadius)
{
    volume.clear();
    dynamic_array<Vector2f> flat(kMemTempAlloc), hull(kMemTempAlloc), widened(kMemTempAlloc);
    for (int k = 0; k < count; ++k)
        flat.push_back(Vector2f(points[k].x, points[k].z));
    ConvexHull2D(hull, flat);
    SimplifyPolygon2D(hull, 0.1f * agentRadius);
    const size_t n = hull.size();
    // A hull with fewer than three points skips the loop, leaving widened empty, and ends in the
    // false return below.
    for (size_t i = 0; n >= 3 && i < n; ++i)
    {
        const Vector2f& v = hull[i];
        const Vector2f& a = hull[(i + n - 1) % n];
        const Vector2f& b = hull[(i + 1) % n];
        const Vector2f d0 = Normalised2D(Vector2f(v.x - a.x, v.y - a.y));
        const Vector2f d1 = Normalised2D(Vector2f(b.x - v.x, b.y - v.y));
        const float dot = d1.x * d0.x + d1.y * d0.y;
        // The dot product compares the directions of the two edges. Turns up to slightly more than
        // 90 degrees get one mitred corner; the small negative limit keeps square corners here
        // despite rounding.
        if (dot >= -0.00174542f)
        {
            const Vector2f m((d0.x + d1.x) * 0.5f, (d0.y + d1.y) * 0.5f);
            const float mm = m.x * m.x + m.y * m.y;
            // m has the length of the cosine of half the turn, so dividing by mm puts the corner
            // exactly agentRadius away from both edges. A square corner with directions (1,0) and
            // (0,-1) has m = (0.5,-0.5) and mm = 0.5, and moves by (radius, radius). mm is zero
            // when both edges were too short to normalise; the point then stays.
            widened.push_back(mm == 0.0f ? v : Vector2f(v.x + agentRadius * -m.y / mm, v.y + agentRadius * m.x / mm));
        }
        else
        {
            // A mitre grows without limit as the turn nears 180 degrees, so a sharp corner becomes
            // two points. Both are pushed forward along the incoming edge by f radii: 0.625 for a
            // dot product of -0.5, and 1 for a full reversal.
            const float f = 0.75f * std::fabs(dot) + 0.25f;
            const Vector2f base(v.x + d0.x * f * agentRadius, v.y + d0.y * f * agentRadius);
            widened.push_back(Vector2f(base.x + agentRadius * -d0.y, base.y + agentRadius * d0.x));
            widened.push_back(Vector2f(base.x + agentRadius * -d1.y, base.y + agentRadius * d1.x));
        }
    }
    if (widened.size() < 3)
        return false;
    AppendEdgePlanes(volume, widened, false);

    const Vector3f& ext = shape.extents;
    // Each axis is weighted by the larger of the other two extents and by its own y, so broad
    // faces that look up or down dominate. The y enters twice, so flipping an axis changes nothing
    // and the result does not point down. An upright box with extents (1, 2, 3) gives (0, 3, 0).
    const float w0 = std::max(ext.y, ext.z), w1 = std::max(ext.z, ext.x), w2 = std::max(ext.x, ext.y);
    const Vector3f v = shape.axis0 * (w0 * shape.axis0.y) + shape.axis1 * (w1 * shape.axis1.y) + shape.axis2 * (w2 * shape.axis2.y);
    const float length = Magnitude(v);
    Vector3f up = length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
    // With all extents zero the sum vanishes, and the slab falls back to the vertical.
    if (SqrMagnitude(up) <= 1e-10f)
        up = Vector3f(0.0f, 1.0f, 0.0f);
    float lo = kCarveLargest, hi = -kCarveLargest;
    for (int k = 0; k < count; ++k)
    {
        const float d = Dot(points[k], up);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // An agent standing below the obstacle still hits it with its head, so the slab reaches one
    // agent height lower. Points spanning 0 to 2 with height 2 block floors from -2 to 2.
    lo -= agentHeight;
    volume.push_back(NavMeshHalfSpace{-up, lo});
    volume.push_back(NavMeshHalfSpace{up, -hi});
    // The limit is the cosine of 10 degrees. A slab tilted further runs well above and below the
    // shape once the sides are widened, so two level planes from the shape's bounds close it off.
    if (std::fabs(up.y) <= 0.9848077f)
    {
        volume.push_back(NavMeshHalfSpace{Vector3f(0.0f, -1.0f, 0.0f), (shape.boundsMin.y - tileCentre.y) - agentHeight});
        volume.push_back(NavMeshHalfSpace{Vector3f(0.0f, 1.0f, 0.0f), -(shape.boundsMax.y - tileCentre.y)});
    }
    return true;
}

// Appends the outlines one obstacle cuts. Polygons whose boxes meet the obstacle are grouped by
// their neighbour links, and each group gets the convex hull of its surface inside the volume.
// Floors that are not linked through touched polygons therefore get separate outlines. The result
// tells whether out holds anything, including outlines of earlier obstacles.
bool CollectCarveOutlines(dynamic_array<CarveOutline*>& out, const dynamic_array<NavMeshHalfSpace>& volume, const Vector3f& boundsMin, const Vector3f& boundsMax,
    const CarveWorkMesh& work, const CarveTileView& tile, const float& centreX, const float& centreZ, float quantum)
{
    const int polyCount = tile.header->polyCount;
    const BoundsMinMax obstacle(boundsMin, boundsMax);
    // 0 is out of reach, 1 touched but not yet grouped, 2 already in a group.
    dynamic_array<uint8_t> state(size_t(polyCount), 0, kMemTempAlloc);
    int touched = 0;
    for (int p = 0; p < polyCount; ++p)
    {
        const CarvePolyRecord& record = work.records[p];
        if (record.vertexCount <= 0)
            continue;
        BoundsMinMax bounds(work.vertices[record.firstVertex], work.vertices[record.firstVertex]);
        for (int k = 1; k < record.vertexCount; ++k)
        {
            bounds.m_Min = Min(bounds.m_Min, work.vertices[record.firstVertex + k]);
            bounds.m_Max = Max(bounds.m_Max, work.vertices[record.firstVertex + k]);
        }
        if (bounds.Intersects(obstacle))
        {
            state[p] = 1;
            ++touched;
        }
    }
    // Outlines of earlier obstacles stay in front and are not processed again.
    const size_t firstNew = out.size();
    out.reserve(out.size() + size_t(touched));
    dynamic_array<int> stack(kMemTempAlloc);
    for (int p = 0; p < polyCount; ++p)
    {
        if (state[p] != 1)
            continue;
        // Constructed in raw memory, so the owner must call the destructor and then KAVRI_FREE;
        // CarveTile does both at its end.
        CarveOutline* outline = new (KAVRI_MALLOC_ALIGNED(kMemTempAlloc, sizeof(CarveOutline), 16)) CarveOutline();
        state[p] = 2;
        stack.push_back(p);
        while (!stack.empty())
        {
            const int q = stack.back();
            stack.pop_back();
            outline->polygons.push_back(q);
            const NavMeshPoly& poly = tile.polygons[q];
            for (int e = 0; e < poly.vertCount; ++e)
            {
                const uint16_t nei = poly.neis[e];
                // Links of zero, border links and indices past the polygons do not continue the
                // group.
                if (nei == 0 || (nei & 0x8000) != 0 || int(nei) - 1 >= polyCount)
                    continue;
                if (state[nei - 1] == 1)
                {
                    // Marked when pushed rather than when popped, so a polygon reachable through
                    // several neighbours enters the stack once.
                    state[nei - 1] = 2;
                    stack.push_back(nei - 1);
                }
            }
        }
        out.push_back(outline);
    }

    dynamic_array<Vector2f> points(kMemTempAlloc), hull(kMemTempAlloc);
    const float borderMinX = tile.header->bmin[0] - centreX, borderMinZ = tile.header->bmin[2] - centreZ;
    const float borderMaxX = tile.header->bmax[0] - centreX, borderMaxZ = tile.header->bmax[2] - centreZ;
    for (size_t g = firstNew; g < out.size(); ++g)
    {
        CarveOutline& outline = *out[g];
        points.clear();
        OutlinePointCollector collector(volume, points);
        for (size_t k = 0; k < outline.polygons.size();)
        {
            collector.m_Added = 0;
            QueryCarveTriangles(work, work.records[outline.polygons[k]], boundsMin.x, boundsMax.x, boundsMin.z, boundsMax.z, collector);
            // The polygon's box met the obstacle but its surface does not. The last entry takes
            // its place, so k stays where it is to examine that one next.
            if (collector.m_Added == 0)
            {
                outline.polygons[k] = outline.polygons.back();
                outline.polygons.pop_back();
            }
            else
                ++k;
        }
        // The emptied outline stays in the list, so it is still released with the others.
        if (points.empty())
        {
            outline.polygons.clear();
            continue;
        }
        ConvexHull2D(hull, points);
        float minX = kCarveLargest, minZ = kCarveLargest, maxX = -kCarveLargest, maxZ = -kCarveLargest;
        for (const Vector2f& p : hull)
        {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.y);
            maxZ = std::max(maxZ, p.y);
        }
        // Compares squares: 0.0001 is a distance of 0.01.
        auto away = [](float a, float b) { return (a - b) * (a - b) >= 0.0001f; };
        // Only a hull clear of all four tile borders is simplified. One that reaches a border
        // keeps all its points, so simplification cannot shift where the cut meets that border.
        if (away(minX, borderMinX) && away(minZ, borderMinZ) && away(maxX, borderMaxX) && away(maxZ, borderMaxZ))
            SimplifyPolygon2D(hull, quantum);
        if (hull.size() < 3)
        {
            outline.polygons.clear();
            continue;
        }
        // Very short hull edges have no reliable direction and are left out of the planes.
        AppendEdgePlanes(outline.planes, hull, true);
    }
    return !out.empty();
}

// Puts the vertices of carved polygons back on the original detail surface, since cutting alone
// does not give them its height. If several carved polygons share a vertex, the last one's source
// polygon supplies the height. Vertices used by no carved polygon keep their position.
void CarvePolyBuilder::ProjectNewVertices(const CarveWorkMesh& work)
{
    dynamic_array<int> source(m_Vertices.size(), -1, kMemTempAlloc);
    for (size_t p = 0; p < m_Polygons.size(); ++p)
        if (m_Polygons[p].carved != 0)
            for (int k = 0; k < m_Polygons[p].vertexCount; ++k)
                source[m_Polygons[p].vertices[k]] = m_Origins[p];
    for (size_t v = 0; v < m_Vertices.size(); ++v)
    {
        if (source[v] == -1)
            continue;
        const CarvePolyRecord& record = work.records[source[v]];
        HeightSampleProcessor sampler;
        sampler.point = m_Vertices[v];
        // The vertex keeps its own height when the query finds no triangle.
        sampler.height = m_Vertices[v].y;
        const Vector3f& p = sampler.point;
        if (record.bvCount > 0 || record.triCount > 0)
            QueryCarveTriangles(work, record, p.x - 0.1f, p.x + 0.1f, p.z - 0.1f, p.z + 0.1f, sampler);
        m_Vertices[v].y = sampler.height;
    }
}

// Cuts new detail meshes for carved polygons out of the source polygon's detail triangles. The
// array has one entry per polygon, null where no mesh was built; the caller destroys and frees the
// others.
void RebuildCarvedDetailMeshes(dynamic_array<CarvedDetailMesh*>& meshes, const CarvePolyBuilder& builder, const CarveWorkMesh& work, const Vector3f& centre,
    float quantum)
{
    meshes.resize_initialized(size_t(builder.GetPolygonCount()), nullptr);
    dynamic_array<Vector3f> outline(kMemTempAlloc);
    dynamic_array<Vector2f> outline2D(kMemTempAlloc);
    dynamic_array<NavMeshHalfSpace> edges(kMemTempAlloc);
    DetailVertexWelder welder;
    for (int p = 0; p < builder.GetPolygonCount(); ++p)
    {
        const CarvePolygon& polygon = builder.GetPolygon(p);
        const CarvePolyRecord& origin = work.records[builder.GetOrigin(p)];
        if (polygon.carved == 0 || polygon.vertexCount == origin.vertexCount)
            continue;
        builder.GetPolygonPoints(outline, polygon);
        outline2D.clear();
        float minX = kCarveLargest, minZ = kCarveLargest, maxX = -kCarveLargest, maxZ = -kCarveLargest;
        for (const Vector3f& q : outline)
        {
            outline2D.push_back(Vector2f(q.x, q.z));
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minZ = std::min(minZ, q.z);
            maxZ = std::max(maxZ, q.z);
        }
        edges.clear();
        // Zero-length edges are kept, so there is one plane for each polygon edge.
        AppendEdgePlanes(edges, outline2D, false);
        CarvedDetailMesh* mesh = new (KAVRI_MALLOC_ALIGNED(kMemTempAlloc, sizeof(CarvedDetailMesh), 16)) CarvedDetailMesh();
        mesh->polygon = p;
        // A reset per polygon keeps vertex indices local to each mesh.
        welder.Reset(quantum, &mesh->vertices);
        DetailTriangleClipper clipper(*mesh, edges, welder);
        // The small padding keeps triangles that meet the polygon only along its rim from being
        // lost to rounding.
        QueryCarveTriangles(work, origin, minX - 2.0f * quantum, maxX + 2.0f * quantum, minZ - 2.0f * quantum, maxZ + 2.0f * quantum, clipper);
        // Moved back to tile coordinates only now, because clipping and welding work relative to
        // the centre.
        for (Vector3f& q : mesh->vertices)
            q = q + centre;
        // Nothing usable was left, so the mesh is released here and the entry stays null.
        if (mesh->vertices.size() < 3 || mesh->indices.size() < 3)
        {
            mesh->~CarvedDetailMesh();
            KAVRI_FREE(kMemTempAlloc, mesh);
            continue;
        }
        meshes[p] = mesh;
    }
}

// Copies the tile into flat arrays relative to its centre, where small numbers keep more float
// precision. Each polygon gets its own run of vertices, corners first and detail vertices after,
// so detail triangle indices work unchanged: with a quad and 5 detail vertices, index 4 is the
// first detail vertex.
void DecodeCarveWorkMesh(CarveWorkMesh& work, const CarveTileView& tile, const Vector3f& centre)
{
    const NavMeshTileHeader& header = *tile.header;
    work.vertices.reserve(size_t(header.vertCount + header.detailVertCount));
    // Triangles keep their tile positions, so they are written by index and triBase serves both
    // arrays.
    work.triangles.resize_uninitialized(size_t(header.detailTriCount));
    for (int p = 0; p < header.polyCount; ++p)
    {
        const NavMeshPoly& poly = tile.polygons[p];
        const NavMeshDetailMesh& detail = tile.detailMeshes[p];
        CarvePolyRecord record = {int(work.vertices.size()), poly.vertCount + detail.vertCount, int(detail.triBase), detail.triCount, 0, 0};
        for (int k = 0; k < poly.vertCount; ++k)
            work.vertices.push_back(Load(tile.vertices + poly.verts[k] * 3) - centre);
        for (int k = 0; k < detail.vertCount; ++k)
            work.vertices.push_back(Load(tile.detailVertices + (detail.vertBase + k) * 3) - centre);
        for (int t = 0; t < detail.triCount; ++t)
        {
            const NavMeshDetailTriangle& source = tile.detailTriangles[detail.triBase + t];
            work.triangles[detail.triBase + t] = CarveDetailTriangle{{source.verts[0], source.verts[1], source.verts[2], source.flags}};
        }
        work.records.push_back(record);
    }
    // The trees read the vertices and records, so they are built once all polygons are decoded.
    BuildTriangleTrees(work);
}

// Restore means nothing was cut and the original tile applies. Carved with null data means no
// polygon is left. Failed means the input was rejected or the new tile could not be written. The
// shapes are in world space; the surface position and rotation bring them into the tile's space.
int CarveTile(void*& data, int& size, const void* tileBytes, int byteSize, CarveShape* shapes, int shapeCount, float agentHeight, float agentRadius, float quantum,
    const Vector3f& surfacePosition, const Quaternionf& surfaceRotation)
{
    // Cleared first, so every early return leaves null and zero.
    data = nullptr;
    size = 0;
    if (shapeCount <= 0)
        return kCarveStatusRestore;
    // The header's counts are checked against the byte size: tiles built at run time are handed
    // over as they are, and a count past the end would read outside the blob.
    if (tileBytes == nullptr || byteSize < int(sizeof(NavMeshTileHeader)))
        return kCarveStatusFailed;
    NavMeshTileHeader header;
    std::memcpy(&header, tileBytes, sizeof(header));
    if (header.magic != kNavMeshMagic || header.version != kNavMeshVersion)
        return kCarveStatusFailed;
    const int64_t expected = NavMeshTileDataSize(header);
    // The blob may be longer than the header requires, not shorter. The carving stores polygon and
    // vertex indices in 16 bits, and decoding reads one detail mesh per polygon.
    if (expected < 0 || expected > int64_t(byteSize) || header.polyCount > 65535 || header.detailMeshCount < header.polyCount)
        return kCarveStatusFailed;
    if (!UsableFloats(header.bmin, 3) || !UsableFloats(header.bmax, 3))
        return kCarveStatusFailed;

    // Shapes whose widened bounds miss the tile's bounds cut nothing: most requests end here,
    // before the tile is checked or decoded.
    Matrix4x4f worldToLocal;
    worldToLocal.SetInverseTranslationRotation(surfacePosition, surfaceRotation);
    // Slightly more than the square root of two, the distance in radii by which
    // BuildObstacleVolume moves a square corner.
    const float widen = 1.415f * agentRadius;
    const BoundsMinMax tileBounds(HeaderVector(header.bmin), HeaderVector(header.bmax));
    bool reachesTile = false;
    for (int s = 0; s < shapeCount && !reachesTile; ++s)
    {
        const CarveShape& shape = shapes[s];
        if (!Usable(shape.center) || !Usable(shape.boundsMin) || !Usable(shape.boundsMax))
            continue;
        const CarveShape local = ToSurfaceSpace(shape, worldToLocal);
        // Only the bottom is lowered, because the volume reaches an agent height below the shape
        // but not above it.
        const BoundsMinMax reach(local.boundsMin - Vector3f(widen, 1.415f * agentHeight, widen), local.boundsMax + Vector3f(widen, 0.0f, widen));
        reachesTile = reach.Intersects(tileBounds);
    }
    if (!reachesTile)
        return kCarveStatusRestore;

    // The full check walks the tile's contents, so it waits until a shape is known to reach the
    // tile.
    if (NavMeshStatusFailed(CheckNavMeshTileData(tileBytes, byteSize)))
        return kCarveStatusFailed;

    const uint8_t* bytes = static_cast<const uint8_t*>(tileBytes);
    const NavMeshTileSections sections = GetNavMeshTileSections(bytes);
    // The quantum sets the welding cell size and is divided by, so it must be clearly above zero;
    // the negated comparison also rejects a NaN.
    if (!UsableFloats(sections.verts, header.vertCount * 3) ||
        !UsableFloats(sections.detailVerts, header.detailVertCount * 3) || !(quantum > 1e-6f) || !Usable(quantum))
        return kCarveStatusFailed;
    CarveTileView tile{reinterpret_cast<const NavMeshTileHeader*>(bytes), sections.verts, sections.polys, sections.detailMeshes, sections.detailVerts, sections.detailTris};
    const Vector3f centre = (HeaderVector(header.bmin) + HeaderVector(header.bmax)) * 0.5f;

    CarveWorkMesh work;
    DecodeCarveWorkMesh(work, tile, centre);

    dynamic_array<CarveOutline*> outlines(kMemTempAlloc);
    dynamic_array<NavMeshHalfSpace> volume(kMemTempAlloc);
    Vector3f points[34];
    for (int s = 0; s < shapeCount; ++s)
    {
        const CarveShape& shape = shapes[s];
        // The search above stops at the first shape in reach, so every shape is checked here, now
        // including the extents and axes that building the points needs.
        if (!Usable(shape.center) || !Usable(shape.extents) || !Usable(shape.axis0) || !Usable(shape.axis1) || !Usable(shape.axis2) || !Usable(shape.boundsMin) ||
            !Usable(shape.boundsMax))
            continue;
        const CarveShape local = ToSurfaceSpace(shape, worldToLocal);
        const int count = MakeCarveShapePoints(points, local, centre);
        if (count == 0 || !BuildObstacleVolume(volume, local, centre, points, count, agentHeight, agentRadius))
            continue;
        const Vector3f boundsMin = local.boundsMin - centre - Vector3f(widen, 1.415f * agentHeight, widen);
        const Vector3f boundsMax = local.boundsMax - centre + Vector3f(widen, 0.0f, widen);
        // Outlines of all shapes gather in one list and are cut together below.
        CollectCarveOutlines(outlines, volume, boundsMin, boundsMax, work, tile, centre.x, centre.z, quantum);
    }

    CarvePolyBuilder builder;
    builder.Init(quantum);
    builder.Reserve(header.vertCount, header.polyCount);
    // Vertices go in first and in tile order, since the polygons name them by tile index.
    for (int v = 0; v < header.vertCount; ++v)
        builder.AddVertex(Load(tile.vertices + v * 3) - centre);
    for (int p = 0; p < header.polyCount; ++p)
        builder.AddPolygon(tile.polygons[p].verts, p, tile.polygons[p].vertCount);
    const bool changed = builder.Carve(outlines);

    int status = kCarveStatusRestore;
    if (changed && builder.GetPolygonCount() == 0)
        status = kCarveStatusCarved;
    else if (changed)
    {
        // Heights are sampled while origins and carved flags still describe the freshly cut
        // polygons, before the clean-up changes the lists.
        builder.ProjectNewVertices(work);
        builder.Finish();
        dynamic_array<CarvedDetailMesh*> meshes(kMemTempAlloc);
        status = kCarveStatusCarved;
        // The clean-up can remove the last thin polygons, which leaves a carved tile without data.
        if (builder.GetPolygonCount() > 0)
        {
            RebuildCarvedDetailMeshes(meshes, builder, work, centre, quantum);
            data = WriteCarvedTile(size, builder, meshes.data(), tile, centre);
            if (data == nullptr)
                status = kCarveStatusFailed;
        }
        // The meshes are needed until the tile is written, and entries without a mesh are null.
        for (CarvedDetailMesh* mesh : meshes)
            if (mesh != nullptr)
            {
                mesh->~CarvedDetailMesh();
                KAVRI_FREE(kMemTempAlloc, mesh);
            }
    }
    // Every return after the first outline is created passes through here, so none is leaked.
    for (CarveOutline* outline : outlines)
    {
        outline->~CarveOutline();
        KAVRI_FREE(kMemTempAlloc, outline);
    }
    return status;
}
