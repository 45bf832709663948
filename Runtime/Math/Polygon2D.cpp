// Path editing, shape builders and nearest-feature queries of Polygon2D.
#include "Runtime/Math/Polygon2D.h"

#include "Runtime/Logging/LogAssert.h"

#include <cmath>

namespace
{
    // Start value for the nearest searches. As they compare with a strict less-than, an infinite
    // or NaN distance is not picked.
    const float kLargestFloat = 3.4028235e38f;
}

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (size_t i = 0; i < m_Paths.size(); ++i)
        total += m_Paths[i].size();
    return total;
}

void Polygon2D::SetPathCount(uint32_t count)
{
    // reserve copies a foreign path array into an owned one of exactly count entries.
    if (m_Paths.capacity() < count)
        m_Paths.reserve(count);
    // Nothing is returned on failure, so callers that need the exact count check the size
    // afterwards.
    if (m_Paths.capacity() < count)
        return; // the allocator has reported the failure
    // Paths are removed from the end, so the ones that stay keep their index and points.
    while (m_Paths.size() > count)
        m_Paths.pop_back();
    while (m_Paths.size() < count)
        m_Paths.emplace_back(GetMemoryLabel());
}

void Polygon2D::ReplacePath(Path& path, const Vector2f* points, size_t count)
{
    // The copy is complete before path changes, so points may lie inside path itself, and a failed
    // reservation leaves the old contents in place.
    Path fresh(GetMemoryLabel());
    fresh.reserve(count);
    if (fresh.capacity() < count)
        return;
    fresh.assign(points, points + count);
    path.swap(fresh);
}

void Polygon2D::SetPath(int index, const Path& points)
{
    // Index 0 on an empty polygon creates the path. If that fails, the size is still 0 and the
    // range check below reports it.
    if (index == 0 && m_Paths.size() == 0)
        SetPathCount(1);
    if (index < 0 || static_cast<size_t>(index) >= m_Paths.size())
    {
        ErrorString(kPolygon2DSetPathOutOfBoundsMessage);
        return;
    }
    ReplacePath(m_Paths[index], points.data(), points.size());
}

void Polygon2D::SetPoints(const Vector2f* points, size_t count)
{
    // A caller's points may live in path 1 or beyond: copy them before those paths are freed.
    Path copy(GetMemoryLabel());
    copy.reserve(count);
    if (copy.capacity() < count)
        return;
    copy.assign(points, points + count);
    SetPathCount(1);
    if (m_Paths.size() != 1)
        return;
    m_Paths[0].swap(copy);
}

Polygon2D& Polygon2D::operator=(const Polygon2D& other)
{
    if (&other == this)
        return *this;
    if (other.m_Paths.size() == 0)
    {
        m_Paths.clear_dealloc();
        return *this;
    }
    SetPathCount(static_cast<uint32_t>(other.m_Paths.size()));
    // Bounded by this polygon's own size: if SetPathCount could not grow the array, only the paths
    // that exist are filled.
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        Path& path = m_Paths[i];
        const Path& source = other.m_Paths[i];
        // A foreign buffer is never written: it is dropped (not freed) for an owned one.
        if (!path.owns_data())
        {
            path.clear_dealloc();
            path.set_memory_label(GetMemoryLabel());
        }
        path.assign(source.begin(), source.end());
    }
    return *this;
}

void Polygon2D::SetEllipse(int pointCount, const Vector2f& radii, const Vector2f& centre)
{
    // Earlier paths are dropped first. A pointCount of zero or less then leaves one empty path.
    m_Paths.clear_dealloc();
    m_Paths.reserve(1);
    if (m_Paths.capacity() < 1)
        return;
    Path& path = m_Paths.emplace_back(GetMemoryLabel());
    if (pointCount <= 0)
        return;
    path.reserve(static_cast<size_t>(pointCount));
    if (path.capacity() < static_cast<size_t>(pointCount))
        return;
    const float step = 6.2831855f / static_cast<float>(pointCount);
    // Accumulated rather than recomputed, so the points carry its rounding.
    float angle = 0.0f;
    for (int i = 0; i < pointCount; ++i)
    {
        // The first point is at the top and the rest run counter-clockwise with y up: four points
        // give top, left, bottom, right.
        path.push_back(Vector2f(centre.x - std::sin(angle) * radii.x, centre.y + std::cos(angle) * radii.y));
        angle += step;
    }
}

