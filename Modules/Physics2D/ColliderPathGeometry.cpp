// Collider path geometry: paths into body space with their welding and reach, the convex-piece
// test, tessellation into polygon shapes through the system tessellator, and the clipper paths.
#include "Modules/Physics2D/ColliderPathGeometry.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DPointBuffer.h"
#include "Runtime/Math/OutlineTessellator.h"

#include <cmath>
#include <cstdint>

namespace
{
    // Prepares collider paths along two routes. CreatePolygonShapesFromPaths maps and welds each
    // path with TransformColliderPath, has the tessellator cut the contours into convex pieces,
    // and builds a shape from each piece that IsValidPolygonShape accepts. The other route takes
    // paths into the clipper's integers, merges them there and scales them back. Both add the
    // offset before applying the matrix, but the clipper route does no welding and has its own,
    // much larger reach.
    const float kFloatEpsilon = 1.1920929e-7f;

    // Frees the tessellator on every way out.
    struct ScopedTessellator
    {
        ScopedTessellator() : tessellator(tessNewTess(nullptr)) {}
        ~ScopedTessellator()
        {
            if (tessellator != nullptr)
                tessDeleteTess(tessellator);
        }
        TESStesselator* tessellator;
    };

    float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }

    Vector2f MapPoint(const Matrix4x4f& m, const Vector2f& p, const Vector2f& offset)
    {
        const Vector3f mapped = m.MultiplyPoint3(Vector3f(p.x + offset.x, p.y + offset.y, 0.0f));
        return Vector2f(mapped.x, mapped.y);
    }

    // The limit of 4.6e11 times 1e7 is 4.6e18, just under the clipper's range of about 4.61e18, so
    // a value that passes also fits the 64-bit integer.
    bool InClipperReach(float value) { return std::isfinite(value) && std::fabs(value) <= kClipperWorldReach; }
}

int TransformColliderPath(const Polygon2D::Path& path, const Matrix4x4f& m, const Vector2f& offset, float weldDistanceSquared, Vector2f* out)
{
    int written = 0;
    for (const Vector2f& p : path)
    {
        const Vector3f mapped = m.MultiplyPoint3(Vector3f(p.x + offset.x, p.y + offset.y, 0.0f));
        // Points already written stay in out, but the count of 0 tells the caller to ignore them.
        if (!std::isfinite(mapped.x) || !std::isfinite(mapped.y) || !std::isfinite(mapped.z))
            return 0;
        // The limit is a distance of 1e6: x = 2e6 gives 4e12 and rejects the path. A square that
        // overflows to infinity is rejected too.
        if (mapped.x * mapped.x + mapped.y * mapped.y + mapped.z * mapped.z > kColliderPathReachSquared)
            return 0;
        Vector2f point(mapped.x, mapped.y);
        if (std::fabs(point.x) < kColliderPathZeroSnap)
            point.x = 0.0f;
        if (std::fabs(point.y) < kColliderPathZeroSnap)
            point.y = 0.0f;
        if (written > 0)
        {
            // Compared with the last point kept, not the last one read, so a run of close points
            // cannot vanish whole. With a weld of 0.0025, x = 0, 0.002, 0.004 keeps 0 and 0.004.
            // The last point is not compared with the first.
            const Vector2f& last = out[written - 1];
            const float dx = point.x - last.x, dy = point.y - last.y;
            if (dx * dx + dy * dy <= weldDistanceSquared)
                continue;
        }
        out[written++] = point;
    }
    return written;
}

