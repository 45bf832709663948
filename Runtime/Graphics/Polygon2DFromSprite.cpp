// Polygon2D::GenerateFromSprite and the installable sprite shape source it reads through.
#include "Runtime/Graphics/SpriteShapeProvider.h"
#include "Runtime/Math/Polygon2D.h"

namespace
{
    // Fills a polygon with a sprite's paths, read through a replaceable source kept in one
    // file-level pointer. A physics shape with at least one path wins; otherwise an outline is
    // generated, and the offset is then added to the points of whichever was used. The source is
    // not owned, so it must be replaced or set to null before it is destroyed.
    const SpriteShapeProvider* s_SpriteShapeProvider = nullptr;
}

void SetSpriteShapeProvider(const SpriteShapeProvider* source)
{
    s_SpriteShapeProvider = source;
}

const SpriteShapeProvider* GetSpriteShapeProvider()
{
    return s_SpriteShapeProvider;
}

void Polygon2D::GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection)
{
    // Clearing comes before the source check, so a call without a source leaves an empty polygon,
    // not the old paths.
    Clear();
    const SpriteShapeProvider* source = s_SpriteShapeProvider;
    if (source == nullptr)
        return;

    const SpritePathList& physicsShape = source->GetPhysicsShape(sprite);
    if (physicsShape.size() != 0)
    {
        SetPathCount(static_cast<uint32_t>(physicsShape.size()));
        for (size_t i = 0; i < physicsShape.size() && i < GetPathCount(); ++i)
            SetPath(static_cast<int>(i), physicsShape[i]);
    }
    else
    {
        SpritePathList outline(kMemTempAlloc);
        source->GenerateOutline(sprite, detail, alphaTolerance, holeDetection, outline, 0);
        if (outline.size() != 0)
        {
            SetPathCount(static_cast<uint32_t>(outline.size()));
            for (size_t i = 0; i < outline.size() && i < GetPathCount(); ++i)
                SetPath(static_cast<int>(i), outline[i]);
        }
    }

    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (size_t p = 0; p < GetPathCount(); ++p)
    {
        Path& path = GetPath(p);
        for (size_t i = 0; i < path.size(); ++i)
            path[i] += offset;
    }
}
