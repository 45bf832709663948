// Navigation queries on one tile of 64 x 64 quads: 1,000 path searches through the query's sliced
// search against a plain A* over an adjacency array of the same polygons with the same costs,
// portals and heuristic; the nearest polygon through the node tree against a scan of every
// polygon's detail mesh (reported).
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
const int kQuads = 64;
const int kSearches = 1000;

// Holds bare polygon indices; or-ing one into the tile's reference gives the full polygon
// reference.
struct Pair
{
    int from, to;
};

// The mesh, the query and the search pairs that the benchmarks share. The query is given a pointer
// to world.mesh, so world is declared before it and is destroyed after it, and the object must
// stay at one address.
struct QueryMesh
{
    NavMeshTest::World world;
    NavMeshPolyRef tile = 0;
    NavMeshQuery query;
    NavMeshQueryFilter filter;
    std::vector<Pair> pairs;

    QueryMesh()
    {
        // In the hole pattern below, quad (8, 4) belongs to a wall because 8 % 16 == 8, while (8,
        // 3) is the gap in that wall.
        NavMeshTest::GridOptions o;
        o.quadsX = kQuads;
        o.quadsZ = kQuads;
        // A few walls with gaps, so that searches bend and the open list grows.
        o.hole = [](int i, int j) { return (i % 16 == 8 && j % 16 != 3) || (j % 16 == 12 && i % 16 < 13 && i % 16 > 4); };
        // Areas alternate in blocks of 8 x 8 quads. Quad (0, 0) and quad (16, 16) get area 1, as
        // their block sums are 0 and 4; quad (8, 0) has sum 1 and gets area 0.
        o.area = [](int i, int j) { return uint8_t((i / 8 + j / 8) % 4 == 0 ? 1 : 0); };
        tile = world.LoadOrZero(NavMeshTest::MakeGridMesh(o).Write(), world.AddSurface(NavMeshTest::GridSettings(o)));
        query.Init(&world.mesh, 4096);
        // Makes area 1 three times as expensive to cross, so the shortest way is often not the
        // cheapest. PlainAStar copies its costs from this same filter.
        filter.areaCost[1] = 3.0f;
        // Taken from the tile, because the holes leave fewer polygons than 64 x 64.
        const int count = world.mesh.GetTileFromRef(tile)->header->polyCount;
        uint32_t seed = 12345;
        auto next = [&]() {
            seed = seed * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short periods, so they are shifted out
            // before the remainder is taken.
            return int((seed >> 8) % uint32_t(count));
        };
        for (int i = 0; i < kSearches; ++i)
            pairs.push_back({next(), next()});
    }

    const NavMeshTile* Tile() const { return world.mesh.GetTileFromRef(tile); }
    // The mean of the corners, which lies inside a convex polygon. Both searches use it for their
    // start and end positions.
    Vector3f Center(int poly) const
    {
        const NavMeshTile* t = Tile();
        const NavMeshPoly& p = t->polys[poly];
        Vector3f c = Vector3f::zero;
        for (int k = 0; k < p.vertCount; ++k)
            c += t->GetVertex(p.verts[k]);
        return c / float(p.vertCount);
    }
};

// Built on the first call and then shared. The benchmarks call it ahead of their timed loops, so
// the construction is not measured.
QueryMesh& Mesh()
{
    static std::unique_ptr<QueryMesh> mesh(new QueryMesh());
    return *mesh;
}

void BM_NavMeshPathSearch_SlicedQuery(benchmark::State& state)
{
    QueryMesh& m = Mesh();
    NavMeshPolyRef path[4096];
    int64_t polygons = 0;
    for (auto _ : state)
    {
        for (const Pair& pair : m.pairs)
        {
            NavMeshStatus status = m.query.InitPathSearch(m.tile | NavMeshPolyRef(pair.from), m.tile | NavMeshPolyRef(pair.to), m.Center(pair.from), m.Center(pair.to), m.filter);
            // A search may already be settled when it is set up, in which case there is nothing to
            // update. Otherwise one update call carries it, instead of many small slices.
            if (NavMeshStatusInProgress(status))
                status = m.query.UpdatePathSearch(65535, nullptr);
            int count = 0;
            // Finalizing comes before copying. The count is then passed again to the copy,
            // together with the 4096 entries that path can hold.
            m.query.FinalizePathSearch(&count);
            m.query.CopyPathSearchResult(path, &count, 4096);
            polygons += count;
        }
    }
    benchmark::DoNotOptimize(polygons);
}
BENCHMARK(BM_NavMeshPathSearch_SlicedQuery)->Unit(benchmark::kMillisecond);

