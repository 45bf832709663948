// The animation binding of a sprite renderer's "m_Sprite" (custom binding kind 23): object
// reference curves swap the drawn sprite.
#pragma once

class IAnimationBinding;

inline constexpr int kSpriteRendererCustomBindingKind = 23;

const IAnimationBinding& GetSpriteRendererSpriteBinding();
// Registered with the animation module when one is there; the cleanup takes it back.
void RegisterSpriteRendererSpriteBinding();
void UnregisterSpriteRendererSpriteBinding();
