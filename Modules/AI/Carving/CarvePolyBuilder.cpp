// The polygon builder: welding, carving outlines out of polygons, clean-up and neighbour links.
#include "Modules/AI/Carving/CarvePolyBuilder.h"

#include <cmath>
#include <cstring>

// Cuts convex outlines out of a set of polygons and leaves a welded, linked polygon mesh. Init
// sets the tolerance, AddVertex and AddPolygon load the input, Carve replaces the polygons an
// outline touches by the pieces around it, and Finish cleans up and links neighbours. Carving
// clips a polygon to the outline, covers the rest with triangles, merges these into convex pieces
// and welds their corners through a hash grid. m_Polygons and m_Origins run in parallel, as do
// m_Vertices and m_WeldNext until Finish, so they have to change together.
int CarveWeldCell(float value, float cellSize)
{
    // Both limits are tested in negated form so that a NaN fails the first test and becomes -1.0e9
    // instead of reaching the integer conversion. Ordinary values go down to their cell: with
    // cells of 0.1, a value of 0.25 gives q = 2.5 and cell 2, while -0.25 gives -2.5 and cell -3.
    float q = value / cellSize;
    // Far or broken coordinates stay within the integer range; such tiles are refused earlier.
    if (!(q > -1.0e9f))
        q = -1.0e9f;
    if (!(q < 1.0e9f))
        q = 1.0e9f;
    // The float just below one: keeps cells of -2^-25 < q < 0 at 0 while q = -2^-25 goes to -1.
    return q >= 0.0f ? int(q) : int(q - 0.99999994f);
}

// The tolerance starts at 0, which would make the weld cells 0 wide, so Init has to run before the
// first vertex is added.
CarvePolyBuilder::CarvePolyBuilder()
    : m_Polygons(kMemTempAlloc), m_Vertices(kMemTempAlloc), m_Origins(kMemTempAlloc), m_WeldNext(kMemTempAlloc), m_Tolerance(0.0f)
{
    for (int& bucket : m_WeldBuckets)
        bucket = -1;
}

// The buckets are emptied along with the vertices because they hold vertex indices; one left over
// would point into a list that no longer has that entry.
void CarvePolyBuilder::Init(float tolerance)
{
    m_Polygons.clear();
    m_Vertices.clear();
    m_Origins.clear();
    m_WeldNext.clear();
    for (int& bucket : m_WeldBuckets)
        bucket = -1;
    m_Tolerance = tolerance;
}

// Sets aside capacity without limiting the counts: carving may add more vertices and polygons than
// were reserved.
void CarvePolyBuilder::Reserve(int vertexCount, int polygonCount)
{
    m_Vertices.reserve(size_t(vertexCount));
    m_WeldNext.reserve(size_t(vertexCount));
    m_Polygons.reserve(size_t(polygonCount));
    m_Origins.reserve(size_t(polygonCount));
}

// Weld cells are ten tolerances wide. Negative cells wrap to large unsigned values, which is well
// defined, and the mask needs a power of two as bucket count. FindOrAddVertex repeats this
// formula, so both have to change together or stored vertices are no longer found.
int CarvePolyBuilder::Bucket(const Vector3f& p) const
{
    const float cellSize = 10.0f * m_Tolerance;
    const uint32_t h = uint32_t(CarveWeldCell(p.x, cellSize)) * 0x8DA6B343u + uint32_t(CarveWeldCell(p.y, cellSize)) * 0xD8163841u +
                       uint32_t(CarveWeldCell(p.z, cellSize)) * 0xCB1AB31Fu;
    return int(h & (kCarveWeldBuckets - 1));
}

// Appends without looking for an equal vertex, so the indices follow the order of the calls. The
// new vertex becomes the head of its bucket's chain and points to the former head.
int CarvePolyBuilder::AddVertex(const Vector3f& p)
{
    const int index = int(m_Vertices.size());
    m_Vertices.push_back(p);
    const int bucket = Bucket(p);
    m_WeldNext.push_back(m_WeldBuckets[bucket]);
    m_WeldBuckets[bucket] = index;
    return index;
}

