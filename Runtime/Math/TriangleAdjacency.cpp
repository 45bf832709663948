// Edge sorting and linking of TriangleAdjacency.
#include "Runtime/Math/TriangleAdjacency.h"

#include "Runtime/Math/RadixSorter.h"
#include "Runtime/Memory/Allocation.h"

// Turns an indexed triangle list into triangles that know their neighbours. Build records three
// edges per triangle through AddTriangle, sorts them so that equal edges become adjacent, and
// passes each pair to LinkTriangles, which stores a link on both sides; an edge without a partner
// keeps the boundary link. The edge records live only during Build, while the triangles stay until
// the next Build or destruction. A failed Build leaves the object empty. The StripTriangle queries
// answer questions about vertices and winding for linking and for strip growth.
int StripTriangle::FindEdge(uint32_t a, uint32_t b) const
{
    const uint32_t A = vertex[0], B = vertex[1], C = vertex[2];
    // The tests run in edge order, so with repeated vertices the lowest number wins: in (5, 5, 7)
    // the edge 5-7 is reported as 1, never as 2.
    if ((A == a && B == b) || (A == b && B == a))
        return 0;
    if ((A == a && C == b) || (A == b && C == a))
        return 1;
    if ((B == a && C == b) || (B == b && C == a))
        return 2;
    return -1;
}

uint32_t StripTriangle::OppositeVertex(uint32_t a, uint32_t b) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (vertex[i] != a && vertex[i] != b)
            return vertex[i];
    }
    // Degenerate triangle: every vertex lies on the edge.
    return vertex[2];
}

// For (0, 1, 2) this holds for 0 -> 1, 1 -> 2 and 2 -> 0. The result is also false when the
// triangle lacks the edge altogether.
bool StripTriangle::HasDirectedEdge(uint32_t a, uint32_t b) const
{
    const uint32_t A = vertex[0], B = vertex[1], C = vertex[2];
    return (A == a && B == b) || (C == a && A == b) || (B == a && C == b);
}

TriangleAdjacency::~TriangleAdjacency()
{
    Release();
}

// Works on a partly built object too, and resets the counters that AddTriangle uses as write
// positions.
void TriangleAdjacency::Release()
{
    if (m_Edges != nullptr)
        KavriFree(m_Edges, kMemNewDelete);
    if (m_Triangles != nullptr)
        KavriFree(m_Triangles, kMemNewDelete);
    m_Edges = nullptr;
    m_Triangles = nullptr;
    m_EdgeCount = 0;
    m_AddedTriangleCount = 0;
    m_TriangleCount = 0;
}

// Appends without a bounds check, so Build must have allocated room for every triangle and three
// edges each.
void TriangleAdjacency::AddTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    StripTriangle& triangle = m_Triangles[m_AddedTriangleCount];
    triangle.vertex[0] = a;
    triangle.vertex[1] = b;
    triangle.vertex[2] = c;
    triangle.link[0] = triangle.link[1] = triangle.link[2] = kStripBoundaryLink;

    const uint32_t pairs[3][2] = {{a, b}, {a, c}, {b, c}};
    for (int e = 0; e < 3; ++e)
    {
        BuildEdge& edge = m_Edges[m_EdgeCount++];
        // Neighbours usually run along a shared edge in opposite directions; ordering the ends
        // makes 7-3 and 3-7 compare equal.
        edge.smaller = pairs[e][0] < pairs[e][1] ? pairs[e][0] : pairs[e][1];
        edge.larger = pairs[e][0] < pairs[e][1] ? pairs[e][1] : pairs[e][0];
        edge.triangle = m_AddedTriangleCount;
    }
    ++m_AddedTriangleCount;
}

