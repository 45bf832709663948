// CarveTile: one tile rebuilt from its baked bytes with holes cut by obstacle shapes (world
// space, sorted). Reads only its arguments; returns new tile bytes (label "AI", the caller owns
// them) with kCarveStatusCarved, or kCarveStatusRestore / kCarveStatusFailed without bytes.
#pragma once

#include "Modules/AI/Carving/CarveTypes.h"
#include "Runtime/Math/Quaternion.h"

class CarvePolyBuilder;
struct NavMeshTileHeader;
struct NavMeshPoly;
struct NavMeshDetailMesh;
struct NavMeshDetailTriangle;

int CarveTile(void*& data, int& size, const void* tileBytes, int byteSize, CarveShape* shapes, int shapeCount, float agentHeight, float agentRadius, float quantum,
    const Vector3f& surfacePosition, const Quaternionf& surfaceRotation);

// The baked tile as the carving steps read it.
struct CarveTileView
{
    const NavMeshTileHeader* header;
    const float* vertices;
    const NavMeshPoly* polygons;
    const NavMeshDetailMesh* detailMeshes;
    const float* detailVertices;
    const NavMeshDetailTriangle* detailTriangles;
};

// The tile's polygons with their detail surfaces, relative to the centre, and the triangle trees
// of polygons with more than 6 detail triangles. The tile must have passed the size checks.
void DecodeCarveWorkMesh(CarveWorkMesh& work, const CarveTileView& tile, const Vector3f& centre);

// The obstacle's points relative to the tile centre: 8 for a box, 34 for a capsule, 0 otherwise.
int MakeCarveShapePoints(Vector3f* points, const CarveShape& localShape, const Vector3f& tileCentre);
bool BuildObstacleVolume(dynamic_array<NavMeshHalfSpace>& volume, const CarveShape& localShape, const Vector3f& tileCentre, const Vector3f* points, int count,
    float agentHeight, float agentRadius);
bool CollectCarveOutlines(dynamic_array<CarveOutline*>& out, const dynamic_array<NavMeshHalfSpace>& volume, const Vector3f& boundsMin, const Vector3f& boundsMax,
    const CarveWorkMesh& work, const CarveTileView& tile, const float& centreX, const float& centreZ, float quantum);

struct CarvedDetailMesh
{
    int32_t polygon;
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;

    CarvedDetailMesh() : polygon(-1), vertices(kMemTempAlloc), indices(kMemTempAlloc) {}
};

// One mesh per carved builder polygon that its origin's detail triangles reach, else null.
void RebuildCarvedDetailMeshes(dynamic_array<CarvedDetailMesh*>& meshes, const CarvePolyBuilder& builder, const CarveWorkMesh& work, const Vector3f& centre,
    float quantum);
void* WriteCarvedTile(int& size, const CarvePolyBuilder& builder, CarvedDetailMesh* const* detailMeshes, const CarveTileView& tile, const Vector3f& centre);
