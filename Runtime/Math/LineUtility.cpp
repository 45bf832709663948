// Polyline simplification over an explicit work stack, so long lines cannot exhaust the call stack.
#include "Runtime/Math/LineUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Chooses which points of a polyline survive simplification by splitting index ranges at the
    // point farthest from the line through the range's ends. The 3D and 2D entry points turn the
    // tolerance into a limit in the unit of their own distance measure, then share one template
    // that picks the matching overload by point type. Ranges wait on a stack, which yields indices
    // out of order, so a final sort makes them ascending.
    struct IndexRange
    {
        int32_t start;
        int32_t end;
    };

    float SquaredDistance(const Vector3f& a, const Vector3f& b)
    {
        const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
        return x * x + y * y + z * z;
    }

    float SquaredDistance(const Vector2f& a, const Vector2f& b)
    {
        const float x = a.x - b.x, y = a.y - b.y;
        return x * x + y * y;
    }

    // Squared distance of p from the line through s and e; a zero-length segment measures every
    // point as infinitely far, so its range keeps its first inner point.
    float LineDistanceMeasure(const Vector3f& s, const Vector3f& e, const Vector3f& p)
    {
        const float dx = e.x - s.x, dy = e.y - s.y, dz = e.z - s.z;
        const float lengthSquared = dx * dx + dy * dy + dz * dz;
        // Negated so that a NaN length takes this branch too, before the division.
        if (!(lengthSquared > 0.0f))
            return std::numeric_limits<float>::infinity();
        const float inverse = 1.0f / std::sqrt(lengthSquared);
        const float ux = dx * inverse, uy = dy * inverse, uz = dz * inverse;
        const float vx = s.x - p.x, vy = s.y - p.y, vz = s.z - p.z;
        const float cx = vy * uz - vz * uy, cy = vz * ux - vx * uz, cz = vx * uy - vy * ux;
        return cx * cx + cy * cy + cz * cz;
    }

    // Unlike the 3D overload this returns the plain distance, cross product over length, so its
    // limit is the tolerance itself and not its square.
    float LineDistanceMeasure(const Vector2f& s, const Vector2f& e, const Vector2f& p)
    {
        const float dx = e.x - s.x, dy = e.y - s.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0.0f))
            return std::numeric_limits<float>::infinity();
        const float vx = s.x - p.x, vy = s.y - p.y;
        return std::fabs(dx * vy - vx * dy) / length;
    }

    template<class Point>
    void GeneratePointsToKeep(const Point* points, int32_t count, float limit, dynamic_array<int32_t>& out)
    {
        if (count < 2)
            return;
        out.push_back(0);
        out.push_back(count - 1);
        if (count == 2)
            return;
        // A line that closes on its start point: its closing points stay out of the search.
        int32_t last = count - 1;
        while (last > 0 && SquaredDistance(points[last], points[0]) <= 1e-12f)
            --last;
        // Each point lies within 1e-6 of the start, so the two ends already pushed are the whole
        // answer.
        if (last == 0)
            return;
        // For a closed square of five points last is 3, so indices 0, 3 and 4 are kept before the
        // search begins.
        if (last < count - 1)
            out.push_back(last);
        dynamic_array<IndexRange> stack(kMemTempAlloc);
        stack.push_back(IndexRange{0, last});
        while (!stack.empty())
        {
            const IndexRange range = stack.back();
            stack.pop_back();
            float farthest = 0.0f;
            int32_t selected = -1;
            for (int32_t j = range.start + 1; j < range.end; ++j)
            {
                const float distance = LineDistanceMeasure(points[range.start], points[range.end], points[j]);
                // The strict comparison keeps the first of equally far points and leaves selected
                // at -1 when the inner points all measure 0, so even a negative limit keeps none
                // of those.
                if (distance > farthest)
                {
                    farthest = distance;
                    selected = j;
                }
            }
            if (selected >= 0 && farthest > limit)
            {
                // selected lies strictly between the ends, so both halves are shorter than the
                // range and no index is added twice.
                out.push_back(selected);
                stack.push_back(IndexRange{range.start, selected});
                stack.push_back(IndexRange{selected, range.end});
            }
        }
        std::sort(out.begin(), out.end());
    }
}

namespace LineUtility
{
void GeneratePointsToKeep3D(const Vector3f* points, int32_t count, const float tolerance[4], dynamic_array<int32_t>& out)
{
    GeneratePointsToKeep(points, count, tolerance[0] * tolerance[0], out);
}

void GeneratePointsToKeep2D(const Vector2f* points, int32_t count, const float tolerance[4], dynamic_array<int32_t>& out)
{
    GeneratePointsToKeep(points, count, tolerance[0], out);
}
}
