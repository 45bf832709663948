// The small geometric operations sprite meshes, tiled and 9-slice sprites and the tilemap and
// sprite-shape renderers share beside the texture code: a sprite rectangle's pixel box, the
// default outline shape, sprite texture coordinates with flipping and the front corners of a box;
// and the refresh of every sprite after textures were reloaded.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Object;
class Texture;

// The integer pixel box floor(x), floor(y), ceil(x + width), ceil(y + height) of a sprite
// rectangle. True (outside) when x0 or y0 is negative, or y1 or x1 passes the texture's size by
// more than one pixel; x1 and y1 are limited to the texture's size in every case.
bool GetSpritePixelBox(int32_t textureWidth, int32_t textureHeight, const Rectf& rect, int32_t& x0, int32_t& y0, int32_t& x1,
    int32_t& y1);

// An ellipse of pointCount points of radius one half around the origin, or with 0 points the
// square (-0.5, -0.5), (-0.5, 0.5), (0.5, 0.5), (0.5, -0.5); x scaled by width, y by height.
void GenerateDefaultSpriteShape(int32_t pointCount, dynamic_array<Vector2f>& points, int32_t width, int32_t height);

// Positions and texture coordinates as a pointer and a byte stride.
struct StridedVector2
{
    uint8_t* data;
    int32_t stride;
};
struct ConstStridedVector2
{
    const uint8_t* data;
    int32_t stride;
};

enum SpriteFlipMode
{
    kSpriteFlipNone = 0,
    kSpriteFlipHorizontal = 1,
    kSpriteFlipVertical = 2,
    kSpriteFlipBoth = 3,
};

// One texture coordinate per position until out reaches end: the position mapped through
// uvTransform (x scale, x offset, y scale, y offset in pixels) into the texture's data size,
// mirrored inside the sprite's texture rectangle by the flip mode, then scaled. Flip modes other
// than the four write nothing.
void GenerateSpriteTexCoords(StridedVector2 out, const uint8_t* end, ConstStridedVector2 positions, const Texture& texture,
    const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect, const Vector2f& offset,
    int32_t flipMode, float scale);

// The four corners of the box's cross-section through its centre at the centre's depth: left
// bottom, right bottom, left top, right top.
void GetAABBFrontCorners(const AABB& box, Vector3f corners[4]);

// The sprite code's setter of a sprite's two refresh flags (its render data is rebuilt when next
// used), installed by it; until then no sprite is flagged. Null restores none.
typedef void (*SpriteRefreshFlagsProvider)(Object& sprite);
void SetSpriteRefreshFlagsProvider(SpriteRefreshFlagsProvider provider);
// Every loaded Sprite (and derived) gets its two refresh flags set; the texture code calls it after
// it reloaded textures.
void FlagAllSpritesDirty();
