// The sprite renderer's "m_Sprite" animation binding: which paths it takes, and that a reference
// curve swaps the sprite.
#include "Runtime/2D/Sprites/SpriteRendererBinding.h"

#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AnimationBinding.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>

// Checks the binding through its interface alone, without an animation module. BindPath is tried
// first, with a name that fits, one in the wrong case, one on a float curve and one with an extra
// letter. A curve aimed at a live renderer then writes a sprite id, which must show up both as the
// renderer's linked sprite and as the value read back.
TEST(SpriteRendererSpriteBinding, BindsOnlyTheSpriteReferenceAndSwapsTheSprite)
{
    const IAnimationBinding& binding = GetSpriteRendererSpriteBinding();
    struct Case
    {
        const char* path;
        bool pptr;
        bool bound;
    };
    for (const Case& c : {Case{"m_Sprite", true, true}, Case{"m_sprite", true, false}, Case{"m_Sprite", false, false}, Case{"m_SpriteX", true, false}})
    {
        GenericBinding generic = {};
        // A marker value: 77 must survive a refusal, and 0 must replace it on a match.
        generic.attribute = 77;
        EXPECT_EQ(binding.BindPath(generic, EngineString(c.path, kMemTempAlloc), c.pptr), c.bound) << c.path << " " << c.pptr;
        EXPECT_EQ(generic.attribute, c.bound ? 0u : 77u);
    }
    EnsureEngineClassesNumbered();
    SpriteRenderer* renderer = KAVRI_NEW(SpriteRenderer, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(renderer);
    Sprite* sprite = KAVRI_NEW(Sprite, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(sprite);
    BoundCurve curve = {nullptr, 0, nullptr, renderer};
    GenericBinding generic = {};
    EXPECT_EQ(binding.GetBoundType(renderer, generic, curve), &kTypeRecordSprite);
    binding.SetPPtrValue(curve, sprite->GetInstanceID());
    EXPECT_EQ(renderer->GetLinkedSprite(), sprite);
    EXPECT_EQ(binding.GetPPtrValue(curve), sprite->GetInstanceID());
    EXPECT_EQ(binding.GetFloatValue(curve), 0.0f);
    // The renderer goes first, while the sprite it is linked to is still alive.
    renderer->CleanupBeforeDestroy();
    DeleteObject(renderer);
    sprite->CleanupBeforeDestroy();
    DeleteObject(sprite);
}
