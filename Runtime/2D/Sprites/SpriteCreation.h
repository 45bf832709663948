// Sprites made and edited at run time: creation from a texture region (a full-rectangle quad or a
// tight mesh over the opaque pixels, optionally with collider outlines), the geometry override with
// its checks, and the collider outlines scripts read and replace. Pixel coordinates are converted
// to units around the pivot.
#pragma once

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

class Texture2D;

enum SpriteMeshType : int32_t
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1,
};

inline constexpr char kSpriteVertexLimitMessage[] = "Vertex array is too large. A sprite mesh may not have more than %d vertices.";
inline constexpr char kSpriteIndexCountMessage[] = "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.";
inline constexpr char kSpriteIndexRangeMessage[] =
    "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d.";
inline constexpr char kSpriteVertexOutsideMessage[] = "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).";
inline constexpr char kSpriteIndexBoundsMessage[] = "Index (%d) is out of bounds (0-%d).";
inline constexpr char kSpritePhysicsShapeTooSmallMessage[] = "Physics Shape at %d has less than 3 vertices (%d).";
inline constexpr char kSpriteCreateRectMessage[] = "Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.";
inline constexpr char kSpriteCreateScaleMessage[] = "PixelToUnits must be set to a positive non-zero value.";
inline constexpr char kSpriteOverrideRefusedMessage[] = "Not allowed to override geometry on sprite '%s'";

struct SpriteCreationSettings
{
    Vector2f pivot = Vector2f(0.5f, 0.5f);
    float pixelsPerUnit = 100.0f;
    uint32_t extrude = 0;
    int32_t meshType = kSpriteMeshTypeTight;
    Vector4f border = Vector4f(0, 0, 0, 0);
    float detail = -1.0f;
    bool isPolygon = false;
    // Paths in pixels from the rectangle's centre; null or empty: traced from the pixels.
    const SpritePathList* customOutline = nullptr;
    // Paths in pixels from the rectangle's centre; null or empty: generated when asked.
    const SpritePathList* customPhysicsShape = nullptr;
    bool generateFallbackPhysicsShape = true;
};

// Fills a freshly made sprite from the texture region.
void InitializeSprite(Sprite& sprite, Texture2D& texture, const Rectf& rect, const SpriteCreationSettings& settings);

// The script's creation: the region must lie inside the texture and the scale be positive (else
// null and the argument error's text); the sprite is made, initialised and woken.
Sprite* CreateSpriteFromScript(Texture2D& texture, const Rectf& rect, const SpriteCreationSettings& settings, EngineString& error);

// Geometry overrides need a sprite created with the tight mesh type; physics shapes always may.
bool IsSpriteOverrideAllowed(const Sprite& sprite, bool geometry);
// Vertices in pixels from the rectangle's lower left corner. Any failed check logs its error with
// the sprite's instance id and changes nothing; a non-finite vertex counts as outside.
bool OverrideSpriteGeometry(Sprite& sprite, const Vector2f* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);

uint32_t GetSpritePhysicsShapePointCount(const Sprite& sprite, uint32_t index);
void SetSpritePhysicsShapeCount(Sprite& sprite, uint32_t count);
// Pixels from the rectangle's lower left corner.
bool SetSpritePhysicsShape(Sprite& sprite, const dynamic_array<Vector2f>& pixels, uint32_t index);
