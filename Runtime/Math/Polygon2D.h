// Polygon2D: a 2D shape made of one or more implicitly closed paths of points, with path editing,
// ellipse and unit-square builders, cleaning of non-finite points and nearest-feature queries.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Sprite;

class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> Path;

    // Every path the polygon creates carries the polygon's label.
    explicit Polygon2D(MemLabel label = kMemDynamicArray) : m_Paths(label) {}
    Polygon2D(const Polygon2D& other) : m_Paths(other.m_Paths.get_memory_label()) { *this = other; }
    Polygon2D& operator=(const Polygon2D& other);

    MemLabel GetMemoryLabel() const { return m_Paths.get_memory_label(); }
    size_t GetPathCount() const { return m_Paths.size(); }
    size_t GetPathCapacity() const { return m_Paths.capacity(); }
    const Path& GetPath(size_t index) const { return m_Paths[index]; }
    Path& GetPath(size_t index) { return m_Paths[index]; }
    size_t GetTotalPointCount() const;
    bool IsEmpty() const { return m_Paths.size() == 0; }

    void SetPathCount(uint32_t count);
    // Index 0 on a polygon without paths creates that path; other out-of-range indices report.
    void SetPath(int index, const Path& points);
    void SetPoints(const Vector2f* points, size_t count);

    // Defined with the sprite code; the math library itself does not reach sprites.
    void GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection);

    // Point 0 at (centre.x, centre.y + radii.y), running towards negative x first.
    void SetEllipse(int pointCount, const Vector2f& radii, const Vector2f& centre);
    void SetUnitSquare();
    void ZeroNonFinitePoints();

    bool FindNearestVertex(const Vector2f& point, int* pathIndex, int* pointIndex, float* distance) const;
    bool FindNearestEdge(const Vector2f& point, int* pathIndex, int* edgeStart, int* edgeEnd, float* distance, bool closed) const;

    // Frees every owned path buffer and the owned path array.
    void Clear() { m_Paths.clear_dealloc(); }

private:
    // Replaces a path's points by a copy with capacity exactly the point count; copies first, so
    // the points may come from this polygon.
    void ReplacePath(Path& path, const Vector2f* points, size_t count);

    dynamic_array<Path> m_Paths;
};

inline constexpr const char* kPolygon2DSetPathOutOfBoundsMessage = "Failed setting path. Index is out of bounds.";