bool TriangleAdjacency::LinkTriangles(const BuildEdge& first, const BuildEdge& second)
{
    StripTriangle& t0 = m_Triangles[first.triangle];
    StripTriangle& t1 = m_Triangles[second.triangle];
    const int e0 = t0.FindEdge(first.smaller, first.larger);
    const int e1 = t1.FindEdge(second.smaller, second.larger);
    if (e0 < 0 || e1 < 0)
        return false;
    // Edge 2 of triangle 5 is stored as 0x80000005. Edge numbers stop at 2, so the top bits are
    // never both set and a link cannot equal kStripBoundaryLink.
    t0.link[e0] = second.triangle | (static_cast<uint32_t>(e1) << 30);
    t1.link[e1] = first.triangle | (static_cast<uint32_t>(e0) << 30);
    return true;
}

bool TriangleAdjacency::Build(const uint16_t* indices16, const uint32_t* indices32, uint32_t triangleCount)
{
    Release();
    if (indices16 == nullptr && indices32 == nullptr)
        return false;
    // Links keep the triangle index in 30 bits.
    if (triangleCount > 0x3FFFFFFFu / 3u)
        return false;

    m_TriangleCount = triangleCount;
    if (triangleCount == 0)
        return true;
    // The limit above also keeps triangleCount * 3 within 32 bits. The three results are checked
    // together afterwards.
    m_Triangles = static_cast<StripTriangle*>(KavriMalloc(triangleCount * sizeof(StripTriangle), 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    m_Edges = static_cast<BuildEdge*>(KavriMalloc(triangleCount * 3 * sizeof(BuildEdge), 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    uint32_t* keys = static_cast<uint32_t*>(KavriMalloc(triangleCount * 3 * sizeof(uint32_t), 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Triangles == nullptr || m_Edges == nullptr || keys == nullptr)
    {
        // The keys are a local buffer that Release does not know about.
        if (keys != nullptr)
            KavriFree(keys, kMemNewDelete);
        Release();
        return false;
    }

    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        if (indices16 != nullptr)
            AddTriangle(indices16[t * 3], indices16[t * 3 + 1], indices16[t * 3 + 2]);
        else
            AddTriangle(indices32[t * 3], indices32[t * 3 + 1], indices32[t * 3 + 2]);
    }

    // Three refining sorts: the final order is by larger vertex, then smaller, then triangle.
    const uint32_t edgeCount = m_EdgeCount;
    RadixSorter sorter;
    // The edges are never moved: each pass fills the keys in m_Edges order, and the sorter carries
    // its ranks from one pass to the next.
    for (uint32_t i = 0; i < edgeCount; ++i)
        keys[i] = m_Edges[i].triangle;
    sorter.Sort(keys, edgeCount, true);
    for (uint32_t i = 0; i < edgeCount; ++i)
        keys[i] = m_Edges[i].smaller;
    sorter.Sort(keys, edgeCount, true);
    for (uint32_t i = 0; i < edgeCount; ++i)
        keys[i] = m_Edges[i].larger;
    sorter.Sort(keys, edgeCount, true);
    KavriFree(keys, kMemNewDelete);

    const uint32_t* order = sorter.GetRanks();
    bool ok = order != nullptr;
    uint32_t runStart = 0;
    // Triangles (0, 1, 2) and (2, 1, 3) sort to 0-1, 0-2, 1-2, 1-2, 1-3, 2-3; the run of two 1-2
    // edges becomes a link and the single edges stay boundaries. A triangle with a repeated vertex
    // can form such a pair by itself and is then linked to itself.
    while (ok && runStart < edgeCount)
    {
        const BuildEdge& first = m_Edges[order[runStart]];
        uint32_t runEnd = runStart + 1;
        while (runEnd < edgeCount && m_Edges[order[runEnd]].smaller == first.smaller && m_Edges[order[runEnd]].larger == first.larger)
            ++runEnd;
        const uint32_t runLength = runEnd - runStart;
        if (runLength >= 3)
            ok = false; // not manifold: more than two triangles share the edge
        else if (runLength == 2)
            ok = LinkTriangles(first, m_Edges[order[runStart + 1]]);
        runStart = runEnd;
    }

    KavriFree(m_Edges, kMemNewDelete);
    m_Edges = nullptr;
    if (!ok)
    {
        Release();
        return false;
    }
    return true;
}
