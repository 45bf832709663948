// CarvePolyBuilder: one tile's polygons while outlines are cut out of them, then cleaned up and
// re-linked for the carved tile writer. Private to one carving job; coordinates relative to the
// tile centre; welding on a 2048-bucket grid of ten times the tolerance.
#pragma once

#include "Modules/AI/Carving/CarveTypes.h"

#include <cstdint>

struct CarvePolygon
{
    uint16_t neighbours[6];
    uint16_t vertices[6];
    uint8_t vertexCount;
    uint8_t carved;
};

struct CarveEdge
{
    uint16_t vertices[2];
    uint16_t polygons[2];
    uint16_t polygonEdges[2];
};

inline constexpr int kCarveWeldBuckets = 2048;

// orient(a, b, c) > 0 at every corner of a tile polygon (x and z only).
inline float CarveOrient(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
}

// Grid cell of one coordinate: truncation, shifted by just under one below zero.
int CarveWeldCell(float value, float cellSize);

class CarvePolyBuilder
{
public:
    CarvePolyBuilder();

    void Init(float tolerance);
    void Reserve(int vertexCount, int polygonCount);
    int AddVertex(const Vector3f& p);
    void AddPolygon(const uint16_t* tileVertexIndices, const int& origin, int vertexCount);
    void AddWeldedPolygon(const dynamic_array<Vector3f>& points, const int& origin, uint8_t carved);
    int FindOrAddVertex(const Vector3f& p);
    void GetPolygonPoints(dynamic_array<Vector3f>& out, const CarvePolygon& polygon) const;
    void RemovePolygonAt(int i);
    int ReplaceVertex(int from, int to);

    bool Carve(const dynamic_array<CarveOutline*>& outlines);
    void ProjectNewVertices(const CarveWorkMesh& work);

    void Finish();
    void RemoveThinPolygons();
    void CollapseAndRemovePolygon(int index);
    void RemoveDuplicateVertices();
    void CompactVertices();
    void LinkNeighbours();
    void BuildEdgeList(dynamic_array<CarveEdge>& edges) const;

    float GetTolerance() const { return m_Tolerance; }
    int GetPolygonCount() const { return int(m_Polygons.size()); }
    int GetVertexCount() const { return int(m_Vertices.size()); }
    const CarvePolygon& GetPolygon(int i) const { return m_Polygons[i]; }
    CarvePolygon& GetPolygonMutable(int i) { return m_Polygons[i]; }
    int GetOrigin(int i) const { return m_Origins[i]; }
    const Vector3f& GetVertex(int i) const { return m_Vertices[i]; }
    Vector3f& GetVertexMutable(int i) { return m_Vertices[i]; }

private:
    int Bucket(const Vector3f& p) const;

    dynamic_array<CarvePolygon> m_Polygons;
    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<int> m_Origins;
    dynamic_array<int> m_WeldNext;
    int m_WeldBuckets[kCarveWeldBuckets];
    float m_Tolerance;
};

// The part of a convex point list inside the outline, with one label per resulting point: below
// kCarveLabelPlane the uncut polygon's edge ending at that vertex, otherwise kCarveLabelPlane |
// plane index. Labels are sized from the input, so any number of planes fits.
inline constexpr uint16_t kCarveLabelPlane = 0x8000;
void ClipPolygonToOutline(const CarvePolyBuilder& builder, dynamic_array<Vector3f>& points, const CarveOutline& outline, dynamic_array<Vector3f>& scratch,
    dynamic_array<uint16_t>& labels);
// Triangles covering P minus C, wound as P.
void SubtractClippedRegion(const CarvePolyBuilder& builder, dynamic_array<dynamic_array<Vector3f>>& pieces, const dynamic_array<Vector3f>& polygon,
    const dynamic_array<Vector3f>& clipped, const dynamic_array<uint16_t>& labels, const CarveOutline& outline);
void MergeConvexPieces(const CarvePolyBuilder& builder, dynamic_array<dynamic_array<Vector3f>>& pieces);
bool TryMergeConvexPieces(const CarvePolyBuilder& builder, dynamic_array<Vector3f>& merged, const dynamic_array<Vector3f>& a, const dynamic_array<Vector3f>& b);