// Returns the nearest vertex closer than the tolerance, or adds the point. A point near a cell
// border may match a vertex in the next cell, so the cells around it are searched too: with a
// tolerance of 0.01 and cells of 0.1, x = 0.205 reaches from 0.195 to 0.215 and visits cells 1 and
// 2.
int CarvePolyBuilder::FindOrAddVertex(const Vector3f& p)
{
    const float cellSize = 10.0f * m_Tolerance;
    const int lowX = CarveWeldCell(p.x - m_Tolerance, cellSize), highX = CarveWeldCell(p.x + m_Tolerance, cellSize);
    const int lowY = CarveWeldCell(p.y - m_Tolerance, cellSize), highY = CarveWeldCell(p.y + m_Tolerance, cellSize);
    const int lowZ = CarveWeldCell(p.z - m_Tolerance, cellSize), highZ = CarveWeldCell(p.z + m_Tolerance, cellSize);
    // The comparison with this squared limit is strict, so a vertex exactly one tolerance away
    // does not match.
    float best = m_Tolerance * m_Tolerance;
    int found = -1;
    for (int z = lowZ; z <= highZ; ++z)
        for (int y = lowY; y <= highY; ++y)
            for (int x = lowX; x <= highX; ++x)
            {
                const uint32_t h = uint32_t(x) * 0x8DA6B343u + uint32_t(y) * 0xD8163841u + uint32_t(z) * 0xCB1AB31Fu;
                for (int v = m_WeldBuckets[h & (kCarveWeldBuckets - 1)]; v != -1; v = m_WeldNext[v])
                {
                    // Different cells can share a bucket, so the distance decides and not
                    // membership of the chain.
                    const float d = SqrMagnitude(m_Vertices[v] - p);
                    if (d < best)
                    {
                        best = d;
                        found = v;
                    }
                }
            }
    return found != -1 ? found : AddVertex(p);
}

// Takes the indices as they are, so the tile's vertices must have been added through AddVertex in
// the tile's own order. At most six vertices are expected, the size of the arrays that carving and
// clean-up fill from a polygon.
void CarvePolyBuilder::AddPolygon(const uint16_t* tileVertexIndices, const int& origin, int vertexCount)
{
    CarvePolygon polygon = {};
    polygon.vertexCount = uint8_t(vertexCount);
    for (int i = 0; i < vertexCount; ++i)
        polygon.vertices[i] = tileVertexIndices[i];
    // Doubling the capacity keeps a run of appends from moving the array each time: it grows 1, 2,
    // 4, 8.
    if (m_Polygons.size() == m_Polygons.capacity())
        m_Polygons.reserve(m_Polygons.capacity() == 0 ? 1 : m_Polygons.capacity() * 2);
    m_Polygons.push_back(polygon);
    m_Origins.push_back(origin);
}

// Two points closer than the tolerance can weld to the same vertex, so the new polygon may repeat
// an index until RemoveDuplicateVertices runs. Pieces from Carve have three to six points, within
// the cut at six.
void CarvePolyBuilder::AddWeldedPolygon(const dynamic_array<Vector3f>& points, const int& origin, uint8_t carved)
{
    CarvePolygon polygon = {};
    const int count = int(points.size()) < 6 ? int(points.size()) : 6;
    polygon.vertexCount = uint8_t(count);
    polygon.carved = carved;
    for (int i = 0; i < count; ++i)
        polygon.vertices[i] = uint16_t(FindOrAddVertex(points[i]));
    if (m_Polygons.size() == m_Polygons.capacity())
        m_Polygons.reserve(m_Polygons.capacity() == 0 ? 1 : m_Polygons.capacity() * 2);
    m_Polygons.push_back(polygon);
    m_Origins.push_back(origin);
}

