// Records shared by the carving steps: the obstacle shape the manager copies into requests, the
// job statuses, the outlines cut out of a tile and the decoded working mesh of one tile.
#pragma once

#include "Modules/AI/Geometry/NavMeshGeometryHelpers.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

enum : int32_t
{
    kCarveShapeCapsule = 0,
    kCarveShapeBox = 1,
};

enum : int32_t
{
    kCarveStatusCarved = 0,
    kCarveStatusRestore = 1,
    kCarveStatusFailed = 2,
};

// World-space obstacle shape. Box extents are half sizes; a capsule's are (radius, half height, radius).
struct CarveShape
{
    int32_t kind;
    Vector3f center;
    Vector3f extents;
    Vector3f axis0;
    Vector3f axis1;
    Vector3f axis2;
    Vector3f boundsMin;
    Vector3f boundsMax;
};

// The region to remove from the listed tile polygons: where every plane distance is <= 0.
struct CarveOutline
{
    dynamic_array<NavMeshHalfSpace> planes;
    dynamic_array<int> polygons;

    CarveOutline() : planes(kMemTempAlloc), polygons(kMemTempAlloc) {}
};

struct CarvePolyRecord
{
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t triBase;
    int32_t triCount;
    int32_t bvBase;
    int32_t bvCount;
};

// Leaf: the triangle's index within its polygon; inner node: minus its subtree's node count plus one.
struct TriangleBVNode
{
    Vector3f bmin;
    Vector3f bmax;
    int32_t i;
};

struct CarveDetailTriangle
{
    uint16_t v[4];
};

// A tile decoded for carving; coordinates relative to the tile centre. Each polygon's own
// vertices come first in its vertex range, then its detail vertices.
struct CarveWorkMesh
{
    dynamic_array<Vector3f> vertices;
    dynamic_array<CarveDetailTriangle> triangles;
    dynamic_array<CarvePolyRecord> records;
    dynamic_array<TriangleBVNode> nodes;

    CarveWorkMesh() : vertices(kMemTempAlloc), triangles(kMemTempAlloc), records(kMemTempAlloc), nodes(kMemTempAlloc) {}
};

class CarveTriangleProcessor
{
public:
    virtual ~CarveTriangleProcessor() = default;
    virtual void ProcessTriangles(const CarveWorkMesh& work, const CarvePolyRecord& polygon, const int* triangles, int count) = 0;
};

// Hands the polygon's triangles overlapping [minX, maxX] x [minZ, maxZ] to the processor in
// batches of at most 32; without a tree every triangle of the polygon.
void QueryCarveTriangles(const CarveWorkMesh& work, const CarvePolyRecord& record, float minX, float maxX, float minZ, float maxZ, CarveTriangleProcessor& processor);
void BuildTriangleBVTree(dynamic_array<TriangleBVNode>& nodes, TriangleBVNode* items, int begin, int end);
