// The build's own heightfield stage: columns of spans with 16-bit floor and ceiling and an 8-bit
// area (so that the area codes 63 + a and 255 fit and tall scenes keep their resolution),
// triangle rasterisation with the merge threshold, the three walkability filters, marking convex
// volumes, and the compact build written into Recast's compact heightfield for its later steps.
#pragma once

#include <cstdint>

struct rcCompactHeightfield;

inline constexpr int kNavMeshSpanMaxHeight = 0xFFFF;
inline constexpr uint8_t kNavMeshNullArea = 0;
inline constexpr uint8_t kNavMeshWalkableArea = 63;
inline constexpr uint8_t kNavMeshNotWalkableCode = 255;

struct NavMeshSpan
{
    uint16_t smin;
    uint16_t smax;
    uint8_t area;
    NavMeshSpan* next;
};

struct NavMeshSpanPool;

class NavMeshHeightfield
{
public:
    NavMeshHeightfield();
    ~NavMeshHeightfield();
    NavMeshHeightfield(const NavMeshHeightfield&) = delete;
    NavMeshHeightfield& operator=(const NavMeshHeightfield&) = delete;

    // False when the columns cannot be allocated or the size is not positive.
    bool Create(int width, int height, const float* bmin, const float* bmax, float cs, float ch);

    // Spans of each triangle (three vertex indices into verts, one area per triangle); false
    // when span memory runs out.
    bool RasterizeTriangles(const float* verts, const int32_t* tris, const uint8_t* areas, int triangleCount, int flagMergeThreshold);
    bool AddSpan(int x, int z, uint16_t smin, uint16_t smax, uint8_t area, int flagMergeThreshold);

    // Every span of the given area takes the other.
    void ReplaceArea(uint8_t from, uint8_t to);
    void FilterLowHangingWalkableObstacles(int walkableClimb);
    void FilterLedgeSpans(int walkableHeight, int walkableClimb);
    void FilterWalkableLowHeightSpans(int walkableHeight);

    int CountWalkableSpans() const;
    bool HasSpans() const { return m_SpanCount != 0; }
    // Fills a freshly allocated compact heightfield with the walkable spans and their
    // neighbour connections; false when its arrays cannot be allocated.
    bool BuildCompact(int walkableHeight, int walkableClimb, rcCompactHeightfield& chf) const;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const NavMeshSpan* GetColumn(int x, int z) const { return m_Columns[x + z * m_Width]; }

private:
    NavMeshSpan* AllocSpan();
    void FreeSpan(NavMeshSpan* span);

    int m_Width;
    int m_Height;
    float m_Bmin[3];
    float m_Bmax[3];
    float m_Cs;
    float m_Ch;
    NavMeshSpan** m_Columns;
    NavMeshSpanPool* m_Pools;
    NavMeshSpan* m_FreeList;
    int m_SpanCount;
};

// A convex volume given by six planes (normal, offset; inside where n.p + d <= 0) marked into the
// compact heightfield within the box [bmin, bmax]: unwalkable spans never change, and a non-zero
// code never replaces an area of at least the same code.
void MarkConvexVolumeByPlanes(rcCompactHeightfield& chf, const float* bmin, const float* bmax, const float (*planes)[4], int planeCount, uint8_t code);