// Copies the positions, so they stay valid when adding vertices moves m_Vertices.
void CarvePolyBuilder::GetPolygonPoints(dynamic_array<Vector3f>& out, const CarvePolygon& polygon) const
{
    out.resize_uninitialized(polygon.vertexCount);
    for (int i = 0; i < polygon.vertexCount; ++i)
        out[i] = m_Vertices[polygon.vertices[i]];
}

// Fills the gap with the last polygon, so the order changes and a caller walking forward has to
// look at index i again.
void CarvePolyBuilder::RemovePolygonAt(int i)
{
    const size_t last = m_Polygons.size() - 1;
    if (size_t(i) != last)
    {
        m_Polygons[i] = m_Polygons[last];
        m_Origins[i] = m_Origins[last];
    }
    m_Polygons.pop_back();
    m_Origins.pop_back();
}

// Rewrites the index in the whole mesh so that polygons around the vertex stay joined. The old
// vertex remains in the list unused until CompactVertices, and a polygon that had both indices now
// repeats one.
int CarvePolyBuilder::ReplaceVertex(int from, int to)
{
    for (CarvePolygon& polygon : m_Polygons)
        for (int k = 0; k < polygon.vertexCount; ++k)
            if (polygon.vertices[k] == from)
                polygon.vertices[k] = uint16_t(to);
    return int(m_Polygons.size());
}

// ---- Carving ------------------------------------------------------------------------------

void ClipPolygonToOutline(const CarvePolyBuilder& builder, dynamic_array<Vector3f>& points, const CarveOutline& outline, dynamic_array<Vector3f>& scratch,
    dynamic_array<uint16_t>& labels)
{
    const float tolerance = builder.GetTolerance();
    size_t m = points.size();
    // A label describes the edge that ends at its point: a number v stands for the polygon's edge
    // from v - 1 to v, and a plane label for an edge cut along that plane. SubtractClippedRegion
    // relies on this to find the cuts.
    labels.resize_uninitialized(m);
    for (size_t v = 0; v < m; ++v)
        labels[v] = uint16_t(v);
    dynamic_array<float> dist(kMemTempAlloc);
    dynamic_array<uint16_t> newLabels(kMemTempAlloc);
    for (size_t k = 0; k < outline.planes.size(); ++k)
    {
        const NavMeshHalfSpace& plane = outline.planes[k];
        dist.resize_uninitialized(m);
        float largest = -3.4028235e38f, smallest = 3.4028235e38f;
        for (size_t v = 0; v < m; ++v)
        {
            // Negative means inside the outline. Distances below the tolerance snap to zero, so a
            // corner lying almost on a plane counts as on it and produces no tiny extra edge.
            float d = Dot(plane.normal, points[v]) + plane.d;
            if (std::fabs(d) < tolerance)
                d = 0.0f;
            dist[v] = d;
            largest = d > largest ? d : largest;
            smallest = d < smallest ? d : smallest;
        }
        if (largest < 0.0f)
            continue;
        // The whole polygon lies beyond one plane, so it cannot meet the convex outline. Empty
        // points tell Carve to leave it alone; mere contact, with a smallest distance of 0, goes
        // on.
        if (smallest > 0.0f)
        {
            points.clear();
            labels.clear();
            return;
        }
        if (m == 1)
            continue;
        scratch.clear();
        newLabels.clear();
        const uint16_t planeLabel = uint16_t(kCarveLabelPlane | k);
        for (size_t cur = 0, prev = m - 1; cur < m; prev = cur, ++cur)
        {
            // Entering the inside. With distances 3 at prev and -1 at cur, t = 1 / 4, a quarter of
            // the way from cur. Both crossing cases interpolate from the inner end, so two
            // polygons passing a shared edge in opposite directions compute the same point.
            if (dist[cur] < 0.0f && dist[prev] > 0.0f)
            {
                const float t = -dist[cur] / (dist[prev] - dist[cur]);
                scratch.push_back(points[cur] * (1.0f - t) + points[prev] * t);
                newLabels.push_back(planeLabel);
                scratch.push_back(points[cur]);
                newLabels.push_back(labels[cur]);
            }
            else if (dist[cur] > 0.0f && dist[prev] < 0.0f)
            {
                const float t = -dist[prev] / (dist[cur] - dist[prev]);
                scratch.push_back(points[prev] * (1.0f - t) + points[cur] * t);
                // The crossing still ends a part of the original edge, so it takes that edge's
                // label and not the plane's.
                newLabels.push_back(labels[cur]);
            }
            else if (dist[cur] <= 0.0f)
            {
                scratch.push_back(points[cur]);
                // Coming from outside onto a point exactly on the plane, the edge that closes the
                // gap runs along the plane, hence the plane label.
                newLabels.push_back(dist[prev] > 0.0f && dist[cur] == 0.0f ? planeLabel : labels[cur]);
            }
        }
        points.swap(scratch);
        labels.swap(newLabels);
        m = points.size();
    }
}

