// TriangleStripper: greedy triangle strips over a TriangleAdjacency, joined into one strip with
// degenerate triangles, and Stripify, the one-call form used by the terrain.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/BlockList.h"

#include <cstdint>

class TriangleAdjacency;

struct StripResult
{
    uint32_t stripCount;
    const uint32_t* stripLengths;
    const uint32_t* stripIndices;
};

class TriangleStripper
{
public:
    TriangleStripper() = default;
    ~TriangleStripper();
    TriangleStripper(const TriangleStripper&) = delete;
    TriangleStripper& operator=(const TriangleStripper&) = delete;

    // The 16-bit indices are used when given. False when the adjacency cannot be built.
    bool Init(uint32_t triangleCount, const uint32_t* indices32, const uint16_t* indices16);
    // On success the result is one strip (count 1) whose indices stay owned by the stripper.
    bool Compute(StripResult& result);

private:
    struct Candidate
    {
        uint32_t* indices;
        uint32_t* triangles;
        uint32_t length;
        uint32_t forwardLength;
    };

    void Release();
    uint32_t TrackStrip(uint32_t triangle, uint32_t oldest, uint32_t middle, uint32_t* indices, uint32_t* triangles, uint8_t* tags, uint32_t parity) const;
    // Appends the best strip from the triangle to the lists; false when memory ran out.
    bool ComputeBestStrip(uint32_t triangle, Candidate candidates[3], uint8_t* tagsCopy, uint32_t& stripTriangles);
    bool ConnectAllStrips(StripResult& result);

    TriangleAdjacency* m_Adjacency = nullptr;
    uint8_t* m_Tags = nullptr;
    uint32_t m_StripCount = 0;
    BlockList* m_StripLengths = nullptr;
    BlockList* m_StripIndices = nullptr;
    uint32_t m_TotalLength = 0;
    BlockList* m_SingleStrip = nullptr;
};

// The joined strip of the triangle list; false (with an empty vector) for no whole triangle, a
// non-manifold or inconsistent mesh, or when memory runs out. The vector allocates as TempAlloc.
bool Stripify(const uint32_t* indices, int32_t indexCount, dynamic_array<uint32_t>& outStrip);
