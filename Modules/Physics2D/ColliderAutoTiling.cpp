// ColliderAutoTiling: the switch, the property taken over from the sprite renderer and the change
// notification.
#include "Modules/Physics2D/ColliderAutoTiling.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Scene/GameObject.h"

// Keeps the tiling switch and a copy of the renderer's tiling property. The setter and the message
// handler end in OnSpriteTilingChanged when a value differs, and a null message calls it every
// time. SyncFromSpriteRenderer refreshes the same copy silently.
void ColliderAutoTiling::SetAutoTiling(bool on)
{
    if (m_AutoTiling == on)
        return;
    m_AutoTiling = on;
    OnSpriteTilingChanged();
}

void ColliderAutoTiling::OnSpriteTilingPropertyChange(const SpriteTilingProperty* property)
{
    if (property == nullptr)
    {
        // Simple mode alone makes IsAutoTilingActive false; the other fields keep their last
        // values.
        m_SpriteTilingProperty.drawMode = kSpriteDrawModeSimple;
        OnSpriteTilingChanged();
        return;
    }
    if (!SpriteTilingProperty::Differs(*property, m_SpriteTilingProperty))
        return;
    m_SpriteTilingProperty = *property;
    OnSpriteTilingChanged();
}

void ColliderAutoTiling::SyncFromSpriteRenderer(const Collider2D& collider)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    SpriteTilingProperty property;
    if (gameObject == nullptr || !::GetSpriteTilingProperty(*gameObject, property))
        return;
    // No rebuild follows from here, so a caller that wants one has to start it itself.
    if (SpriteTilingProperty::Differs(property, m_SpriteTilingProperty))
        m_SpriteTilingProperty = property;
}

bool ColliderAutoTiling::GetSpriteBounds(const Collider2D& collider, AABB& out)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    if (::GetSpriteBounds(*gameObject, out))
        return true;
    return GetRendererLocalAABB(gameObject, &out);
}