namespace
{
    // Skips a triangle whose corners are exactly in line. The flag is set anew on each call, so a
    // caller has to read it straight afterwards.
    void EmitCarveTriangle(dynamic_array<dynamic_array<Vector3f>>& pieces, bool& degenerate, const Vector3f& a, const Vector3f& b, const Vector3f& d)
    {
        const float area = SqrMagnitude(Cross(b - a, d - a));
        degenerate = area == 0.0f;
        if (degenerate)
            return;
        dynamic_array<Vector3f>& piece = pieces.emplace_back(kMemTempAlloc);
        piece.reserve(3);
        piece.push_back(a);
        piece.push_back(b);
        piece.push_back(d);
    }
}

void SubtractClippedRegion(const CarvePolyBuilder& builder, dynamic_array<dynamic_array<Vector3f>>& pieces, const dynamic_array<Vector3f>& polygon,
    const dynamic_array<Vector3f>& clipped, const dynamic_array<uint16_t>& labels, const CarveOutline& outline)
{
    pieces.clear();
    const int n = int(polygon.size());
    const int m = int(clipped.size());
    // Marks the polygon edges, by their end vertex, that the clipped region still lies on or that
    // already have a triangle. Take the square (0,0), (0,2), (2,2), (2,0) clipped to x <= 1: edges
    // 0, 1 and 2 are marked, and edge 3 at x = 2 still needs filling.
    bool covered[6] = {};
    for (int j = 0; j < m; ++j)
        if (labels[j] < kCarveLabelPlane && labels[j] < n)
            covered[labels[j]] = true;
    bool degenerate = false;
    // The region has shrunk to a point, so the polygon becomes a fan around it. If the point lies
    // on an edge, that edge's triangle has no area and is dropped.
    if (m == 1)
    {
        for (int k = 1; k <= n; ++k)
            EmitCarveTriangle(pieces, degenerate, clipped[0], polygon[k - 1], polygon[k % n]);
        return;
    }
    dynamic_array<int> apexIn(size_t(m), -1, kMemTempAlloc);
    dynamic_array<int> apexOut(size_t(m), -1, kMemTempAlloc);
    for (int j = 0; j < m; ++j)
    {
        const int prev = j == 0 ? m - 1 : j - 1;
        if ((labels[j] & kCarveLabelPlane) == 0)
            continue;
        const NavMeshHalfSpace& plane = outline.planes[labels[j] & ~kCarveLabelPlane];
        // Starting at the tolerance means that a cut along the polygon's own border finds no
        // vertex beyond it and gets no apex, as there is nothing to fill there.
        float best = builder.GetTolerance();
        int apex = -1;
        for (int v = 0; v < n; ++v)
        {
            const float d = Dot(plane.normal, polygon[v]) + plane.d;
            if (d > best)
            {
                best = d;
                apex = v;
            }
        }
        if (apex == -1)
            continue;
        // The cut edge runs from prev to j, so its apex is stored as incoming for j and outgoing
        // for prev. In the square above, the cut from (1,2) to (1,0) takes the corner (2,2) as
        // apex.
        apexIn[j] = apex;
        apexOut[prev] = apex;
        EmitCarveTriangle(pieces, degenerate, clipped[j], clipped[prev], polygon[apex]);
    }
    for (int j = 0; j < m; ++j)
    {
        if (apexIn[j] != -1)
        {
            // Walks forward from the apex and joins clipped[j] to one polygon edge after another
            // until it meets the next cut's apex or a marked edge. In the square this adds (1,0),
            // (2,2), (2,0) and stops at edge 0. Marking each filled edge keeps pieces from
            // overlapping and ends the walk.
            for (int a = apexIn[j]; a != apexOut[j];)
            {
                const int b = (a + 1) % n;
                if (covered[b])
                    break;
                EmitCarveTriangle(pieces, degenerate, clipped[j], polygon[a], polygon[b]);
                if (degenerate)
                    break;
                covered[b] = true;
                a = b;
            }
        }
        if (apexOut[j] != -1)
        {
            // The same walk backwards, for the edges between this apex and the cut before it.
            for (int b = apexOut[j]; b != apexIn[j] && !covered[b];)
            {
                const int a = b == 0 ? n - 1 : b - 1;
                EmitCarveTriangle(pieces, degenerate, clipped[j], polygon[a], polygon[b]);
                if (degenerate)
                    break;
                covered[b] = true;
                b = a;
            }
        }
    }
}