// The baseline: the same search over arrays indexed by polygon, built once from the tile.
class PlainAStar
{
public:
    // Flattens the tile into arrays. The edges of polygon i occupy m_First[i] up to m_First[i + 1]
    // in m_Edges: if polygon 0 has two links and polygon 1 has three, m_First begins 0, 2, 5.
    explicit PlainAStar(const QueryMesh& m)
    {
        const NavMeshTile* tile = m.Tile();
        const int count = tile->header->polyCount;
        m_First.resize(size_t(count) + 1);
        m_Cost.resize(size_t(count));
        m_Verts.resize(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            const NavMeshPoly& poly = tile->polys[i];
            m_First[size_t(i)] = int(m_Edges.size());
            m_Cost[size_t(i)] = m.filter.areaCost[poly.area];
            // Relies on the grid's polygons being quads; Heuristic passes the same fixed count of
            // 4.
            for (int k = 0; k < 4; ++k)
                m_Verts[size_t(i)][k] = tile->GetVertex(poly.verts[k]);
            // Only the polygon index of a link is kept, which is enough while the mesh has a
            // single tile. The modulo closes the outline: edge 3 of a quad runs from vertex 3 back
            // to vertex 0.
            for (const NavMeshPolyLink* link = m.world.mesh.GetFirstLink(m.tile | NavMeshPolyRef(i)); link != nullptr; link = m.world.mesh.GetNextLink(link))
                m_Edges.push_back({int(DecodePolyIndex(link->ref)), tile->GetVertex(poly.verts[link->edge]), tile->GetVertex(poly.verts[(link->edge + 1) % poly.vertCount])});
        }
        // The extra last entry gives the final polygon an end to its range.
        m_First[size_t(count)] = int(m_Edges.size());
        m_Nodes.resize(size_t(count));
        m_HeapIndex.resize(size_t(count), -1);
    }

