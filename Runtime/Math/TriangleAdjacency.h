// TriangleAdjacency: per-triangle vertex references and edge links of an indexed triangle list,
// built by sorting the triangles' edges; the input of the triangle stripper.
#pragma once

#include <cstdint>

inline constexpr uint32_t kStripBoundaryLink = 0xFFFFFFFFu;

// Edge 0 joins A and B, edge 1 joins A and C, edge 2 joins B and C. A link holds the neighbour's
// index in its low 30 bits and the neighbour's own number for the shared edge in the top 2 bits.
struct StripTriangle
{
    uint32_t vertex[3];
    uint32_t link[3];

    // The edge number (0..2) that joins the two vertices in either order, or -1.
    int FindEdge(uint32_t a, uint32_t b) const;
    // The vertex that is not on the edge (a, b).
    uint32_t OppositeVertex(uint32_t a, uint32_t b) const;
    // Whether a -> b is one of the winding edges A -> B, C -> A, B -> C.
    bool HasDirectedEdge(uint32_t a, uint32_t b) const;
};

static_assert(sizeof(StripTriangle) == 24, "StripTriangle is three references then three links");

inline uint32_t LinkedTriangle(uint32_t link) { return link & 0x3FFFFFFFu; }
inline uint32_t LinkedEdge(uint32_t link) { return link >> 30; }

class TriangleAdjacency
{
public:
    TriangleAdjacency() = default;
    ~TriangleAdjacency();
    TriangleAdjacency(const TriangleAdjacency&) = delete;
    TriangleAdjacency& operator=(const TriangleAdjacency&) = delete;

    // The 16-bit indices are used when given. False when an edge is shared by three or more
    // triangles, when linking finds an inconsistent edge, or when memory runs out.
    bool Build(const uint16_t* indices16, const uint32_t* indices32, uint32_t triangleCount);

    uint32_t GetTriangleCount() const { return m_TriangleCount; }
    const StripTriangle* GetTriangles() const { return m_Triangles; }

private:
    struct BuildEdge
    {
        uint32_t smaller;
        uint32_t larger;
        uint32_t triangle;
    };

    void Release();
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    bool LinkTriangles(const BuildEdge& first, const BuildEdge& second);

    uint32_t m_EdgeCount = 0;
    uint32_t m_AddedTriangleCount = 0;
    BuildEdge* m_Edges = nullptr;
    uint32_t m_TriangleCount = 0;
    StripTriangle* m_Triangles = nullptr;
};