bool IsValidPolygonShape(const Vector2f* points, int count, float weldDistanceSquared)
{
    // The upper limit also keeps the fixed arrays below from overflowing.
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;
    Vector2f unique[b2_maxPolygonVertices];
    int uniqueCount = 0;
    for (int i = 0; i < count; ++i)
    {
        bool keep = true;
        for (int j = 0; j < uniqueCount && keep; ++j)
        {
            const float dx = points[i].x - unique[j].x, dy = points[i].y - unique[j].y;
            // Each point is compared with all those kept, not just its neighbour. A NaN distance
            // fails the test, so a NaN point is dropped, or as the first point keeps all others
            // out; either way the count can fall below three.
            keep = dx * dx + dy * dy >= weldDistanceSquared;
        }
        if (keep)
            unique[uniqueCount++] = points[i];
    }
    if (uniqueCount < 3)
        return false;

    // Gift wrapping from the rightmost point (the lower one on equal x).
    int start = 0;
    // An extreme point is certain to be a hull corner, so the wrapping can start and end there.
    for (int i = 1; i < uniqueCount; ++i)
        if (unique[i].x > unique[start].x || (unique[i].x == unique[start].x && unique[i].y < unique[start].y))
            start = i;
    int hull[b2_maxPolygonVertices];
    int hullCount = 0;
    int current = start;
    for (;;)
    {
        // Bounds both the array and the loop, should rounding keep the walk from returning to its
        // start.
        if (hullCount == b2_maxPolygonVertices)
            return false;
        hull[hullCount++] = current;
        int candidate = 0;
        for (int j = 1; j < uniqueCount; ++j)
        {
            // A zero vector to itself would give no direction, so the current point gives way to
            // the next one.
            if (candidate == current)
            {
                candidate = j;
                continue;
            }
            const Vector2f r = unique[candidate] - unique[current];
            const Vector2f v = unique[j] - unique[current];
            const float c = Cross(r, v);
            // A negative cross product means j lies clockwise of the candidate, which makes the
            // hull counterclockwise. On a tie the farther point wins, so (0.5, 0) between (0, 0)
            // and (1, 0) is no corner.
            if (c < 0.0f || (c == 0.0f && SqrMagnitude(v) > SqrMagnitude(r)))
                candidate = j;
        }
        current = candidate;
        if (current == start)
            break;
    }
    if (hullCount < 3)
        return false;

    Vector2f centre(0.0f, 0.0f);
    for (int i = 0; i < hullCount; ++i)
        centre += unique[hull[i]];
    centre *= 1.0f / float(hullCount);
    float area = 0.0f;
    for (int i = 0; i < hullCount; ++i)
    {
        const Vector2f& a = unique[hull[i]];
        const Vector2f& b = unique[hull[i + 1 < hullCount ? i + 1 : 0]];
        if (SqrMagnitude(b - a) <= kFloatEpsilon * kFloatEpsilon)
            return false;
        // Sums a fan of triangles around the centre, which keeps the products small for a piece
        // far from the origin.
        area += 0.5f * Cross(a - centre, b - centre);
    }
    // A triangle with base 1 and height 1e-7 has area 5e-8 and falls below the floor of about
    // 1.2e-7.
    return std::isfinite(area) && area > kFloatEpsilon;
}

