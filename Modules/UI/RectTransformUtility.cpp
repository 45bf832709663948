// Screen-point tests against rectangles and pixel snapping on pixel-perfect canvases.
#include "Modules/UI/RectTransformUtility.h"

#include "Modules/UI/Canvas.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>

namespace
{
// Projects the point on the segment's line and clamps to its ends. For p (5, 4) and a segment from
// (0, 0) to (2, 0), t is 10 / 4 = 2.5, clamped to 1, and the distance to (2, 0) is 5. A segment of
// no length keeps t at 0 and measures to a.
float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    float t = 0.0f;
    if (lengthSquared > 0.0f)
    {
        t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const float x = a.x + t * dx - p.x;
    const float y = a.y + t * dy - p.y;
    return std::sqrt(x * x + y * y);
}

// The point through the matrix with the perspective division; the origin when w is too small.
Vector3f PerspectivePoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // Written as a negated comparison so that a NaN w takes this way out as well.
    if (!(std::fabs(w) > 1e-7f))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float inverse = 1.0f / w;
    return Vector3f((m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) * inverse, (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) * inverse,
        (m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]) * inverse);
}

// The top of the unbroken pixel-perfect chain starting at the canvas.
Canvas* ReferenceCanvas(Canvas* canvas)
{
    // A parent that is not pixel perfect ends the climb, even if canvases above it are. A canvas
    // that is not pixel perfect itself is its own reference.
    Canvas* reference = canvas;
    while (reference->GetPixelPerfect() && reference->GetParentCanvas() != nullptr && reference->GetParentCanvas()->GetPixelPerfect())
        reference = reference->GetParentCanvas();
    return reference;
}

// The null tests must stay first, as the later ones call through the canvas. The scale factor must
// not be 0 because Snap divides by it.
bool SnapsToPixels(Canvas* canvas, Transform* element)
{
    return canvas != nullptr && element != nullptr && canvas->GetRenderMode() != kRenderModeWorldSpace && canvas->GetRootCanvas()->GetScaleFactor() != 0.0f &&
        canvas->GetPixelPerfect();
}

// The matrices lead from the element's local space to the reference canvas's and back. The grid
// starts at the corner (x0, y0) of that canvas's rectangle and has `scale` pixels to the unit.
struct PixelGrid
{
    Matrix4x4f toReference;
    Matrix4x4f fromReference;
    float x0;
    float y0;
    float scale;
};

bool MakePixelGrid(Canvas* canvas, Transform* element, PixelGrid& grid)
{
    RectTransform* reference = ReferenceCanvas(canvas)->GetRectTransform();
    if (reference == nullptr)
        return false;
    grid.toReference = reference->GetWorldToLocalMatrix();
    // The product applies the right-hand matrix first: element to world, then world to reference
    // canvas.
    grid.toReference *= element->GetLocalToWorldMatrix();
    Matrix4x4f::Invert(grid.toReference, grid.fromReference);
    const Rectf& rect = reference->GetRect();
    grid.x0 = rect.x;
    grid.y0 = rect.y;
    grid.scale = canvas->GetRootCanvas()->GetScaleFactor();
    return true;
}

// Rounds to the nearest grid line in the reference canvas's space, halves going up. With a scale
// of 2 and x0 at -50, an x of 10.3 is 120.6 pixels from the corner, rounds to 121 and comes back
// as 10.5.
Vector2f Snap(const PixelGrid& grid, const Vector2f& point)
{
    Vector3f q = PerspectivePoint(grid.toReference, Vector3f(point.x, point.y, 0.0f));
    const float inverse = 1.0f / grid.scale;
    q.x = std::floor((q.x - grid.x0) * grid.scale + 0.5f) * inverse + grid.x0;
    q.y = std::floor((q.y - grid.y0) * grid.scale + 0.5f) * inverse + grid.y0;
    const Vector3f back = PerspectivePoint(grid.fromReference, q);
    return Vector2f(back.x, back.y);
}
}

// Counts the edges crossed by a ray from the point towards positive x: an odd number means inside,
// and the distance is then 0. Otherwise it is the distance to the nearest edge.
float PointToQuadDistance2D(const Vector2f corners[4], const Vector2f& p)
{
    bool inside = false;
    for (int i = 0; i < 4; ++i)
    {
        const Vector2f& a = corners[i];
        const Vector2f& b = corners[(i + 1) % 4];
        // One strict comparison on both ends keeps a corner shared by two edges from being counted
        // twice. It also skips horizontal edges, so the division below never has a zero divisor.
        if ((a.y > p.y) != (b.y > p.y))
        {
            const float x = (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x;
            if (x > p.x)
                inside = !inside;
        }
    }
    if (inside)
        return 0.0f;
    float best = DistanceToSegment(p, corners[0], corners[1]);
    for (int i = 1; i < 4; ++i)
    {
        const float d = DistanceToSegment(p, corners[i], corners[(i + 1) % 4]);
        best = d < best ? d : best;
    }
    return best;
}

bool RectangleContainsScreenPoint(const Vector2f& point, RectTransform* rect, Camera* camera)
{
    if (rect == nullptr)
        return false;
    const Rectf& r = rect->GetRect();
    // The corners must go round the rectangle in order. The two triangles below share the diagonal
    // from corner 0 to corner 2, and the flat test takes neighbouring entries as edges.
    const Vector3f corners[4] = {rect->TransformPoint(Vector3f(r.x, r.y, 0.0f)), rect->TransformPoint(Vector3f(r.x, r.y + r.height, 0.0f)),
        rect->TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0.0f)), rect->TransformPoint(Vector3f(r.x + r.width, r.y, 0.0f))};
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(point);
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) || IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    // Without a camera the world x and y are compared with the screen point directly. A point
    // exactly on an edge is at distance 0 and so counts as contained.
    const Vector2f flat[4] = {Vector2f(corners[0].x, corners[0].y), Vector2f(corners[1].x, corners[1].y), Vector2f(corners[2].x, corners[2].y),
        Vector2f(corners[3].x, corners[3].y)};
    return PointToQuadDistance2D(flat, point) == 0.0f;
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* elementTransform, Canvas* canvas)
{
    if (!SnapsToPixels(canvas, elementTransform))
        return point;
    PixelGrid grid;
    // Fails when the reference canvas has no rect transform; the point is then returned as it
    // came.
    if (!MakePixelGrid(canvas, elementTransform, grid))
        return point;
    return Snap(grid, point);
}

Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Rectf r = rect->GetRect();
    PixelGrid grid;
    if (!SnapsToPixels(canvas, rect) || !MakePixelGrid(canvas, rect, grid))
        return r;
    // The middle of each side is snapped, and only the coordinate that places that side is used.
    // With no rotation, a scale of 1 and the grid starting at 0, an x of 0.4 and a width of 10.2
    // put the sides at 0.4 and 10.6. They snap to 0 and 11, so the width becomes 11: the sides are
    // rounded, not the size.
    const Vector2f left = Snap(grid, Vector2f(r.x, r.y + r.height * 0.5f));
    const Vector2f bottom = Snap(grid, Vector2f(r.x + r.width * 0.5f, r.y));
    const Vector2f right = Snap(grid, Vector2f(r.x + r.width, r.y + r.height * 0.5f));
    const Vector2f top = Snap(grid, Vector2f(r.x + r.width * 0.5f, r.y + r.height));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
