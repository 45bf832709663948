// HeightMeshQuery: per loaded surface, the height meshes and terrains that lift a point found on
// the navigation mesh onto the exact ground. Read-only queries may run on job threads while the
// surfaces do not change.
#pragma once

#include "Modules/AI/Data/NavMeshData.h"
#include "Runtime/Math/Vector3.h"


struct HeightMeshSurface
{
    int32_t surfaceId;
    const dynamic_array<HeightMeshData, 16>* heightMeshes;
    const dynamic_array<HeightmapData>* heightmaps;
    float sampleHalfSize;
    float verticalReach;
};

class HeightMeshQuery
{
public:
    HeightMeshQuery();
    virtual ~HeightMeshQuery();

    // Nothing is stored when both arrays are empty; the arrays stay the data's.
    void AddSurface(int32_t surfaceId, float sampleHalfSize, float verticalReach, const dynamic_array<HeightMeshData, 16>& heightMeshes,
        const dynamic_array<HeightmapData>& heightmaps);
    void RemoveSurface(int32_t surfaceId);
    bool HasSurface(int32_t surfaceId) const;
    // Whether any surface carries a height mesh (the crowd lifts its agents only then).
    bool HasHeightMeshes() const;

    // Lifts point onto the nearer of the height mesh and terrain results (a tie to the terrain);
    // false with point unchanged when neither is found.
    bool SetPositionHeight(Vector3f& point) const;
    bool SampleHeightMeshes(const Vector3f& point, float& outHeight) const;
    bool SampleTerrains(const Vector3f& point, float& outHeight) const;

private:
    size_t LowerBound(int32_t surfaceId) const;

    // Sorted by surface id (label AI).
    dynamic_array<HeightMeshSurface> m_Surfaces;
};

// The highest point of the triangle clipped to the square of half size h around centre (in XZ);
// false when fewer than three vertices remain after any of the four planes.
bool ClipTriangleToSquareTop(float& outHeight, const Vector3f& centre, float h, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// One Sutherland-Hodgman step against nx*x + nz*z + offset >= 0; in holds at most 6 vertices.
int ClipPolygonByVerticalPlane(const Vector3f* in, int count, Vector3f* out, float offset, float nx, float nz);
// The node tree the query walks, built over the triangles (at most leafSize per leaf) with the
// indices rewritten into leaf order; false, with nothing changed, for indices that are no whole
// triangles or name no vertex.
bool BuildHeightMeshBVTree(const dynamic_array<Vector3f>& vertices, dynamic_array<int32_t>& indices, dynamic_array<HeightMeshBVNode>& nodes, int leafSize);