    // Writes the polygons from start to goal into path and returns how many there are. When the
    // goal can't be reached, the path leads to the polygon with the smallest heuristic seen. The
    // result holds at least the start, and path needs room for as many entries as there are
    // polygons.
    int Search(int from, int to, const Vector3f& startPos, const Vector3f& endPos, int* path)
    {
        // A new generation makes the nodes of the previous search stale at once, without clearing
        // the array; Touch resets each one when it is first reached.
        ++m_Generation;
        // A search that found its goal leaves entries in the heap.
        m_Heap.clear();
        Node& start = Touch(from);
        start.pos = startPos;
        start.cost = 0;
        start.total = Heuristic(from, endPos);
        start.parent = -1;
        Push(from);
        int best = from;
        float bestH = start.total;
        while (!m_Heap.empty())
        {
            const int current = Pop();
            Node& c = m_Nodes[size_t(current)];
            c.closed = true;
            // The goal ends the search when it is popped, not when first reached, because a
            // cheaper way to it may still be waiting in the heap.
            if (current == to)
            {
                best = current;
                break;
            }
            for (int e = m_First[size_t(current)]; e < m_First[size_t(current) + 1]; ++e)
            {
                const Edge& edge = m_Edges[size_t(e)];
                if (edge.to == c.parent)
                    continue;
                // Has to be read before Touch, which stamps the current generation on the node.
                const bool fresh = m_Nodes[size_t(edge.to)].generation != m_Generation;
                Node& n = Touch(edge.to);
                if (fresh)
                {
                    // The crossing point is fixed the first time a polygon is reached: the current
                    // position is projected on the shared edge and kept 5% away from its ends. On
                    // an edge from x = 0 to 2, a position at x = 3 gives t = 1.5, clamped to 0.95,
                    // so the point is at x = 1.9. Edges shorter than about a centimetre use their
                    // left end.
                    const Vector3f d = edge.right - edge.left;
                    const float len2 = SqrMagnitude(d);
                    float t = len2 > 0.0001f ? Dot(c.pos - edge.left, d) / len2 : 0.0f;
                    t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
                    n.pos = len2 > 0.0001f ? edge.left + d * t : edge.left;
                }
                float cost = c.cost + Magnitude(n.pos - c.pos) * m_Cost[size_t(current)];
                float h = 0;
                // Entering the goal adds the last leg to endPos at the goal's own area cost. The
                // heuristic is then 0, so the total is the full cost of the path.
                if (edge.to == to)
                    cost += Magnitude(endPos - n.pos) * m_Cost[size_t(to)];
                else
                    h = Heuristic(edge.to, endPos);
                const float total = cost + h;
                // Noted before the rejection test below, so that a fallback destination exists
                // even if the goal is cut off.
                if (h < bestH)
                {
                    bestH = h;
                    best = edge.to;
                }
                // A fresh node has total 0 and is neither open nor closed, hence the check of the
                // flags first. Ties are rejected too, so a node is rewritten only when its total
                // really falls.
                if ((n.open || n.closed) && total >= n.total)
                    continue;
                n.parent = current;
                n.cost = cost;
                n.total = total;
                // A closed node that becomes cheaper is reopened and goes through the heap again.
                n.closed = false;
                // The total has just fallen, so the entry can only move towards the root.
                if (n.open)
                    Up(m_HeapIndex[size_t(edge.to)]);
                else
                {
                    n.open = true;
                    Push(edge.to);
                }
            }
        }
        // Parents lead backwards from the end, so the chain is counted first and then filled in
        // from the back. With best 9, parent 4 and then start 2, the length is 3 and path holds 2,
        // 4, 9.
        int length = 0;
        for (int p = best; p >= 0; p = m_Nodes[size_t(p)].parent)
            ++length;
        for (int p = best, i = length - 1; p >= 0; p = m_Nodes[size_t(p)].parent, --i)
            path[i] = p;
        return length;
    }

private:
    struct Edge
    {
        int to;
        Vector3f left, right;
    };
    // A polygon's search state, meaningful only while generation equals the current one. total is
    // cost plus heuristic and orders the heap.
    struct Node
    {
        Vector3f pos;
        float cost, total;
        int parent;
        uint32_t generation;
        bool open, closed;
    };

    // Distance from the polygon's nearest point to the end, or 0 when the end lies inside. The
    // factor 0.999 keeps it just under the real distance, so it doesn't overestimate as long as no
    // area costs less than 1 per unit.
    float Heuristic(int poly, const Vector3f& endPos) const
    {
        const NavMeshOutlineResult outline = TestPolygonOutline(m_Verts[size_t(poly)].data(), 4, endPos);
        return 0.999f * Magnitude(endPos - (outline.inside ? endPos : outline.nearest));
    }
    // Resets a node left from an earlier search. pos is not reset; Search assigns it right after
    // the first touch.
    Node& Touch(int i)
    {
        Node& n = m_Nodes[size_t(i)];
        if (n.generation != m_Generation)
        {
            n.generation = m_Generation;
            n.open = n.closed = false;
            n.parent = -1;
            n.cost = n.total = 0;
        }
        return n;
    }
    // The index is recorded before Up runs, since Swap keeps it correct from then on.
    void Push(int i)
    {
        m_Heap.push_back(i);
        m_HeapIndex[size_t(i)] = int(m_Heap.size()) - 1;
        Up(int(m_Heap.size()) - 1);
    }
    // Needs a non-empty heap. The last entry takes the root's place and sinks. Clearing open marks
    // the removed node's heap index as no longer valid.
    int Pop()
    {
        const int top = m_Heap[0];
        m_Nodes[size_t(top)].open = false;
        m_Heap[0] = m_Heap.back();
        m_HeapIndex[size_t(m_Heap[0])] = 0;
        m_Heap.pop_back();
        if (!m_Heap.empty())
            Down(0);
        return top;
    }
    void Up(int i)
    {
        while (i > 0)
        {
            const int parent = (i - 1) / 2;
            if (!(m_Nodes[size_t(m_Heap[size_t(parent)])].total > m_Nodes[size_t(m_Heap[size_t(i)])].total))
                break;
            Swap(i, parent);
            i = parent;
        }
    }
    void Down(int i)
    {
        const int count = int(m_Heap.size());
        for (;;)
        {
            int child = 2 * i + 1;
            if (child >= count)
                return;
            // Takes the smaller child; the bound check comes first because the last parent may
            // have just one.
            if (child + 1 < count && m_Nodes[size_t(m_Heap[size_t(child)])].total > m_Nodes[size_t(m_Heap[size_t(child + 1)])].total)
                ++child;
            if (!(m_Nodes[size_t(m_Heap[size_t(i)])].total > m_Nodes[size_t(m_Heap[size_t(child)])].total))
                return;
            Swap(i, child);
            i = child;
        }
    }
    // Moves both entries and their recorded positions together. Search depends on this when it
    // looks up an open node to raise it.
    void Swap(int a, int b)
    {
        std::swap(m_Heap[size_t(a)], m_Heap[size_t(b)]);
        m_HeapIndex[size_t(m_Heap[size_t(a)])] = a;
        m_HeapIndex[size_t(m_Heap[size_t(b)])] = b;
    }

