// The tiling property's comparison, its message, and the provider seam with its "no tiling" answers.
#include "Runtime/2D/Sprites/SpriteTiling.h"

#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Objects/MessageHandlers.h"

#include <atomic>
#include <cmath>

MessageIdentifier kSpriteTilingPropertyChange("OnSpriteTilingPropertyChange", 0);

namespace
{
    // Not owned: the provider must stay alive for as long as it is set.
    std::atomic<const SpriteTilingProvider*> s_Provider{nullptr};
}

bool SpriteTilingProperty::Differs(const SpriteTilingProperty& a, const SpriteTilingProperty& b)
{
    // Both properties are flattened in the same order, so the loop can compare them index by
    // index. A new float field has to be added to both arrays.
    const float floatsA[10] = {a.border.x, a.border.y, a.border.z, a.border.w, a.pivot.x, a.pivot.y, a.oldSize.x, a.oldSize.y, a.newSize.x, a.newSize.y};
    const float floatsB[10] = {b.border.x, b.border.y, b.border.z, b.border.w, b.pivot.x, b.pivot.y, b.oldSize.x, b.oldSize.y, b.newSize.x, b.newSize.y};
    for (int i = 0; i < 10; ++i)
        if (!(floatsA[i] == floatsB[i]))
            return true;
    if (a.drawMode != b.drawMode || a.adaptiveTiling != b.adaptiveTiling)
        return true;
    // The negated comparison makes a NaN threshold count as different. So do two equal infinities,
    // whose difference is NaN. Thresholds of 0.5 and 0.5000005 count as equal.
    return !(std::fabs(a.adaptiveTilingThreshold - b.adaptiveTilingThreshold) <= kSpriteTilingThresholdTolerance);
}

// The release store pairs with the acquire load in the getter, so a thread that sees the pointer
// also sees the provider as it was set up before the call.
void SetSpriteTilingProvider(const SpriteTilingProvider* provider) { s_Provider.store(provider, std::memory_order_release); }

const SpriteTilingProvider* GetSpriteTilingProvider() { return s_Provider.load(std::memory_order_acquire); }

bool GetSpriteTilingProperty(GameObject& gameObject, SpriteTilingProperty& out)
{
    // Loaded once into a local, so the null check and the call use the same provider even if
    // another thread replaces it in between. Without a provider, out is left untouched.
    const SpriteTilingProvider* provider = GetSpriteTilingProvider();
    return provider != nullptr && provider->GetTilingProperty(gameObject, out);
}

bool GetSpriteBounds(GameObject& gameObject, AABB& out)
{
    const SpriteTilingProvider* provider = GetSpriteTilingProvider();
    return provider != nullptr && provider->GetSpriteBounds(gameObject, out);
}

const Sprite* GetRendererSprite(GameObject& gameObject)
{
    const SpriteTilingProvider* provider = GetSpriteTilingProvider();
    return provider != nullptr ? provider->GetSprite(gameObject) : nullptr;
}

void GenerateTiledBoxColliderShape(JobFence& fence, const SpriteTilingProperty& property, float weldDistance, const Vector2f& lowerLeft,
    const Vector2f& upperRight, Polygon2D& out)
{
    // Cleared first, so that without a provider the caller's wait does not refer to a job from an
    // earlier layout.
    ClearJobFence(fence);
    if (const SpriteTilingProvider* provider = GetSpriteTilingProvider())
    {
        provider->GenerateTiledBoxColliderShape(fence, property, weldDistance, lowerLeft, upperRight, out);
        return;
    }
    // Without the sprite code nothing is tiled: the layout is the rectangle itself.
    const Vector2f corners[4] = {lowerLeft, Vector2f(upperRight.x, lowerLeft.y), upperRight, Vector2f(lowerLeft.x, upperRight.y)};
    out.SetPoints(corners, 4);
}

void GenerateTiledPolygonColliderShape(JobFence& fence, const SpriteTilingProperty& property, float mergeDistance, int minimumPointCount,
    const Polygon2D& source, Polygon2D& out)
{
    // As for the box, the fence stays empty when the outline is copied right here.
    ClearJobFence(fence);
    if (const SpriteTilingProvider* provider = GetSpriteTilingProvider())
    {
        provider->GenerateTiledPolygonColliderShape(fence, property, mergeDistance, minimumPointCount, source, out);
        return;
    }
    // Without the sprite code nothing is tiled: the layout is the outline itself.
    out = source;
}