bool CreatePolygonShapesFromPaths(dynamic_array<b2Shape*>& shapes, const Polygon2D& paths, const Matrix4x4f& colliderToBody, const Vector2f& offset,
    float weldDistance, int* shapeStatus)
{
    const float weldDistanceSquared = weldDistance * weldDistance;
    ScopedTessellator scoped;
    if (scoped.tessellator == nullptr)
        return false;
    int contours = 0;
    for (size_t i = 0; i < paths.GetPathCount(); ++i)
    {
        const Polygon2D::Path& path = paths.GetPath(i);
        if (path.size() < 3)
            continue;
        Physics2DPointBuffer<Vector2f> buffer(path.size());
        const int count = TransformColliderPath(path, colliderToBody, offset, weldDistanceSquared, buffer.data());
        // Welding can take a path below three points even though its raw size passed.
        if (count < 3)
            continue;
        // The tessellator copies the contour while it is added.
        tessAddContour(scoped.tessellator, 2, buffer.data(), int(sizeof(Vector2f)), count);
        ++contours;
    }
    if (contours == 0)
        return false;
    // Under the odd rule a contour inside another cuts a hole: squares of side 4 and 2 leave 16 -
    // 4 = 12. An area covered twice by overlapping paths is left empty as well.
    if (!tessTesselate(scoped.tessellator, TESS_WINDING_ODD, TESS_POLYGONS, kTessMaxConvexPolygonSize, 2, nullptr))
        return false;
    const int elementCount = tessGetElementCount(scoped.tessellator);
    if (elementCount <= 0)
        return false;
    const int* elements = tessGetElements(scoped.tessellator);
    const float* vertices = tessGetVertices(scoped.tessellator);

    // Shapes already in the list stay in front; the new ones are packed from this index on.
    const size_t first = shapes.size();
    shapes.resize_initialized(first + size_t(elementCount), nullptr);
    size_t made = 0;
    for (int e = 0; e < elementCount; ++e)
    {
        // Every element occupies the same number of indices; a piece with fewer corners ends at
        // the undefined index.
        const int* element = elements + e * kTessMaxConvexPolygonSize;
        Vector2f gathered[kTessMaxConvexPolygonSize];
        int count = 0;
        for (int k = 0; k < kTessMaxConvexPolygonSize && element[k] != kTessUndefinedIndex; ++k)
        {
            const Vector2f v(vertices[element[k] * 2], vertices[element[k] * 2 + 1]);
            // Welds again, since the tessellator can add vertices of its own where edges cross.
            if (count > 0 && SqrMagnitude(v - gathered[count - 1]) <= weldDistanceSquared)
                continue;
            gathered[count++] = v;
        }
        if (count < 3 || !IsValidPolygonShape(gathered, count, weldDistanceSquared))
        {
            // The status only records the loss; the remaining pieces are still built.
            if (shapeStatus != nullptr)
                *shapeStatus = kShapeStatusPieceDropped;
            continue;
        }
        b2PolygonShape* shape = NewPolygonShape(nullptr);
        // The shapes made so far are kept, and the result depends on whether there are any.
        if (shape == nullptr)
            break;
        b2Vec2 points[kTessMaxConvexPolygonSize];
        for (int k = 0; k < count; ++k)
            points[k].Set(gathered[k].x, gathered[k].y);
        // Set would replace degenerate points by a box of its own, which is why the piece was
        // tested first.
        shape->Set(points, count);
        shapes[first + made++] = shape;
    }
    // Cuts off the null slots of pieces that were not built, so none stays in the list.
    if (first + made < shapes.size())
        shapes.resize_initialized(first + made, nullptr);
    return made > 0;
}

void PathsToClipperPaths(const Polygon2D& polygon, ClipperPaths& out, const Matrix4x4f& colliderToBody, const Vector2f& offset)
{
    const size_t first = out.size();
    // Appends to what out holds, with one slot per path, so path i is always found at first + i.
    out.resize_initialized(first + polygon.GetPathCount(), ClipperPath(out.get_memory_label()));
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
    {
        const Polygon2D::Path& path = polygon.GetPath(i);
        ClipperPath& target = out[first + i];
        target.resize_uninitialized(path.size());
        for (size_t k = 0; k < path.size(); ++k)
        {
            const Vector2f p = MapPoint(colliderToBody, path[k], offset);
            // Beyond the clipper's range the conversion would be undefined and the clipper would
            // refuse the whole union: the path is left out alone.
            if (!InClipperReach(p.x) || !InClipperReach(p.y))
            {
                target.clear_dealloc();
                // The target has no elements left, so writing further points would run outside it.
                break;
            }
            // The product is a float with 24 significant bits, so beyond about 1.68 world units
            // not every integer can be reached.
            const float x = p.x * kClipperScale;
            const float y = p.y * kClipperScale;
            target[k] = ClipperIntPoint{int64_t(x), int64_t(y)};
        }
    }
}

void MergeClipperPaths(const ClipperPaths& in, ClipperPaths& out)
{
    const ClipperUnionInput input{&in, false};
    // A failed union has already left out empty, so there is nothing to clean.
    if (UniteClipperPaths(&input, 1, kClipperFillNonZero, out))
        CleanClipperPolygons(out, kClipperCleanDistance);
}

void ClipperPathsToPolygon(const ClipperPaths& in, float scale, Polygon2D& out)
{
    out.SetPathCount(uint32_t(in.size()));
    for (size_t i = 0; i < in.size(); ++i)
    {
        Polygon2D::Path& path = out.GetPath(i);
        path.resize_uninitialized(in[i].size());
        // A large integer is rounded to float before scaling, so the way back is not exact.
        for (size_t k = 0; k < in[i].size(); ++k)
            path[k] = Vector2f(float(in[i][k].X) * scale, float(in[i][k].Y) * scale);
    }
}