    std::vector<int> m_First;
    std::vector<Edge> m_Edges;
    std::vector<float> m_Cost;
    std::vector<std::array<Vector3f, 4>> m_Verts;
    std::vector<Node> m_Nodes;
    std::vector<int> m_Heap;
    std::vector<int> m_HeapIndex;
    uint32_t m_Generation = 0;
};

void BM_NavMeshPathSearch_PlainAStarBaseline(benchmark::State& state)
{
    QueryMesh& m = Mesh();
    PlainAStar search(m);
    // A path visits a polygon at most once, so one slot per quad is enough.
    std::vector<int> path(size_t(kQuads * kQuads));
    int64_t polygons = 0;
    for (auto _ : state)
        for (const Pair& pair : m.pairs)
            polygons += search.Search(pair.from, pair.to, m.Center(pair.from), m.Center(pair.to), path.data());
    benchmark::DoNotOptimize(polygons);
}
BENCHMARK(BM_NavMeshPathSearch_PlainAStarBaseline)->Unit(benchmark::kMillisecond);

// 1,000 points over the mesh, each looked up in a box of one quad around it.
std::vector<Vector3f> NearestPoints()
{
    std::vector<Vector3f> points;
    uint32_t seed = 99;
    for (int i = 0; i < kSearches; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // Gives 0 to 127.99 in steps of 0.01. The generator advances again before z, so the two
        // coordinates differ.
        const float x = float((seed >> 8) % 12800) / 100.0f;
        seed = seed * 1664525u + 1013904223u;
        const float z = float((seed >> 8) % 12800) / 100.0f;
        points.push_back(Vector3f(x, 0.3f, z));
    }
    return points;
}

void BM_NavMeshFindNearestPoly_NodeTree(benchmark::State& state)
{
    QueryMesh& m = Mesh();
    const std::vector<Vector3f> points = NearestPoints();
    int64_t found = 0;
    for (auto _ : state)
        for (const Vector3f& p : points)
            found += m.world.mesh.FindNearestPoly(0, p, Vector3f(1, 1, 1), nullptr) != 0;
    // Counting the hits and publishing the sum keeps the lookups from being optimized away.
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_NavMeshFindNearestPoly_NodeTree)->Unit(benchmark::kMicrosecond);

// The baseline: every polygon's detail mesh measured for every point, the same metric.
void BM_NavMeshFindNearestPoly_ScanBaseline(benchmark::State& state)
{
    QueryMesh& m = Mesh();
    const std::vector<Vector3f> points = NearestPoints();
    const NavMeshTile* tile = m.Tile();
    int64_t found = 0;
    for (auto _ : state)
        for (const Vector3f& p : points)
        {
            // The largest finite float, so the first measured polygon always replaces it. There is
            // no search box here, unlike in the tree lookup, so a point over a hole still finds
            // some polygon.
            float best = 3.4028235e38f;
            int nearest = -1;
            for (int i = 0; i < tile->header->polyCount; ++i)
            {
                Vector3f closest;
                m.world.mesh.ClosestPointOnDetailMesh(tile, &tile->polys[i], p, &closest);
                const float d = SqrMagnitude(closest - p);
                if (d < best)
                {
                    best = d;
                    nearest = i;
                }
            }
            found += nearest >= 0;
        }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_NavMeshFindNearestPoly_ScanBaseline)->Unit(benchmark::kMicrosecond);
}