void Polygon2D::SetUnitSquare()
{
    SetPathCount(1);
    if (m_Paths.size() != 1)
        return;
    Path& path = m_Paths[0];
    path.reserve(4);
    path.push_back(Vector2f(-1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, 1.0f));
    path.push_back(Vector2f(-1.0f, 1.0f));
}

void Polygon2D::ZeroNonFinitePoints()
{
    for (size_t p = 0; p < m_Paths.size(); ++p)
    {
        Path& path = m_Paths[p];
        for (size_t i = 0; i < path.size(); ++i)
        {
            // One bad coordinate resets both. The point is replaced rather than removed, so counts
            // and indices stay the same.
            if (!std::isfinite(path[i].x) || !std::isfinite(path[i].y))
                path[i] = Vector2f(0.0f, 0.0f);
        }
    }
}

bool Polygon2D::FindNearestVertex(const Vector2f& point, int* pathIndex, int* pointIndex, float* distance) const
{
    float best = kLargestFloat;
    bool found = false;
    for (size_t p = 0; p < m_Paths.size(); ++p)
    {
        const Path& path = m_Paths[p];
        for (size_t i = 0; i < path.size(); ++i)
        {
            const float sqrDistance = SqrMagnitude(path[i] - point);
            // Comparing squares gives the same order without a root for each vertex. The first of
            // equally near vertices wins, and the outputs stay untouched when none is found.
            if (sqrDistance < best)
            {
                best = sqrDistance;
                *pathIndex = static_cast<int>(p);
                *pointIndex = static_cast<int>(i);
                *distance = std::sqrt(sqrDistance);
                found = true;
            }
        }
    }
    return found;
}

bool Polygon2D::FindNearestEdge(const Vector2f& point, int* pathIndex, int* edgeStart, int* edgeEnd, float* distance, bool closed) const
{
    float best = kLargestFloat;
    bool examined = false;
    for (size_t p = 0; p < m_Paths.size(); ++p)
    {
        const Path& path = m_Paths[p];
        const size_t n = path.size();
        // Without this an open path would compute n - 1 on an unsigned zero and wrap to a huge
        // edge count.
        if (n == 0)
            continue;
        // Three points give edges 0-1, 1-2 and 2-0 when closed, but only the first two when open.
        // A single point has one zero-length edge when closed and none when open.
        const size_t edgeCount = closed ? n : n - 1;
        for (size_t j = 0; j < edgeCount; ++j)
        {
            const size_t next = (j + 1) % n;
            const Vector2f start = path[j];
            Vector2f direction = path[next] - start;
            const float length = Magnitude(direction);
            // Shorter edges skip the division, which could be by zero; the clamp below then keeps
            // the closest point next to start.
            if (length > 1e-5f)
                direction = Vector2f(direction.x / length, direction.y / length);
            // With a unit direction, t is the distance along the edge. For the edge (0,0)-(4,0)
            // and the point (5,3), t = 5 is clamped to 4, so the closest point is the end (4,0).
            float t = Dot(point - start, direction);
            if (t < 0.0f)
                t = 0.0f;
            else if (t > length)
                t = length;
            const Vector2f closest = start + direction * t;
            const float edgeDistance = Magnitude(closest - point);
            examined = true;
            // When two edges tie, as at a shared corner, the one visited first is kept.
            if (edgeDistance < best)
            {
                best = edgeDistance;
                *pathIndex = static_cast<int>(p);
                *edgeStart = static_cast<int>(j);
                *edgeEnd = static_cast<int>(next);
                *distance = edgeDistance;
            }
        }
    }
    return examined;
}
