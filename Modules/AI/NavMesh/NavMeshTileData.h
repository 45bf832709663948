// The navigation tile blob: one contiguous block with a 72-byte header and six sections of fixed
// records, in the writer's byte order, read in place by the tile mesh. The layouts are stored
// data and are the same on every build.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTypes.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kNavMeshMagic = 0x444E4156u;
inline constexpr int32_t kNavMeshVersion = 16;
// The magic and version as they read from a blob of the other byte order.
inline constexpr uint32_t kNavMeshMagicSwapped = 0x56414E44u;
inline constexpr int32_t kNavMeshVersionSwapped = 0x10000000;

inline constexpr int kNavMeshVertsPerPoly = 6;
inline constexpr int kNavMeshAreaCount = 32;

// Neighbour codes: 0 wall, 1..0x7FFF polygon (code - 1) of the tile, 0x8000 | side the border.
inline constexpr uint16_t kNavMeshExternalLink = 0x8000;
inline constexpr uint16_t kNavMeshMaxInternalCode = 0x7FFF;
// Border sides, compass steps of 45 degrees.
enum NavMeshBorderSide : int
{
    kNavMeshSidePlusX = 0,
    kNavMeshSidePlusZ = 2,
    kNavMeshSideMinusX = 4,
    kNavMeshSideMinusZ = 6,
};

struct NavMeshTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    int32_t agentTypeID;
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};

struct NavMeshPoly
{
    uint16_t verts[kNavMeshVertsPerPoly];
    uint16_t neis[kNavMeshVertsPerPoly];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t area;
    uint8_t reserved[2];
};

struct NavMeshDetailMesh
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};

// Three vertex codes (below the polygon's vertCount: its own vertex; above: an extra detail
// vertex) and the builder's edge flags, which the tile mesh does not read.
struct NavMeshDetailTriangle
{
    uint16_t verts[3];
    uint16_t flags;
};

struct NavMeshBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    // Leaf: polygon index (>= 0). Inner node: minus the node count of its subtree.
    int32_t i;
};

static_assert(sizeof(NavMeshTileHeader) == 72, "tile blob header");
static_assert(offsetof(NavMeshTileHeader, polyCount) == 20, "tile blob header");
static_assert(offsetof(NavMeshTileHeader, bvNodeCount) == 40, "tile blob header");
static_assert(offsetof(NavMeshTileHeader, bmin) == 44, "tile blob header");
static_assert(offsetof(NavMeshTileHeader, bmax) == 56, "tile blob header");
static_assert(offsetof(NavMeshTileHeader, bvQuantFactor) == 68, "tile blob header");
static_assert(sizeof(NavMeshPoly) == 32, "polygon record");
static_assert(offsetof(NavMeshPoly, neis) == 12, "polygon record");
static_assert(offsetof(NavMeshPoly, flags) == 24, "polygon record");
static_assert(offsetof(NavMeshPoly, vertCount) == 28, "polygon record");
static_assert(offsetof(NavMeshPoly, area) == 29, "polygon record");
static_assert(sizeof(NavMeshDetailMesh) == 12, "detail sub-mesh record");
static_assert(sizeof(NavMeshDetailTriangle) == 8, "detail triangle record");
static_assert(sizeof(NavMeshBVNode) == 16, "bounding-volume node");
static_assert(offsetof(NavMeshBVNode, i) == 12, "bounding-volume node");

inline constexpr int kNavMeshVertexRecordSize = 12;

// The blob size the header's counts call for; -1 when a count is negative.
int64_t NavMeshTileDataSize(const NavMeshTileHeader& header);

// Pointers to the six sections of a blob whose size has been checked.
struct NavMeshTileSections
{
    const float* verts;
    const NavMeshPoly* polys;
    const NavMeshDetailMesh* detailMeshes;
    const float* detailVerts;
    const NavMeshDetailTriangle* detailTris;
    const NavMeshBVNode* bvTree;
};
NavMeshTileSections GetNavMeshTileSections(const uint8_t* data);

// The loader's checks, in order: magic (failure | wrong magic), version (failure | wrong
// version), size against the counts (failure), then one pass over every vertex, neighbour,
// detail and node index (failure | invalid parameter), so that nothing read later leaves the blob.
NavMeshStatus CheckNavMeshTileData(const void* data, int32_t dataSize);