bool TryMergeConvexPieces(const CarvePolyBuilder&, dynamic_array<Vector3f>& merged, const dynamic_array<Vector3f>& a, const dynamic_array<Vector3f>& b)
{
    // Cleared first, so a refusal leaves merged empty.
    merged.clear();
    const int na = int(a.size()), nb = int(b.size());
    // The shared edge's two corners are counted twice, hence the minus 2: two triangles give 3 + 3
    // - 2 = 4 points, while 5 + 4 - 2 = 7 is over the limit of six.
    if (na <= 2 || nb <= 2 || na + nb - 2 > 6)
        return false;
    int ia = -1, jb = -1;
    for (int i = 0; i < na && ia == -1; ++i)
        for (int j = 0; j < nb; ++j)
        {
            const Vector3f& bNext = b[(j + 1) % nb];
            const Vector3f& aNext = a[(i + 1) % na];
            // Neighbouring pieces pass their common edge in opposite directions. Exact comparison
            // is enough because the pieces were copied from the same clipped and polygon points.
            if (a[i].x == bNext.x && a[i].y == bNext.y && a[i].z == bNext.z && aNext.x == b[j].x && aNext.y == b[j].y && aNext.z == b[j].z)
            {
                ia = i;
                jb = j;
                break;
            }
        }
    if (ia == -1)
        return false;
    // Tests the two corners where the outlines join, which are the places where a merge can turn
    // concave.
    if (!(CarveOrient(a[(ia + na - 1) % na], a[ia], b[(jb + 2) % nb]) > 0.0f))
        return false;
    if (!(CarveOrient(a[(ia + 1) % na], a[(ia + 2) % na], b[(jb + nb - 1) % nb]) > 0.0f))
        return false;
    // Takes a from behind the shared edge up to the corner before ia, then b in the same way, so
    // each end of the shared edge appears once.
    for (int k = 1; k < na; ++k)
        merged.push_back(a[(ia + k) % na]);
    for (int k = 1; k < nb; ++k)
        merged.push_back(b[(jb + k) % nb]);
    const int count = int(merged.size());
    // Stricter than the joint tests: it asks for more than 0.01 at every corner, so a merge that
    // leaves a nearly straight corner is refused as well.
    for (int k = 0; k < count; ++k)
        if (!(CarveOrient(merged[(k + count - 1) % count], merged[k], merged[(k + 1) % count]) > 0.01f))
        {
            merged.clear();
            return false;
        }
    return true;
}

