// The sprite renderer's "m_Sprite" binding, through the animation module's custom-binding seam.
#include "Runtime/2D/Sprites/SpriteRendererBinding.h"

#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Objects/AnimationBinding.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <cstring>

namespace
{
// The null test and the type test come before the static_cast, so a curve with no target, or with
// a target of another class, gives null. Both reference accessors below depend on that.
SpriteRenderer* RendererOf(const BoundCurve& curve)
{
    Object* target = curve.targetObject;
    return target != nullptr && target->IsDerivedFrom(&kTypeRecordSpriteRenderer) ? static_cast<SpriteRenderer*>(target) : nullptr;
}

// Holds no state: the target arrives with each call, so one shared instance serves all curves. The
// float accessors do nothing because BindPath refuses curves that are not object references.
class SpriteRendererSpriteBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& curve, int32_t instanceID) const override
    {
        if (SpriteRenderer* renderer = RendererOf(curve))
            renderer->SetSprite(instanceID);
    }
    int32_t GetPPtrValue(const BoundCurve& curve) const override
    {
        const SpriteRenderer* renderer = RendererOf(curve);
        // 0 stands both for a target that is no sprite renderer and for a renderer whose sprite id
        // is unset.
        return renderer != nullptr ? renderer->GetSpriteID() : 0;
    }
    // Only the exact name, and only on an object-reference curve.
    bool BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const override
    {
        if (!isPPtrCurve || std::strcmp(propertyPath.c_str(), "m_Sprite") != 0)
            return false;
        // Written only on success; a refused path leaves the caller's binding as it was.
        binding.attribute = 0;
        return true;
    }
    const TypeRecord* GetBoundType(Object*, const GenericBinding&, BoundCurve&) const override { return &kTypeRecordSprite; }
};

SpriteRendererSpriteBinding s_Binding;
bool s_Registered = false;
}

const IAnimationBinding& GetSpriteRendererSpriteBinding() { return s_Binding; }

void RegisterSpriteRendererSpriteBinding()
{
    IAnimationModule* animation = GetAnimationModule();
    // With no module the flag stays false, so a later call can still register.
    if (animation == nullptr || s_Registered)
        return;
    animation->RegisterCustomBinding(&kTypeRecordSpriteRenderer, kSpriteRendererCustomBindingKind, &s_Binding);
    s_Registered = true;
}

void UnregisterSpriteRendererSpriteBinding()
{
    if (!s_Registered)
        return;
    // Registering null under the same type and kind takes the binding back. The flag is cleared
    // even when the module has gone, so a new registration stays possible.
    if (IAnimationModule* animation = GetAnimationModule())
        animation->RegisterCustomBinding(&kTypeRecordSpriteRenderer, kSpriteRendererCustomBindingKind, nullptr);
    s_Registered = false;
}
