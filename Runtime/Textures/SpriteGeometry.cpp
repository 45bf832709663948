/*
 * Turns sprite rectangles, outlines and boxes into pixel bounds, points, texture coordinates and
 * corners, and asks sprites to rebuild. The geometry functions keep no state: each works from its
 * arguments and writes into storage the caller owns. The refresh is the exception, as it goes
 * through one function pointer shared by the whole program. That pointer has to be installed
 * before a refresh has any effect, which lets this code flag sprites without knowing their class.
 */
#include "Runtime/Textures/SpriteGeometry.h"

#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool GetSpritePixelBox(int32_t textureWidth, int32_t textureHeight, const Rectf& rect, int32_t& x0, int32_t& y0, int32_t& x1,
    int32_t& y1)
{
    x0 = int32_t(std::floor(rect.x));
    y0 = int32_t(std::floor(rect.y));
    x1 = int32_t(std::ceil(rect.x + rect.width));
    y1 = int32_t(std::ceil(rect.y + rect.height));
    // One pixel of slack past the far edges: a rectangle rounded up by a fraction still fits.
    const bool outside = x0 < 0 || y0 < 0 || y1 > textureHeight + 1 || x1 > textureWidth + 1;
    // Limited only after the test above, which needs the true edges. On a texture 10 wide, x 0.5
    // with width 10 ends at ceil(10.5) = 11: within the slack, so not outside, and then cut to 10.
    x1 = std::min(x1, textureWidth);
    y1 = std::min(y1, textureHeight);
    return outside;
}

void GenerateDefaultSpriteShape(int32_t pointCount, dynamic_array<Vector2f>& points, int32_t width, int32_t height)
{
    if (pointCount > 0)
    {
        Polygon2D ellipse(points.get_memory_label());
        ellipse.SetEllipse(pointCount, Vector2f(0.5f, 0.5f), Vector2f(0.0f, 0.0f));
        // Path 0 may be read only if the ellipse has a path; otherwise the caller gets an empty
        // array, never its old points.
        if (ellipse.GetPathCount() == 0)
            points.clear();
        else
            points.assign(ellipse.GetPath(0).begin(), ellipse.GetPath(0).end());
    }
    else
    {
        // The new elements have no defined content, so all four must be written here.
        points.resize_uninitialized(4);
        points[0] = Vector2f(-0.5f, -0.5f);
        points[1] = Vector2f(-0.5f, 0.5f);
        points[2] = Vector2f(0.5f, 0.5f);
        points[3] = Vector2f(0.5f, -0.5f);
    }
    // Both shapes are one unit across until here, so width 6 gives an ellipse a half axis of 3.
    for (Vector2f& p : points)
    {
        p.x *= float(width);
        p.y *= float(height);
    }
}

void GenerateSpriteTexCoords(StridedVector2 out, const uint8_t* end, ConstStridedVector2 positions, const Texture& texture,
    const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect, const Vector2f& offset,
    int32_t flipMode, float scale)
{
    // Without this test a mode such as 4 would have both flip bits clear and write unflipped
    // coordinates.
    if (flipMode < kSpriteFlipNone || flipMode > kSpriteFlipBoth)
        return;
    const float texW = float(texture.GetDataWidth());
    const float texH = float(texture.GetDataHeight());
    const bool flipX = (flipMode & kSpriteFlipHorizontal) != 0;
    const bool flipY = (flipMode & kSpriteFlipVertical) != 0;
    // Mirroring inside the sprite's texture rectangle: u' = K - u + L with L at its near edge.
    const float lx = (uvTransform.y - rect.width * pivot.x + offset.x) / texW;
    // With a near edge of 24/64 and a rectangle 16 pixels wide, the far edge is 40/64, and u =
    // 36/64 mirrors to 40/64 - 36/64 + 24/64 = 28/64.
    const float kx = lx + textureRect.width / texW;
    const float ly = (uvTransform.w - rect.height * pivot.y + offset.y) / texH;
    const float ky = ly + textureRect.height / texH;
    // Only the output is bounded, so the positions must hold at least as many entries and the
    // output stride must be positive.
    while (out.data < end)
    {
        Vector2f position;
        // Copied by bytes, as the strides may place the vectors at addresses not aligned for
        // floats.
        std::memcpy(&position, positions.data, sizeof(position));
        float u = (position.x * uvTransform.x + uvTransform.y) / texW;
        float v = (position.y * uvTransform.z + uvTransform.w) / texH;
        if (flipX)
            u = kx - u + lx;
        if (flipY)
            v = ky - v + ly;
        // Scaled last, because the mirror edges are in unscaled coordinates.
        const Vector2f uv(u * scale, v * scale);
        std::memcpy(out.data, &uv, sizeof(uv));
        out.data += out.stride;
        positions.data += positions.stride;
    }
}

void GetAABBFrontCorners(const AABB& box, Vector3f corners[4])
{
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    corners[0] = Vector3f(c.x - e.x, c.y - e.y, c.z);
    corners[1] = Vector3f(c.x + e.x, c.y - e.y, c.z);
    corners[2] = Vector3f(c.x - e.x, c.y + e.y, c.z);
    corners[3] = Vector3f(c.x + e.x, c.y + e.y, c.z);
}

namespace
{
SpriteRefreshFlagsProvider s_SpriteRefreshFlags = nullptr;
}

void SetSpriteRefreshFlagsProvider(SpriteRefreshFlagsProvider provider)
{
    s_SpriteRefreshFlags = provider;
}

void FlagAllSpritesDirty()
{
    if (s_SpriteRefreshFlags == nullptr)
        return;
    dynamic_array<Object*> sprites(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordSprite, sprites);
    for (Object* sprite : sprites)
        s_SpriteRefreshFlags(*sprite);
}