// Greedy and in one pass: each piece absorbs what it can from those behind it. Going from the
// back, erasing entry j does not shift the entries still to be tried. A piece refused earlier is
// not tried again by the grown one.
void MergeConvexPieces(const CarvePolyBuilder& builder, dynamic_array<dynamic_array<Vector3f>>& pieces)
{
    dynamic_array<Vector3f> current(kMemTempAlloc), merged(kMemTempAlloc);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        current = pieces[i];
        for (size_t j = pieces.size() - 1; j > i; --j)
            if (TryMergeConvexPieces(builder, merged, current, pieces[j]))
            {
                current.swap(merged);
                pieces.erase(pieces.begin() + j);
            }
        pieces[i] = current;
    }
}

bool CarvePolyBuilder::Carve(const dynamic_array<CarveOutline*>& outlines)
{
    bool changed = false;
    dynamic_array<dynamic_array<Vector3f>> pieces(kMemTempAlloc);
    pieces.reserve(12);
    dynamic_array<Vector3f> clipped(kMemTempAlloc), points(kMemTempAlloc), scratch(kMemTempAlloc);
    dynamic_array<uint16_t> labels(kMemTempAlloc);
    clipped.reserve(32);
    scratch.reserve(32);
    for (const CarveOutline* outline : outlines)
    {
        // Fixed before the loop, so pieces appended for this outline are not cut by it again.
        // Later outlines do reach them, because a piece inherits the origin it came from.
        const int n = int(m_Polygons.size());
        int removed = 0;
        for (int i = 0; i < n; ++i)
        {
            // Copied by value: the slot is overwritten below, and adding pieces can move
            // m_Origins.
            const int origin = m_Origins[i];
            bool listed = false;
            for (int listedOrigin : outline->polygons)
                listed = listed || listedOrigin == origin;
            if (!listed)
                continue;
            GetPolygonPoints(clipped, m_Polygons[i]);
            ClipPolygonToOutline(*this, clipped, *outline, scratch, labels);
            if (clipped.empty())
                continue;
            GetPolygonPoints(points, m_Polygons[i]);
            SubtractClippedRegion(*this, pieces, points, clipped, labels, *outline);
            MergeConvexPieces(*this, pieces);
            // Replaced polygons gather at the front. With A kept and B and C cut, B's slot takes
            // A, then C's slot takes A again, and removed is 2; erasing the first two entries
            // leaves A followed by the pieces.
            if (i != removed)
            {
                m_Polygons[i] = m_Polygons[removed];
                m_Origins[i] = m_Origins[removed];
            }
            ++removed;
            // If the outline covers the polygon completely there are no pieces, and the polygon
            // simply disappears.
            for (const dynamic_array<Vector3f>& piece : pieces)
                AddWeldedPolygon(piece, origin, 1);
            changed = true;
        }
        if (removed > 0)
        {
            m_Polygons.erase(m_Polygons.begin(), m_Polygons.begin() + removed);
            m_Origins.erase(m_Origins.begin(), m_Origins.begin() + removed);
        }
    }
    return changed;
}

// ---- Clean-up -----------------------------------------------------------------------------

void CarvePolyBuilder::Finish()
{
    // The order matters. Collapsing thin polygons leaves repeated indices and unused vertices for
    // the next two steps, and links come last because they store polygon numbers, which the
    // removals change.
    RemoveThinPolygons();
    RemoveDuplicateVertices();
    CompactVertices();
    LinkNeighbours();
}

