// Cube map texel geometry for filtering on float faces: face bases, corners and neighbours, texel
// directions and solid angles, filter extents across the seams, and the edge fixup.
#pragma once

#include "Runtime/Math/Vector3.h"

#include <cstdint>

// One face as width x height texels of channel-count floats, rows one after another. A cube is six
// in face order +X, -X, +Y, -Y, +Z, -Z.
struct CubeSurface
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channelCount = 0;
    float* pixels = nullptr;

    CubeSurface() = default;
    CubeSurface(const CubeSurface&) = delete;
    CubeSurface& operator=(const CubeSurface&) = delete;
    ~CubeSurface() { Clear(); }

    void Init(uint32_t w, uint32_t h, uint32_t channels);
    void Clear();
    float* TexelPointer(uint32_t x, uint32_t y) const { return pixels + (size_t(x) + size_t(y) * width) * channelCount; }
};

// A box of texels; empty when cleared.
struct CubeTexelBox
{
    int32_t minX, minY, minZ, maxX, maxY, maxZ;

    CubeTexelBox() { Clear(); }
    void Clear();
    bool IsEmpty() const { return maxX < minX || maxY < minY || maxZ < minZ; }
    void Augment(int32_t x, int32_t y, int32_t z);
    void ClampMin(int32_t x, int32_t y, int32_t z);
    void ClampMax(int32_t x, int32_t y, int32_t z);
};

void ClearCubeTexelBoxes(CubeTexelBox boxes[6]);

enum CubeEdgeFixup : int32_t
{
    kCubeEdgeFixupNone = 0,
    kCubeEdgeFixupPullLinear = 1,
    kCubeEdgeFixupPullHermite = 2,
    kCubeEdgeFixupAverageLinear = 3,
    kCubeEdgeFixupAverageHermite = 4,
    kCubeEdgeFixupBent = 5,
    kCubeEdgeFixupWarp = 6,
    kCubeEdgeFixupStretch = 7,
};

enum CubeFaceEdge : int32_t
{
    kCubeEdgeLeft = 0,
    kCubeEdgeRight = 1,
    kCubeEdgeTop = 2,
    kCubeEdgeBottom = 3,
};

struct CubeFaceEdgeRef
{
    int32_t face;
    int32_t edge;
};

// Directions of increasing x (U), increasing y (V) and the face normal (N).
Vector3f GetCubeFaceU(int32_t face);
Vector3f GetCubeFaceV(int32_t face);
Vector3f GetCubeFaceN(int32_t face);

// The cube corner (bit 2 +x, bit 1 +y, bit 0 +z) at texels (0,0), (s-1,0), (0,s-1), (s-1,s-1).
extern const int32_t kCubeFaceCorners[6][4];
// The face across each edge and which of its edges it is.
extern const CubeFaceEdgeRef kCubeFaceNeighbours[6][4];
// The twelve cube edges, each once.
extern const CubeFaceEdgeRef kCubeEdges[12];

// Two meeting edges run opposite when they are equal or add up to 3.
inline bool CubeEdgesRunOpposite(int32_t a, int32_t b) { return a == b || a + b == 3; }

Vector3f CubeTexelToDirection(int32_t face, int32_t x, int32_t y, int32_t size, int32_t fixup);
void CubeDirectionToTexel(const Vector3f& direction, int32_t size, int32_t& face, int32_t& x, int32_t& y);
// Size from face 0.
float* CubeDirectionToTexelPointer(const Vector3f& direction, const CubeSurface cube[6]);
float CubeTexelSolidAngle(int32_t x, int32_t y, int32_t size);
Vector3f SlerpUnitVectors(const Vector3f& a, const Vector3f& b, float t);
// Per texel: direction in channels 0-2, solid angle in channel 3.
void BuildCubeNormalizer(int32_t size, CubeSurface faces[6], int32_t fixup);
// The boxes must start cleared.
void DetermineCubeFilterExtents(const Vector3f& direction, int32_t size, int32_t extent, CubeTexelBox boxes[6]);
void FixupCubeEdges(CubeSurface cube[6], int32_t fixup, int32_t width);
