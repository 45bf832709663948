// The sprite renderer's tiling description, the message that carries it to colliders on the same
// game object, and the seam through which the sprite code answers tiling questions: the renderer's
// property and sprite bounds, and the jobs that lay out tiled collider boxes and outlines.
#pragma once

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

#include <cstdint>

class GameObject;
class Polygon2D;
class Sprite;
struct MessageIdentifier;

struct SpriteTilingProperty
{
    Vector4f border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f pivot = Vector2f(0.0f, 0.0f);
    Vector2f oldSize = Vector2f(0.0f, 0.0f);
    Vector2f newSize = Vector2f(0.0f, 0.0f);
    // 0 draws the sprite simply: nothing is tiled.
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    // False only when every value is equal (floats exactly, so a NaN always differs) and the
    // thresholds are within 1e-6.
    static bool Differs(const SpriteTilingProperty& a, const SpriteTilingProperty& b);

    static const char* GetTypeString() { return "SpriteTilingProperty"; }
    // The stored order differs from the memory order.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(border, "border");
        transfer.Transfer(pivot, "pivot");
        transfer.Transfer(oldSize, "oldSize");
        transfer.Transfer(newSize, "newSize");
        transfer.Transfer(adaptiveTilingThreshold, "adaptiveTilingThreshold");
        transfer.Transfer(drawMode, "drawMode");
        transfer.Transfer(adaptiveTiling, "adaptiveTiling");
        transfer.Align();
    }
};

inline constexpr int32_t kSpriteDrawModeSimple = 0;
inline constexpr float kSpriteTilingThresholdTolerance = 1e-6f;

// Sent by a sprite renderer to its game object when an input of its tiling layout changes; the
// data is a pointer to the new SpriteTilingProperty (null: no tiling any more).
extern MessageIdentifier kSpriteTilingPropertyChange;

// What the sprite code answers. A job it schedules is named by the fence, which the caller waits
// for before it reads the polygon.
class SpriteTilingProvider
{
public:
    // The property of the game object's sprite renderer; false when it has none.
    virtual bool GetTilingProperty(GameObject& gameObject, SpriteTilingProperty& out) const = 0;
    // The local bounds of the sprite as its renderer draws it; false without a sprite renderer.
    virtual bool GetSpriteBounds(GameObject& gameObject, AABB& out) const = 0;
    // The sprite the game object's sprite renderer draws (loaded on demand), or null.
    virtual const Sprite* GetSprite(GameObject& gameObject) const = 0;
    // The rectangles of the tiled layout over [lowerLeft, upperRight], one four-corner path each.
    virtual void GenerateTiledBoxColliderShape(JobFence& fence, const SpriteTilingProperty& property, float weldDistance, const Vector2f& lowerLeft,
        const Vector2f& upperRight, Polygon2D& out) const = 0;
    // The source outline cut along the border lines and laid out as the renderer draws it.
    virtual void GenerateTiledPolygonColliderShape(JobFence& fence, const SpriteTilingProperty& property, float mergeDistance, int minimumPointCount,
        const Polygon2D& source, Polygon2D& out) const = 0;

protected:
    ~SpriteTilingProvider() = default;
};

// Null (the start) answers "no tiling": no property, no bounds, no sprite, and layouts that are the rectangle
// or the outline itself, with an empty fence.
void SetSpriteTilingProvider(const SpriteTilingProvider* provider);
const SpriteTilingProvider* GetSpriteTilingProvider();

bool GetSpriteTilingProperty(GameObject& gameObject, SpriteTilingProperty& out);
bool GetSpriteBounds(GameObject& gameObject, AABB& out);
const Sprite* GetRendererSprite(GameObject& gameObject);
void GenerateTiledBoxColliderShape(JobFence& fence, const SpriteTilingProperty& property, float weldDistance, const Vector2f& lowerLeft,
    const Vector2f& upperRight, Polygon2D& out);
void GenerateTiledPolygonColliderShape(JobFence& fence, const SpriteTilingProperty& property, float mergeDistance, int minimumPointCount,
    const Polygon2D& source, Polygon2D& out);

// The names the sprite services are known by elsewhere.
inline void GenerateTiledSpriteBoxes(JobFence& fence, const SpriteTilingProperty& property, float weldDistance, const Vector2f& lowerLeft,
    const Vector2f& upperRight, Polygon2D& out)
{
    GenerateTiledBoxColliderShape(fence, property, weldDistance, lowerLeft, upperRight, out);
}
inline void GenerateTiledSpriteOutline(JobFence& fence, const SpriteTilingProperty& property, float mergeDistance, int minimumPointCount,
    const Polygon2D& source, Polygon2D& out)
{
    GenerateTiledPolygonColliderShape(fence, property, mergeDistance, minimumPointCount, source, out);
}