void CarvePolyBuilder::RemoveThinPolygons()
{
    int count = int(m_Polygons.size());
    // Requires area2 / sqrt(reach) to exceed a hundredth of the tolerance, compared in squares to
    // avoid the root. With a tolerance of 0.01 and a farthest corner 2 units away, area2 must be
    // above 0.0001 * 2 = 0.0002. A zero or negative sum is dropped too.
    const float limit = (0.01f * m_Tolerance) * (0.01f * m_Tolerance);
    for (int i = 0; i < count;)
    {
        const CarvePolygon& polygon = m_Polygons[i];
        const int n = polygon.vertexCount;
        bool keep = false;
        if (n > 2)
        {
            const Vector3f& p0 = m_Vertices[polygon.vertices[0]];
            float area2 = 0.0f, reach = 0.0f;
            for (int k = 1; k <= n - 2; ++k)
                area2 += CarveOrient(p0, m_Vertices[polygon.vertices[k]], m_Vertices[polygon.vertices[k + 1]]);
            for (int k = 1; k < n; ++k)
            {
                const float d = SqrMagnitude(m_Vertices[polygon.vertices[k]] - p0);
                reach = d > reach ? d : reach;
            }
            keep = area2 > 0.0f && area2 * area2 > limit * reach;
        }
        if (keep)
        {
            ++i;
            continue;
        }
        // Another polygon may now stand at index i, so i does not advance.
        CollapseAndRemovePolygon(i);
        --count;
    }
}

// Pulls the corners along short edges together before removing the polygon, shortest edge first,
// so that the polygons around a sliver meet instead of leaving a crack. Edges longer than the
// tolerance stay as they are.
void CarvePolyBuilder::CollapseAndRemovePolygon(int index)
{
    const CarvePolygon& polygon = m_Polygons[index];
    int m = polygon.vertexCount;
    int w[6];
    float len[6];
    // Works on a copy of the indices, since ReplaceVertex also rewrites the polygon being
    // collapsed.
    for (int e = 0; e < m; ++e)
        w[e] = polygon.vertices[e];
    for (int e = 0; e < m; ++e)
        len[e] = SqrMagnitude(m_Vertices[w[(e + 1) % m]] - m_Vertices[w[e]]);
    const float limit = m_Tolerance * m_Tolerance;
    while (m >= 3)
    {
        int t = 0;
        for (int e = 1; e < m; ++e)
            if (len[e] < len[t])
                t = e;
        if (len[t] > limit)
            break;
        const int a = w[t], b = w[t + 1 < m ? t + 1 : 0];
        if (a != b)
            ReplaceVertex(a, b);
        for (int e = t; e + 1 < m; ++e)
        {
            w[e] = w[e + 1];
            len[e] = len[e + 1];
        }
        --m;
    }
    RemovePolygonAt(index);
}

// Drops an index equal to the one before it, around the ring: 5, 7, 9, 5 becomes 7, 9, 5. k stays
// put after a removal so that three equal indices in a row shrink to one. What is left with two
// corners or fewer is removed.
void CarvePolyBuilder::RemoveDuplicateVertices()
{
    for (size_t j = 0; j < m_Polygons.size();)
    {
        CarvePolygon& polygon = m_Polygons[j];
        for (int k = 0; k < polygon.vertexCount;)
        {
            const int next = k + 1 == polygon.vertexCount ? 0 : k + 1;
            if (next != k && polygon.vertices[next] == polygon.vertices[k])
            {
                for (int s = next; s + 1 < polygon.vertexCount; ++s)
                    polygon.vertices[s] = polygon.vertices[s + 1];
                --polygon.vertexCount;
            }
            else
                ++k;
        }
        if (polygon.vertexCount <= 2)
            RemovePolygonAt(int(j));
        else
            ++j;
    }
}

