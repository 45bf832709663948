// ColliderAutoTiling: the second base of the box and polygon colliders. It holds the switch that
// makes a collider follow its sprite renderer's tiled or sliced layout and the last tiling property
// taken from the renderer, and tells the collider to rebuild when that property changes.
#pragma once

#include "Runtime/2D/Sprites/SpriteTiling.h"

class Collider2D;

class ColliderAutoTiling
{
public:
    ColliderAutoTiling() : m_AutoTiling(false) {}
    virtual ~ColliderAutoTiling() {}
    virtual void Reset() { m_AutoTiling = false; }
    // The collider rebuilds its fixtures.
    virtual void OnSpriteTilingChanged() = 0;

    bool GetAutoTiling() const { return m_AutoTiling; }
    void SetAutoTiling(bool on);
    bool IsAutoTilingActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != kSpriteDrawModeSimple; }
    const SpriteTilingProperty& GetSpriteTilingProperty() const { return m_SpriteTilingProperty; }
    // The message's property (null: no tiling any more).
    void OnSpriteTilingPropertyChange(const SpriteTilingProperty* property);
    // Takes over the property of the collider's sprite renderer, without a notification.
    void SyncFromSpriteRenderer(const Collider2D& collider);
    // A sprite renderer's local sprite bounds, else any renderer's local bounds.
    static bool GetSpriteBounds(const Collider2D& collider, AABB& out);

protected:
    bool m_AutoTiling;
    SpriteTilingProperty m_SpriteTilingProperty;
};
