// Writing a tile blob from the polygon mesh and detail mesh of one built tile.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

struct NavMeshTileBuildParams
{
    // Polygon mesh vertices in cells (x, z in cs, y in ch) relative to bmin, three per vertex.
    const uint16_t* verts;
    int32_t vertCount;
    // Per polygon nvp vertex indices (0xFFFF ends a shorter one), then nvp neighbour values: an
    // index, or bit 15 and a portal direction (0xF none, 0 -x, 1 +z, 2 +x, 3 -z).
    const uint16_t* polys;
    const uint32_t* polyFlags;
    const uint8_t* polyAreas;
    int32_t polyCount;
    int32_t nvp;
    // Per polygon: first vertex, vertex count, first triangle, triangle count; null synthesises
    // a fan per polygon. A polygon's detail vertices start with copies of its own vertices.
    const uint32_t* detailMeshes;
    const float* detailVerts;
    int32_t detailVertsCount;
    // Three vertex codes and the edge flags per triangle.
    const uint16_t* detailTris;
    int32_t detailTriCount;
    int32_t agentTypeID;
    int32_t tileX;
    int32_t tileY;
    float bmin[3];
    float bmax[3];
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cs;
    float ch;
    bool buildBvTree;
};

// The blob of the tile into out (exactly its size); false with out untouched for input that
// cannot make a tile, and the caller then writes an empty tile.
bool CreateNavMeshTileData(const NavMeshTileBuildParams& params, dynamic_array<uint8_t>& out);

// One polygon's quantised box while the bounding-volume tree is built.
struct NavMeshBVItem
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i;
};
struct NavMeshBVNode;

// Writes the nodes of items[first, end) depth first from nodes[nextNode]; returns the node's
// index value (the polygon for a leaf, minus the subtree's node count otherwise).
int32_t SubdivideBVTree(NavMeshBVItem* items, int32_t count, int32_t first, int32_t end, int32_t& nextNode, NavMeshBVNode* nodes);
// qsort comparators on bmin of one axis.
int CompareBVItemX(const void* a, const void* b);
int CompareBVItemY(const void* a, const void* b);
int CompareBVItemZ(const void* a, const void* b);