// Numbers the vertices by first use and drops those no polygon refers to. The weld chains keep the
// old numbers, so welding again needs Init first.
void CarvePolyBuilder::CompactVertices()
{
    dynamic_array<int> remap(m_Vertices.size(), -1, kMemTempAlloc);
    dynamic_array<Vector3f> kept(kMemTempAlloc);
    kept.reserve(m_Vertices.size());
    for (CarvePolygon& polygon : m_Polygons)
        for (int k = 0; k < polygon.vertexCount; ++k)
        {
            int& target = remap[polygon.vertices[k]];
            if (target == -1)
            {
                target = int(kept.size());
                kept.push_back(m_Vertices[polygon.vertices[k]]);
            }
            polygon.vertices[k] = uint16_t(target);
        }
    m_Vertices.swap(kept);
}

namespace
{
    // Every edge (polygon, slot, from, to), each polygon's last edge first, as the list is built.
    template<class Visit>
    void ForEachPolygonEdge(const dynamic_array<CarvePolygon>& polygons, Visit visit)
    {
        for (size_t p = 0; p < polygons.size(); ++p)
        {
            const CarvePolygon& polygon = polygons[p];
            const int n = polygon.vertexCount;
            for (int step = 0; step < n; ++step)
            {
                // For a triangle the slots come in the order 2, 0, 1. The order decides how the
                // edge list is numbered.
                const int e = step == 0 ? n - 1 : step - 1;
                visit(uint16_t(p), uint16_t(e), polygon.vertices[e], polygon.vertices[(e + 1) % n]);
            }
        }
    }
}

// Pairs edges in two passes. The first records edges running from a lower to a higher index,
// chained under the lower one; the second looks up those running the other way. A border edge seen
// only from high to low gets no entry, which costs LinkNeighbours nothing as it needs two
// polygons.
void CarvePolyBuilder::BuildEdgeList(dynamic_array<CarveEdge>& edges) const
{
    const size_t maxEdges = 6 * m_Polygons.size();
    edges.clear();
    edges.reserve(maxEdges);
    // 0xFFFF stands for no edge and, in the edge itself, for no second polygon, so real numbers
    // have to stay below it.
    dynamic_array<uint16_t> firstEdge(m_Vertices.size(), 0xFFFF, kMemTempAlloc);
    dynamic_array<uint16_t> nextEdge(maxEdges, 0xFFFF, kMemTempAlloc);
    ForEachPolygonEdge(m_Polygons, [&](uint16_t p, uint16_t e, uint16_t a, uint16_t b) {
        if (a >= b)
            return;
        const uint16_t index = uint16_t(edges.size());
        edges.push_back(CarveEdge{{a, b}, {p, 0xFFFF}, {e, 0xFFFF}});
        nextEdge[index] = firstEdge[a];
        firstEdge[a] = index;
    });
    ForEachPolygonEdge(m_Polygons, [&](uint16_t p, uint16_t e, uint16_t a, uint16_t b) {
        if (b >= a)
            return;
        for (uint16_t k = firstEdge[b]; k != 0xFFFF; k = nextEdge[k])
            if (edges[k].vertices[1] == a)
            {
                edges[k].polygons[1] = p;
                edges[k].polygonEdges[1] = e;
                return;
            }
    });
}

void CarvePolyBuilder::LinkNeighbours()
{
    dynamic_array<CarveEdge> edges(kMemTempAlloc);
    BuildEdgeList(edges);
    for (const CarveEdge& edge : edges)
    {
        if (edge.polygonEdges[1] == 0xFFFF)
            continue;
        // Stored as number plus one, since 0 means no neighbour. With polygons (0, 1, 2) and (2,
        // 1, 3), the first gets 2 in slot 1 and the second gets 1 in slot 0.
        m_Polygons[edge.polygons[0]].neighbours[edge.polygonEdges[0]] = uint16_t(edge.polygons[1] + 1);
        m_Polygons[edge.polygons[1]].neighbours[edge.polygonEdges[1]] = uint16_t(edge.polygons[0] + 1);
    }
}
